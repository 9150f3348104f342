#pragma once
// Moving record contents in and out of a dataset without a file, and changing one field in
// every record of the view: duplicate the current record, copy records to the clipboard as
// text, add records from such text, set values and search and replace in bulk.
//
// Record text (recordtext.h): CR LF separated lines, the first holding the column headings;
// values separated by one delimiter guessed from the first line (tab for the clipboard), in
// double quotes only when they would break the line; blobs as "0x" + hex. Unquoted values
// read as earlier files wrote them: "|" is a line break in a memo.

#include <QString>
#include <QStringList>

class DataSet;

// Appends a record holding the current one's values (read-only and auto-increment fields
// left out) and leaves it unposted; the number of fields written. Throws DbError when the
// dataset refuses a new record.
int DuplicateRecord(DataSet *ds);
// Adds one record per line after the heading line (a quoted value may go on over several
// lines); rejected lines, and lines whose values do not match the headings in number, go to
// the record error log after their message. A non-empty field list names the columns by
// position.
int PasteRecords(const QStringList &lines, DataSet *ds, const QString &fieldList = QString());
// "Field=value" items separated by ";" or "~", applied to every record of the view.
int SetFieldValues(DataSet *ds, const QString &assignments);
// Writes one value, as it stands, into the field of every record of the view; the number of
// records posted. Unlike an assignment text, the value may hold ";", "~", "=" and quotes.
int SetFieldInView(DataSet *ds, const QString &field, const QString &value);
// Replaces the first occurrence of search in the field of every record whose text equals it
// (or, with part matches, contains it); the number of records changed.
int ReplaceInField(DataSet *ds, const QString &field, const QString &search, const QString &replacement,
                   bool partMatches);

// Copies the current record (count 1) or all records of the view (count 0) with a heading
// line, tab-separated, to the clipboard; the number of records copied.
int CopyRecordsToClipboard(DataSet *ds, const QString &fieldList, int count);
// Pastes the clipboard's record text; the number of records added.
int PasteRecordsFromClipboard(DataSet *ds, const QString &fieldList = QString());

// Lines of a text as a list holds them: CR LF, LF or CR end a line; a final line end adds no
// empty line.
QStringList TextToLines(const QString &text);
