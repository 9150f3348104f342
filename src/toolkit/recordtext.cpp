#include "toolkit/recordtext.h"

#include "common/texthelpers.h"

#include <QStringView>

namespace {

enum class At
{
    FieldStart,
    Plain,
    Quoted,
    QuoteSeen,   // a quote inside a quoted value: its end, or the first of a doubled pair
};

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Runs over text from `from` in state `at`. With values, the values are collected (the last
// one stays open in current); with stopAtLineEnd, a line end outside quotes ends the run.
// Answers where the run ended. Works in runs of characters, not one by one: imports are large.
qsizetype run(QStringView text, qsizetype from, const QString &delimiter, At &at, bool stopAtLineEnd,
              QList<RecordValue> *values, RecordValue *current)
{
    const qsizetype n = text.size();
    qsizetype i = from;
    while (i < n) {
        switch (at) {
        case At::FieldStart:
            if (text[i] == u'"') {
                if (current)
                    current->quoted = true;
                at = At::Quoted;
                ++i;
            } else {
                at = At::Plain;
            }
            continue;
        case At::QuoteSeen:
            if (text[i] == u'"') {
                if (current)
                    current->text += u'"';
                at = At::Quoted;
                ++i;
            } else {
                // Text after the closing quote is not standard; it is kept, as spreadsheets do.
                at = At::Plain;
            }
            continue;
        case At::Quoted: {
            qsizetype quote = text.indexOf(u'"', i);
            if (quote < 0)
                quote = n;
            if (current)
                current->text += text.sliced(i, quote - i);
            i = quote;
            if (i < n) {
                at = At::QuoteSeen;
                ++i;
            }
            continue;
        }
        case At::Plain: {
            // To the next delimiter, or to the line end when lines end records.
            const QChar first = delimiter.isEmpty() ? QChar() : delimiter.at(0);
            qsizetype end = i;
            bool atDelimiter = false;
            for (; end < n; ++end) {
                const QChar c = text[end];
                if (stopAtLineEnd && isLineEnd(c))
                    break;
                if (c == first && !delimiter.isEmpty() && text.sliced(end).startsWith(delimiter)) {
                    atDelimiter = true;
                    break;
                }
            }
            if (current)
                current->text += text.sliced(i, end - i);
            if (!atDelimiter)
                return end;   // a line end, or the end of the text
            if (values) {
                values->append(*current);
                *current = RecordValue();
            }
            at = At::FieldStart;
            i = end + delimiter.size();
            continue;
        }
        }
    }
    return n;
}

} // namespace

RecordWriter::RecordWriter(const QString &delimiter) : m_delimiter(delimiter)
{
    for (const char c : {'"', '\r', '\n', '\t', '|'})
        m_quote[size_t(c)] = true;
    // Spreadsheet programs split such files at commas and semicolons too (tab-separated text
    // only at tabs), so a decimal comma would otherwise open as two cells.
    if (delimiter != QLatin1String("\t"))
        m_quote[size_t(',')] = m_quote[size_t(';')] = true;
    m_look = m_quote;
    m_look[size_t('<')] = true;   // "<br>"
    if (!delimiter.isEmpty()) {
        m_first = delimiter.at(0);
        if (m_first.unicode() < m_look.size())
            m_look[m_first.unicode()] = true;
    }
}

bool RecordWriter::needsQuotes(const QString &value) const
{
    const QChar *p = value.constData();
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        if (u < m_look.size() ? !m_look[u] : u != m_first.unicode() || m_delimiter.isEmpty())
            continue;
        if (u < m_quote.size() && m_quote[u])
            return true;
        const QStringView rest = QStringView(value).sliced(i);
        if (u == u'<' && rest.startsWith(QLatin1String("<br>"), Qt::CaseInsensitive))
            return true;
        if (!m_delimiter.isEmpty() && u == m_first.unicode() && rest.startsWith(m_delimiter))
            return true;
    }
    return false;
}

void RecordWriter::append(QString &line, const QString &value) const
{
    if (!needsQuotes(value)) {
        line += value;
        return;
    }
    line += QLatin1Char('"');
    qsizetype from = 0;
    for (qsizetype quote = value.indexOf(u'"'); quote >= 0; quote = value.indexOf(u'"', from)) {
        line += QStringView(value).sliced(from, quote + 1 - from);
        line += QLatin1Char('"');   // doubled
        from = quote + 1;
    }
    line += QStringView(value).sliced(from);
    line += QLatin1Char('"');
}

void AppendRecordValue(QString &line, const QString &value, const QString &delimiter)
{
    RecordWriter(delimiter).append(line, value);
}

QString RecordDelimiter(const QString &headingLine)
{
    QString outside;
    bool quoted = false;
    for (const QChar c : headingLine) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted)
            outside += c;
    }
    return GuessDelimiter(outside);
}

bool SplitRecord(const QString &record, const QString &delimiter, QList<RecordValue> &values)
{
    values.clear();
    RecordValue current;
    At at = At::FieldStart;
    run(record, 0, delimiter, at, false, &values, &current);
    values.append(current);
    return at != At::Quoted;
}

bool RecordGoesOn(const QString &text, const QString &delimiter, bool inside)
{
    At at = inside ? At::Quoted : At::FieldStart;
    run(text, 0, delimiter, at, false, nullptr, nullptr);
    return at == At::Quoted;
}

QStringList RecordHeadings(const QString &headingLine)
{
    QList<RecordValue> values;
    SplitRecord(headingLine, RecordDelimiter(headingLine), values);
    QStringList out;
    for (const RecordValue &v : values)
        out << v.text;
    return out;
}

QStringList RecordTextLines(const QString &text)
{
    QStringList lines;
    const qsizetype n = text.size();
    QString delimiter;
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype end = pos;
        if (lines.isEmpty()) {
            // The heading line shows the delimiter; headings hold no line breaks.
            while (end < n && !isLineEnd(text.at(end)))
                ++end;
            lines << text.mid(pos, end - pos);
            delimiter = RecordDelimiter(lines.first());
        } else {
            At at = At::FieldStart;
            end = run(text, pos, delimiter, at, true, nullptr, nullptr);
            qsizetype length = end - pos;
            // A quote left open takes the rest of the text, but not its final line end.
            if (at == At::Quoted && length > 0 && text.at(end - 1) == u'\n')
                --length;
            if (at == At::Quoted && length > 0 && text.at(pos + length - 1) == u'\r')
                --length;
            lines << text.mid(pos, length);
        }
        if (end < n && text.at(end) == u'\r' && end + 1 < n && text.at(end + 1) == u'\n')
            ++end;
        pos = end + 1;
    }
    return lines;
}
