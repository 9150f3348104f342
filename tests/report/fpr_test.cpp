/*
 * Drives the report window FPr from end to end. Each test fills the current info record and runs a
 * report template, either the built-in resource or a file in the report folder. It then checks the
 * laid-out pages, the exports, page navigation, thumbnails, the preview's picture cache, template
 * scrambling or the designer. AppFixture records the dialogs: tests queue the answers (file names,
 * filter indexes, message answers, inputs) before a call and read the recorded messages
 * afterwards. Messages pile up over a test, which is why several tests count them.
 */
#include "report/fpr.h"

#include "app/merilomain.h"
#include "app/startup.h"
#include "data/infostore.h"
#include "platform/db/field.h"
#include "platform/db/sqldataset.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportexport.h"
#include "platform/report/reporttemplate.h"
#include "platform/rtf/rtfreader.h"
#include "report/frep.h"
#include "report/reportdesigner.h"
#include "report/reportpreview.h"
#include "support/appfixture.h"
#include "support/testfiles.h"
#include "toolkit/recordcommand.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Builds an RTF body with the given number of paragraphs, numbered from 1, each ending in the
// sentence the exports are later searched for; the count decides how many pages a report spans.
QByteArray bodyRtf(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 1; i <= paragraphs; ++i)
        rtf += "Absatz " + QByteArray::number(i) + " mit Text f\\'fcr die Seite.\\par ";
    return rtf + "}";
}

// A thumbnail shows its page's picture, not the blank page it starts as (both have an edge).
bool showsPicture(const QListWidgetItem *item)
{
    // Pixels within two of each edge are skipped, so the border drawn on the blank picture does
    // not count; any other non-white pixel means the picture has been drawn.
    const QImage img = item->icon().pixmap(QSize(100, 140)).toImage();
    for (int y = 2; y < img.height() - 2; ++y)
        for (int x = 2; x < img.width() - 2; ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

// Lets the event loop run (pictures are drawn from a timer) until done() holds, for at most 5 s.
template <typename F>
void waitFor(F done)
{
    for (int i = 0; i < 500 && !done(); ++i)
        QTest::qWait(10);
}

class ReportWindow : public ::testing::Test
{
protected:
    AppFixture app;

    // The folder must exist before reportFile or writeFile put templates into it.
    void SetUp() override { QDir().mkpath(FPr->ReportPath); }
    // All tests share one window, and their visibility checks expect it hidden at the start.
    void TearDown() override { FPr->hide(); }

    void setEntry(const QString &title, const QByteArray &content, const QString &link = QString())
    {
        // Edits and posts the current info record so the report's data shows the new title, link
        // and RTF content; an ASSERT here ends only this helper, not the calling test.
        DataSet *ds = dbm->aInfo.get();
        ASSERT_TRUE(RecordCommand(ds, QStringLiteral("edit"), 2));
        ds->FieldByName(QStringLiteral("Title"))->SetAsString(title);
        ds->FieldByName(QStringLiteral("Link"))->SetAsString(link);
        ds->FieldByName(QStringLiteral("Content"))->SetAsBytes(content);
        ASSERT_TRUE(RecordCommand(ds, QStringLiteral("post"), 2));
    }

    QStringList texts(int page = 0)
    {
        Report::Engine &e = FPr->FR->Pages();
        // Lays out the remaining pages first so the page asked for exists; the index here is
        // 0-based, while the preview's current page is 1-based.
        e.finish();
        QStringList out;
        for (const Report::Item &it : e.pages()[size_t(page)].items)
            if (it.kind == Report::Item::Text || it.kind == Report::Item::Doc)
                out << Report::Engine::itemText(it, page, e.pageCount());
        return out;
    }

    QString reportFile(const QString &memoText)
    {
        const QString file = FPr->ReportPath + "Info.fr3";
        // memoText goes into an XML attribute without escaping, so it must hold no quote,
        // ampersand or angle bracket.
        writeFile(file, "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage><TfrxReportTitle Name=\"T\" Height=\"30\">"
                        "<TfrxMemoView Name=\"M\" Width=\"400\" Height=\"20\" Text=\"" + memoText.toUtf8() + "\"/>"
                        "</TfrxReportTitle></TfrxReportPage></TfrxReport>");
        return file;
    }

    // Gives an empty string when no message was recorded, so a comparison fails instead of reading
    // past the list.
    QString lastMessage() const { return app.dialogs.messages.isEmpty() ? QString() : app.dialogs.messages.last().text; }
};

TEST_F(ReportWindow, InfoComesFromTheResourceAndPreviewsTheCurrentEntry)
{
    setEntry("Testeintrag", "{\\rtf1 Der {\\b Inhalt}.\\par}", "/home/nina/plan.odt");
    // false asks for a preview; the print tests pass true.
    FPr->exec(QStringLiteral("Info"), false);
    ASSERT_TRUE(FPr->isVisible());
    EXPECT_EQ(FPr->windowTitle(), "Seitenansicht");
    // No Info.fr3 lies in the report folder, so the template comes from the resource and FileName
    // stays empty, while lastReport still holds the folder path.
    EXPECT_TRUE(FPr->FR->FileName.isEmpty());
    EXPECT_EQ(FPr->lastReport(), FPr->ReportPath + "Info.fr3");
    const QStringList t = texts();
    EXPECT_TRUE(t.contains("Testeintrag"));
    EXPECT_TRUE(t.contains("/home/nina/plan.odt"));
    EXPECT_TRUE(t.contains("Der Inhalt."));
    EXPECT_TRUE(t.contains("Page: 1"));
    // Lets the event loop run so the page label is updated.
    QTest::qWait(20);
    EXPECT_EQ(FPr->lPage->text(), "1 / 1");
    EXPECT_FALSE(FPr->btEdit->isVisibleTo(FPr));   // built in: nothing to edit
    EXPECT_TRUE(app.dialogs.messages.isEmpty());
}

TEST_F(ReportWindow, FileInTheReportFolderWinsAndIsLoadedOnce)
{
    const QString file = reportFile("Aus der Datei");
    FPr->exec(QStringLiteral("Info"), false);
    EXPECT_TRUE(texts().contains("Aus der Datei"));
    EXPECT_EQ(FPr->FR->FileName, file);
    EXPECT_TRUE(FPr->btEdit->isVisibleTo(FPr));
    EXPECT_TRUE(FPr->btEdit->toolTip().endsWith(file));

    // The file changes on disk, but exec with the name already in lastReport keeps the loaded
    // report until clearLastReport forgets it.
    reportFile("Geändert");
    FPr->exec(QStringLiteral("Info"), false);
    EXPECT_TRUE(texts().contains("Aus der Datei"));   // same report: not loaded again
    FPr->clearLastReport();
    FPr->exec(QStringLiteral("Info"), false);
    EXPECT_TRUE(texts().contains("Geändert"));
}

TEST_F(ReportWindow, BrokenOrMissingTemplatesShowAnErrorAndNothingElse)
{
    writeFile(FPr->ReportPath + "Kaputt.fr3", "<TfrxReport><TfrxReportPage>");
    writeFile(FPr->ReportPath + "Fremd.fr3", "<?xml version=\"1.0\"?><svg/>");
    // One case each for malformed XML, XML of another kind and a name with no file; for the
    // missing one, the name follows a CR LF.
    const struct { const char *name; const char *expected; } cases[] = {
        {"Kaputt", "Kaputt.fr3"},
        {"Fremd", "keine Berichtsvorlage"},
        {"Nixda", "Report nicht gefunden!\r\nNixda"},
    };
    for (const auto &c : cases) {
        FPr->exec(QString::fromUtf8(c.name), QStringLiteral("v"), QString());
        EXPECT_FALSE(FPr->isVisible()) << c.name;
        // On failure the message is printed as hex, so non-ASCII text shows byte by byte.
        EXPECT_TRUE(lastMessage().contains(QString::fromUtf8(c.expected))) << lastMessage().toUtf8().toHex().toStdString();
        // A failed load records no report.
        EXPECT_TRUE(FPr->lastReport().isEmpty()) << c.name;
    }
    // Exactly one message per case: no further dialog follows an error.
    EXPECT_EQ(app.dialogs.messages.size(), 3);
}

// "/n" is a line break in messages; inside a path ("/home/nina/...") it is part of the name.
TEST_F(ReportWindow, PathsInMessagesStayWhole)
{
    const QString folder = app.folder() + "nina/neu/";
    QDir().mkpath(folder);
    // The folder path contains "/n", which the message must not turn into a line break.
    FPr->ReportPath = folder;
    writeFile(folder + "Kaputt.fr3", "<TfrxReport><TfrxReportPage>");
    // The second name already holds a full path and is used as given, so its message shows that
    // path unchanged.
    const struct { QString name, expected; } cases[] = {
        {"Kaputt", "Die Berichtsvorlage " + folder + "Kaputt.fr3 kann nicht geladen werden:\r\n"},
        {folder + "Nixda", "Report nicht gefunden!\r\n" + folder + "Nixda"},
    };
    for (const auto &c : cases) {
        FPr->exec(c.name, QStringLiteral("v"), QString());
        EXPECT_TRUE(lastMessage().startsWith(c.expected)) << lastMessage().toStdString();
    }
    EXPECT_EQ(app.dialogs.messages.size(), 2);
}

TEST_F(ReportWindow, EveryExportFormatWritesAFileItsReaderOpens)
{
    Prog().Owner = "Freeware";   // main() sets it; the sandbox puts it back afterwards
    setEntry("Exporttitel", bodyRtf(3), "/tmp/link.txt");
    FPr->exec(QStringLiteral("Info"), false);
    const QString dir = app.folder();
    // Each pass queues one file name, which btSaveClick takes from the save dialog.
    const QStringList exts = {"pdf", "rtf", "xls", "htm", "html", "jpg", "jpeg", "gif", "bmp", "txt"};
    for (const QString &ext : exts) {
        const QString name = dir + "out." + ext;
        app.dialogs.fileNames.push_back(name);
        FPr->btSaveClick();
        SCOPED_TRACE(ext.toStdString());
        const QByteArray bytes = readFile(name);
        ASSERT_FALSE(bytes.isEmpty());
        if (ext == "pdf") {
            EXPECT_TRUE(bytes.startsWith("%PDF"));
            // Builds a PDF hex string in UTF-16: adding 0x10000 before printing in hex and
            // dropping the first digit pads each code to four digits, for example 'F' 0x46 gives
            // 10046, then 0046.
            auto hex = [](const QString &s) {
                QByteArray out("<FEFF");
                for (QChar c : s)
                    out += QByteArray::number(c.unicode() + 0x10000, 16).mid(1).toUpper();
                return out + '>';
            };
            EXPECT_TRUE(bytes.contains("/Author " + hex("Freeware"))) << bytes.left(600).toStdString();
            EXPECT_TRUE(bytes.contains("/Subject " + hex("Merilo")));
            EXPECT_TRUE(bytes.contains("/Creator"));
            // The cross-reference table is still where the trailer says.
            const qsizetype start = bytes.lastIndexOf("startxref");
            // Skips "startxref" (9 characters) and the line end after it, then reads the offset on
            // the next line, which must point at the xref keyword.
            const qlonglong xref = bytes.mid(start + 10).trimmed().split('\n').first().toLongLong();
            EXPECT_TRUE(bytes.mid(xref, 4) == "xref");
        } else if (ext == "rtf") {
            QTextDocument doc;
            ASSERT_TRUE(RtfReader::read(bytes, &doc));
            EXPECT_TRUE(doc.toPlainText().contains("Exporttitel"));
            EXPECT_TRUE(doc.toPlainText().contains(QString::fromUtf8("Absatz 3 mit Text für die Seite.")));
            EXPECT_TRUE(bytes.contains("{\\author Freeware}"));
        } else if (ext == "xls") {
            EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("0908")));
            EXPECT_TRUE(bytes.contains("Exporttitel"));
            EXPECT_TRUE(bytes.contains("Absatz 3 mit Text f\xFCr die Seite."));
        } else if (ext == "htm" || ext == "html") {
            const QString html = QString::fromUtf8(bytes);
            EXPECT_TRUE(html.startsWith("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\""));
            EXPECT_TRUE(html.contains("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"));
            EXPECT_TRUE(html.contains("<meta name=\"Generator\" content=\"Merilo ("));
            EXPECT_TRUE(html.contains("Exporttitel"));
            EXPECT_TRUE(html.contains(QString::fromUtf8("Absatz 3 mit Text für die Seite.")));
        } else if (ext == "txt") {
            const QString text = QString::fromUtf8(bytes);
            EXPECT_TRUE(text.startsWith("Exporttitel\r\n")) << text.left(80).toStdString();
            EXPECT_TRUE(text.contains("Page: 1"));
        } else {
            // jpg, jpeg, gif and bmp: each must decode as a page-sized image.
            const QImage img = QImage::fromData(bytes);
            ASSERT_FALSE(img.isNull());
            EXPECT_NEAR(img.width(), 1240, 2);    // A4 at 150 dpi
            EXPECT_NEAR(img.height(), 1754, 2);
        }
    }
    // None of the ten exports may raise a message.
    EXPECT_TRUE(app.dialogs.messages.isEmpty()) << lastMessage().toStdString();
}

TEST_F(ReportWindow, SavingPicksTheFormatFromTheFilterAndRefusesOthers)
{
    FPr->exec(QStringLiteral("Info"), false);
    const QString dir = app.folder();
    // No extension: the selected filter entry (HTML) gives ".htm".
    app.dialogs.fileNames = {dir + "bericht"};
    app.dialogs.filterIndexes = {4};  // 1-based: the fourth entry, HTML
    // The name has no extension, so it is added from the chosen filter entry.
    FPr->btSaveClick();
    EXPECT_TRUE(QFile::exists(dir + "bericht.htm"));
    // Again: the file exists, the answer is No, nothing is written.
    writeFile(dir + "bericht.htm", "alt");
    app.dialogs.fileNames = {dir + "bericht"};
    app.dialogs.filterIndexes = {4};  // 1-based: the fourth entry, HTML
    // The overwrite question is answered from this queue.
    app.dialogs.messageAnswers = {mrNo};
    FPr->btSaveClick();
    EXPECT_EQ(lastMessage(), QString::fromUtf8("Datei überschreiben?"));
    EXPECT_EQ(readFile(dir + "bericht.htm"), "alt");
    // A word processor's other extension is refused.
    app.dialogs.fileNames = {dir + "bericht.doc"};
    // The format is refused before any file is created.
    FPr->btSaveClick();
    EXPECT_EQ(lastMessage(), "Format nicht definiert (.doc)!");
    EXPECT_FALSE(QFile::exists(dir + "bericht.doc"));
}

TEST_F(ReportWindow, ExportIntoAFolderThatCannotBeWrittenLeavesNothing)
{
    FPr->exec(QStringLiteral("Info"), false);
    writeFile(app.folder() + "datei", "x");
    for (const char *ext : {"pdf", "txt", "xls", "jpg"}) {
        // A folder below a plain file can never be created, whoever runs the test.
        const QString name = app.folder() + "datei/neu/bericht." + ext;
        app.dialogs.fileNames = {name};
        FPr->btSaveClick();
        // For each format the error names the full target path.
        EXPECT_TRUE(lastMessage().contains(name)) << lastMessage().toStdString();
        EXPECT_FALSE(QFile::exists(name));
    }
    // No file starting with bericht appears in the test folder either.
    EXPECT_EQ(QDir(app.folder()).entryList({"bericht*"}).size(), 0);
}

// Picture exports write one file per page; files of further pages that exist are overwritten
// only after a Yes, and a No leaves every file as it was.
TEST_F(ReportWindow, PictureExportAsksBeforeOverwritingTheFilesOfFurtherPages)
{
    // 150 paragraphs make at least three pages, so there are files of further pages to ask about.
    setEntry("Bilder", bodyRtf(150));
    FPr->exec(QStringLiteral("Info"), false);
    ASSERT_GE(texts().size(), 1);
    const int pages = FPr->FR->Pages().pageCount();
    ASSERT_GE(pages, 3);
    const QString dir = app.folder();
    // The first name is kept as given, and each later page gets a suffix, the second one _2.
    const QStringList names = Report::ImageFileNames(dir + "seite.jpg", pages);
    ASSERT_EQ(names.value(1), dir + "seite_2.jpg");

    // Nothing there yet: no question, every page written.
    app.dialogs.fileNames = {names[0]};
    FPr->btSaveClick();
    EXPECT_TRUE(app.dialogs.messages.isEmpty()) << lastMessage().toStdString();
    for (const QString &name : names)
        EXPECT_FALSE(QImage(name).isNull()) << name.toStdString();

    // All exist: one question names them all; No leaves every file as it was.
    for (const QString &name : names)
        writeFile(name, "alt");
    app.dialogs.fileNames = {names[0]};
    app.dialogs.messageAnswers = {mrNo};
    FPr->btSaveClick();
    // Messages count from the start of the test; the first export asked nothing, so this is the
    // only one.
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_EQ(lastMessage(), QString::fromUtf8("Datei überschreiben?\n") + names.join('\n'));
    for (const QString &name : names)
        EXPECT_EQ(readFile(name), "alt") << name.toStdString();

    // Only the last page's file is left: it alone is asked for; Yes writes every page.
    for (const QString &name : names.mid(0, pages - 1))
        QFile::remove(name);
    // Every file but the last was removed above, so only that file is asked about.
    app.dialogs.fileNames = {names[0]};
    app.dialogs.messageAnswers = {mrYes};
    FPr->btSaveClick();
    // The second message of the test, after the question answered No.
    ASSERT_EQ(app.dialogs.messages.size(), 2);
    EXPECT_EQ(lastMessage(), QString::fromUtf8("Datei überschreiben?\n") + names.last());
    for (const QString &name : names)
        EXPECT_FALSE(QImage(name).isNull()) << name.toStdString();
}

TEST_F(ReportWindow, ShowsPagesAsTheyComeAndLastPageWaitsForTheEnd)
{
    // 3000 paragraphs keep the layout unfinished when exec returns, so the preview shows the pages
    // that are ready.
    setEntry("Lang", bodyRtf(3000));
    FPr->btThumbNail->setChecked(true);
    FPr->exec(QStringLiteral("Info"), false);
    Report::Engine &e = FPr->FR->Pages();
    // Page one is on show while the rest is still being laid out.
    ASSERT_FALSE(e.finished());
    EXPECT_GE(FPr->Blatt->pageCount(), 1);
    // A trailing ellipsis marks a page count that is still growing.
    EXPECT_TRUE(FPr->lPage->text().endsWith(QStringLiteral("…"))) << FPr->lPage->text().toStdString();
    EXPECT_EQ(FPr->Thumbs->count(), FPr->Blatt->pageCount());
    // Going to a page not laid out yet lays out as far as that page.
    app.dialogs.inputs = {QString("12")};
    FPr->btGoToClick();
    EXPECT_EQ(FPr->Blatt->currentPage(), 12);
    EXPECT_GE(e.finishedCount(), 12);
    // The last page is the report's last, not the last one ready.
    FPr->btLast->click();
    ASSERT_TRUE(e.finished());
    EXPECT_GT(e.pageCount(), 12);
    EXPECT_EQ(FPr->Blatt->currentPage(), e.pageCount());
    EXPECT_EQ(FPr->lPage->text(), QStringLiteral("%1 / %1").arg(e.pageCount()));
    EXPECT_EQ(FPr->Thumbs->count(), e.pageCount());
    EXPECT_TRUE(texts(e.pageCount() - 1).join('\n').contains("Absatz 3000 mit"));
    // Thumbnails are all drawn in the end.
    QListWidgetItem *first = FPr->Thumbs->item(0), *last = FPr->Thumbs->item(e.pageCount() - 1);
    // Pictures come from a timer, so the test waits for both ends instead of checking at once.
    waitFor([&] { return showsPicture(first) && showsPicture(last); });
    EXPECT_TRUE(showsPicture(first));
    EXPECT_TRUE(showsPicture(last));
    FPr->btThumbNail->setChecked(false);
}

// Thumbnails are placed before their pictures are drawn; each still gets room for its whole
// picture and its page number, one below the other.
TEST_F(ReportWindow, ThumbnailsDoNotOverlap)
{
    setEntry("Seiten", bodyRtf(300));
    FPr->btThumbNail->setChecked(true);
    FPr->exec(QStringLiteral("Info"), false);
    FPr->btLast->click();
    const int pages = FPr->FR->Pages().pageCount();
    ASSERT_GE(pages, 4);
    ASSERT_EQ(FPr->Thumbs->count(), pages);
    // Waits for the last picture, so sizes are checked on drawn thumbnails and not only on placed
    // ones.
    waitFor([&] { return showsPicture(FPr->Thumbs->item(pages - 1)); });
    QRect previous;
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE(i + 1);
        QListWidgetItem *item = FPr->Thumbs->item(i);
        const QSize picture = item->icon().actualSize(FPr->Thumbs->iconSize());
        ASSERT_FALSE(picture.isEmpty());
        const QRect r = FPr->Thumbs->visualItemRect(item);
        const int textHeight = FPr->Thumbs->fontMetrics().height();
        // Each row must hold the whole picture plus one line of text.
        EXPECT_GE(r.height(), picture.height() + textHeight);
        EXPECT_GE(r.width(), picture.width());
        if (i > 0) {
            // QRect::bottom is the last row inside the rectangle, so a top greater than it means
            // the two share no pixel row.
            EXPECT_GT(r.top(), previous.bottom()) << "page " << i + 1 << " overlaps page " << i;
        }
        previous = r;
    }
    FPr->btThumbNail->setChecked(false);
}

// Only so many thumbnail pictures are kept: those near the view; the others show the blank page
// until they are scrolled to.
TEST_F(ReportWindow, ThumbnailPicturesStayWithinTheirBudget)
{
    setEntry("Seiten", bodyRtf(1500));
    FPr->setThumbnailBudget(6 * 100 * 140 * 4);
    FPr->btThumbNail->setChecked(true);
    FPr->exec(QStringLiteral("Info"), false);
    FPr->btLast->click();
    const int pages = FPr->FR->Pages().pageCount();
    ASSERT_GE(pages, 20);
    QListWidget *list = FPr->Thumbs;
    auto drawn = [&] {
        QList<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (showsPicture(list->item(i)))
                rows << i;
        return rows;
    };
    const QSize picture = list->item(0)->icon().actualSize(list->iconSize());
    // kept divides the budget, without its factor of 4, by one picture's area: 6 when icons are
    // 100 × 140, more when they are smaller.
    const int kept = 6 * 100 * 140 / (picture.width() * picture.height());
    ASSERT_GE(kept, 1);
    // Top, bottom and back to the top: returning must draw the first row again and drop the last
    // one.
    for (const int row : {0, pages - 1, 0}) {
        SCOPED_TRACE(row + 1);
        list->scrollToItem(list->item(row));
        waitFor([&] { return showsPicture(list->item(row)); });
        const QList<int> rows = drawn();
        EXPECT_TRUE(rows.contains(row));
        EXPECT_LE(rows.size(), kept);
        EXPECT_FALSE(rows.contains(pages - 1 - row)) << "the other end of the list keeps its picture";
    }
    FPr->btThumbNail->setChecked(false);
}

// At any zoom the preview keeps no more page pictures than its budget allows, and what it
// paints, in parts, is the page as painted whole.
TEST_F(ReportWindow, PreviewKeepsItsPagePicturesWithinABudget)
{
    setEntry("Zoom", bodyRtf(200));
    FPr->exec(QStringLiteral("Info"), false);
    // Lays out every page and passes the change to the preview, so its page count is final.
    FPr->FR->Pages().finish();
    TReportPreview *view = FPr->Blatt;
    view->pagesChanged(true);
    ASSERT_GE(view->pageCount(), 3);
    const qint64 budget = 16ll << 20;   // an A4 page at 600 % takes 128 MB
    // The budget is far below one whole page at 600 %, so the view must still paint while keeping
    // less than a page.
    view->setCacheBudget(budget);
    FPr->eZoom->setValue(600);
    ASSERT_DOUBLE_EQ(view->zoom(), 6.0);
    for (int page = 1; page <= view->pageCount(); ++page) {
        // Each page is shown, scrolled to its middle and grabbed, which paints it; after each
        // paint the cache must hold something and stay within the budget.
        view->setCurrentPage(page);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
        view->viewport()->grab();
        EXPECT_GT(view->cacheBytes(), 0) << page;
        EXPECT_LE(view->cacheBytes(), budget) << page;
    }

    FPr->eZoom->setValue(150);
    view->setCurrentPage(2);
    // Scrolls 300 pixels further, so the shown part lies partly inside the second page.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 300);
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // pageRect takes a 0-based index, so 1 is the second page; subtracting the scroll values turns
    // its content position into viewport coordinates.
    const QRect page = view->pageRect(1).translated(-view->horizontalScrollBar()->value(), -view->verticalScrollBar()->value());
    const QRect shown = page.intersected(shot.rect());
    ASSERT_GT(shown.width(), 520);   // across the edge of a tile
    // The whole page rendered at 96 × 1.5 = 144 dpi, the scale of 150 % zoom, must match the
    // visible part pixel for pixel.
    const QImage whole = FPr->FR->Pages().pageImage(1, 96 * 1.5).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.copy(shown), whole.copy(shown.translated(-page.topLeft())));
}

// Paper beyond what the engine lays out is refused when the template is loaded; paper that fits
// but would make pictures of hundreds of megabytes is exported at a lower resolution, with a note.
TEST_F(ReportWindow, LargePaperIsRefusedAndLargePicturesAreScaled)
{
    auto paper = [](int mm) {
        return "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage PaperWidth=\"" + QByteArray::number(mm) + "\" PaperHeight=\""
               + QByteArray::number(mm) + "\"><TfrxReportTitle Name=\"T\" Height=\"30\"><TfrxMemoView Name=\"M\" Width=\"400\""
               " Height=\"20\" Text=\"Plakat\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>";
    };
    writeFile(FPr->ReportPath + "Riesig.fr3", paper(5000));
    FPr->exec(QStringLiteral("Riesig"), QStringLiteral("v"), QString());
    EXPECT_FALSE(FPr->isVisible());
    // The message gives the paper size and the largest side allowed.
    EXPECT_EQ(lastMessage(), "Die Berichtsvorlage " + FPr->ReportPath + QString::fromUtf8(
        "Riesig.fr3 kann nicht geladen werden:\r\nDas Papierformat 5000 × 5000 mm ist zu groß; möglich sind höchstens 3000 mm je Seite."));

    writeFile(FPr->ReportPath + "Gross.fr3", paper(2000));
    FPr->exec(QStringLiteral("Gross"), QStringLiteral("v"), QString());
    ASSERT_TRUE(FPr->isVisible());
    const QString name = app.folder() + "gross.jpg";
    app.dialogs.fileNames = {name};
    FPr->btSaveClick();
    const QSize size = QImageReader(name).size();
    const qint64 pixels = qint64(size.width()) * size.height();
    EXPECT_LE(pixels, 40'000'000);   // at 150 dpi it would be 139 million
    // 2000 mm at 80 dpi is 2000 / 25.4 × 80 ≈ 6299 pixels a side, about 39.7 million pixels,
    // inside these bounds.
    EXPECT_GT(pixels, 39'000'000);
    EXPECT_EQ(size.width(), size.height());
    // Two messages: the refusal of the first template and the note about scaling.
    ASSERT_EQ(app.dialogs.messages.size(), 2);
    EXPECT_EQ(app.dialogs.messages.last().type, MsgType::Information);
    EXPECT_TRUE(lastMessage().startsWith(QString::fromUtf8("Die Seite ist für ein Bild mit 150 dpi zu groß. Sie wurde mit 80 dpi")))
        << lastMessage().toStdString();
}

TEST_F(ReportWindow, GoToPrintDisabledAndDirectPrint)
{
    setEntry("Lang", bodyRtf(400));
    FPr->exec(QStringLiteral("Info"), false);
    FPr->FR->Pages().finish();
    FPr->Blatt->pagesChanged(true);
    ASSERT_GT(FPr->Blatt->pageCount(), 4);
    // Answers for four go-to dialogs in order: a page, letters, zero and a negative number.
    app.dialogs.inputs = {QString("3"), QString("abc"), QString("0"), QString("-5")};
    FPr->btGoToClick();
    EXPECT_EQ(FPr->Blatt->currentPage(), 3);
    FPr->btGoToClick();
    EXPECT_EQ(FPr->Blatt->currentPage(), 3);   // letters: nothing happens
    FPr->btGoToClick();
    // Zero goes to the first page.
    EXPECT_EQ(FPr->Blatt->currentPage(), 1);
    EXPECT_TRUE(FPr->lPage->text().startsWith("1 / "));
    FPr->btLast->click();
    EXPECT_EQ(FPr->Blatt->currentPage(), FPr->Blatt->pageCount());
    FPr->btGoToClick();
    // A negative number also gives the first page, even from the last one.
    EXPECT_EQ(FPr->Blatt->currentPage(), 1);
    FPr->hide();

    // Print without a dialog, to a PDF printer here.
    const QString out = app.folder() + "druck.pdf";
    FPr->printer()->setOutputFormat(QPrinter::PdfFormat);
    FPr->printer()->setOutputFileName(out);
    FPr->Copies = 2;
    // true prints straight to the printer set up above, and the window is not shown.
    FPr->exec(QStringLiteral("Info"), true);
    EXPECT_FALSE(FPr->isVisible());
    EXPECT_TRUE(readFile(out).startsWith("%PDF"));
    // The copy count is reset to 0 once it has been used.
    EXPECT_EQ(FPr->Copies, 0);

    // With printing disabled a print command previews.
    QFile::remove(out);
    FPr->PrintDisabled = true;
    FPr->exec(QStringLiteral("Info"), true);
    EXPECT_TRUE(FPr->isVisible());
    EXPECT_FALSE(FPr->btPrint->isEnabled());
    EXPECT_FALSE(FPr->btSave->isEnabled());
    FPr->btPrintClick();
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ReportWindow, KeysReachTheWindowBeforeThePreview)
{
    FPr->exec(QStringLiteral("Info"), false);
    QTest::keyClick(FPr->Blatt, Qt::Key_Plus);
    // Each zoom key steps by 5 percent: + gives 105, then < and - each take 5 off, ending at 95.
    EXPECT_EQ(FPr->eZoom->value(), 105);
    QTest::keyClick(FPr->Blatt, Qt::Key_Less);
    QTest::keyClick(FPr->Blatt, Qt::Key_Minus);
    EXPECT_EQ(FPr->eZoom->value(), 95);
    // The view's zoom is the spin box value divided by 100.
    EXPECT_DOUBLE_EQ(FPr->Blatt->zoom(), 0.95);
    // nullopt leaves the go-to prompt without an answer, so only the prompt itself is recorded.
    app.dialogs.inputs = {std::nullopt};
    QTest::keyClick(FPr->Blatt, Qt::Key_G);
    EXPECT_EQ(app.dialogs.prompts.size(), 1);
    // Escape, sent to the preview, closes the whole window.
    QTest::keyClick(FPr->Blatt, Qt::Key_Escape);
    EXPECT_FALSE(FPr->isVisible());
}

TEST_F(ReportWindow, ScrambledTemplatesComeBackAndTheKeyIsASetting)
{
    EXPECT_EQ(ScrambleText("AA\n", "ab"), "GD\n");   // position 1 uses the key's second character
    const QString text = QString::fromUtf8("<?xml ?> Größe ~ {}\r\n");
    // Scrambling twice with the same key gives back the text, including non-ASCII letters, braces
    // and CR LF.
    EXPECT_EQ(ScrambleText(ScrambleText(text, "Merilo-Report"), "Merilo-Report"), text);
    EXPECT_EQ(TFPr::ReportKey(), "Merilo-Report");

    QFile res(":/reports/INFO_FR3");
    ASSERT_TRUE(res.open(QIODevice::ReadOnly));
    const QByteArray plain = res.readAll();
    // The built-in template, scrambled with the current key, must no longer start like XML.
    const QByteArray scrambled = ScrambleText(QString::fromLatin1(plain), TFPr::ReportKey()).toLatin1();
    EXPECT_FALSE(scrambled.startsWith("<?xml"));
    QBuffer in;
    in.setData(scrambled);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // DecodeRep writes the plain template into out and rewinds it, so a reader starts at the first
    // byte.
    ASSERT_TRUE(TFPr::DecodeRep(&in, &out));
    EXPECT_EQ(out.pos(), 0);
    EXPECT_EQ(out.data(), plain);

    // A written ReportKey setting replaces the key.
    WriteSetting(QString(), "ReportKey", "anderer");
    EXPECT_EQ(TFPr::ReportKey(), "anderer");
}

TEST_F(ReportWindow, TemplateResourcesAreWrittenOut)
{
    // SaveRep copies the bytes of a built-in template into the report folder unchanged.
    EXPECT_TRUE(FPr->SaveRep("Info.fr3"));
    QFile res(":/reports/INFO_FR3");
    ASSERT_TRUE(res.open(QIODevice::ReadOnly));
    EXPECT_EQ(readFile(FPr->ReportPath + "Info.fr3"), res.readAll());
    // A name with a wildcard and a name with no resource are both refused.
    EXPECT_FALSE(FPr->SaveRep("Info*"));
    EXPECT_FALSE(FPr->SaveRep("Nixda"));
    EXPECT_EQ(FPr->SaveAllRep(QString(), 2), 0);   // the program lists no templates
    // 37.7953 equals 10 × 96 / 25.4.
    EXPECT_NEAR(TFPr::getPt(10), 37.7953, 1e-9);
}

TEST_F(ReportWindow, RunnerOffersTheEntryAndTheTitleVariable)
{
    setEntry("Aktuell", QByteArray());
    QVariant v;
    // The entry's fields are reached through the qualified dataset name.
    EXPECT_TRUE(frep->value("frep.dbInfo", "Title", v));
    EXPECT_EQ(v.toString(), "Aktuell");
    // The title variable is answered with a fixed text.
    EXPECT_TRUE(frep->value("dbVar", "Titel", v));
    EXPECT_EQ(v.toString(), "Dokument");
    v = 7;
    EXPECT_TRUE(frep->value("dbVar", "Netto", v));
    EXPECT_EQ(v.toInt(), 7);   // left as the engine passed it in
    // Another dataset, and an unknown field of the info dataset, get no answer.
    EXPECT_FALSE(frep->value("dbFirma", "Name", v));
    EXPECT_FALSE(frep->value("dbInfo", "Nichtda", v));
    EXPECT_FALSE(frep->exec("Info", true));
    EXPECT_EQ(frep->objectName(), "frep");
}

TEST_F(ReportWindow, MainWindowPreviewSavesTheEntryFirst)
{
    ASSERT_TRUE(MeriloMain->brPriview->isEnabled());
    DataSet *ds = dbm->aInfo.get();
    // The record is left in edit mode with a changed title that has not been posted.
    ASSERT_TRUE(RecordCommand(ds, "edit", 2));
    ds->FieldByName("Title")->SetAsString("Vor der Vorschau");
    MeriloMain->brPriview->trigger();
    EXPECT_TRUE(FPr->isVisible());
    EXPECT_TRUE(texts().contains("Vor der Vorschau"));
    // The preview posted the edit first, so the record is back in browse state and the report
    // shows the new title.
    EXPECT_EQ(ds->State(), DataSetState::Browse);
    FPr->hide();

    ASSERT_TRUE(RecordCommand(ds, "edit", 2));
    ds->FieldByName("Title")->SetAsString("");
    // An empty title is refused with a message, and no preview is shown.
    MeriloMain->brPriview->trigger();
    EXPECT_FALSE(FPr->isVisible());
    EXPECT_EQ(lastMessage(), "Titel fehlt!");
    // Cancels the edit that is still open, so the record is left unchanged.
    RecordCommand(ds, "cancel", 0);
}

TEST_F(ReportWindow, DesignerEditsObjectsAndSavesOnlyValidTemplates)
{
    const QString file = reportFile("Vorher");
    {
        // This designer lives only inside the block, so it is gone before the file is read back.
        TReportDesigner d(file);
        QList<QTreeWidgetItem *> found = d.Objects->findItems("M", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        d.Objects->setCurrentItem(found.first());
        EXPECT_EQ(d.eText->toPlainText(), "Vorher");
        d.eText->setPlainText("Nachher [Page]");
        d.eLeft->setValue(12.5);
        // applyObject moves the edited fields into the selected object, and save then writes the
        // file.
        ASSERT_TRUE(d.applyObject());
        ASSERT_TRUE(d.save());
    }
    Report::Template t;
    ASSERT_TRUE(Report::ReadTemplate(readFile(file), t));
    EXPECT_EQ(t.pages[0].bands[0].objects[0].text, "Nachher [Page]");
    EXPECT_DOUBLE_EQ(t.pages[0].bands[0].objects[0].left, 12.5);

    const QByteArray before = readFile(file);
    TReportDesigner d(file);
    // Malformed source is refused, and the file on disk stays as it was.
    d.Source->setPlainText("<TfrxReport><kaputt");
    EXPECT_FALSE(d.save());
    EXPECT_TRUE(lastMessage().contains("nicht gespeichert"));
    EXPECT_EQ(readFile(file), before);
    // Paper the report window would refuse is not saved either.
    d.Source->setPlainText(QString::fromUtf8(before).replace("<TfrxReportPage>", "<TfrxReportPage PaperWidth=\"4000\">"));
    EXPECT_FALSE(d.save());
    EXPECT_TRUE(lastMessage().contains(QString::fromUtf8("Das Papierformat 4000 × 297 mm ist zu groß"))) << lastMessage().toStdString();
    EXPECT_EQ(readFile(file), before);
}

} // namespace
