#pragma once
// Record text, the delimited text of copy, paste, export and import: a heading line and one
// line per record, the values separated by one delimiter that the heading line shows.
//
// A value is written as it stands unless it would break its line or come back changed: one
// holding the delimiter, a double quote, a line break, a tab, "|" or "<br>" (the last three
// are line breaks to a memo) is written in double quotes with its inner quotes doubled, as
// spreadsheet programs write and read such values; so is, unless the delimiter is a tab, one
// holding a comma or a semicolon, where spreadsheet programs split such files by default.
// Inside quotes a line break belongs to the value, so one record may span several lines.

#include <QList>
#include <array>
#include <QString>
#include <QStringList>

struct RecordValue
{
    QString text;
    bool quoted = false;   // read from double quotes: the text is the value as it stands
};

// Appends values to a line being built, in quotes when they need them.
class RecordWriter
{
public:
    explicit RecordWriter(const QString &delimiter);
    void append(QString &line, const QString &value) const;
    bool needsQuotes(const QString &value) const;

private:
    QString m_delimiter;
    QChar m_first;                     // the delimiter's first character
    std::array<bool, 128> m_quote{};   // ASCII characters that call for quotes
    std::array<bool, 128> m_look{};    // and those that may (a delimiter, "<br>")
};
void AppendRecordValue(QString &line, const QString &value, const QString &delimiter);
// The delimiter of record text, guessed from its heading line as GuessDelimiter does, but
// without looking into quoted headings.
QString RecordDelimiter(const QString &headingLine);
// Splits one record into its values; false when a quoted value is not closed by its end.
bool SplitRecord(const QString &record, const QString &delimiter, QList<RecordValue> &values);
// True when a record that was inside a quoted value (inside) still is after text.
bool RecordGoesOn(const QString &text, const QString &delimiter, bool inside);
// The headings of a heading line, unquoted.
QStringList RecordHeadings(const QString &headingLine);
// Lines of record text as TextToLines makes them, except that line breaks inside quoted values
// stay in their record's line as they are.
QStringList RecordTextLines(const QString &text);
