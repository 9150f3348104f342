#pragma once
// Conditions on one field, for the dataset's own filter (no dialect) or for a WHERE clause of
// an engine (with the SQL dialect "Acc", "SQL", "FBD", "MySQL"); date literals per dialect; a
// filter built from one typed value; and the search that moves to the next matching record.

#include <QDateTime>
#include <QString>

class DataSet;
class Field;

// "#2011-12-31 14:05:00#" for "Acc", quoted for dialects containing "sql" (day/month/year for
// "mssql"), bare otherwise; a midnight time is left out.
QString DateTimeLiteral(bool withTime, const QString &dialect, const QDateTime &value);
QString DateLiteral(const QString &dateText, bool withTime, const QString &dialect);

// "[field] op value " or empty when no condition can be built from the value.
QString FilterCondition(DataSet *ds, const QString &field, const QString &op, const QString &value,
                        const QString &dialect);
// The field's current value as a literal of the filter language, so that any value stands for
// itself whatever it looks like ("3,5" in the grid, "+49 30 123", ">5", "C++", "50%"): quoted
// text, numbers in "." notation, dates as 'yyyy-MM-dd HH:mm:ss', true or false; "null" for
// an empty field; empty for binary content, which no literal stands for.
QString ValueLiteral(const Field *field);
// "[field] = literal" for "=", for "<>" the records whose value differs, empty ones included
// (they do not hold the value either). Empty when the value has no literal.
QString ValueCondition(const Field *field, const QString &op);
// Puts the condition in front of the current filter; answers the filtered flag afterwards.
bool AddFilter(DataSet *ds, const QString &condition);
// Filters by a typed value ("=Rech", "<>x", ">=5", "+..." to extend, "" or "*" to switch off,
// "?" to ask for it). False when the filter was refused (the old one stays in force).
bool FilterByValue(DataSet *ds, const QString &field, const QString &value);
// Searches "text" or "fields=text" from the first record (direction 0), forward (1) or
// backward (-1); the cursor stays on the record found, else where it was.
bool FindRecord(DataSet *ds, const QString &searchText, int direction, bool wholeValues);

// Whether a filter text is one parenthesised group as a whole ("(a) or (b)" is not).
bool IsOneGroup(const QString &text);
