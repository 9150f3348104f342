#pragma once
// Export of a dataset's records to files whose format follows from the extension (".xls"
// spreadsheet, ".htm"/".html", ".xml", anything else delimited text), import of delimited text,
// and the text documents built from the same generators (record listing, field description).
// Every generator writes field values through FieldExportText.

#include "common/fileio.h"

#include <QString>
#include <QStringList>

class DataSet;
class QIODevice;
class SqlQuery;

// Writes the records of the view to ResolvePath(fileName); the number of records written.
// An empty delimiter means ";" for ".csv" and tab otherwise. Throws DbError when the file
// cannot be written.
int ExportToFile(DataSet *ds, const QString &fileName, const QString &fieldList, const QString &delimiter = QString());
// ExportToFile for the rows of a query. A closed query exported as delimited text is read
// row by row from its statement while the file is written: no buffer of all rows. Other
// formats, and an open query, go through ExportToFile (the query is opened for them).
int ExportQueryToFile(SqlQuery *query, const QString &fileName, const QString &fieldList, const QString &delimiter = QString());
// Adds the records of a delimited text file whose first line names the columns; the number
// of records added (0 for a missing file). Rejected lines go to the record error log.
int ImportFromFile(DataSet *ds, const QString &fileName);

// A heading line and one line per record (count 0: all records of the view from the first;
// count 1: the current record), values joined with the delimiter; a value that would break
// its line is quoted (see recordtext.h), so a line may hold line breaks inside quotes.
int ExportText(DataSet *ds, QStringList &lines, const QString &fieldList, int count, const QString &delimiter);
// The table of the HTML document, appended to lines; the cursor is left after the last record.
int ExportHtml(DataSet *ds, QStringList &lines, const QString &fieldList);
// The XML document, appended to lines. Values are escaped; the file is written in ISO-8859-1
// with characters beyond it as numeric character references (see WriteXmlLines).
int ExportXml(DataSet *ds, QStringList &lines, const QString &fieldList);
// A BIFF worksheet stream: the headings in row 0, one row per record. Nothing is created for
// a closed dataset. Throws DbError when the file cannot be written.
int ExportXls(DataSet *ds, const QString &fileName, const QString &fieldList);
bool WriteXls(DataSet *ds, QIODevice *device, const QString &fieldList, int &count);

// A printable listing: a rule of width "-" around each record, "Name: " labels 14 wide,
// long values wrapped.
void ListRecords(DataSet *ds, QStringList &lines, const QString &fieldList, int width);
// One line per field; style "doc" (a table), "crea" (a CREATE TABLE column list) or empty
// ("nr;name;type;size;not null"). The number of fields.
int DescribeFields(DataSet *ds, QStringList &lines, const QString &style);

// Line encodings of the written files: CR LF after every line.
QByteArray EncodeTextLines(const QStringList &lines);   // UTF-8
QByteArray EncodeHtmlLines(const QStringList &lines);   // ASCII, other characters as &#N;
QByteArray EncodeXmlLines(const QStringList &lines);    // ISO-8859-1, others as &#N;
