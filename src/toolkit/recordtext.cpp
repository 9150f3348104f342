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
// Answers where the run ended.
qsizetype run(QStringView text, qsizetype from, const QString &delimiter, At &at, bool stopAtLineEnd,
              QList<RecordValue> *values, RecordValue *current)
{
    const qsizetype n = text.size();
    qsizetype i = from;
    while (i < n) {
        const QChar c = text[i];
        switch (at) {
        case At::FieldStart:
            if (c == u'"') {
                if (current)
                    current->quoted = true;
                at = At::Quoted;
                ++i;
                continue;
            }
            at = At::Plain;
            continue;
        case At::QuoteSeen:
            if (c == u'"') {
                if (current)
                    current->text += c;
                at = At::Quoted;
                ++i;
                continue;
            }
            // Text after the closing quote is not standard; it is kept, as spreadsheets do.
            at = At::Plain;
            continue;
        case At::Quoted:
            if (c == u'"')
                at = At::QuoteSeen;
            else if (current)
                current->text += c;
            ++i;
            continue;
        case At::Plain:
            if (stopAtLineEnd && isLineEnd(c))
                return i;
            if (text.sliced(i).startsWith(delimiter)) {
                if (values) {
                    values->append(*current);
                    *current = RecordValue();
                }
                at = At::FieldStart;
                i += delimiter.size();
                continue;
            }
            if (current)
                current->text += c;
            ++i;
            continue;
        }
    }
    return n;
}

bool needsQuotes(const QString &value, const QString &delimiter)
{
    // Spreadsheet programs split such files at commas and semicolons too (tab-separated text
    // only at tabs), so a decimal comma would otherwise open as two cells.
    const bool spreadsheetSeparators = delimiter != QLatin1String("\t");
    for (const QChar c : value)
        if (c == u'"' || c == u'\r' || c == u'\n' || c == u'\t' || c == u'|'
            || (spreadsheetSeparators && (c == u',' || c == u';')))
            return true;
    return (!delimiter.isEmpty() && value.contains(delimiter))
           || value.contains(QLatin1String("<br>"), Qt::CaseInsensitive);
}

} // namespace

void AppendRecordValue(QString &line, const QString &value, const QString &delimiter)
{
    if (!needsQuotes(value, delimiter)) {
        line += value;
        return;
    }
    line += QLatin1Char('"');
    for (const QChar c : value) {
        if (c == u'"')
            line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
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
