// The data tools pages that edit one field, show documents and SQL, and the export, import and
// spreadsheet operations, driven through their buttons with scripted dialog answers.
#include "grid/dbtool.h"

#include "grid/excelsheet.h"
#include "support/dbtoolview.h"
#include "support/entrydb.h"
#include "support/gridtable.h"
#include "support/modal.h"
#include "support/qtprint.h"
#include "support/scripted.h"
#include "support/testfiles.h"

#include "common/embed.h"
#include "platform/db/sqldataset.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/error.h"
#include "toolkit/recordcommand.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Encodes a red 4×3 image as PNG in memory; the image tests check this size and the type "png".
QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each test gets a fresh TdbTool, the table from MakeGridTable and a temporary directory. dialogs
// hands out file names, message answers and filter indexes in the order the tool asks for them.
class DbToolEditors : public ::testing::Test
{
protected:
    ScriptedResponder dialogs;
    TdbTool tool;
    std::unique_ptr<MemDataSet> ds = MakeGridTable();
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }
    ::Field *field(const QString &name) const { return ds->FieldByName(name); }
    QStringList visibleTabs() const { return VisibleTabs(tool); }
    // Only the texts of the recorded messages, in the order they were raised.
    QStringList messageTexts() const
    {
        QStringList out;
        for (const AskedMessage &m : dialogs.messages)
            out << m.text;
        return out;
    }
};

// Memo opens just the Memo page on Note. OK with text that is only blanks and a line break empties
// the field, and the record stays in Edit for the caller to post.
TEST_F(DbToolEditors, MemoEditsTheFieldAndEmptiesABlankText)
{
    ds->Edit();
    field("Note")->SetAsString("alt");
    ds->Post();

    WhenModal([&](QDialog *) {
        EXPECT_EQ(visibleTabs(), QStringList({"Memo"}));
        EXPECT_EQ(tool.dbMemo->toPlainText(), "alt");
        tool.dbMemo->selectAll();
        QTest::keyClicks(tool.dbMemo, "  ");
        QTest::keyClick(tool.dbMemo, Qt::Key_Return);
        QTest::keyClicks(tool.dbMemo, " ");
        tool.btMemoOk->click();
    });
    EXPECT_TRUE(tool.Memo(ds.get(), "Note", false));
    EXPECT_EQ(ds->State(), DataSetState::Edit) << "the caller posts";
    EXPECT_TRUE(field("Note")->AsString().isEmpty());

    // The close box answers false, also after OK in the showing before.
    WhenModal([&](QDialog *) { QTest::keyClicks(tool.dbMemo, "neu"); });
    EXPECT_FALSE(tool.Memo(ds.get(), "Note", false));

    // Read-only: typing changes nothing.
    ds->Cancel();
    WhenModal([&](QDialog *) {
        QTest::keyClicks(tool.dbMemo, "x");
        tool.btMemoOk->click();
    });
    EXPECT_FALSE(tool.Memo(ds.get(), "Note", true));
    EXPECT_EQ(field("Note")->AsString(), "alt");
}

// The CRLF lines of the file are shown with plain line breaks and saved back with CRLF, and ".txt"
// is appended to "out". mrOk answers the saved message and mrYes the delete question.
TEST_F(DbToolEditors, MemoLoadsSavesAndClears)
{
    writeFile(path("in.txt"), "eins\r\nzwei\r\n");
    dialogs.fileNames = {path("in.txt"), path("out")};
    dialogs.messageAnswers = {mrOk, mrYes};
    WhenModal([&](QDialog *) {
        tool.btMemoLoad->click();
        EXPECT_EQ(tool.dbMemo->toPlainText(), "eins\nzwei");
        tool.btMemoSave->click();   // ".txt" added
        tool.btMemoDelete->click();
        EXPECT_TRUE(tool.dbMemo->toPlainText().isEmpty());
    });
    EXPECT_TRUE(tool.Memo(ds.get(), "Note", false)) << "a loaded file counts without OK";
    // Delete after the load empties the memo, so the field ends null.
    EXPECT_TRUE(field("Note")->IsNull());
    EXPECT_EQ(readFile(path("out.txt")), "eins\r\nzwei\r\n");
    EXPECT_EQ(messageTexts(), QStringList({"\"" + path("out.txt") + "\" gesichert", "Löschen?"}));
}

// The stored PNG shows at 4×3, named by its type. Zoom enlarges it to the box, and the JPEG tick
// makes OK store it re-encoded.
TEST_F(DbToolEditors, ImageConvertsAStoredPngToJpegOnOk)
{
    ds->Edit();
    field("Pic")->SetAsBytes(pngBytes());
    ds->Post();
    WhenModal([&](QDialog *) {
        EXPECT_EQ(visibleTabs(), QStringList({"Image"}));
        EXPECT_EQ(tool.lImgName->text(), "png");
        EXPECT_EQ(tool.Img->size(), QSize(4, 3));
        tool.edImgZoom->setChecked(true);
        EXPECT_GT(tool.Img->width(), 4) << "zoomed to the box";
        tool.edImgJpg->setChecked(true);
        tool.btImgOk->click();
    });
    EXPECT_TRUE(tool.Image(ds.get(), "Pic", QString()));
    EXPECT_TRUE(field("Pic")->AsBytes().startsWith("\xFF\xD8")) << "stored as JPEG";

    // Without the tick, OK alone stores nothing.
    const QByteArray stored = field("Pic")->AsBytes();
    WhenModal([&](QDialog *) { tool.btImgOk->click(); });
    EXPECT_FALSE(tool.Image(ds.get(), "Pic", QString()));
    EXPECT_EQ(field("Pic")->AsBytes(), stored);
}

// The fake file is refused with one message and the shown picture is kept. The real one then shows
// its file name, Delete leaves a 10×10 image, and OK stores null.
TEST_F(DbToolEditors, ImageRefusesAFileThatIsNoPictureAndShowsOtherContentAsBlob)
{
    writeFile(path("fake.png"), "no picture at all");
    writeFile(path("real.png"), pngBytes());
    ds->Edit();
    field("Pic")->SetAsBytes(pngBytes());
    ds->Post();
    dialogs.fileNames = {path("fake.png"), path("real.png")};
    WhenModal([&](QDialog *) {
        tool.btImgLoad->click();
        EXPECT_EQ(tool.lImgName->text(), "png") << "the picture shown is kept";
        tool.btImgLoad->click();
        EXPECT_EQ(tool.lImgName->text(), "real.png");
        tool.btImgDelete->click();
        EXPECT_EQ(tool.Img->size(), QSize(10, 10));
        tool.btImgOk->click();
    });
    EXPECT_TRUE(tool.Image(ds.get(), "Pic", QString()));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.first().text.startsWith("Die Datei ist kein lesbares Bild"));
    EXPECT_TRUE(field("Pic")->IsNull()) << "the emptied picture clears the field";

    // A content that is no picture opens the blob page instead.
    ds->Edit();
    field("Pic")->SetAsBytes("%PDF-1.4 something");
    ds->Post();
    WhenModal([&](QDialog *) { EXPECT_EQ(visibleTabs(), QStringList({"Blob"})); });
    EXPECT_FALSE(tool.Image(ds.get(), "Pic", QString()));
}

// The PNG is padded with x up to 1,234,567 bytes, and the size label groups them with the system
// locale's separator, or a comma if it has none. Save writes all the bytes to copy.bin. Load then
// replaces them with the 5 bytes of data.bin, whose extension becomes the type.
TEST_F(DbToolEditors, BlobShowsSizeAndTypeLoadsAndSaves)
{
    ds->Edit();
    field("Pic")->SetAsBytes(pngBytes() + QByteArray(1234567 - pngBytes().size(), 'x'));
    ds->Post();
    const QString sep = QLocale::system().groupSeparator().isEmpty() ? "," : QLocale::system().groupSeparator();
    writeFile(path("data.bin"), "12345");
    dialogs.fileNames = {path("copy.bin"), path("data.bin")};
    WhenModal([&](QDialog *) {
        EXPECT_EQ(tool.lBlobSize->text(), "Size: 1" + sep + "234" + sep + "567 byte");
        EXPECT_EQ(tool.lBlobTyp->text(), "png");
        tool.btBlobSave->click();
        tool.btBlobLoad->click();
        EXPECT_EQ(tool.lBlobSize->text(), "Size: 5 byte");
        EXPECT_EQ(tool.lBlobFileName->text(), path("data.bin"));
        EXPECT_EQ(tool.lBlobTyp->text(), "bin");
        tool.btBlobOk->click();
    });
    EXPECT_TRUE(tool.Blob(ds.get(), "Pic", QString()));
    EXPECT_EQ(readFile(path("copy.bin")).size(), 1234567);
    EXPECT_EQ(field("Pic")->AsBytes(), "12345");
    EXPECT_EQ(tool.FileExt, "bin");
    EXPECT_EQ(tool.Size, 5);
}

// Each kind fills DokLines in its own way, and the table has 7 fields. L starts with 90 dashes,
// recdok has 4 lines plus one per field, and rep adds two more blocks of 7 lines. csv is the
// heading plus 3 records, and htmltab is wrapped in html tags. err and unknown kinds give no
// lines.
TEST_F(DbToolEditors, DocumentKindsFillTheList)
{
    struct Case
    {
        const char *kind;
        std::function<void(const QStringList &)> check;
    };
    const std::vector<Case> cases = {
        {"L", [](const QStringList &l) { EXPECT_TRUE(l.first().startsWith(QString(90, '-'))); EXPECT_TRUE(l.join('\n').contains("Apfel")); }},
        {"recdok", [](const QStringList &l) { EXPECT_EQ(l.first(), "Tabelle"); EXPECT_EQ(l.size(), 4 + 7); }},
        {"rep", [](const QStringList &l) {
             EXPECT_EQ(l.size(), (4 + 7) + 7 + 7);
             EXPECT_EQ(l.at(11), "1;Id;Integer;;not null");
             EXPECT_EQ(l.last(), "Pic blob");
         }},
        {"csv", [](const QStringList &l) { EXPECT_EQ(l.first(), "Id;Title;Tag;Price;Day;Note;Pic"); EXPECT_EQ(l.size(), 4); }},
        {"htmltab", [](const QStringList &l) { EXPECT_EQ(l.first(), "<html><body>"); EXPECT_EQ(l.last(), "</body></html>"); }},
        {"err", [](const QStringList &l) { EXPECT_TRUE(l.isEmpty()); }},
        {"other", [](const QStringList &l) { EXPECT_TRUE(l.isEmpty()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Each call must open only the Dokument page, and Dok returns false after it.
        WhenModal([&](QDialog *) { EXPECT_EQ(visibleTabs(), QStringList({"Dokument"})); });
        EXPECT_FALSE(tool.Dok(ds.get(), c.kind, ""));
        c.check(tool.DokLines());
    }
}

// Copy puts the lines on the clipboard with LF endings, and Save writes them with CRLF; each
// reports a message.
TEST_F(DbToolEditors, DocumentCopiesAndSavesItsLines)
{
    dialogs.fileNames = {path("doc.txt")};
    WhenModal([&](QDialog *) {
        tool.btDokCopy->click();
        tool.btDokSave->click();
    });
    EXPECT_FALSE(tool.Dok(QStringLiteral("a\r\nb")));
    EXPECT_EQ(QApplication::clipboard()->text(), "a\nb\n");
    EXPECT_EQ(readFile(path("doc.txt")), "a\r\nb\r\n");
    EXPECT_EQ(messageTexts(), QStringList({"Kopiert", "\"" + path("doc.txt") + "\" gesichert"}));
}

// The loaded update sets every Title to 'x'. The second text runs as a unit: the insert into the
// missing table Nix fails, so the update before it is undone and both rows keep 'x'.
TEST_F(DbToolEditors, SqlPageLoadsTextAndRunsItAllOrNothing)
{
    SqlConnection con;
    ConnectNewDatabase(con, path("s.mdb"));
    CreateEntryTable(con);
    con.Execute("insert into Info (Id, Title) values (1, 'a'); insert into Info (Id, Title) values (2, 'b')");
    writeFile(path("q.sql"), "update Info set Title = 'x'");
    tool.Connection = &con;
    dialogs.fileNames = {path("q.sql")};
    WhenModal([&](QDialog *) {
        EXPECT_TRUE(tool.btSqlRun->isVisible());
        tool.btSqlLoad->click();
        tool.btSqlRun->click();
        // The second statement is refused: the first is undone with it.
        tool.mSQL->setPlainText("update Info set Title = 'y'; insert into Nix values (1)");
        tool.btSqlRun->click();
        tool.btSqlOk->click();
    });
    // SQL returns true after OK and keeps the loaded file name in FileName.
    EXPECT_TRUE(tool.SQL("select 1"));
    EXPECT_TRUE(tool.Ok);
    EXPECT_EQ(tool.FileName, path("q.sql"));
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages.at(0).text, "2 Datensätze geändert");
    EXPECT_EQ(dialogs.messages.at(1).type, MsgType::Error);
    EXPECT_TRUE(dialogs.messages.at(1).text.contains("Nix")) << dialogs.messages.at(1).text.toStdString();
    SqlQuery q;
    q.Connection = &con;
    q.SetSQL("select Title from Info where Title = 'x'");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);

    // Without a connection, Run is hidden and SQL returns false.
    tool.Connection = nullptr;
    WhenModal([&](QDialog *) { EXPECT_FALSE(tool.btSqlRun->isVisible()); });
    EXPECT_FALSE(tool.SQL("select 2"));
    EXPECT_FALSE(tool.Ok);
}

// One changed row is spoken of in the singular; commit and rollback in the text are refused in
// German before anything runs, instead of ending the page's own transaction early.
TEST_F(DbToolEditors, SqlPageCountsOneRecordAndRefusesTransactionCommands)
{
    SqlConnection con;
    ConnectNewDatabase(con, path("s.mdb"));
    CreateEntryTable(con);
    con.Execute("insert into Info (Id, Title) values (1, 'a'); insert into Info (Id, Title) values (2, 'b')");
    tool.Connection = &con;
    // The first text changes one row. Each later text holds commit, rollback or begin transaction,
    // in varying case and spacing, and is refused before anything runs, so row 2 keeps 'b'.
    const QStringList texts = {"update Info set Title = 'x' where Id = 1",
                               "update Info set Title = 'y' where Id = 2; commit",
                               "rollback",
                               "BEGIN TRANSACTION; update Info set Title = 'y'",
                               "update Info set Title = 'y';\n  Commit;"};
    WhenModal([&](QDialog *) {
        for (const QString &text : texts) {
            tool.mSQL->setPlainText(text);
            tool.btSqlRun->click();
        }
    });
    tool.SQL("");
    ASSERT_EQ(dialogs.messages.size(), texts.size());
    EXPECT_EQ(dialogs.messages.at(0).text, "1 Datensatz geändert");
    EXPECT_EQ(dialogs.messages.at(0).type, MsgType::Information);
    for (int i = 1; i < texts.size(); ++i) {
        const AskedMessage &m = dialogs.messages.at(i);
        SCOPED_TRACE(texts.at(i).toStdString());
        EXPECT_EQ(m.type, MsgType::Error);
        EXPECT_TRUE(m.text.contains("ist hier nicht nötig")) << m.text.toStdString();
        EXPECT_FALSE(m.text.contains("savepoint:")) << m.text.toStdString();
    }
    SqlQuery q;
    q.Connection = &con;
    q.SetSQL("select Title from Info order by Id");
    q.Open();
    QStringList titles;
    for (; !q.Eof(); q.Next())
        titles << q.FieldByName("Title")->AsString();
    EXPECT_EQ(titles, QStringList({"x", "b"})) << "the refused texts changed nothing";
    // The page's transaction still works after the refusals.
    WhenModal([&](QDialog *) {
        tool.mSQL->setPlainText("update Info set Title = 'z'");
        tool.btSqlRun->click();
    });
    tool.SQL("");
    EXPECT_EQ(dialogs.messages.last().text, "2 Datensätze geändert");
}

TEST_F(DbToolEditors, ExportTakesTheExtensionOfTheChosenFilterEntry)
{
    dialogs.fileNames = {path("liste")};
    // Filter index 2 picks the csv entry, so ".csv" is appended to "liste". Unchecking the first
    // field drops Id, and DBExport returns the count of records written.
    dialogs.filterIndexes = {2};   // "Datei (csv)"
    WhenModal([&](QDialog *) {
        tool.ListField->item(0)->setCheckState(Qt::Unchecked);
        tool.btSelFieldOk->click();
    });
    EXPECT_EQ(tool.DBExport(ds.get(), "Id,Title,Tag"), 3);
    const QByteArray csv = readFile(path("liste.csv"));
    EXPECT_TRUE(csv.startsWith("Title;Tag\r\nApfel;obst\r\n")) << csv.toStdString();
    EXPECT_EQ(messageTexts(), QStringList({"3 exportiert -> " + path("liste.csv")}));

    WhenModal([](QDialog *) {});   // field choice cancelled
    EXPECT_EQ(tool.DBExport(ds.get(), ""), 0);
}

// Empty, binary and heading-only files each give one error and no new record. The binary bytes are
// built with an explicit length of 14 so the embedded zero byte is kept.
TEST_F(DbToolEditors, ImportRefusesFilesWithoutRecordsAndAddsTheOthers)
{
    struct Bad
    {
        const char *name;
        QByteArray bytes;
    };
    const std::vector<Bad> bad = {
        {"leer.txt", ""},
        {"binaer.txt", QByteArray("Id;Title\r\n\x01\x00\x02\x03", 14)},
        {"kopf.txt", "Id;Title\r\n\r\n"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        writeFile(path(b.name), b.bytes);
        dialogs.messages.clear();
        dialogs.fileNames = {path(b.name)};
        tool.DBImport(ds.get(), "");
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages.first().type, MsgType::Error);
        EXPECT_TRUE(dialogs.messages.first().text.contains("Nichts importiert"));
        EXPECT_EQ(ds->RecordCount(), 3);
    }

    // Two good lines and one the dataset refuses (no Id): the log is shown as a document.
    writeFile(path("neu.txt"), "id;Title;Extra\r\n4;Pflaume;x\r\n5;Quitte;y\r\n;Ohne;z\r\n");
    dialogs.messages.clear();
    dialogs.fileNames = {path("neu.txt")};
    QStringList shownLog;
    WhenModal([&](QDialog *) {
        EXPECT_EQ(visibleTabs(), QStringList({"Felder"}));
        tool.btPairOk->click();
        WhenModal([&](QDialog *) {
            EXPECT_EQ(visibleTabs(), QStringList({"Dokument"}));
            shownLog = tool.DokLines();
        });
    });
    tool.DBImport(ds.get(), "");
    EXPECT_EQ(ds->RecordCount(), 5);
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.messages.first().text, "2 importiert <- " + path("neu.txt"));
    EXPECT_FALSE(shownLog.isEmpty());
    EXPECT_TRUE(ds->Locate("Title", "Quitte"));
    EXPECT_EQ(field("Id")->AsInteger(), 5);
}

// The spreadsheet file's parts, read with the system's unzip.
QByteArray xlsxPart(const QString &file, const QString &part)
{
    // unzip -p prints the part to stdout, with up to ten seconds allowed. If unzip cannot run, the
    // result is empty and the content checks fail.
    QProcess unzip;
    unzip.start("unzip", {"-p", file, part});
    unzip.waitForFinished(10000);
    return unzip.readAllStandardOutput();
}

// The workbook is written into the temp folder: each test gets a folder of its own there, so
// that what one test finds in it is its own doing, also while other tests run.
class PrivateTempFolder
{
public:
    // Records whether TMPDIR was set and its value, then points TMPDIR at m_dir. m_dir is declared
    // first, so it is created under the old temp folder before the body changes TMPDIR.
    PrivateTempFolder() : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_saved(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    }
    // Puts TMPDIR back as it was: reset to the saved value, or removed if it was unset. m_dir is
    // destroyed only after this body.
    ~PrivateTempFolder()
    {
        if (m_had)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;   // made in the temp folder that was in force before
    bool m_had;
    QByteArray m_saved;
};

// The URL opener is swapped for the fixture's lifetime, so opening the workbook only appends to
// opened. The destructor restores the previous opener and removes the written workbook.
class DbToolExcel : public DbToolEditors
{
protected:
    PrivateTempFolder temp;
    QList<QUrl> opened;
    UrlOpener previous = SetUrlOpener([this](const QUrl &url) {
        opened << url;
        return true;
    });
    ~DbToolExcel() override
    {
        SetUrlOpener(previous);
        if (!tool.ExcelFile.isEmpty())
            QFile::remove(tool.ExcelFile);
    }
    QStringList workbooks() const { return QDir(temp.path()).entryList({"Merilo-*.xlsx"}); }
};

TEST_F(DbToolExcel, WritesTheCellsFormatsAndWidthsAndOpensTheWorkbook)
{
    // "00123" must stay text. Tag is hidden and skipped, Price gets the heading Preis, and the
    // cursor starts on record 2 and must end there.
    ds->Edit();
    field("Title")->SetAsString("00123");
    ds->Post();
    field("Tag")->Visible = false;
    field("Title")->DisplayWidth = 60;
    field("Id")->DisplayWidth = 5;
    ds->Next();
    ASSERT_TRUE(tool.ExportToExcel(ds.get(), "Id,Title,Tag,Price->Preis,Day,Pic"));
    EXPECT_EQ(ds->RecNo(), 2) << "back on the record it started on";
    EXPECT_FALSE(ds->ControlsDisabled());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toLocalFile(), tool.ExcelFile);
    EXPECT_EQ(workbooks(), QStringList{QFileInfo(tool.ExcelFile).fileName()}) << "in the test's own temp folder";

    const QString sheet = QString::fromUtf8(xlsxPart(tool.ExcelFile, "xl/worksheets/sheet1.xml"));
    const QString book = QString::fromUtf8(xlsxPart(tool.ExcelFile, "xl/workbook.xml"));
    const QString styles = QString::fromUtf8(xlsxPart(tool.ExcelFile, "xl/styles.xml"));
    EXPECT_TRUE(book.contains("name=\"Table\"")) << book.toStdString();
    // Tag is hidden: Price moves into column C under its own heading, Day into D.
    // Styles: 1 bold heading, 2 bold right-aligned heading, 3 the columns' Arial 10.
    for (const char *cell : {"<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>Id</t></is></c>",
                             "<c r=\"C1\" s=\"2\" t=\"inlineStr\"><is><t>Preis</t></is></c>",
                             "<c r=\"D1\" s=\"2\" t=\"inlineStr\"><is><t>Day</t></is></c>",
                             "<c r=\"B2\" s=\"3\" t=\"inlineStr\"><is><t>00123</t></is></c>",
                             "<c r=\"C2\" s=\"3\"><v>3.5</v></c>",
                             "<c r=\"D2\" s=\"3\" t=\"inlineStr\"><is><t>12-31-2011</t></is></c>",
                             "<c r=\"A4\" s=\"3\"><v>3</v></c>"})
        EXPECT_TRUE(sheet.contains(cell)) << cell << "\n" << sheet.toStdString();
    EXPECT_FALSE(sheet.contains("r=\"D4\"")) << "a null date stays empty";
    EXPECT_FALSE(sheet.contains("r=\"E2\"")) << "blobs stay empty";
    EXPECT_FALSE(sheet.contains("obst")) << "the hidden field is left out";
    EXPECT_TRUE(sheet.contains("<col min=\"1\" max=\"1\" width=\"7.7109375\" style=\"3\"")) << "display width + 2";
    EXPECT_TRUE(sheet.contains("<col min=\"2\" max=\"2\" width=\"50.7109375\" style=\"3\"")) << "at most 50";
    // Cells in Arial 10; headings bold, right-aligned over floats and dates.
    EXPECT_TRUE(styles.contains("<b/><sz val=\"10\"/><color theme=\"1\"/><name val=\"Arial\"/>")) << styles.toStdString();
    EXPECT_TRUE(styles.contains("<alignment horizontal=\"right\"/>"));
}

// 1000 rows are built, and moving 41 from the first record puts the cursor on record 42. The
// progress dialog is cancelled partway through.
TEST_F(DbToolExcel, CancelStopsBetweenRecordsAndLeavesNothingBehind)
{
    std::vector<GridRow> rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back({QString("T%1").arg(i), "x", double(i), "2020-01-01"});
    ds = MakeGridTable(rows);
    ds->MoveBy(41);
    bool cancelled = false;
    // The temp path must already be the fixture's own folder, so workbooks() would find any
    // leftover file.
    ASSERT_EQ(QDir(QDir::tempPath()).canonicalPath(), QDir(temp.path()).canonicalPath());
    WhenModal([&](QDialog *d) {
        auto *wait = qobject_cast<QProgressDialog *>(d);
        ASSERT_TRUE(wait);
        EXPECT_EQ(wait->labelText(), "Export to Excel");
        EXPECT_EQ(wait->maximum(), 1000);
        EXPECT_LT(wait->value(), 1000);
        EXPECT_TRUE(ds->ControlsDisabled());
        wait->cancel();
        cancelled = true;
    });
    EXPECT_FALSE(tool.ExportToExcel(ds.get(), ""));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(ds->RecNo(), 42);
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(tool.ExcelFile.isEmpty());
    EXPECT_TRUE(workbooks().isEmpty()) << "the half-written file is removed";
}

// What does not fit into a sheet is not dropped without a word: texts cut at the cell's limit
// and records past its last row are counted and named.
TEST_F(DbToolExcel, SaysWhatTheSheetCouldNotHold)
{
    // Every record except number 2 gets a note of 40000 characters, over the cell limit, which
    // makes 2 cut texts in the three records.
    const QString longText(40000, QLatin1Char('a'));
    for (ds->First(); !ds->Eof(); ds->Next()) {
        ds->Edit();
        field("Note")->SetAsString(ds->RecNo() == 2 ? QString("kurz") : longText);
        ds->Post();
    }
    ASSERT_TRUE(tool.ExportToExcel(ds.get(), "Title,Note"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages.first().type, MsgType::Warning);
    EXPECT_TRUE(dialogs.messages.first().text.contains("2 Texte sind nach 32.767 Zeichen abgeschnitten"))
        << dialogs.messages.first().text.toStdString();
    const QString sheet = QString::fromUtf8(xlsxPart(tool.ExcelFile, "xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(QString(32767, QLatin1Char('a')) + "</t>"));

    // Rows past the last one: a writer with a sheet of three rows (heading and two records).
    std::vector<GridRow> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back({QString("T%1").arg(i), "x", double(i), ""});
    auto five = MakeGridTable(rows);
    {
        // The last argument limits the sheet to 3 rows: the heading plus T0 and T1, so 3 of the 5
        // records are left out.
        ExcelSheetWriter writer(path("five.xlsx"), ExcelColumns(five.get(), "Title"), 3);
        for (five->First(); !five->Eof(); five->Next())
            writer.writeRecord();
        writer.finish();
        EXPECT_EQ(writer.recordsLeftOut(), 3);
        EXPECT_EQ(writer.cutTexts(), 0);
    }
    const QString small = QString::fromUtf8(xlsxPart(path("five.xlsx"), "xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(small.contains("T1")) << small.toStdString();
    EXPECT_FALSE(small.contains("T2"));

    // The cut-text count comes first and the left-out record count second. Both zero give an empty
    // string, and the wording turns singular or plural with each count.
    EXPECT_EQ(ExcelCutMessage(0, 0), QString());
    const QString one = ExcelCutMessage(0, 1);
    EXPECT_TRUE(one.contains("1 Datensatz fehlt (ein Tabellenblatt fasst höchstens 1.048.576 Zeilen)")) << one.toStdString();
    EXPECT_FALSE(one.contains("Zeichen"));
    const QString both = ExcelCutMessage(1, 1500);
    EXPECT_TRUE(both.contains("1.500 Datensätze fehlen")) << both.toStdString();
    EXPECT_TRUE(both.contains("1 Text ist nach 32.767 Zeichen abgeschnitten")) << both.toStdString();
}

// A field the dataset lacks throws DbError. By then the cursor, the control state and the override
// cursor are restored, and nothing was opened.
TEST_F(DbToolExcel, AMissingFieldStopsTheExportAfterCleaningUp)
{
    ds->Next();
    EXPECT_THROW(tool.ExportToExcel(ds.get(), "Title,Nix"), DbError);
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A closed dataset gives false instead of an exception.
    ds->Close();
    EXPECT_FALSE(tool.ExportToExcel(ds.get(), ""));
}

} // namespace
