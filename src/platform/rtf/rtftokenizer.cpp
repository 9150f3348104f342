/*
 * Turns RTF bytes into tokens one call at a time. next() looks at the byte at m_pos and returns
 * one of these: a brace, a run of plain text, a control symbol, a \'hh byte, a control word with
 * its optional number, or the bytes after \bin. setCodePage picks a lead-byte table, and both
 * next() and skipGroup() consult it so that a double-byte character is always stepped over as a
 * pair. skipGroup() walks bytes directly and hands only backslash escapes to next(), so braces and
 * binary data inside escapes are judged the same way in both paths.
 */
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

// Returns -1 for anything but a hex digit, so next() can tell a broken \'hh pair from a good one.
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

// Lead bytes of the double-byte code pages; a trail byte may be any byte from 0x40 on.
std::array<bool, 256> leadBytes(int from1, int to1, int from2, int to2)
{
    // An entry is true when b falls in either range; passing one range twice, as the wide table
    // does, gives a single range.
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = (b >= from1 && b <= to1) || (b >= from2 && b <= to2);
    return t;
}

bool isTrail(char c)
{
    return static_cast<unsigned char>(c) >= 0x40;
}

} // namespace

void RtfTokenizer::setCodePage(int codePage)
{
    // Both tables are built on first use and live as long as the program, so m_lead can point at
    // them without owning them.
    static const std::array<bool, 256> shiftJis = leadBytes(0x81, 0x9F, 0xE0, 0xFC);
    static const std::array<bool, 256> wide = leadBytes(0x81, 0xFE, 0x81, 0xFE);
    switch (codePage) {
    case 932: m_lead = &shiftJis; break;
    case 936:
    case 949:
    case 950: m_lead = &wide; break;
    // Any other code page, 0 or unknown ones included, clears the table, and every byte is then
    // read on its own.
    default: m_lead = nullptr; break;
    }
}

RtfToken RtfTokenizer::next()
{
    RtfToken t;
    const qsizetype n = m_in.size();
    // Line ends in the text carry no meaning.
    while (m_pos < n && (m_in[m_pos] == '\r' || m_in[m_pos] == '\n'))
        ++m_pos;
    // At the end of the input the token keeps its default kind, End.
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
        // The run stops before any byte that means something to RTF. A lead byte with its trail
        // byte is taken as a pair, so in code page 932 a lead byte followed by '\\' (0x5C, above
        // 0x40) stays text instead of starting a control word. The first byte is never a stop
        // byte, so the run is never empty.
        while (m_pos < n) {
            const char d = m_in[m_pos];
            // A lead byte that is the input's last byte is read on its own.
            if (isLead(d) && m_pos + 1 < n && isTrail(m_in[m_pos + 1])) {
                m_pos += 2;
                continue;
            }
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
        // A backslash before a line end is a paragraph break.
        if (s == '\r' || s == '\n') {
            t.kind = RtfToken::Word;
            t.word = "par";
            return t;
        }
        if (s == '\'') {
            // \'hh; a broken pair yields the symbol so the reader can ignore it.
            const int hi = m_pos < n ? hexValue(m_in[m_pos]) : -1;
            const int lo = m_pos + 1 < n ? hexValue(m_in[m_pos + 1]) : -1;
            // When either digit is missing or not hex, only the quote has been consumed: the
            // symbol is '\'' and the digits are read later as text.
            if (hi >= 0 && lo >= 0) {
                m_pos += 2;
                t.kind = RtfToken::Hex;
                // Example: \'e4 gives 14 * 16 + 4 = 228.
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
    // A minus counts only when a digit follows it, so in "\fi-x" the '-' is left as text.
    if (m_pos < n && m_in[m_pos] == '-' && m_pos + 1 < n && isDigit(m_in[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < n && isDigit(m_in[m_pos])) {
        // Overlong numbers are consumed whole but clamped to the int range.
        qint64 value = 0;
        while (m_pos < n && isDigit(m_in[m_pos])) {
            // Once value passes the int maximum it stops growing. It gains at most one more digit,
            // so a qint64 cannot overflow however long the digit string is. Example:
            // \fs99999999999 gives 2147483647, and its negative form gives -2147483647.
            if (value <= std::numeric_limits<int>::max())
                value = value * 10 + (m_in[m_pos] - '0');
            ++m_pos;
        }
        if (value > std::numeric_limits<int>::max())
            value = std::numeric_limits<int>::max();
        t.param = int(negative ? -value : value);
        t.hasParam = true;
    }
    // A single blank after the word is its delimiter and is consumed with it; any further blanks
    // are text.
    if (m_pos < n && m_in[m_pos] == ' ')
        ++m_pos;

    // A missing, zero or negative count gives an empty Binary token. A count beyond the input is
    // cut at its end, so \bin10 with 4 bytes left yields those 4 bytes and the input is then at
    // its end.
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
    // Starts at 1 for the '{' that was already read.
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
            // End here means the backslash was the input's last byte.
            if (t.kind == RtfToken::End)
                return;
        } else if (isLead(c) && m_pos + 1 < n && isTrail(m_in[m_pos + 1])) {
            m_pos += 2;
        } else {
            ++m_pos;
        }
    }
}
