// Export files (text, HTML, XML, spreadsheet), import of text files with the bad input files
// from Windows and other tools, the listing and the field description.
#include "toolkitfixture.h"

#include "common/texthelpers.h"
#include "platform/error.h"
#include "toolkit/copypaste.h"
#include "toolkit/exportimport.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace {

// Two records with one value of every kind, and a third that is empty but for its Id.
std::unique_ptr<MemDataSet> SampleTable()
{
    // Row 1 puts HTML and XML special characters into Title, a CR LF into the memo and two bytes
    // into Data. Row 2 has non-ASCII text, a negative Amount, a zero Price and no Data. Row 3 sets
    // only Id, so each of its other values is null.
    auto ds = KindsTable();
    AddRow(*ds, {{"Id", 1}, {"Title", QStringLiteral("Müller & Co <GmbH>")}, {"Note", "Zeile1\r\nZeile2"},
                 {"Amount", 3.25}, {"Price", 12.5}, {"Done", true},
                 {"Day", QDateTime(QDate(2011, 12, 31), QTime(14, 5))}, {"Data", QByteArray("\x01\xAB", 2)}});
    AddRow(*ds, {{"Id", 2}, {"Title", QStringLiteral("café")}, {"Note", "x"}, {"Amount", -0.5}, {"Price", 0.0},
                 {"Done", false}, {"Day", QDateTime(QDate(1999, 1, 2), QTime(0, 0))}});
    AddRow(*ds, {{"Id", 3}});
    return ds;
}

// Each test gets its own temporary directory. The shared RecordErrorLog is cleared so that entries
// from earlier tests do not count.
class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RecordErrorLog().clear();
    }
    // path builds a file name inside the temporary directory.
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

// The extension picks the format, regardless of letter case (".XML"). .csv defaults to ";", while
// .txt and .dat default to tab. A non-empty delimiter argument replaces the default, as "|" does
// for b.csv. Every case exports all 3 records.
TEST_F(ExportTest, FormatFollowsTheExtension)
{
    auto ds = SampleTable();
    struct Case { const char *file, *delimiter, *firstLine, *secondLine; };
    const Case cases[] = {
        {"a.csv", "", "Id;Title", "1;Müller & Co <GmbH>"},
        {"a.txt", "", "Id\tTitle", "1\tMüller & Co <GmbH>"},
        {"a.dat", "", "Id\tTitle", "1\tMüller & Co <GmbH>"},
        {"b.csv", "|", "Id|Title", "1|Müller & Co <GmbH>"},
        {"a.htm", "", "<html>", ""},
        {"a.html", "", "<html>", ""},
        {"a.XML", "", R"(<?xml version="1.0" encoding="ISO-8859-1"?>)", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ExportToFile(ds.get(), path(c.file), QStringLiteral("Id,Title"), QLatin1String(c.delimiter)), 3) << c.file;
        const QByteArray bytes = readFile(path(c.file));
        // Splitting on CR LF checks that lines end with CR LF. The checks further down add that
        // there is no UTF-8 byte order mark.
        const QStringList lines = QString::fromUtf8(bytes).split(QLatin1String("\r\n"));
        ASSERT_GE(lines.size(), 2) << c.file;
        EXPECT_EQ(lines.at(0), QString::fromUtf8(c.firstLine)) << c.file;
        // For HTML and XML, only the first line is fixed here; the later tests check those
        // documents in full.
        if (*c.secondLine) {
            EXPECT_EQ(lines.at(1), QString::fromUtf8(c.secondLine)) << c.file;
        }
        EXPECT_TRUE(bytes.endsWith("\r\n")) << c.file;
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << c.file;
    }
    // An empty file name writes nothing and returns 0 without throwing.
    EXPECT_EQ(ExportToFile(ds.get(), QString(), QString()), 0);
    // A file that cannot be written is the caller's error to show.
    EXPECT_THROW(ExportToFile(ds.get(), path("missing/folder/a.txt"), QString()), DbError);
}

TEST_F(ExportTest, TextExportAndImportRestoreTheRecords)
{
    auto ds = SampleTable();
    // The cursor is left on record 2, to show that the export restores it.
    ds->SetRecNo(2);
    EXPECT_EQ(ExportToFile(ds.get(), path("all.txt"), QString()), 3);
    EXPECT_EQ(ds->RecNo(), 2);
    // The memo's line break stays inside quotes; every other value is written as it stands.
    EXPECT_TRUE(QString::fromUtf8(readFile(path("all.txt")))
                    .contains(QStringLiteral("\r\n1\tMüller & Co <GmbH>\t\"Zeile1\r\nZeile2\"\t3,25\t12,50\tTrue\t31.12.2011 14:05:00\t0x01AB\r\n")));

    auto copy = KindsTable();
    // Importing the file into an empty table must give back each value of all three rows, row 3's
    // nulls included.
    EXPECT_EQ(ImportFromFile(copy.get(), path("all.txt")), 3);
    ASSERT_EQ(copy->RecordCount(), 3);
    for (ds->First(), copy->First(); !ds->Eof(); ds->Next(), copy->Next())
        for (const Field *f : ds->Fields())
            EXPECT_EQ(copy->FieldByName(f->FieldName())->Value(), f->Value()) << f->FieldName().toStdString() << " " << ds->RecNo();
    EXPECT_TRUE(RecordErrorLog().isEmpty()) << RecordErrorLog().join('/').toStdString();
}

// Values that would break their line or change on the way back are quoted; the import reads
// them back unchanged, in their own columns, whatever they hold.
TEST_F(ExportTest, ValuesThatWouldBreakTheLineAreQuotedAndReadBack)
{
    // How each value is written into a tab-separated .txt and a ";"-separated .csv.
    struct Case { const char *value, *txt, *csv; };
    // In .txt, ";" and "," stay unquoted, while tab, quotes, any line break, "|" and "<BR>" force
    // quotes. .csv also quotes ";" and ",", so "3,25" would not split into two cells. A quote
    // inside a value is doubled. An empty value is written as nothing when other columns surround
    // it.
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"Meier; Hans", "Meier; Hans", "\"Meier; Hans\""},
        {"a,b", "a,b", "\"a,b\""},
        {"3,25", "3,25", "\"3,25\""},
        {"a\tb", "\"a\tb\"", "\"a\tb\""},
        {"\"q\"", "\"\"\"q\"\"\"", "\"\"\"q\"\"\""},
        {"5\" Diskette", "\"5\"\" Diskette\"", "\"5\"\" Diskette\""},
        {"\"", "\"\"\"\"", "\"\"\"\""},
        {"Zeile1\r\nZeile2", "\"Zeile1\r\nZeile2\"", "\"Zeile1\r\nZeile2\""},
        {"a\nb", "\"a\nb\"", "\"a\nb\""},
        {"a\rb", "\"a\rb\"", "\"a\rb\""},
        {"end\r\n", "\"end\r\n\"", "\"end\r\n\""},
        {"a|b", "\"a|b\"", "\"a|b\""},
        {"x<BR>y", "\"x<BR>y\"", "\"x<BR>y\""},
        {"", "", ""},
    };
    // The same rows go to both formats, and the extension picks the delimiter.
    for (const char *file : {"t.csv", "t.txt"}) {
        const bool csv = QLatin1String(file) == QLatin1String("t.csv");
        const QString delimiter = csv ? QStringLiteral(";") : QStringLiteral("\t");
        auto ds = KindsTable();
        int id = 0;
        for (const Case &c : cases)
            AddRow(*ds, {{"Id", ++id}, {"Title", QString::fromUtf8(c.value)}, {"Note", QString::fromUtf8(c.value)}, {"Amount", id}});
        ASSERT_EQ(ExportToFile(ds.get(), path(file), QStringLiteral("Id,Title,Note,Amount")), id);
        const QString text = QString::fromUtf8(readFile(path(file)));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Id") + delimiter + QStringLiteral("Title") + delimiter));
        id = 0;
        for (const Case &c : cases) {
            ++id;
            const QString written = QString::fromUtf8(csv ? c.csv : c.txt);
            const QString line = QString::number(id) + delimiter + written + delimiter + written + delimiter + QString::number(id);
            // The line must be bounded by CR LF on both sides, so a value that broke its line or
            // spilled into a neighbour fails the match.
            EXPECT_TRUE(text.contains(QStringLiteral("\r\n") + line + QStringLiteral("\r\n"))) << file << " " << c.value;
        }

        auto copy = KindsTable();
        // Import reads each written line back as exactly one record, with nothing logged.
        EXPECT_EQ(ImportFromFile(copy.get(), path(file)), id) << file;
        EXPECT_TRUE(RecordErrorLog().isEmpty()) << RecordErrorLog().join('/').toStdString();
        ASSERT_EQ(copy->RecordCount(), id);
        for (copy->First(); !copy->Eof(); copy->Next()) {
            const Case &c = cases[copy->RecNo() - 1];
            SCOPED_TRACE(std::string(file) + " " + c.value);
            EXPECT_EQ(copy->FieldByName(QStringLiteral("Title"))->AsString(), QString::fromUtf8(c.value));
            EXPECT_EQ(copy->FieldByName(QStringLiteral("Note"))->AsString(), QString::fromUtf8(c.value));
            EXPECT_EQ(copy->FieldByName(QStringLiteral("Amount"))->AsInteger(), copy->RecNo());
        }
    }
}

// One column: every line is one value, an empty one written as "" so that its record is kept.
TEST_F(ExportTest, OneColumnKeepsEveryRecord)
{
    // With a single column, an empty value is written as "" so that its line is not empty and the
    // import keeps the record. Any value holding ";", tab or "," is quoted.
    auto ds = KindsTable();
    for (const char *value : {"a;b", "", "c\td", "e,f"})
        AddRow(*ds, {{"Title", QString::fromUtf8(value)}});
    ASSERT_EQ(ExportToFile(ds.get(), path("one.csv"), QStringLiteral("Title")), 4);
    EXPECT_EQ(readFile(path("one.csv")), QByteArray("Title\r\n\"a;b\"\r\n\"\"\r\n\"c\td\"\r\n\"e,f\"\r\n"));
    auto copy = KindsTable();
    EXPECT_EQ(ImportFromFile(copy.get(), path("one.csv")), 4);
    QStringList titles;
    for (copy->First(); !copy->Eof(); copy->Next())
        titles << copy->FieldByName(QStringLiteral("Title"))->AsString();
    EXPECT_EQ(titles, QStringList({"a;b", "", "c\td", "e,f"}));
}

TEST_F(ExportTest, HtmlDocumentLineForLine)
{
    auto ds = SampleTable();
    // "Title->Name" renames the Title column to Name in the heading.
    ASSERT_EQ(ExportToFile(ds.get(), path("t.htm"), QStringLiteral("Title->Name,Amount,Done")), 3);
    const QByteArray bytes = readFile(path("t.htm"));
    // Every character beyond ASCII is a character reference, so no charset can misread it.
    for (const char b : bytes)
        ASSERT_GE(b, 0);
    const QStringList lines = QString::fromLatin1(bytes).split(QLatin1String("\r\n"));
    // The th_ and td_ classes end in s, n or b for text, number and boolean cells; only n and b
    // get a style. Spaces in text become &nbsp;, and a null cell holds only &nbsp;. "@" marks
    // lines whose content varies and is checked by pattern below.
    const QStringList expected = {
        "<html>", "@", "<head>", "<title>Tabelle</title>", "<style>", "<!--", ".td_n {text-align: right}",
        ".td_b {text-align: center}", "-->", "</style>", "</head>", "<body>", "<h1>Kinds</h1>",
        R"(<table border="1" cellpadding="0" cellspacing="0" bordercolor="#C0C0C0" width="100%">)",
        " <tr>", R"(  <th class="th_s">Name</th>)", R"(  <th class="th_n">Amount</th>)", R"(  <th class="th_b">Done</th>)", " </tr>",
        " <tr>", R"(  <td class="td_s">M&uuml;ller&nbsp;&&nbsp;Co&nbsp;&lt;GmbH&gt;</td>)", R"(  <td class="td_n">3,25</td>)",
        R"(  <td class="td_b">True</td>)", " </tr>",
        " <tr>", R"(  <td class="td_s">caf&#233;</td>)", R"(  <td class="td_n">-0,5</td>)", R"(  <td class="td_b">False</td>)", " </tr>",
        " <tr>", R"(  <td class="td_s">&nbsp;</td>)", R"(  <td class="td_n">&nbsp;</td>)", R"(  <td class="td_b">&nbsp;</td>)", " </tr>",
        "</table>", "@", "</body>", "</html>", ""};
    ASSERT_EQ(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        if (expected.at(i) != QLatin1String("@")) {
            EXPECT_EQ(lines.at(i), expected.at(i)) << i;
        }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<!-- [^ ]* / \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d -->$")).match(lines.at(1)).hasMatch()) << lines.at(1).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<p>\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d</p>$")).match(lines.at(35)).hasMatch());

    // A closed dataset still gives the document frame, without a table.
    ds->Close();
    EXPECT_EQ(ExportToFile(ds.get(), path("closed.htm"), QString()), 0);
    // Without a table, 17 lines remain.
    EXPECT_EQ(QString::fromLatin1(readFile(path("closed.htm"))).split(QLatin1String("\r\n")).size(), 17);
}

TEST_F(ExportTest, XmlIsWellFormedForEveryValue)
{
    auto ds = KindsTable();
    // The value mixes markup characters, "]]>", a Latin-1 letter, the euro sign, a character
    // beyond the 16-bit range and the control character 0x01.
    const QString tricky = QStringLiteral("a < b && c > d ]]> café € \U0001F600 x\x01y");
    AddRow(*ds, {{"Id", 1}, {"Title", tricky}, {"Note", "l1\r\nl2"}});
    AddRow(*ds, {{"Id", 2}});
    // The heading shows the new name Titel, while data elements keep the field name, as in "<Title
    // ...>" below.
    ASSERT_EQ(ExportToFile(ds.get(), path("t.xml"), QStringLiteral("Id,Title->Titel,Note")), 2);
    const QByteArray bytes = readFile(path("t.xml"));
    // é is written as its own ISO-8859-1 byte. The euro sign and the emoji become decimal
    // character references, the emoji as one reference.
    EXPECT_TRUE(bytes.contains("caf\xE9 &#8364; &#128512;"));   // ISO-8859-1, references beyond
    const QStringList lines = QString::fromLatin1(bytes).split(QLatin1String("\r\n"));
    const QStringList head = {R"(<?xml version="1.0" encoding="ISO-8859-1"?>)", "@", " <table>", " <tr>",
                              R"(  <th class="th_n">Id</th>)", R"(  <th class="th_s">Titel</th>)", R"(  <th class="th_m">Note</th>)",
                              " </tr>", " <tr>", R"(  <Id class="td_n">1</Id>)"};
    for (int i = 0; i < head.size(); ++i)
        if (head.at(i) != QLatin1String("@")) {
            EXPECT_EQ(lines.at(i), head.at(i)) << i;
        }
    // Only the first 25 characters are compared, up to the escaped "<".
    EXPECT_EQ(lines.at(10).left(25), R"(  <Title class="td_s">a &)");
    EXPECT_EQ(lines.last(), "");
    EXPECT_EQ(lines.at(lines.size() - 2), " </table>");

    // Read back by an XML reader: every value arrives as it was (the one character XML cannot
    // hold replaced).
    QXmlStreamReader xml(bytes);
    QStringList values;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() != QLatin1String("table")
            && xml.name() != QLatin1String("tr"))
            values << xml.name().toString() + QLatin1Char('=') + xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    QString expectedTitle = tricky;
    // 0x01 cannot appear in an XML 1.0 document, so U+FFFD is expected in its place.
    expectedTitle.replace(QChar(1), QChar(0xFFFD));
    EXPECT_EQ(values.at(4), QStringLiteral("Title=") + expectedTitle);
    EXPECT_EQ(values.at(5), "Note=l1\nl2");
    // Row 2 has no Title, and it arrives as an empty element.
    EXPECT_EQ(values.at(7), "Title=");

    // An external XML checker is run when it is installed; otherwise the rest of the test is
    // skipped.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint not installed";
    QProcess p;
    p.start(xmllint, {QStringLiteral("--noout"), path("t.xml")});
    // The checker gets 30 seconds.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Removes spaces before decoding, so the expected bytes can be written in readable groups.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// WriteXls writes to any QIODevice and reports the exported rows through count. The empty second
// row shows nulls written as 0 for numbers and as empty text for strings. The title's CR LF is
// stored as LF only.
TEST_F(ExportTest, SpreadsheetRecords)
{
    auto ds = KindsTable();
    AddRow(*ds, {{"Id", 7}, {"Title", QStringLiteral("ä\r\nb")}, {"Amount", 3.25}, {"Price", 12.5}});
    AddRow(*ds, {});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int count = 0;
    ASSERT_TRUE(WriteXls(ds.get(), &buffer, QStringLiteral("Id,Title->T,Amount,Price"), count));
    EXPECT_EQ(count, 2);
    const QByteArray expected =
        hex("0908 0800 0000 1000 0000 0000")                                      // BOF
        + hex("0402 0A00 0000 0000 0000 0200") + "Id"                              // headings
        + hex("0402 0900 0000 0100 0000 0100") + "T"
        + hex("0402 0E00 0000 0200 0000 0600") + "Amount"
        + hex("0402 0D00 0000 0300 0000 0500") + "Price"
        + hex("0302 0E00 0100 0000 0000 0000000000001C40")                         // 7
        + hex("0402 0B00 0100 0100 0000 0300 E40A62")                              // "ä" LF "b"
        + hex("0302 0E00 0100 0200 0000 0000000000000A40")                         // 3.25
        + hex("0302 0E00 0100 0300 0000 0000000000002840")                         // 12.5 -> 12
        + hex("0302 0E00 0200 0000 0000 0000000000000000")                         // null integer: 0
        + hex("0402 0800 0200 0100 0000 0000")                                     // null text: empty
        + hex("0302 0E00 0200 0200 0000 0000000000000000")
        + hex("0302 0E00 0200 0300 0000 0000000000000000")
        + hex("0A00 0000");                                                       // EOF
    // The bytes are compared as spaced hex, so a failure shows where they differ.
    EXPECT_EQ(buffer.data().toHex(' '), expected.toHex(' '));

    // Unlike HTML, a closed dataset gives no spreadsheet file at all.
    ds->Close();
    EXPECT_EQ(ExportToFile(ds.get(), path("closed.xls"), QString()), 0);
    EXPECT_FALSE(QFile::exists(path("closed.xls")));
}

// A headless office program converts the .xls to csv, so the cells can be compared. Its profile is
// kept inside the temporary directory.
TEST_F(ExportTest, SpreadsheetOpensInAnOfficeProgram)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice not installed";
    // An installation without its spreadsheet part converts nothing and says nothing about it.
    const QString program = QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath();
    if (!QFileInfo::exists(program + QStringLiteral("/libscfiltlo.so")))
        GTEST_SKIP() << "LibreOffice is installed without its spreadsheet import filter (libscfiltlo.so, "
                        "package libreoffice-calc): nothing to open the file with";
    auto ds = SampleTable();
    ASSERT_EQ(ExportToFile(ds.get(), path("t.xls"), QStringLiteral("Id,Title,Amount,Price")), 3);
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), dir.path(),
                      path("t.xls")});
    // The conversion gets 120 seconds.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString csv = QString::fromUtf8(readFile(path("t.csv")));
    // Price 12.5 reads back as 12, and row 3's nulls read back as an empty title and zeros.
    EXPECT_EQ(csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"Id,Title,Amount,Price", "1,Müller & Co <GmbH>,3.25,12", QStringLiteral("2,café,-0.5,0"), "3,,0,0"}))
        << csv.toStdString();
}

// Opened with a spreadsheet program's usual choices for such files (comma, semicolon and tab
// separate, double quotes enclose), the exported .csv puts every value into its own cell.
TEST_F(ExportTest, CsvOpensInAnOfficeProgramWithValuesInTheirColumns)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice not installed";
    const QString program = QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath();
    if (!QFileInfo::exists(program + QStringLiteral("/libscfiltlo.so")))
        GTEST_SKIP() << "LibreOffice is installed without its spreadsheet part (package libreoffice-calc)";
    // Each value holds a character that a careless export would treat as a delimiter, quote or
    // line end.
    const QStringList values{"Meier; Hans", "sagt \"hallo\"", "a,b", "a\tb", "x|y", "\"q\"", "Zeile1\nZeile2", ""};
    auto ds = KindsTable();
    int id = 0;
    for (const QString &v : values)
        AddRow(*ds, {{"Id", ++id}, {"Title", v}, {"Amount", 3.25}});
    ASSERT_EQ(ExportToFile(ds.get(), path("t.csv"), QStringLiteral("Id,Title,Amount")), id);
    QProcess p;
    p.setWorkingDirectory(dir.path());
    // Read back out with a separator no value holds.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:44/59/9,34,76,1"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):31,34,76"), QStringLiteral("--outdir"), path("out"),
                      path("t.csv")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(readFile(path("out/t.csv")));
    // The cells of that output: quoted where they hold quotes or line breaks, rows ended by LF.
    QList<QStringList> rows{{QString()}};
    bool quoted = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (quoted && c == u'"' && i + 1 < out.size() && out.at(i + 1) == u'"')
            rows.last().last() += out.at(++i);
        else if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'\x1f')
            rows.last() << QString();
        else if (!quoted && c == u'\n')
            rows << QStringList{QString()};
        else
            rows.last().last() += c;
    }
    // The final LF leaves an empty last row, which is dropped.
    if (rows.last() == QStringList{QString()})
        rows.removeLast();
    // Expected rows are the heading plus one per value; an extra or missing row means a value
    // broke its line.
    ASSERT_EQ(rows.size(), values.size() + 1) << out.toStdString();
    EXPECT_EQ(rows.at(0), QStringList({"Id", "Title", "Amount"}));
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList &cells = rows.at(r);
        ASSERT_EQ(cells.size(), 3) << cells.join('/').toStdString();
        EXPECT_EQ(cells.at(0), QString::number(r));
        EXPECT_EQ(cells.at(1), values.at(r - 1));
        // The decimal comma kept the number in one cell, read as a number or as text.
        EXPECT_TRUE(cells.at(2) == QStringLiteral("3,25") || cells.at(2) == QStringLiteral("3.25")) << cells.at(2).toStdString();
    }
}

TEST_F(ExportTest, ListingAndFieldDescription)
{
    auto ds = KindsTable();
    AddRow(*ds, {{"Id", 1}, {"Title", "kurz"}, {"Note", QString(200, QLatin1Char('x')) + QStringLiteral("\r\nzweite Zeile")}});
    QStringList lines;
    // The listing is 90 characters wide. Names are padded to 14 columns, so values wrap at 76
    // characters: 200 x's become 76, 76 and 48. A memo line break starts a new line, and
    // continuation lines are indented 14 spaces. Neither Amount nor VeryLongFieldNm gets a line
    // here, and each record is framed by dash lines.
    ListRecords(ds.get(), lines, QStringLiteral("Title,Note,Amount,VeryLongFieldNm"), 90);
    const QString blank(14, QLatin1Char(' '));
    const QStringList expected = {QString(90, QLatin1Char('-')), "Title:        kurz",
                                  QStringLiteral("Note:         ") + QString(76, QLatin1Char('x')),
                                  blank + QString(76, QLatin1Char('x')), blank + QString(48, QLatin1Char('x')),
                                  blank + QStringLiteral("zweite Zeile"), QString(90, QLatin1Char('-'))};
    EXPECT_EQ(lines, expected);
    ds->EmptyDataSet();
    lines.clear();
    ListRecords(ds.get(), lines, QString(), 90);
    // An emptied dataset adds no lines, not even the frame.
    EXPECT_TRUE(lines.isEmpty());

    MemDataSet t;
    // Each FieldDef here gives a name, type, size, precision and a not-null flag.
    t.FieldDefs() = {FieldDef{QStringLiteral("Id"), ftAutoInc, 0, 0, true}, FieldDef{QStringLiteral("Title"), ftString, 255, 0, false},
                     FieldDef{QStringLiteral("Rate"), ftFloat, 0, 2, false}, FieldDef{QStringLiteral("Day"), ftTimeStamp, 0, 0, false}};
    t.CreateDataSet();
    struct Case { const char *style; QStringList lines; };
    // "crea" gives a column list with a comma on every line but the last. The empty style gives a
    // ";"-separated line per field with its position. "doc" gives a titled table with padded
    // columns. The timestamp field appears as "time" and "t" in these styles.
    const Case cases[] = {
        {"crea", {"Id autoinc not null,", "Title varchar(255),", "Rate float(2),", "Day time"}},
        {"", {"1;Id;AutoInc;;not null", "2;Title;String;255;", "3;Rate;Float;2;", "4;Day;TimeStamp;;"}},
        {"doc", {"Tabelle", "", "Nr    Name                Typ                 Size                Null", QString(70, QLatin1Char('-')),
                 "1     Id                  AutoInc             a                   no",
                 "2     Title               String              255                 yes",
                 "3     Rate                Float               2                   yes",
                 "4     Day                 TimeStamp           t                   yes"}},
    };
    for (const Case &c : cases) {
        QStringList out{QStringLiteral("kept")};
        // DescribeFields returns the field count and appends its lines, so "kept" stays in front.
        EXPECT_EQ(DescribeFields(&t, out, QLatin1String(c.style)), 4) << c.style;
        EXPECT_EQ(out, QStringList{"kept"} + c.lines) << c.style;
    }
}

// q is open on Info. titles() reads back the Title of every row in Id order with a new query,
// joined with commas.
class ImportTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        q = open(QStringLiteral("select * from Info order by Id"));
    }
    QString titles()
    {
        auto r = open(QStringLiteral("select * from Info order by Id"));
        QStringList t;
        for (r->First(); !r->Eof(); r->Next())
            t << r->FieldByName(QStringLiteral("Title"))->AsString();
        return t.join(QLatin1Char(','));
    }
    std::unique_ptr<SqlQuery> q;
};

TEST_F(ImportTest, ReadsFilesFromOtherToolsAndLogsRejectedLines)
{
    struct Case { const char *name; QByteArray bytes; int added; const char *titles; QStringList rejected; };
    // Import copes with a byte order mark, LF-only line ends, a missing final line end,
    // Windows-1252 or UTF-8 text and UTF-16 with a byte order mark. Empty lines are skipped. An
    // unclosed quote takes the rest of the file into one value, so "2;\"offen" and "3;C" are
    // refused together as one record.
    const Case cases[] = {
        {"bom", "\xEF\xBB\xBFId;Title\r\n1;A\r\n2;B\r\n", 2, "A,B", {}},
        {"lf, no final line end", "Id;Title\n1;A\n2;B", 2, "A,B", {}},
        {"windows-1252", "Id;Title\r\n1;M\xFCller \x80\r\n", 1, "Müller €", {}},
        {"utf-8", "Id;Title\r\n1;M\xC3\xBCller\r\n", 1, "Müller", {}},
        {"utf-16", QByteArray("\xFF\xFE", 2) + QByteArray("I\0d\0;\0T\0i\0t\0l\0e\0\r\0\n\0001\0;\0A\0", 26), 1, "A", {}},
        {"empty lines", "Id;Title\r\n\r\n1;A\r\n\r\n\r\n2;B\r\n\r\n", 2, "A,B", {}},
        // A line whose values do not match the headings in number would fill the wrong fields.
        {"value counts", "Id;Title;Tag\r\n1;A;t;extra\r\n2\r\n3;C\r\n4;D;u\r\n", 1, "D", {"1;A;t;extra", "2", "3;C"}},
        // Quoted values as spreadsheet programs write them: delimiters, quotes and line breaks inside.
        {"quoted", "Id;Title\r\n1;\"Meier; Hans\"\r\n\"2\";\"Zeile1\r\nZeile2\"\r\n3;\"sagt \"\"hallo\"\"\"\r\n", 3,
         "Meier; Hans,Zeile1\r\nZeile2,sagt \"hallo\"", {}},
        {"quote not closed", "Id;Title\r\n1;A\r\n2;\"offen\r\n3;C\r\n", 1, "A", {"2;\"offen\r\n3;C"}},
        {"duplicate key", "Id;Title\r\n1;A\r\n1;B\r\n", 1, "A", {"1;B"}},
        {"headings only", "Id;Title\r\n", 0, "", {}},
        {"empty file", "", 0, "", {}},
    };
    for (const Case &c : cases) {
        con.Execute(QStringLiteral("delete from Info"));
        // Refresh makes q see the deletion before the next import.
        q->Refresh();
        RecordErrorLog().clear();
        const QString file = dir.filePath(QStringLiteral("import.txt"));
        writeFile(file, c.bytes);
        EXPECT_EQ(ImportFromFile(q.get(), file), c.added) << c.name;
        EXPECT_EQ(titles(), QString::fromUtf8(c.titles)) << c.name;
        QStringList lines;
        // Log entries come in pairs of message and line, so the odd positions hold the refused
        // lines.
        for (int i = 1; i < RecordErrorLog().size(); i += 2)
            lines << RecordErrorLog().at(i);
        EXPECT_EQ(lines, c.rejected) << c.name;
        EXPECT_EQ(RecordErrorLog().size(), 2 * c.rejected.size()) << c.name;
    }
    // A missing file or an empty name returns 0 without throwing.
    EXPECT_EQ(ImportFromFile(q.get(), dir.filePath(QStringLiteral("none.txt"))), 0);
    EXPECT_EQ(ImportFromFile(q.get(), QString()), 0);
}

// The entry table with its rules: ids, dates and the title check run on every imported line.
class InfoImportTest : public InfoStoreFixture
{
};

// The entry rules refuse the blank title with "Titel fehlt!" and its line. Ids 10 and 11 are taken
// in order, an empty Oid becomes 0, "|" in Tag becomes a CR LF and Date is filled in. entries()
// rises by two to 11.
TEST_F(InfoImportTest, EveryRecordPassesTheEntryRules)
{
    const QString file = ResolvePath(QStringLiteral("entries.txt"));
    writeFile(file, "Title;Tag;Oid\r\nErster;a|b;\r\n  ;leer;1\r\nZweiter;;3\r\n");
    EXPECT_EQ(ImportFromFile(dbm->aInfo.get(), QStringLiteral("entries.txt")), 2);   // the data folder
    ASSERT_EQ(RecordErrorLog().size(), 2);
    EXPECT_EQ(RecordErrorLog().at(0), "Titel fehlt!");
    EXPECT_EQ(RecordErrorLog().at(1), "  ;leer;1");
    EXPECT_EQ(entries(), 11);
    auto q = std::make_unique<SqlQuery>();
    q->Connection = dbm->ADOConnection1.get();
    q->SetSQL(QStringLiteral("select * from Info where Id > 9 order by Id"));
    q->Open();
    ASSERT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Id"))->AsInteger(), 10);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Oid"))->AsInteger(), 0);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Tag"))->AsString(), "a\r\nb");
    EXPECT_FALSE(q->FieldByName(QStringLiteral("Date"))->IsNull());
    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("Id"))->AsInteger(), 11);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Oid"))->AsInteger(), 3);
}

TEST_F(InfoImportTest, DuplicateGetsTheNextFreeIdWhenPosted)
{
    // DuplicateRecord copies the title but leaves Id to be assigned. Posting through RecordCommand
    // gives it the next free Id, 10, and entries() rises to 10.
    DataSet *a = dbm->aInfo.get();   // stands on entry 1 after opening
    ASSERT_EQ(a->FieldByName(QStringLiteral("Id"))->AsInteger(), 1);
    EXPECT_EQ(DuplicateRecord(a), a->FieldCount());
    EXPECT_EQ(a->FieldByName(QStringLiteral("Title"))->AsString(), "01 Home");
    EXPECT_TRUE(RecordCommand(a, QStringLiteral("post"), 2));
    EXPECT_EQ(a->FieldByName(QStringLiteral("Id"))->AsInteger(), 10);
    EXPECT_EQ(entries(), 10);
}

} // namespace

// A closed query exported as text is read from its statement row by row: the file is the one
// the buffered export writes, for every kind of value, and also for no rows at all.
class QueryExportTest : public EngineFixture
{
};

// ExportQueryToFile leaves the query closed afterwards. Its file must equal, byte for byte, the
// export of the same statement opened normally. The cases cover all columns, an aliased
// expression, a renaming field list with "|" and an empty result.
TEST_F(QueryExportTest, StreamedTextEqualsTheBufferedExport)
{
    con.Execute(QStringLiteral(
        "insert into Info (Id, Oid, Title, Content, Note, Date, Cat, Link, Tag) values"
        " (1, 0, 'Müller; Co', x'01ab', 'Zeile1' || char(13, 10) || 'Zeile2', '2011-12-31 14:05:00', 7, 'a.txt', null),"
        " (2, 1, 'café', null, '', '1999-01-02 00:00:00', null, null, 'x y')"));
    struct Case { const char *sql, *file, *fields, *delimiter; int rows; };
    const Case cases[] = {
        {"select * from Info order by Id", "all.csv", "", "", 2},
        {"select Id, Title || '!' as T, Date from Info order by Id", "expr.txt", "", "", 2},
        {"select * from Info order by Id", "some.dat", "Title->Titel,Date,Note", "|", 2},
        {"select * from Info where Id > 5", "none.csv", "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString streamed = dir.filePath(QStringLiteral("s_") + QLatin1String(c.file));
        const QString buffered = dir.filePath(QStringLiteral("b_") + QLatin1String(c.file));
        SqlQuery q;
        q.Connection = &con;
        q.SetSQL(QLatin1String(c.sql));
        // The streamed export returns the same row count as the buffered one.
        EXPECT_EQ(ExportQueryToFile(&q, streamed, QLatin1String(c.fields), QLatin1String(c.delimiter)), c.rows);
        EXPECT_FALSE(q.Active());
        auto open = this->open(QLatin1String(c.sql));
        EXPECT_EQ(ExportToFile(open.get(), buffered, QLatin1String(c.fields), QLatin1String(c.delimiter)), c.rows);
        EXPECT_EQ(readFile(streamed), readFile(buffered));
        // Even with no rows, the heading line is written.
        EXPECT_FALSE(readFile(streamed).isEmpty());   // the heading line at least
    }
}

// A statement that fails throws DbError, creates no file and leaves the query closed. A path that
// cannot be written also throws and leaves the query closed.
TEST_F(QueryExportTest, FailuresLeaveNoFileAndTheQueryClosed)
{
    SqlQuery q;
    q.Connection = &con;
    q.SetSQL(QStringLiteral("select * from Missing"));
    const QString target = dir.filePath(QStringLiteral("x.csv"));
    EXPECT_THROW(ExportQueryToFile(&q, target, QString()), DbError);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(q.Active());
    q.SetSQL(QStringLiteral("select * from Info"));
    EXPECT_THROW(ExportQueryToFile(&q, dir.filePath(QStringLiteral("no/such/folder/x.csv")), QString()), DbError);
    EXPECT_FALSE(q.Active());
}
