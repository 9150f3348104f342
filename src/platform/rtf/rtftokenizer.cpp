#include "platform/rtf/rtftokenizer.h"

#include <limits>

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

RtfToken RtfTokenizer::next()
{
    RtfToken t;
    const qsizetype n = m_in.size();
    // Line ends in the text carry no meaning.
    while (m_pos < n && (m_in[m_pos] == '\r' || m_in[m_pos] == '\n'))
        ++m_pos;
    if (m_pos >= n)
        return t;

    const char c = m_in[m_pos];
    if (c == '{') {
        ++m_pos;
        t.kind = RtfToken::GroupStart;
        return t;
    }
    if (c == '}') {
        ++m_pos;
        t.kind = RtfToken::GroupEnd;
        return t;
    }
    if (c != '\\') {
        const qsizetype start = m_pos;
        while (m_pos < n) {
            const char d = m_in[m_pos];
            if (d == '\\' || d == '{' || d == '}' || d == '\r' || d == '\n')
                break;
            ++m_pos;
        }
        t.kind = RtfToken::Text;
        t.data = m_in.sliced(start, m_pos - start);
        return t;
    }

    // A backslash.
    ++m_pos;
    if (m_pos >= n)
        return t; // a lone backslash at the very end: nothing more to read
    const char s = m_in[m_pos];
    if (!isLetter(s)) {
        ++m_pos;
        if (s == '\r' || s == '\n') {
            t.kind = RtfToken::Word;
            t.word = "par";
            return t;
        }
        if (s == '\'') {
            // \'hh; a broken pair yields the symbol so the reader can ignore it.
            const int hi = m_pos < n ? hexValue(m_in[m_pos]) : -1;
            const int lo = m_pos + 1 < n ? hexValue(m_in[m_pos + 1]) : -1;
            if (hi >= 0 && lo >= 0) {
                m_pos += 2;
                t.kind = RtfToken::Hex;
                t.param = hi * 16 + lo;
                t.hasParam = true;
                return t;
            }
        }
        t.kind = RtfToken::Symbol;
        t.symbol = s;
        return t;
    }

    const qsizetype start = m_pos;
    while (m_pos < n && isLetter(m_in[m_pos]))
        ++m_pos;
    t.kind = RtfToken::Word;
    t.word = m_in.sliced(start, m_pos - start);

    bool negative = false;
    if (m_pos < n && m_in[m_pos] == '-' && m_pos + 1 < n && isDigit(m_in[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < n && isDigit(m_in[m_pos])) {
        // Overlong numbers are consumed whole but clamped to the int range.
        qint64 value = 0;
        while (m_pos < n && isDigit(m_in[m_pos])) {
            if (value <= std::numeric_limits<int>::max())
                value = value * 10 + (m_in[m_pos] - '0');
            ++m_pos;
        }
        if (value > std::numeric_limits<int>::max())
            value = std::numeric_limits<int>::max();
        t.param = int(negative ? -value : value);
        t.hasParam = true;
    }
    if (m_pos < n && m_in[m_pos] == ' ')
        ++m_pos;

    if (t.word == "bin") {
        qsizetype count = t.hasParam && t.param > 0 ? t.param : 0;
        if (count > n - m_pos)
            count = n - m_pos;
        t.kind = RtfToken::Binary;
        t.data = m_in.sliced(m_pos, count);
        m_pos += count;
    }
    return t;
}

void RtfTokenizer::skipGroup()
{
    qint64 depth = 1;
    const qsizetype n = m_in.size();
    while (m_pos < n) {
        const char c = m_in[m_pos];
        if (c == '{') {
            ++depth;
            ++m_pos;
        } else if (c == '}') {
            ++m_pos;
            if (--depth == 0)
                return;
        } else if (c == '\\') {
            // Let next() parse the escape so \{, \} and \bin are handled in one place.
            const RtfToken t = next();
            if (t.kind == RtfToken::End)
                return;
        } else {
            ++m_pos;
        }
    }
}
