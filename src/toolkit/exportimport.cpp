/*
 * Turns the columns named by a field list into delimited text, HTML or XML, and encodes the
 * resulting lines as file bytes. columnsOf resolves the columns once. The generators then walk the
 * records, read each value through FieldExportText and hand lines to a QStringList or to a growing
 * UTF-8 buffer. ExportToFile chooses the generator and encoder from the file extension.
 * ExportQueryToFile instead streams a closed query's rows straight into a save file.
 * ImportFromFile decodes a file into record text lines and hands them to PasteRecords.
 */
#include "toolkit/exportimport.h"

#include "common/program.h"
#include "common/fileio.h"
#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/db/sqldataset.h"
#include "platform/error.h"
#include "toolkit/copypaste.h"
#include "toolkit/fieldlist.h"
#include "toolkit/recordtext.h"
#include "common/messages.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <algorithm>
#include <vector>

namespace {

// One export column. Its heading goes into the heading row, and its field supplies the value of
// each record.
struct Column
{
    QString name;      // the field name as the item gives it
    QString heading;
    const Field *field = nullptr;   // nullptr: the dataset has no such field
};

// There is one Column per expanded item, in list order. A name the dataset does not know stays in,
// with a null field.
std::vector<Column> columnsOf(DataSet *ds, const QString &fieldList)
{
    QStringList items;
    ExpandFieldList(ds, items, fieldList);
    std::vector<Column> columns;
    for (const QString &item : items) {
        Column c;
        c.name = ItemFieldName(item);
        c.heading = ItemHeading(item);
        c.field = LookupField(ds, c.name);
        columns.push_back(c);
    }
    return columns;
}

// One column's values go on lines of their own: an empty one is written as "" so that its
// record is no empty line, which an import passes over.
void appendValue(QString &line, const QString &value, const RecordWriter &writer, bool onlyColumn)
{
    if (onlyColumn && value.isEmpty())
        line += QLatin1String("\"\"");
    else
        writer.append(line, value);
}

// Headings follow the same quoting rule as values for the given delimiter, so a heading holding
// the delimiter stays in one column.
QString headingLine(const std::vector<Column> &columns, const QString &delimiter)
{
    QString line;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            line += delimiter;
        AppendRecordValue(line, columns[i].heading, delimiter);
    }
    return line;
}

QString nowText()
{
    return VariantToText(QDateTime::currentDateTime());
}

QString versionAndNow()
{
    return QStringLiteral("<!-- ") + Prog().ProgVersion + QStringLiteral(" / ") + nowText() + QStringLiteral(" -->");
}

// Text content of an XML element: markup characters escaped, characters XML does not allow
// at all (control characters) replaced.
QString xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'&')
            out += QLatin1String("&amp;");
        else if (u == u'<')
            out += QLatin1String("&lt;");
        else if (u == u'>')
            out += QLatin1String("&gt;");
        else if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            out += QChar(0xFFFD);
        else
            out += c;
    }
    return out;
}

// An element name from a field name: characters a name cannot hold become "_".
QString xmlName(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ascii = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                           || u == u'_' || u == u'-' || u == u'.';
        // Latin-1 letters from U+00C0 to U+00FF are kept, except the multiplication and division
        // signs.
        const bool latin = u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7;
        out += ascii || latin ? c : QLatin1Char('_');
    }
    // A name may not start with a digit, "-" or ".": "1st Name" becomes "_1st_Name", and an empty
    // name becomes "_".
    if (out.isEmpty() || out.at(0).isDigit() || out.at(0) == u'-' || out.at(0) == u'.')
        out.prepend(QLatin1Char('_'));
    return out;
}

// Encodes with one byte per character up to the limit, numeric character references beyond.
QByteArray encodeWithReferences(const QStringList &lines, char16_t limit)
{
    QByteArray out;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    out.reserve(size);
    for (const QString &line : lines) {
        const qsizetype n = line.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = line.at(i).unicode();
            // Below the limit a UTF-16 unit equals its byte: 0x7F keeps ASCII, and 0xFF keeps
            // ISO-8859-1.
            if (u <= limit) {
                out += char(u);
                continue;
            }
            char32_t code = u;
            // A surrogate pair is written as one reference to its code point: U+1F600 becomes
            // "&#128512;".
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(line.at(i + 1).unicode())) {
                code = QChar::surrogateToUcs4(u, line.at(i + 1).unicode());
                ++i;
            } else if (QChar::isSurrogate(u)) {
                code = 0xFFFD;   // a lone half of a pair names no character
            }
            out += "&#" + QByteArray::number(quint32(code)) + ';';
        }
        out += "\r\n";
    }
    return out;
}

} // namespace

QByteArray EncodeHtmlLines(const QStringList &lines)
{
    return encodeWithReferences(lines, 0x7F);
}

QByteArray EncodeXmlLines(const QStringList &lines)
{
    return encodeWithReferences(lines, 0xFF);
}

namespace {

// Encodes lines as UTF-8 with CR LF into one growing buffer.
class Utf8Lines
{
public:
    void add(const QString &line)
    {
        // One UTF-16 unit takes at most three UTF-8 bytes, and a pair of two units takes four. The
        // 2 is for CR LF.
        const qsizetype need = line.size() * 3 + 2;   // the most UTF-8 can take
        if (m_used + need > m_out.size())
            m_out.resize(std::max(m_out.size() + m_out.size() / 2, m_used + need + 4096));
        // The encoder writes behind the bytes already used and returns the end of what it wrote.
        char *end = m_encoder.appendToBuffer(m_out.data() + m_used, line);
        m_used = end - m_out.data();
        m_out[m_used++] = '\r';
        m_out[m_used++] = '\n';
    }
    QByteArray take()
    {
        m_out.truncate(m_used);
        return std::move(m_out);
    }
    qsizetype size() const { return m_used; }
    // Hands what was encoded so far to a device and starts again in the same buffer.
    bool writeTo(QIODevice &device)
    {
        const bool ok = device.write(m_out.constData(), m_used) == m_used;
        // The pending count is reset even when the write fails, so callers must act on the result.
        m_used = 0;
        return ok;
    }

private:
    QByteArray m_out;
    qsizetype m_used = 0;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
};

// One table row per record from the first on, its cells written by cells(); answers the rows
// written. A record that cannot be read ends the table there.
template <typename Cells>
int tableRows(DataSet *ds, QStringList &lines, Cells &&cells)
{
    int count = 0;
    try {
        ds->First();
        while (!ds->Eof()) {
            lines << QStringLiteral(" <tr>");
            // Only record rows are counted; the heading row written by the caller is not.
            cells();
            lines << QStringLiteral(" </tr>");
            ++count;
            ds->Next();
        }
    } catch (const DbError &) {
    }
    return count;
}

// The record text: the heading line and count records (0: all from the first), each line
// handed to sink as it is made.
template <typename Sink>
int writeRecordText(DataSet *ds, const QString &fieldList, int count, const QString &delimiter, Sink &&sink)
{
    if (!ds || !ds->Active())
        return 0;
    // The pending edit is posted before the bookmark is taken, so the export and the position it
    // returns to both see it.
    ds->UpdateRecord();   // a record being edited is copied as it stands on screen
    const QByteArray mark = ds->GetBookmark();
    ControlsOff off(ds);
    const std::vector<Column> columns = columnsOf(ds, fieldList);

    sink(headingLine(columns, delimiter));

    try {
        // With count 0 the export starts at the first record and covers RecordCount(). Any other
        // count starts at the current record.
        if (count == 0) {
            ds->First();
            count = ds->RecordCount();
        } else if (ds->IsEmpty()) {
            count = 0;   // no current record to copy
        }
        QString line;   // one buffer for every line
        const RecordWriter writer(delimiter);
        for (int r = 0; r < count; ++r) {
            line.truncate(0);
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i > 0)
                    line += delimiter;
                appendValue(line, FieldExportText(columns[i].field), writer, columns.size() == 1);
            }
            sink(line);
            // The cursor moves only between records, so after the loop it stands on the last
            // record written.
            if (r + 1 < count)
                ds->Next();
        }
        // An empty bookmark, or one that already matches, needs no move.
        if (!mark.isEmpty() && ds->GetBookmark() != mark)
            ds->GotoBookmark(mark);
    } catch (const DbError &) {
        // The record to return to is gone: the cursor stays where the export ended.
    }
    return count;
}

} // namespace

QByteArray EncodeTextLines(const QStringList &lines)
{
    Utf8Lines out;
    for (const QString &line : lines)
        out.add(line);
    return out.take();
}

int ExportText(DataSet *ds, QStringList &lines, const QString &fieldList, int count, const QString &delimiter)
{
    lines.clear();
    return writeRecordText(ds, fieldList, count, delimiter, [&lines](const QString &line) { lines.append(line); });
}

int ExportHtml(DataSet *ds, QStringList &lines, const QString &fieldList)
{
    if (!ds || !ds->Active())
        return 0;
    ControlsOff off(ds);
    const std::vector<Column> columns = columnsOf(ds, fieldList);
    lines << QStringLiteral(R"(<table border="1" cellpadding="0" cellspacing="0" bordercolor="#C0C0C0" width="100%">)");
    lines << QStringLiteral(" <tr>");
    for (const Column &c : columns)
        lines << QStringLiteral("  <th class=\"th_") + FieldKind(c.field) + QStringLiteral("\">") + c.heading + QStringLiteral("</th>");
    lines << QStringLiteral(" </tr>");
    const int count = tableRows(ds, lines, [&] {
        for (const Column &c : columns) {
            QString value = ConvertEntities(FieldExportText(c.field).trimmed(), 2);
            if (value.isEmpty())
                value = QStringLiteral("&nbsp;");
            lines << QStringLiteral("  <td class=\"td_") + FieldKind(c.field) + QStringLiteral("\">") + value + QStringLiteral("</td>");
        }
    });
    lines << QStringLiteral("</table>");
    return count;
}

int ExportXml(DataSet *ds, QStringList &lines, const QString &fieldList)
{
    if (!ds || !ds->Active())
        return 0;
    ControlsOff off(ds);
    const std::vector<Column> columns = columnsOf(ds, fieldList);
    std::vector<QString> tags;
    // Element names are derived once per column, not once per record.
    for (const Column &c : columns)
        tags.push_back(xmlName(c.name));
    // The declared encoding matches EncodeXmlLines, which writes bytes up to 0xFF as they are and
    // everything above as references.
    lines << QStringLiteral(R"(<?xml version="1.0" encoding="ISO-8859-1"?>)");
    lines << versionAndNow();
    lines << QStringLiteral(" <table>");
    lines << QStringLiteral(" <tr>");
    for (const Column &c : columns)
        lines << QStringLiteral("  <th class=\"th_") + FieldKind(c.field) + QStringLiteral("\">") + xmlText(c.heading) + QStringLiteral("</th>");
    lines << QStringLiteral(" </tr>");
    const int count = tableRows(ds, lines, [&] {
        for (size_t i = 0; i < columns.size(); ++i) {
            const Column &c = columns[i];
            lines << QStringLiteral("  <") + tags[i] + QStringLiteral(" class=\"td_") + FieldKind(c.field) + QStringLiteral("\">")
                         + xmlText(FieldExportText(c.field).trimmed()) + QStringLiteral("</") + tags[i] + QLatin1Char('>');
        }
    });
    lines << QStringLiteral(" </table>");
    return count;
}

namespace {

// ".csv", ".htm" …: the extension in lower case with its dot, empty without one.
QString extensionOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

bool isTextExport(const QString &ext)
{
    // ".html" and ".xml…" variants also match by prefix.
    return ext != QLatin1String(".xls") && !ext.startsWith(QLatin1String(".htm")) && !ext.startsWith(QLatin1String(".xml"));
}

QString textDelimiter(const QString &delimiter, const QString &ext)
{
    if (!delimiter.isEmpty())
        return delimiter;
    // "list.csv" with no delimiter gives ";", while "list.txt" gives a tab; an explicit delimiter
    // always wins.
    return ext == QLatin1String(".csv") ? QStringLiteral(";") : QStringLiteral("\t");
}

} // namespace

int ExportQueryToFile(SqlQuery *query, const QString &fileName, const QString &fieldList, const QString &delimiter)
{
    if (!query || fileName.isEmpty())
        return 0;
    const QString ext = extensionOf(fileName);
    // An open query already holds its rows, and the other formats need a dataset cursor, so both
    // cases take the dataset path.
    if (query->Active() || !isTextExport(ext)) {
        query->Open();
        return ExportToFile(query, fileName, fieldList, delimiter);
    }
    const QString delim = textDelimiter(delimiter, ext);
    const QString path = ResolvePath(fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit. A DbError
    // thrown before commit leaves any existing file untouched.
    QSaveFile file(path);
    auto fail = [&]() {
        throw DbError(QStringLiteral("Datei %1 kann nicht geschrieben werden: %2").arg(MessagePath(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    Utf8Lines out;
    std::vector<Column> columns;
    QString line;
    const RecordWriter writer(delim);
    // The first callback runs once, when the result's fields are known, and writes the heading.
    // The second runs per row.
    const int count = query->StreamRows(
        [&]() {
            columns = columnsOf(query, fieldList);
            out.add(headingLine(columns, delim));
        },
        [&]() {
            line.truncate(0);
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i > 0)
                    line += delim;
                appendValue(line, FieldExportText(columns[i].field), writer, columns.size() == 1);
            }
            out.add(line);
            // Bytes are handed to the file at each 1 MiB (1 << 20) pending, which bounds memory
            // for large results.
            if (out.size() >= (1 << 20) && !out.writeTo(file))
                fail();
        });
    // The last partial buffer is written before commit. A failure in either throws.
    if (!out.writeTo(file) || !file.commit())
        fail();
    return count;
}

int ExportToFile(DataSet *ds, const QString &fileName, const QString &fieldList, const QString &delimiter)
{
    if (fileName.isEmpty())
        return 0;
    const QString ext = extensionOf(fileName);
    if (ext == QLatin1String(".xls"))
        return ExportXls(ds, fileName, fieldList);

    QString title = ds ? ds->Name : QString();
    // Leading characters with codes above 96 are dropped from the dataset name: "qryOrders"
    // becomes "Orders".
    while (!title.isEmpty() && title.at(0).unicode() > 96)
        title.remove(0, 1);
    if (title.isEmpty())
        title = QFileInfo(fileName).completeBaseName();

    QStringList lines;
    int count = 0;
    QByteArray bytes;
    // The HTML file wraps the table in a page with a title heading and styles for the td_n and
    // td_b cell classes, and ends with a timestamp.
    if (ext.startsWith(QLatin1String(".htm"))) {
        lines << QStringLiteral("<html>") << versionAndNow() << QStringLiteral("<head>")
              << QStringLiteral("<title>Tabelle</title>") << QStringLiteral("<style>") << QStringLiteral("<!--")
              << QStringLiteral(".td_n {text-align: right}") << QStringLiteral(".td_b {text-align: center}")
              << QStringLiteral("-->") << QStringLiteral("</style>") << QStringLiteral("</head>") << QStringLiteral("<body>")
              << QStringLiteral("<h1>") + title + QStringLiteral("</h1>");
        count = ExportHtml(ds, lines, fieldList);
        lines << QStringLiteral("<p>") + nowText() + QStringLiteral("</p>") << QStringLiteral("</body>")
              << QStringLiteral("</html>");
        bytes = EncodeHtmlLines(lines);
    } else if (ext.startsWith(QLatin1String(".xml"))) {
        count = ExportXml(ds, lines, fieldList);
        bytes = EncodeXmlLines(lines);
    } else {
        const QString delim = textDelimiter(delimiter, ext);
        Utf8Lines out;
        count = writeRecordText(ds, fieldList, 0, delim, [&out](const QString &line) { out.add(line); });
        bytes = out.take();
    }
    WriteFileBytes(ResolvePath(fileName), bytes);
    return count;
}

int ImportFromFile(DataSet *ds, const QString &fileName)
{
    if (fileName.isEmpty())
        return 0;
    QFile file(ResolvePath(fileName));
    // A file that does not exist adds nothing and raises no error. Only a file that exists but
    // cannot be opened throws.
    if (!file.exists())
        return 0;
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Datei kann nicht gelesen werden: %1 (%2)").arg(MessagePath(file.fileName()), file.errorString()));
    // With an empty field list, PasteRecords takes the columns from the file's heading line.
    return PasteRecords(RecordTextLines(DecodeText(file.readAll())), ds, QString());
}
