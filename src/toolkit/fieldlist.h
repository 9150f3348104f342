#pragma once
// Field lists (one text naming the fields an operation works on), the one-letter field kinds
// through which the toolkit treats fields by type, and the conversions between field values
// and text that import, paste, search and export share.
//
// A field list is empty or "*" for every field, else items separated by one guessed delimiter;
// "*" inside expands to all fields, "-Name" removes a field, later duplicates are dropped and
// an item may carry "->" and a heading. Items are used exactly as written (no trimming).

#include <QString>
#include <QStringList>
#include <QVariant>

class DataSet;
class Field;

void ExpandFieldList(DataSet *ds, QStringList &items, const QString &fieldList);
QString FieldListText(DataSet *ds, const QString &fieldList);

// The field an item names: the part before "->" (the whole item without one).
QString ItemFieldName(const QString &item);
// The heading of an item: the part after "->" (the whole item without one).
QString ItemHeading(const QString &item);
// The field of that exact name (letter case ignored, blanks significant), or nullptr.
Field *LookupField(const DataSet *ds, const QString &name);

// Kind letters: "s" text, "n" number, "b" boolean, "d" date, "x" binary, "m" memo, or empty.
// The field may be named by a text of digits, a 0-based position.
QString FieldKind(DataSet *ds, const QString &field);
QString FieldKind(const Field *f);
// Finer letters: "i" integer-like (also currency), "f" fractional, "a" auto-increment,
// "c" currency/BCD, and the kind letters themselves.
bool FieldIsKind(DataSet *ds, const QString &field, const QString &letter);
bool FieldIsKind(const Field *f, QChar letter);

// Writes a value given as text into a field by its kind (puts the dataset into edit state);
// false when nothing could be written.
bool SetFieldValue(DataSet *ds, const QString &field, const QVariant &value);
// The same for a text that is the value as it stands: enclosing double quotes stay, and a memo
// takes "|", tabs and "<br>" as they are.
bool SetFieldText(DataSet *ds, const QString &field, const QString &text);
// The value, with null read as 0 (numbers, dates), false (booleans) or "" (others).
QVariant FieldValue(DataSet *ds, const QString &field);
// The value's ordinary text; empty for a missing or null field.
QString FieldText(DataSet *ds, const QString &field);
// The text every export and the record search use: blobs as "0x" + hex, currency with two
// decimals, floats with their defined precision.
QString FieldExportText(DataSet *ds, const QString &field);
QString FieldExportText(const Field *f);
