/*
 * Drives the rich-text editor form through simulated keys, mouse presses, drag-and-drop events and
 * triggered actions, then checks the editor's text and formats, the toolbar and status labels,
 * written files and a bound database field. RtfFormTest shows and focuses a fresh form for each
 * test and offers helpers for typing, selecting, reading the character format and building drops.
 * Its ScriptedResponder member supplies scripted answers to the messages, file choosers, colour,
 * font and input prompts the form raises, and records what was asked. BoundFormTest binds the same
 * form to the Content field of a two-record in-memory table. Many tests write a document with
 * DocumentBytes and read it back with SetDocumentBytes to check that formatting survives storage.
 */
#include "platform/db/datasource.h"
#include "platform/dbwidgets/dbrichedit.h"
#include "platform/dbwidgets/richbytes.h"
#include "platform/error.h"
#include "richtext/dbrtfform.h"
#include "richtext/findreplace.h"
#include "richtext/richfile.h"
#include "richtext/richformat.h"
#include "richtext/ruler.h"
#include "toolkit/recordcommand.h"
#include "support/blobtable.h"
#include "support/scripted.h"
#include "support/testfiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <optional>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Field name used both to bind the form and to read the stored value back, so the two cannot drift
// apart.
const QString kContent = QStringLiteral("Content");

QString textOf(const QByteArray &stored)
{
    // A throwaway document turns stored bytes back into plain text, so tests compare content
    // without depending on the exact RTF bytes written.
    QTextDocument doc;
    SetDocumentBytes(&doc, stored);
    return doc.toPlainText();
}

// A print dialog that is confirmed and prints into a PDF file.
struct PdfResponder : ScriptedResponder
{
    QString pdf;
    // Stands in for the print dialog: it points the printer at the PDF path in pdf and reports the
    // dialog as confirmed, so pdf must be set before the form prints.
    bool printDialog(QPrinter &printer) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    }
};

// Fixture that gives each test a newly created, shown form, an empty temporary folder and a fresh
// responder.
class RtfFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The form is shown at a fixed size and the test waits until it is exposed, because
        // cursorRect, drop positions and mouse presses on ruler markers need a laid-out widget.
        form.resize(700, 500);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Keyboard shortcuts such as Ctrl+N and Ctrl+S are sent to the editor, so the tests need
        // it to hold the focus.
        form.Editor->setFocus();
    }
    // Status text is line and column, 1-based: after typing "Hallo", Return and "Welt" it reads "
    // 2 / 5 ", after Shift+Home " 2 / 1 ".
    QString status() const { return form.StatusPos->text(); }
    QString mark() const { return form.StatusModified->text(); }
    QString file(const char *name) const { return dir.filePath(QLatin1String(name)); }
    void type(const QString &text) { QTest::keyClicks(form.Editor, text); }
    // Anchor goes to from and the cursor to to; with from equal to to there is no selection, just
    // a cursor placed at that position.
    void select(int from, int to)
    {
        QTextCursor c = form.Editor->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        form.Editor->setTextCursor(c);
    }
    // A cursor's charFormat is that of the character before it, so the cursor is placed at pos + 1
    // to read the character at pos; in "one two", formatAt(5) reads the "w".
    QTextCharFormat formatAt(int pos) const
    {
        QTextCursor c(form.Editor->document());
        c.setPosition(pos + 1);
        return c.charFormat();
    }

    // A picture file of one colour.
    QString picture(const QString &name, int w, int h, Qt::GlobalColor colour) const
    {
        // One-colour RGB32 image of w by h pixels saved as PNG under name; EXPECT rather than
        // ASSERT because gtest's ASSERT macros only work in functions returning void.
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        EXPECT_TRUE(img.save(name, "PNG"));
        return name;
    }
    // Drags the files over the text and drops them where the text position pos is shown.
    void drop(int pos, const QStringList &files)
    {
        // The mime data lives on the stack and is only referenced by the three events, which are
        // all sent synchronously within this call.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        QTextCursor c(form.Editor->document());
        c.setPosition(pos);
        // Drop point is the middle of the cursor rectangle at pos, so the drop lands at that text
        // position.
        const QPoint at = form.Editor->cursorRect(c).center();
        QWidget *target = form.Editor->viewport();
        // Enter, move and drop are sent to the viewport in the order a real drag produces them;
        // the enter must be accepted, or the editor does not take file URLs at all.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        // Lets queued work from the drop run before the caller inspects the editor.
        QCoreApplication::processEvents();
    }

    // Members are built in declaration order and destroyed in reverse, so the responder exists
    // before the form and outlives it.
    ScriptedResponder answers;
    QTemporaryDir dir;
    TDBRtfForm form;
};

// The form bound to the Content field of a two-record table.
class BoundFormTest : public RtfFormTest
{
protected:
    void SetUp() override
    {
        // The base SetUp shows and focuses the form first; only then is it bound to the field.
        RtfFormTest::SetUp();
        form.setDb(ds.get(), kContent);
    }
    // Both helpers read the field of whichever record the dataset is currently on.
    QByteArray stored() const { return ds->FieldByName(kContent)->AsBytes(); }
    bool storedNull() const { return ds->FieldByName(kContent)->IsNull(); }

    // Two records with one short RTF text each; a new table is built for every test, so edits
    // never leak from one test to another.
    std::unique_ptr<MemDataSet> ds = MakeBlobTable({SimpleRtf(QStringLiteral("Erster Eintrag")),
                                                    SimpleRtf(QStringLiteral("Zweiter"))});
};

} // namespace

TEST_F(RtfFormTest, StartsUntitledWithFontsAndPosition)
{
    // An untitled form carries the name "Unbenannt", which also appears in the window title.
    EXPECT_EQ(form.FFileName, QStringLiteral("Unbenannt"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Unbenannt - Merilo"));
    ASSERT_GT(form.FontName->count(), 0);
    // Each neighbouring pair of font names must be in case-insensitive order; starting at 1 lets a
    // one-entry list pass.
    for (int i = 1; i < form.FontName->count(); ++i)
        EXPECT_LE(form.FontName->itemText(i - 1).compare(form.FontName->itemText(i), Qt::CaseInsensitive), 0);
    EXPECT_EQ(form.FontSize->value(), 10);
    EXPECT_EQ(status(), QStringLiteral(" 1 / 1 "));
    EXPECT_EQ(mark(), QString());
    EXPECT_TRUE(form.menuBar()->isVisible());
    EXPECT_FALSE(form.btCut->isEnabled());
}

TEST_F(RtfFormTest, TypingShowsPositionAndModifiedMark)
{
    type(QStringLiteral("Hallo"));
    QTest::keyClick(form.Editor, Qt::Key_Return);
    type(QStringLiteral("Welt"));
    EXPECT_EQ(status(), QStringLiteral(" 2 / 5 "));
    EXPECT_EQ(mark(), QStringLiteral("geändert"));
    // Shift+Home selects back to the line start, which enables copying and moves the cursor to
    // column 1.
    QTest::keyClick(form.Editor, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_TRUE(form.btCopy->isEnabled());
    EXPECT_EQ(status(), QStringLiteral(" 2 / 1 "));
}

TEST_F(RtfFormTest, StyleButtonsFormatTheSelectionAndFollowIt)
{
    type(QStringLiteral("one two"));
    // Positions 4 to 7 select "two"; the three style buttons then apply to that word only, as
    // position 1 in "one" shows.
    select(4, 7);
    form.btBold->trigger();
    form.btItalic->trigger();
    form.btUnder->trigger();
    EXPECT_TRUE(formatAt(5).font().bold());
    EXPECT_TRUE(formatAt(5).fontItalic());
    EXPECT_TRUE(formatAt(5).fontUnderline());
    EXPECT_FALSE(formatAt(1).font().bold());

    // Moving the selection updates the buttons: "on" is not bold, "tw" is bold and italic.
    select(0, 2);
    EXPECT_FALSE(form.btBold->isChecked());
    select(4, 6);
    EXPECT_TRUE(form.btBold->isChecked());
    EXPECT_TRUE(form.btItalic->isChecked());
    form.btBold->trigger();   // up again: removes the style
    EXPECT_FALSE(formatAt(5).font().bold());
}

TEST_F(RtfFormTest, FontBoxesSetFaceAndSize)
{
    type(QStringLiteral("text"));
    select(0, 4);
    // The size is typed into the spin box and applied by Return, as a user would.
    form.FontSize->selectAll();
    QTest::keyClicks(form.FontSize, QStringLiteral("14"));
    QTest::keyClick(form.FontSize, Qt::Key_Return);
    EXPECT_EQ(int(formatAt(1).fontPointSize()), 14);

    // The arrows step within 6 to 48.
    form.FontSize->setValue(48);
    // At the upper limit 48 a step up leaves the value unchanged.
    form.FontSize->stepUp();
    EXPECT_EQ(form.FontSize->value(), 48);

    const int i = form.FontName->findText(QStringLiteral("Liberation Serif"));
    ASSERT_GE(i, 0);
    select(0, 2);
    form.FontName->setCurrentIndex(i);
    // QComboBox emits textActivated only on a user's choice, never on setCurrentIndex, so the test
    // emits it to make the form apply the face.
    Q_EMIT form.FontName->textActivated(form.FontName->currentText());
    EXPECT_EQ(formatAt(0).font().family(), QStringLiteral("Liberation Serif"));
    // Only positions 0 and 1 were selected, so position 3 keeps its previous face.
    EXPECT_NE(formatAt(3).font().family(), QStringLiteral("Liberation Serif"));
    select(0, 1);
    EXPECT_EQ(form.FontName->currentText(), QStringLiteral("Liberation Serif"));
}

TEST_F(RtfFormTest, AlignmentAndBulletButtons)
{
    type(QStringLiteral("a"));
    QTest::keyClick(form.Editor, Qt::Key_Return);
    type(QStringLiteral("b"));
    form.CenterAlign->trigger();
    EXPECT_TRUE(form.CenterAlign->isChecked());
    EXPECT_FALSE(form.LeftAlign->isChecked());
    // The mask drops any vertical flags, so only the horizontal part is compared.
    EXPECT_EQ(form.Editor->textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    form.RightAlign->trigger();
    EXPECT_TRUE(form.Editor->textCursor().blockFormat().alignment() & Qt::AlignRight);
    // Position 0 is in the first paragraph, which kept left alignment because only the second one
    // was changed.
    select(0, 0);
    EXPECT_TRUE(form.LeftAlign->isChecked());   // the first paragraph was not touched

    // The cursor was last placed at 0, so the list goes on the first paragraph "a"; position 2 is
    // in "b", which stays out of the list.
    form.btBullets->trigger();
    EXPECT_NE(form.Editor->textCursor().block().textList(), nullptr);
    select(2, 2);
    EXPECT_FALSE(form.btBullets->isChecked());
    select(0, 0);
    EXPECT_TRUE(form.btBullets->isChecked());
    form.btBullets->trigger();
    EXPECT_EQ(form.Editor->textCursor().block().textList(), nullptr);
}

TEST_F(RtfFormTest, RulerMarkersFollowTheParagraph)
{
    Ruler *r = form.RulerBar;
    type(QStringLiteral("x"));
    // With no indents both left markers sit at x 2 and the right marker 6 pixels inside the ruler
    // line, which is 8 pixels shorter than the ruler.
    EXPECT_EQ(r->firstInd()->x(), 2);
    EXPECT_EQ(r->leftInd()->x(), 2);
    EXPECT_EQ(r->rightInd()->x(), r->width() - 8 - 6);
    EXPECT_EQ(form.RulerBar->rulerLine()->width(), r->width() - 8);

    QTextCursor c = form.Editor->textCursor();
    SetParagraphIndents(c, {30, 15, 12});
    form.Editor->setTextCursor(c);
    form.updateToolbar();
    // The expected positions fit 4/3 pixel per indent unit plus 2: first marker 2 + 30 * 4/3 = 42,
    // left marker 2 + (30 + 15) * 4/3 = 62, and the right marker 12 * 4/3 = 16 pixels further in
    // from the end.
    EXPECT_EQ(r->firstInd()->x(), 42);
    EXPECT_EQ(r->leftInd()->x(), 62);
    EXPECT_EQ(r->rightInd()->x(), r->width() - 24 - 6);
}

TEST_F(RtfFormTest, DraggingTheLeftMarkerIndentsTheFollowingLines)
{
    type(QStringLiteral("ein Absatz"));
    RulerMarker *m = form.RulerBar->leftInd();
    ASSERT_EQ(m->x(), 2);
    // Pressing 4 pixels into the marker starts a drag whose offset is half the marker width, so
    // the marker's position follows the mouse minus that offset.
    QTest::mousePress(m, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(form.RulerBar->dragging());
    EXPECT_EQ(form.RulerBar->dragOffset(), Ruler::kMarkerWidth / 2);
    QTest::mouseMove(m, QPoint(64, 4));   // marker left 62, its middle at 66
    EXPECT_EQ(m->x(), 62);
    QTest::mouseRelease(m, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(form.RulerBar->dragging());
    // The left marker at 62 gives 60 pixels, which at 4/3 pixel per unit is 45, and the expected
    // indents put 45 in the second field, with the first and third fields at 0.
    EXPECT_EQ(ParagraphIndents(form.Editor->textCursor().blockFormat()), (ParaIndents{0, 45, 0}));
    EXPECT_EQ(m->x(), 62);   // placed again from the new indent
}

TEST_F(RtfFormTest, DraggingTheFirstMarkerKeepsTheFollowingLines)
{
    type(QStringLiteral("ein Absatz"));
    RulerMarker *m = form.RulerBar->firstInd();
    QTest::mousePress(m, Qt::LeftButton, {}, QPoint(4, 3));
    QTest::mouseMove(m, QPoint(44, 3));   // left 42
    QTest::mouseRelease(m, Qt::LeftButton, {}, QPoint(4, 3));
    // The first marker at 42 gives 30 units for the first line; the second field becomes -30, so
    // 30 + (-30) = 0 keeps the left marker, and so the following lines, where they were.
    EXPECT_EQ(ParagraphIndents(form.Editor->textCursor().blockFormat()), (ParaIndents{30, -30, 0}));

    // A click without moving changes nothing.
    RulerMarker *right = form.RulerBar->rightInd();
    const ParaIndents before = ParagraphIndents(form.Editor->textCursor().blockFormat());
    // Press and release with no move in between must leave all three indents as they were.
    QTest::mousePress(right, Qt::LeftButton, {}, QPoint(4, 3));
    QTest::mouseRelease(right, Qt::LeftButton, {}, QPoint(4, 3));
    EXPECT_EQ(ParagraphIndents(form.Editor->textCursor().blockFormat()), before);
}

TEST_F(RtfFormTest, ButtonSets)
{
    // The "int" set shows the editing buttons and hides the file and database buttons.
    form.setBt(QStringLiteral("int"));
    for (QAction *a : {form.btNew, form.btPrint, form.btBold, form.btCut, form.btBullets})
        EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
    for (QAction *a : {form.btOpen, form.btSave, form.btClose, form.btDbPost, form.btDbCancel})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    // isHidden is used for the font boxes because it reports their own hidden flag, whatever their
    // parent toolbar shows.
    EXPECT_FALSE(form.FontName->isHidden());
    EXPECT_FALSE(form.FontSize->isHidden());
    form.setBt(QStringLiteral("other"));
    EXPECT_FALSE(form.btOpen->isVisible());
    // The "ext" set shows the file buttons but still hides the database post button.
    form.setBt(QStringLiteral("ext"));
    for (QAction *a : {form.btOpen, form.btSave, form.btClose})
        EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(form.btDbPost->isVisible());
}

TEST_F(RtfFormTest, NewAsksBeforeClearing)
{
    type(QStringLiteral("keep"));
    // Answering No to "Alles löschen?" keeps the text as it was.
    answers.messageAnswers = {mrNo};
    QTest::keyClick(form.Editor, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_EQ(answers.messages[0].text, QStringLiteral("Alles löschen?"));
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("keep"));

    // A file name is set first, so the test can see New reset it to the untitled name.
    form.FFileName = file("x.rtf");
    answers.messageAnswers = {mrYes};
    form.btNew->trigger();
    EXPECT_EQ(form.Editor->toPlainText(), QString());
    EXPECT_EQ(form.FFileName, QStringLiteral("Unbenannt"));
    type(QStringLiteral("n"));
    // The first character typed after New is expected in the default font.
    EXPECT_EQ(formatAt(0).font().family(), QStringLiteral("Arial"));
}

TEST_F(RtfFormTest, OpenLoadsTheFileAndNamesTheWindow)
{
    writeFile(file("brief.rtf"), SimpleRtf(QStringLiteral("Sehr geehrte")));
    // The file chooser's answer is queued before Ctrl+O opens it.
    answers.fileNames = {file("brief.rtf")};
    QTest::keyClick(form.Editor, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Sehr geehrte"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("brief.rtf - Merilo"));
    // The test expects the changed mark to be shown right after a file is opened.
    EXPECT_EQ(mark(), QStringLiteral("geändert"));

    // Cancelled: nothing changes. A text file opens as text.
    answers.fileNames = {QString()};
    form.btOpen->trigger();
    EXPECT_EQ(form.FFileName, file("brief.rtf"));
    writeFile(file("notiz.txt"), QByteArray("Zeile\r\nzwei {\\b nicht fett}"));
    // A .txt file opens as plain text: the CRLF becomes one paragraph break and the RTF control
    // words stay literal characters.
    form.openFile(file("notiz.txt"));
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Zeile\nzwei {\\b nicht fett}"));
}

TEST_F(RtfFormTest, UnreadableFileKeepsEverything)
{
    type(QStringLiteral("vorher"));
    // A folder by the name: it exists, but it cannot be read as a file.
    const QString locked = file("locked.rtf");
    // A folder under a .rtf name exists but cannot be read as a file, so opening it must fail.
    ASSERT_TRUE(QDir().mkpath(locked));
    form.openFile(locked);
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("vorher"));
    EXPECT_EQ(form.FFileName, QStringLiteral("Unbenannt"));
    // Exactly one message is raised, and it names the file that could not be read.
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(answers.messages[0].text.contains(QStringLiteral("locked.rtf")));
}

TEST_F(RtfFormTest, SaveAsAsksBeforeOverwriting)
{
    type(QStringLiteral("Inhalt"));
    const QString name = file("out.rtf");
    writeFile(name, QByteArray("old"));
    // Both No and Cancel to the overwrite question must leave the old file untouched.
    for (int answer : {mrNo, mrCancel}) {
        answers.fileNames = {name};
        answers.messageAnswers = {answer};
        form.btSave->trigger();
        EXPECT_EQ(readFile(name), QByteArray("old"));
    }
    EXPECT_EQ(answers.messages.last().text, QStringLiteral("Ueberschreiben ") + name);
    // The overwrite question offers Yes, No and Cancel, and the form stays untitled after both
    // refusals.
    EXPECT_EQ(answers.messages.last().buttons, mbYes | mbNo | mbCancel);
    EXPECT_EQ(form.FFileName, QStringLiteral("Unbenannt"));

    answers.fileNames = {name};
    answers.messageAnswers = {mrYes};
    form.btSave->trigger();
    EXPECT_EQ(textOf(readFile(name)), QStringLiteral("Inhalt"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("out.rtf - Merilo"));

    // A new name without extension gets ".rtf" and is not asked about.
    const int asked = int(answers.messages.size());
    answers.fileNames = {file("neu")};
    form.btSave->trigger();
    // A name without extension gets ".rtf" added; neu.rtf does not exist yet, so there is nothing
    // to ask about.
    EXPECT_TRUE(QFile::exists(file("neu.rtf")));
    EXPECT_EQ(answers.messages.size(), asked);
}

TEST_F(RtfFormTest, SaveWritesRtfOrPlainTextUnderTheName)
{
    type(QStringLiteral("abc"));
    // Untitled: Save runs Save as.
    answers.fileNames = {file("first.rtf")};
    // Ctrl+S on an untitled form asks for a name first, and the file starts with the RTF header.
    QTest::keyClick(form.Editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(form.FFileName, file("first.rtf"));
    EXPECT_TRUE(readFile(file("first.rtf")).startsWith("{\\rtf1"));

    QTest::keyClick(form.Editor, Qt::Key_Return);
    type(QStringLiteral("def"));
    EXPECT_EQ(mark(), QStringLiteral("geändert"));
    // Save on a named form writes without asking and clears the changed mark.
    form.mnSave->trigger();
    EXPECT_EQ(textOf(readFile(file("first.rtf"))), QStringLiteral("abc\ndef"));
    EXPECT_EQ(mark(), QString());

    form.mnPlain->trigger();
    EXPECT_TRUE(form.plainMode());
    form.mnSave->trigger();
    // In plain mode the same name receives only the text, with paragraphs joined by CRLF and no
    // RTF at all.
    EXPECT_EQ(readFile(file("first.rtf")), QByteArray("abc\r\ndef"));
    form.mnRich->trigger();
    EXPECT_FALSE(form.plainMode());

    // A file that cannot be written is reported; the name stays.
    form.FFileName = file("no/such/folder/x.rtf");
    form.mnSave->trigger();
    ASSERT_FALSE(answers.messages.isEmpty());
    EXPECT_TRUE(answers.messages.last().text.contains(QStringLiteral("x.rtf")));
}

TEST_F(RtfFormTest, DroppedFilesGoWhereTheyFall)
{
    type(QStringLiteral("Anfang Ende"));
    writeFile(file("mitte.rtf"), SimpleRtf(QStringLiteral("Mitte ")));
    const QString png = picture(file("bild.png"), 5, 3, Qt::blue);
    writeFile(file("daten.bin"), QByteArray("\x01\x02\x03\xff\x00\x10", 6));

    // Text is inserted at the drop point once the user chose "Einfügen".
    answers.messageAnswers = {mrNo};
    drop(7, {file("mitte.rtf")});
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Anfang Mitte Ende"));
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(answers.messages.last().text.contains(QStringLiteral("„mitte.rtf“")));
    EXPECT_EQ(answers.lastTexts.yes, QStringLiteral("Ersetzen"));
    EXPECT_EQ(answers.lastTexts.no, QStringLiteral("Einfügen"));
    // The message's buttons are relabelled "Ersetzen" and "Einfügen", with the second as default
    // so that Enter inserts rather than replaces.
    EXPECT_EQ(answers.lastTexts.defaultButton, mbNo);   // Enter inserts, it does not replace
    EXPECT_EQ(form.FFileName, QStringLiteral("Unbenannt"));

    // Cancel changes nothing.
    answers.messageAnswers = {mrCancel};
    drop(0, {file("mitte.rtf")});
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Anfang Mitte Ende"));

    // A picture and any other file, dropped together, follow each other at the drop point
    // without a question.
    drop(6, {png, file("daten.bin")});
    EXPECT_EQ(answers.messages.size(), 2);
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Anfang%1daten.bin Mitte Ende").arg(QChar(0xFFFC)));
    // Position 6 holds the picture; its image is read back from the document's resources to check
    // size and colour.
    const QTextCharFormat image = formatAt(6);
    ASSERT_TRUE(image.isImageFormat());
    const QImage shown = form.Editor->document()->resource(QTextDocument::ImageResource,
                                                          QUrl(image.toImageFormat().name())).value<QImage>();
    EXPECT_EQ(shown.size(), QSize(5, 3));
    EXPECT_EQ(shown.pixelColor(2, 1), QColor(Qt::blue));
    // Position 8 is inside "daten.bin", whose link points to the file's local URL.
    EXPECT_TRUE(formatAt(8).isAnchor());
    EXPECT_EQ(formatAt(8).anchorHref(), QUrl::fromLocalFile(file("daten.bin")).toString());

    // "Ersetzen" replaces the whole text and names the window after the file.
    answers.messageAnswers = {mrYes};
    drop(0, {file("mitte.rtf")});
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Mitte "));
    EXPECT_EQ(form.FFileName, file("mitte.rtf"));
}

TEST_F(RtfFormTest, TextFileOnAnEmptyTextIsOpenedWithoutAQuestion)
{
    writeFile(file("notiz.txt"), QByteArray("Zeile eins\r\nZeile zwei"));
    // With no text to lose, a dropped text file is opened directly without a question and names
    // the form.
    drop(0, {file("notiz.txt")});
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Zeile eins\nZeile zwei"));
    EXPECT_TRUE(answers.messages.isEmpty());
    EXPECT_EQ(form.FFileName, file("notiz.txt"));
}

TEST_F(RtfFormTest, PastedPictureIsInserted)
{
    type(QStringLiteral("vorher nachher"));
    // Position 7 is right after "vorher ", where the pasted picture must land as a single object
    // character.
    select(7, 7);
    QImage img(4, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(img);
    QTest::keyClick(form.Editor, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(formatAt(7).isImageFormat());
    const QImage pasted = form.Editor->document()->resource(QTextDocument::ImageResource,
                                                           QUrl(formatAt(7).toImageFormat().name())).value<QImage>();
    EXPECT_EQ(pasted.size(), QSize(4, 6));
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("vorher %1nachher").arg(QChar(0xFFFC)));
}

TEST_F(RtfFormTest, InsertPictureThroughTheFileChooser)
{
    type(QStringLiteral("ab"));
    select(1, 1);
    // The chooser returns a new 7 by 2 picture, inserted at position 1 of "ab", which makes the
    // text 3 characters long.
    answers.fileNames = {picture(file("p.png"), 7, 2, Qt::green)};
    form.mnPicture->trigger();
    ASSERT_TRUE(formatAt(1).isImageFormat());
    EXPECT_EQ(form.Editor->toPlainText().size(), 3);
    EXPECT_EQ(answers.prompts.size() + answers.messages.size(), 0);

    // A file that is no picture is refused with a message; cancelling the chooser does nothing.
    writeFile(file("kein.png"), QByteArray("kein Bild"));
    // Two answers are queued: a file that is not an image, then an empty name for a cancelled
    // chooser on the second trigger.
    answers.fileNames = {file("kein.png"), QString()};
    form.mnPicture->trigger();
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(answers.messages.last().text.contains(QStringLiteral("kein Bild, das Merilo lesen kann")));
    form.mnPicture->trigger();
    EXPECT_EQ(form.Editor->toPlainText().size(), 3);
}

TEST_F(RtfFormTest, TypingAfterALinkDoesNotLengthenIt)
{
    // "hier" is inserted as a link at positions 6 to 9, in blue and underlined.
    type(QStringLiteral("Siehe "));
    QTextCursor c = form.Editor->textCursor();
    QTextCharFormat link = c.charFormat();
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/"));
    link.setForeground(Qt::blue);
    link.setFontUnderline(true);
    c.insertText(QStringLiteral("hier"), link);
    form.Editor->setTextCursor(c);
    // Moving left puts the cursor before the last "r" of the link, so the typed "r" joins it and
    // the link grows to "hierr" at 6 to 10.
    QTest::keyClick(form.Editor, Qt::Key_Left);
    type(QStringLiteral("r"));          // inside the link: part of it
    QTest::keyClick(form.Editor, Qt::Key_End);
    // Text typed at the end, after the link, must not take over its anchor, underline or colour;
    // positions 11, 12 and 17 are the space, "w" and the final "r".
    type(QStringLiteral(" weiter"));    // after it: plain text again
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Siehe hierr weiter"));
    EXPECT_TRUE(formatAt(9).isAnchor());
    EXPECT_TRUE(formatAt(10).isAnchor());
    for (int pos : {11, 12, 17}) {
        EXPECT_FALSE(formatAt(pos).isAnchor()) << pos;
        EXPECT_FALSE(formatAt(pos).fontUnderline()) << pos;
        EXPECT_NE(formatAt(pos).foreground().color(), QColor(Qt::blue)) << pos;
    }
}

// A field read with a document (here one stored without a result, which shows its
// instruction) is written back as it was; what is typed after it is text of its own.
TEST_F(RtfFormTest, TypingAfterAFieldIsNoPartOfIt)
{
    // A field stored without a result shows its instruction PAGE as text.
    writeFile(file("feld.rtf"), QByteArray("{\\rtf1\\ansi Seite {\\field{\\*\\fldinst PAGE }}\\par}"));
    form.openFile(file("feld.rtf"));
    ASSERT_EQ(form.Editor->toPlainText(), QStringLiteral("Seite PAGE"));
    QTest::keyClick(form.Editor, Qt::Key_End);
    type(QStringLiteral(" von 3"));
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Seite PAGE von 3"));
    const QByteArray rtf = DocumentBytes(form.Editor->document(), false);
    // Written back, the field carries both the instruction and a result, and the typed " von 3"
    // follows outside the field group.
    EXPECT_TRUE(rtf.contains("{\\field{\\*\\fldinst{PAGE}}{\\fldrslt{PAGE}}} von 3")) << rtf.toStdString();
}

TEST_F(RtfFormTest, TextAndHighlightColours)
{
    type(QStringLiteral("rot gelb"));
    // Positions 0 to 3 are "rot", 4 to 8 are "gelb"; each gets its own colour from the queued
    // chooser answer.
    select(0, 3);
    answers.colours = {QColor(200, 0, 0)};
    form.btColor->trigger();
    select(4, 8);
    answers.colours = {QColor(255, 255, 0)};
    form.btHighlight->trigger();
    EXPECT_EQ(formatAt(1).foreground().color(), QColor(200, 0, 0));
    EXPECT_FALSE(formatAt(5).foreground().color() == QColor(200, 0, 0));
    EXPECT_EQ(formatAt(5).background().color(), QColor(255, 255, 0));
    // Text that was only coloured keeps no background brush.
    EXPECT_EQ(formatAt(1).background().style(), Qt::NoBrush);

    // A cancelled chooser changes nothing; white takes the highlight away again.
    answers.colours = {std::nullopt};
    form.btHighlight->trigger();
    EXPECT_EQ(formatAt(5).background().color(), QColor(255, 255, 0));
    select(3, 8);
    answers.colours = {QColor(Qt::white)};
    // White removes the highlight rather than painting white; position 3, the space, never had a
    // highlight and must stay without one too.
    form.btHighlight->trigger();
    for (int pos : {3, 5, 7})
        EXPECT_EQ(formatAt(pos).background().style(), Qt::NoBrush) << pos;
    EXPECT_EQ(form.btColor->toolTip(), QStringLiteral("Textfarbe"));
}

TEST_F(RtfFormTest, PrintsThroughThePrintDialog)
{
    type(QStringLiteral("gedruckt"));
    answers.printAnswers = {false};
    // The print dialog is answered No, so nothing is printed.
    form.btPrint->trigger();   // cancelled: nothing happens

    // The test expects this responder, not answers, to meet the print dialog, because the PDF is
    // looked for at its path.
    PdfResponder pdf;
    pdf.pdf = file("print.pdf");
    QTest::keyClick(form.Editor, Qt::Key_P, Qt::ControlModifier);
    const QByteArray out = readFile(pdf.pdf);
    EXPECT_TRUE(out.startsWith("%PDF"));
    QByteArray title;   // the job title, as the PDF's title in UTF-16
    // The job title is looked for in UTF-16 big-endian form, a zero byte before each ASCII letter;
    // iterating the byte array gives its nine letters without a terminator. Plain text is accepted
    // as well.
    for (char ch : QByteArray("Unbenannt"))
        title.append('\0').append(ch);
    EXPECT_TRUE(out.contains(title) || out.contains("Unbenannt"));
}

TEST_F(RtfFormTest, FindAndReplaceDialogs)
{
    // In "Rot Grün rot" the lower-case "rot" starts at position 9.
    form.Editor->insertPlainText(QStringLiteral("Rot Grün rot"));
    QTest::keyClick(form.Editor, Qt::Key_Home);
    QTest::keyClick(form.Editor, Qt::Key_F, Qt::ControlModifier);
    FindReplaceDialog *find = form.FindDialog;
    ASSERT_TRUE(find->isVisible());
    // The find dialog is modeless, so the editor stays usable while it is open.
    EXPECT_FALSE(find->isModal());
    find->findEdit()->setText(QStringLiteral("rot"));
    find->matchCaseBox()->setChecked(true);
    QTest::mouseClick(find->findNextButton(), Qt::LeftButton);
    EXPECT_EQ(form.Editor->textCursor().selectionStart(), 9);
    // With case matched and the cursor past the only match, the second search finds nothing and
    // reports it.
    QTest::mouseClick(find->findNextButton(), Qt::LeftButton);
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_EQ(answers.messages[0].text, QStringLiteral("Text nicht gefunden: \"rot\""));

    form.mnReplace->trigger();
    FindReplaceDialog *rep = form.ReplaceDialog;
    ASSERT_TRUE(rep->isVisible());
    // The replace dialog is filled in with the current selection, the "rot" just found.
    EXPECT_EQ(rep->findEdit()->text(), QStringLiteral("rot"));   // the selected text
    rep->findEdit()->setText(QStringLiteral("rot"));
    rep->replaceEdit()->setText(QStringLiteral("blau"));
    QTest::mouseClick(rep->replaceAllButton(), Qt::LeftButton);
    // Case is not matched in the replace dialog, so both "Rot" and "rot" are replaced.
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("blau Grün blau"));
    // One undo restores both replacements, so replace-all must be a single undo step.
    form.btUndo->trigger();
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Rot Grün rot"));
}

TEST_F(RtfFormTest, AttributesCopyAndPaste)
{
    type(QStringLiteral("quelle ziel"));
    select(0, 6);
    form.btBold->trigger();
    // The font dialog is answered with a fixed font at 16 points.
    answers.fonts = {QFont(QStringLiteral("Liberation Mono"), 16)};
    form.btFont->trigger();
    EXPECT_EQ(int(formatAt(1).fontPointSize()), 16);
    // The font from the dialog replaces the bold style set just before.
    EXPECT_FALSE(formatAt(1).font().bold());   // the dialog's font replaces the style
    form.btItalic->trigger();
    // Face, size and the italic added after the dialog are copied, then pasted onto "ziel" at 7 to
    // 11.
    form.mnAttrCopy->trigger();
    select(7, 11);
    form.mnAttrPaste->trigger();
    EXPECT_EQ(formatAt(8).font().family(), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(int(formatAt(8).fontPointSize()), 16);
    EXPECT_TRUE(formatAt(8).fontItalic());
    EXPECT_TRUE(form.btItalic->isChecked());
    // Pasting formats is also offered in the editor's context menu.
    EXPECT_TRUE(form.PopupEdit->actions().contains(form.mnAttrPaste));
    EXPECT_EQ(form.mnAttrCopy->text(), QStringLiteral("Format kopieren"));
    EXPECT_EQ(form.mnAttrPaste->text(), QStringLiteral("Format einfügen"));
}

TEST_F(BoundFormTest, TypingMarksModifiedAndMovingClearsIt)
{
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Erster Eintrag"));
    form.Editor->moveCursor(QTextCursor::End);
    // Typing into the bound editor puts the dataset into Edit state and shows the changed mark.
    type(QStringLiteral(" neu"));
    EXPECT_EQ(mark(), QStringLiteral("geändert"));
    EXPECT_EQ(ds->State(), DataSetState::Edit);
    // Moving to the next record clears the mark, and going back shows the edit was kept.
    ds->Next();
    EXPECT_EQ(mark(), QString());
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Zweiter"));
    ds->Prior();
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Erster Eintrag neu"));
}

TEST_F(BoundFormTest, NewClearsTheFieldToNull)
{
    // Refusing New leaves the dataset in Browse and the field holding its text.
    answers.messageAnswers = {mrNo};
    form.btNew->trigger();
    EXPECT_EQ(ds->State(), DataSetState::Browse);
    EXPECT_FALSE(storedNull());

    answers.messageAnswers = {mrYes};
    form.btNew->trigger();
    // After an accepted New and a post, the empty text is stored as null.
    ds->Post();
    EXPECT_TRUE(storedNull());
    EXPECT_EQ(form.Editor->toPlainText(), QString());
    // What is typed next takes the default font, and is stored.
    type(QStringLiteral("neu"));
    EXPECT_EQ(formatAt(0).font().family(), QStringLiteral("Arial"));
    ds->Post();
    EXPECT_EQ(textOf(stored()), QStringLiteral("neu"));

    // A dataset that cannot be changed keeps its text, without an error.
    ds->ReadOnly = true;
    form.Editor->reload();
    answers.messageAnswers = {mrYes};
    const qsizetype asked = answers.messages.size();
    form.btNew->trigger();
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("neu"));
    // The test expects the question alone, with no error message after it, and the text kept.
    EXPECT_EQ(answers.messages.size(), asked + 1);   // only the question
}

// "Neu" is an edit like any other: it asks with "Nein" as the default, can be undone, marks the
// text changed, and cancelling the record brings the stored body back.
TEST_F(BoundFormTest, NewCanBeUndoneAndCancelled)
{
    ds->Edit();
    // The stored body has a font table entry at 20 points, a numbered list paragraph and centring,
    // so the test can see that New clears all of them.
    ds->FieldByName(kContent)->SetAsBytes(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs40{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec}"
        "\\qc Liste\\par\\pard Zweiter Absatz\\par}");
    ds->Post();
    const QByteArray before = stored();
    ASSERT_EQ(form.Editor->toPlainText(), QStringLiteral("Liste\nZweiter Absatz"));

    answers.messageAnswers = {mrYes};
    QTest::keyClick(form.Editor, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(answers.messages.size(), 1);
    // New asks with Yes and No only, and No is the default.
    EXPECT_EQ(answers.messages[0].buttons, mbYes | mbNo);
    EXPECT_EQ(answers.lastTexts.defaultButton, mbNo);
    EXPECT_EQ(form.Editor->toPlainText(), QString());
    // Nothing of the old first paragraph is left: no list, no centring, the default font.
    EXPECT_EQ(form.Editor->textCursor().block().textList(), nullptr);
    EXPECT_FALSE(form.Editor->textCursor().blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_EQ(mark(), QStringLiteral("geändert"));
    EXPECT_EQ(ds->State(), DataSetState::Edit);
    // The empty text is an edit of the record: Edit state and Modified, but the field bytes are
    // unchanged until a post.
    EXPECT_TRUE(ds->Modified());
    EXPECT_EQ(stored(), before);   // nothing is stored before the record is posted
    ASSERT_TRUE(form.btUndo->isEnabled());

    // Undo brings back the text and the list of the first paragraph.
    form.btUndo->trigger();
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Liste\nZweiter Absatz"));
    EXPECT_NE(form.Editor->document()->begin().textList(), nullptr);

    answers.messageAnswers = {mrYes};
    form.btNew->trigger();
    EXPECT_EQ(form.Editor->toPlainText(), QString());
    // Cancelling the record restores the stored body into the editor and clears the changed mark.
    RecordCommand(ds.get(), QStringLiteral("cancel"), 0);
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Liste\nZweiter Absatz"));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(mark(), QString());
}

namespace {

QByteArray sample(const char *name)
{
    // Files are looked up beside the test sources; EXPECT reports an empty or missing file by
    // name.
    const QByteArray bytes = readFile(testSourceFile(QStringLiteral("richtext/data/") + QLatin1String(name)));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

// The colour table of RTF: entry 0, the automatic colour, is invalid.
QList<QColor> colourTable(const QByteArray &rtf)
{
    QList<QColor> colours;
    // Offset 10 is the length of the "{\colortbl" prefix; the table runs to the first closing
    // brace after it.
    const qsizetype start = rtf.indexOf("{\\colortbl");
    if (start < 0)
        return colours;
    const QByteArray table = rtf.mid(start + 10, rtf.indexOf('}', start) - start - 10);
    // Each part between semicolons becomes an entry; parts without red, green and blue values
    // become invalid colours. For "{\colortbl;\red255\green255\blue0;}" this gives an invalid
    // colour, yellow and a trailing invalid colour, so index 1 is yellow.
    for (const QByteArray &entry : table.split(';')) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\\\\red(\\d+)\\\\green(\\d+)\\\\blue(\\d+)")).match(QString::fromLatin1(entry));
        colours << (m.hasMatch() ? QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QColor());
    }
    return colours;
}

} // namespace

// Text copied from a web page or a word processor marks much of itself "background: transparent".
// That is no highlight: stored and read again, only the text really marked has a background.
TEST_F(BoundFormTest, PastedHtmlKeepsOnlyRealHighlights)
{
    const struct
    {
        const char *file;
        const char *plain;
    } sources[] = {
        {"wordprocessor-copy.html", "Überschrift\nErster Absatz mit gelb markiertem Wort."},
        {"browser-copy.html", "Kapitel\nText aus dem Netz, fett und gelb danach."},
    };
    for (const auto &source : sources) {
        SCOPED_TRACE(source.file);
        // Selecting all first makes the paste replace the text of the previous source.
        form.Editor->selectAll();
        auto *mime = new QMimeData;
        mime->setHtml(QString::fromUtf8(sample(source.file)));
        // The clipboard takes ownership of the mime data, so it is created with new and not
        // deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(form.Editor, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(form.Editor->toPlainText().trimmed().toStdString(), source.plain);
        // Posting stores the pasted text as RTF, which is then inspected directly.
        ds->Post();

        const QByteArray rtf = stored();
        const QList<QColor> colours = colourTable(rtf);
        // Black must not appear in the colour table at all.
        EXPECT_FALSE(colours.contains(QColor(Qt::black))) << rtf.toStdString();
        const QRegularExpression highlight(QStringLiteral("\\\\highlight(\\d+)"));
        int yellow = 0;
        for (const QRegularExpressionMatch &m : highlight.globalMatch(QString::fromLatin1(rtf))) {
            const int index = m.captured(1).toInt();
            ASSERT_LT(index, colours.size());
            // Index 0 is the automatic colour; every other highlight index must point into the
            // table, at a colour that is not black, and at least one must be yellow.
            if (index > 0) {
                EXPECT_NE(colours[index], QColor(Qt::black));
                yellow += colours[index] == QColor(Qt::yellow);
            }
        }
        EXPECT_GE(yellow, 1);

        // Read again: "gelb" is marked yellow, the words around it are not marked at all.
        QTextDocument back;
        SetDocumentBytes(&back, rtf);
        const auto backgroundOf = [&back](const QString &word) {
            QTextCursor c = back.find(word);
            // A word that is not found gives a red brush, so a missing word fails the colour check
            // instead of passing silently.
            return c.isNull() ? QBrush(Qt::red) : c.charFormat().background();
        };
        EXPECT_EQ(backgroundOf(QStringLiteral("gelb")).color(), QColor(Qt::yellow));
        for (const char *word : {"Überschrift", "Absatz", "Kapitel", "Netz", "fett", "danach"}) {
            // The two sources contain different words, so each word is checked only where it
            // occurs.
            if (back.toPlainText().contains(QString::fromUtf8(word))) {
                EXPECT_EQ(backgroundOf(QString::fromUtf8(word)).style(), Qt::NoBrush) << word;
            }
        }
    }
}

TEST_F(BoundFormTest, OpenLoadsTheFileBytesIntoTheField)
{
    const QByteArray bytes = SimpleRtf(QStringLiteral("Aus der Datei")) + "\r\n";
    writeFile(file("in.rtf"), bytes);
    answers.fileNames = {file("in.rtf")};
    form.btOpen->trigger();
    // The file's bytes go into the field unchanged, trailing CRLF included, both before and after
    // the post.
    EXPECT_EQ(stored(), bytes);
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Aus der Datei"));
    EXPECT_EQ(mark(), QStringLiteral("geändert"));
    ds->Post();
    EXPECT_EQ(stored(), bytes);
}

TEST_F(BoundFormTest, DroppedPictureJoinsTheStoredText)
{
    // Position 6 is right after "Erster".
    select(6, 6);
    drop(6, {picture(file("foto.png"), 3, 3, Qt::red)});
    EXPECT_TRUE(answers.messages.isEmpty());
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Erster%1 Eintrag").arg(QChar(0xFFFC)));
    ds->Post();
    // The field holds the text with the picture, not the picture's bytes.
    EXPECT_TRUE(stored().startsWith("{\\rtf"));
    EXPECT_TRUE(stored().contains("\\pngblip"));
    EXPECT_EQ(textOf(stored()), QStringLiteral("Erster%1 Eintrag").arg(QChar(0xFFFC)));
}

TEST_F(BoundFormTest, NewRecordStartsInTheDefaultFont)
{
    ds->Edit();
    // The first record is given text in a fixed font at 40 half-points.
    ds->FieldByName(kContent)->SetAsBytes("{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs40 Alt\\par}");
    ds->Post();
    form.Editor->moveCursor(QTextCursor::End);
    // Appending while the cursor ended in the old text must not carry that font into the new
    // record.
    ds->Append();
    type(QStringLiteral("neu"));
    EXPECT_EQ(formatAt(1).fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
    EXPECT_EQ(formatAt(1).fontPointSize(), 10);
    ds->Post();
    EXPECT_TRUE(stored().contains("Arial"));
    // RTF sizes are in half-points, so 10 points are written as \fs20.
    EXPECT_TRUE(stored().contains("\\fs20"));
    EXPECT_FALSE(stored().contains("Courier"));
}

TEST_F(BoundFormTest, CopiedPictureKeepsItsImageInAnotherEntry)
{
    // Both entries hold a picture of their own, under the same name in their documents.
    auto withPicture = [](QColor colour, int side) {
        QTextDocument doc;
        QTextCursor c(&doc);
        c.insertText(QStringLiteral("x"));
        QImage img(side, side, QImage::Format_RGB32);
        img.fill(colour);
        InsertPicture(c, img);
        return DocumentBytes(&doc, false);
    };
    ds->Edit();
    ds->FieldByName(kContent)->SetAsBytes(withPicture(Qt::blue, 5));
    // Moving on keeps the first record's edit; the second record is then edited and posted.
    ds->Next();
    ds->Edit();
    ds->FieldByName(kContent)->SetAsBytes(withPicture(Qt::red, 2));
    ds->Post();
    ds->First();
    form.Editor->setFocus();
    // Ctrl+A and Ctrl+C copy all of the first entry, picture included.
    QTest::keyClick(form.Editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.Editor, Qt::Key_C, Qt::ControlModifier);
    ds->Next();
    form.Editor->moveCursor(QTextCursor::End);
    // Pasted at the end of the second entry, this gives "x", its own picture, "x" and the copied
    // picture.
    QTest::keyClick(form.Editor, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(form.Editor->toPlainText(), QStringLiteral("x%1x%1").arg(QChar(0xFFFC)));
    auto imageAt = [this](int pos) {
        return form.Editor->document()->resource(QTextDocument::ImageResource,
                                                 QUrl(formatAt(pos).toImageFormat().name())).value<QImage>();
    };
    // Position 1 keeps the second entry's own red 2 by 2 picture, and position 3 shows the copied
    // blue 5 by 5 one, though both carried the same name in their documents.
    EXPECT_EQ(imageAt(1).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(imageAt(3).size(), QSize(5, 5));
    EXPECT_EQ(imageAt(3).pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(BoundFormTest, SaveAsWritesTheStoredBytes)
{
    const QByteArray before = stored();
    answers.fileNames = {file("out.rtf")};
    form.btSave->trigger();
    // The file gets exactly the stored bytes.
    EXPECT_EQ(readFile(file("out.rtf")), before);

    ds->Edit();
    ds->FieldByName(kContent)->Clear();
    ds->Post();
    answers.fileNames = {file("none.rtf")};
    form.btSave->trigger();
    // A null field gives no file at all.
    EXPECT_FALSE(QFile::exists(file("none.rtf")));
}

TEST_F(BoundFormTest, PostAndCancelButtons)
{
    form.Editor->moveCursor(QTextCursor::End);
    type(QStringLiteral("!"));
    // Cancel restores the stored text and clears the mark.
    form.dbCancel();
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Erster Eintrag"));
    EXPECT_EQ(mark(), QString());

    // After the cancel the cursor is at the start, as the expected "XErster Eintrag" shows.
    type(QStringLiteral("X"));
    form.btDbPost->trigger();
    EXPECT_EQ(ds->State(), DataSetState::Browse);
    EXPECT_EQ(textOf(stored()), QStringLiteral("XErster Eintrag"));
    EXPECT_EQ(mark(), QString());

    // Emptied text is stored as null.
    form.Editor->selectAll();
    QTest::keyClick(form.Editor, Qt::Key_Delete);
    form.dbPost();
    EXPECT_TRUE(storedNull());

    // A post the dataset rejects is raised to the caller, and shown for the button.
    ds->BeforePost = [](DataSet &) { throw DbError(QStringLiteral("Titel fehlt!")); };
    type(QStringLiteral("y"));
    // dbPost passes the failure on as a RecordError, while the button shows its text as a message.
    EXPECT_THROW(form.dbPost(), RecordError);
    form.btDbPost->trigger();
    EXPECT_EQ(answers.messages.last().text, QStringLiteral("Titel fehlt!"));
    // The hook is removed and the pending edit cancelled, so the test ends with no open edit.
    ds->BeforePost = nullptr;
    ds->Cancel();
}

TEST_F(BoundFormTest, ExecPostsAndStoresNullForEmptiedText)
{
    // exec runs its own event loop, so the work inside it is queued with a zero timer that fires
    // once the loop is running.
    form.hide();
    form.setBt(QStringLiteral("ext"));
    QTimer::singleShot(0, &form, [this] {
        EXPECT_TRUE(form.isVisible());
        // While exec runs, Save is hidden even in the "ext" set; it is shown again after exec
        // returns.
        EXPECT_FALSE(form.mnSave->isVisible());
        form.Editor->selectAll();
        QTest::keyClick(form.Editor, Qt::Key_Delete);
        form.close();
    });
    form.exec(ds.get(), kContent);
    EXPECT_EQ(ds->State(), DataSetState::Browse);
    // Closing the form posts: the emptied text is stored as null and the dataset is back in
    // Browse.
    EXPECT_TRUE(storedNull());
    EXPECT_TRUE(form.mnSave->isVisible());

    ds->Next();
    QTimer::singleShot(0, &form, [this] {
        form.Editor->moveCursor(QTextCursor::End);
        type(QStringLiteral(" Eintrag"));
        form.close();
    });
    form.exec(ds.get(), kContent);
    EXPECT_EQ(ds->State(), DataSetState::Browse);
    EXPECT_EQ(textOf(stored()), QStringLiteral("Zweiter Eintrag"));
}

TEST_F(BoundFormTest, EmbeddedWindowHasNoMenuBar)
{
    QWidget host;
    host.resize(600, 400);
    // With a parent, the form hides its menu bar.
    form.setParent(&host);
    host.show();
    form.show();
    EXPECT_FALSE(form.menuBar()->isVisible());
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("Erster Eintrag"));
    // The host is a local widget and deletes its children when destroyed, so the form is taken
    // back before that; the fixture owns it.
    form.setParent(nullptr);
}

TEST_F(RtfFormTest, FormattingSurvivesSavingAndOpening)
{
    type(QStringLiteral("Titel"));
    QTest::keyClick(form.Editor, Qt::Key_Return);
    type(QStringLiteral("eingerueckt"));
    QTest::keyClick(form.Editor, Qt::Key_Return);
    type(QStringLiteral("Punkt"));
    // Title: centred, bold, 14 pt; second paragraph indented; third a bullet.
    select(0, 5);
    form.btBold->trigger();
    form.CenterAlign->trigger();
    QTextCursor c = form.Editor->textCursor();
    SetFontSize(c, QStringLiteral("14"));
    select(8, 8);
    c = form.Editor->textCursor();
    SetParagraphIndents(c, {20, 10, 5});
    select(20, 20);
    form.btBullets->trigger();

    answers.fileNames = {file("rund.rtf")};
    form.btSave->trigger();
    answers.messageAnswers = {mrYes};
    // New is answered Yes so the editor is empty before the file is opened again.
    form.btNew->trigger();
    ASSERT_EQ(form.Editor->toPlainText(), QString());
    form.openFile(file("rund.rtf"));

    // Each paragraph's formatting is read back through the toolbar state after reopening.
    ASSERT_EQ(form.Editor->toPlainText(), QStringLiteral("Titel\neingerueckt\nPunkt"));
    select(1, 2);
    EXPECT_TRUE(form.btBold->isChecked());
    EXPECT_TRUE(form.CenterAlign->isChecked());
    EXPECT_EQ(form.FontSize->value(), 14);
    select(8, 8);
    EXPECT_FALSE(form.btBold->isChecked());
    EXPECT_EQ(ParagraphIndents(form.Editor->textCursor().blockFormat()), (ParaIndents{20, 10, 5}));
    select(20, 20);
    EXPECT_TRUE(form.btBullets->isChecked());
}

namespace {

// Keeps the font the font dialog was opened on; the dialog is then cancelled.
struct FontSeenResponder : ScriptedResponder
{
    // Holds the font the dialog was opened with; returning false cancels the dialog, so nothing in
    // the text changes.
    std::optional<QFont> opened;
    bool chooseFont(QFont &font) override
    {
        opened = font;
        return false;
    }
};

// The document's text per paragraph, with the list style (0 none) and the table cell of each.
struct Shape
{
    // Defaulted equality compares all four members, so two documents must agree in text, list
    // style and table size.
    QStringList text;
    QList<int> listStyle;
    int tableRows = 0;
    int tableColumns = 0;
    bool operator==(const Shape &) const = default;
};

// Walks every block in document order, table cells included; a block outside any list gets style
// 0.
Shape shapeOf(const QTextDocument &doc)
{
    Shape s;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        s.text << b.text();
        s.listStyle << (b.textList() ? int(b.textList()->format().style()) : 0);
    }
    // Only direct children of the root frame are searched; if there are several tables, the last
    // one's size is kept.
    for (QTextFrame *f : doc.rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(f)) {
            s.tableRows = t->rows();
            s.tableColumns = t->columns();
        }
    return s;
}

} // namespace

TEST_F(RtfFormTest, NumberedListButtonIsUndoableAndSurvivesRtf)
{
    type(QStringLiteral("eins"));
    QTest::keyClick(form.Editor, Qt::Key_Return);
    type(QStringLiteral("zwei"));
    // Both paragraphs are selected, so the numbered list covers both.
    form.Editor->selectAll();
    EXPECT_FALSE(form.btNumbers->isChecked());
    form.btNumbers->trigger();
    EXPECT_TRUE(form.btNumbers->isChecked());
    EXPECT_FALSE(form.btBullets->isChecked());
    const QTextDocument *doc = form.Editor->document();
    ASSERT_TRUE(doc->begin().textList());
    EXPECT_EQ(doc->begin().textList()->format().style(), QTextListFormat::ListDecimal);
    // Both paragraphs must share one list, not two lists of one item each.
    EXPECT_EQ(doc->begin().textList(), doc->lastBlock().textList());

    QTextDocument back;
    SetDocumentBytes(&back, DocumentBytes(doc, false));
    EXPECT_EQ(shapeOf(back), shapeOf(*doc));

    // One undo removes the list from both paragraphs and leaves the text.
    form.btUndo->trigger();
    EXPECT_EQ(doc->begin().textList(), nullptr);
    EXPECT_EQ(doc->lastBlock().textList(), nullptr);
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("eins\nzwei"));
}

TEST_F(RtfFormTest, TableIsInsertedWithTheAskedSizeAndEditedByTheTableMenu)
{
    type(QStringLiteral("Kopf"));
    QTextDocument *doc = form.Editor->document();
    // Outside a table the row and column commands are disabled.
    EXPECT_FALSE(form.mnRowAdd->isEnabled());   // outside a table the row commands rest
    // The size is asked as text; "2 x 3" gives 2 rows and 3 columns.
    answers.inputs = {QStringLiteral("2 x 3")};
    form.btTable->trigger();
    ASSERT_EQ(answers.prompts.size(), 1);
    ASSERT_TRUE(form.Editor->textCursor().currentTable());
    EXPECT_EQ(shapeOf(*doc).tableRows, 2);
    EXPECT_EQ(shapeOf(*doc).tableColumns, 3);
    EXPECT_TRUE(form.mnRowAdd->isEnabled());
    type(QStringLiteral("A1"));

    // One row and one column are added at the cursor cell, giving 3 by 4; deleting a column then
    // brings it back to 3.
    form.mnRowAdd->trigger();
    form.mnColAdd->trigger();
    EXPECT_EQ(shapeOf(*doc).tableRows, 3);
    EXPECT_EQ(shapeOf(*doc).tableColumns, 4);
    type(QStringLiteral("B2"));
    form.mnColDel->trigger();
    EXPECT_EQ(shapeOf(*doc).tableColumns, 3);
    EXPECT_TRUE(form.TableMenu->actions().contains(form.mnRowDel));

    // Written as RTF and read back, the table and its cells are the same.
    QTextDocument back;
    SetDocumentBytes(&back, DocumentBytes(doc, false));
    EXPECT_EQ(shapeOf(back), shapeOf(*doc));
    EXPECT_TRUE(back.toPlainText().contains(QStringLiteral("A1")));

    // Every step is undone, down to the text before the table.
    while (doc->isUndoAvailable() && shapeOf(*doc).tableRows > 0)
        form.btUndo->trigger();
    EXPECT_EQ(shapeOf(*doc).tableRows, 0);
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("Kopf"));
}

TEST_F(RtfFormTest, TableSizeThatIsNoSizeIsRefusedInGerman)
{
    type(QStringLiteral("x"));
    // First an answer that is no size, then an empty optional for a cancelled prompt.
    answers.inputs = {QStringLiteral("drei"), std::nullopt};
    form.btTable->trigger();   // refused with a message
    form.btTable->trigger();   // cancelled: nothing at all
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(answers.messages.first().text.contains(QStringLiteral("keine Tabellengröße")));
    // The refusal quotes the entered text.
    EXPECT_TRUE(answers.messages.first().text.contains(QStringLiteral("„drei“")));
    EXPECT_EQ(shapeOf(*form.Editor->document()).tableRows, 0);
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("x"));
}

TEST_F(RtfFormTest, FontDialogOpensOnTheFaceThatDrawsAFaceThatIsNotInstalled)
{
    // A face no machine has: the toolbar names it, the text is drawn in a substitute.
    const QString missing = QStringLiteral("Nirgendwo Grotesk");
    // The face must not be installed, or the test would not show the substitute.
    ASSERT_FALSE(QFontDatabase::families().contains(missing));
    type(QStringLiteral("abc"));
    select(0, 3);
    form.FontName->setCurrentText(missing);
    Q_EMIT form.FontName->textActivated(missing);
    select(1, 2);
    EXPECT_EQ(form.FontName->currentText(), missing);
    FontSeenResponder seen;
    form.btFont->trigger();
    ASSERT_TRUE(seen.opened.has_value());
    // The dialog can list only installed faces: it starts on the one that draws the text.
    EXPECT_TRUE(QFontDatabase::families().contains(seen.opened->family()));
    QFont drawn(missing);
    drawn.setPointSize(form.FontSize->value());
    EXPECT_EQ(seen.opened->family(), QFontInfo(drawn).family());
    EXPECT_EQ(seen.opened->pointSize(), form.FontSize->value());
}

TEST_F(RtfFormTest, FontDialogOpensOnTheFontTheToolbarShows)
{
    FontSeenResponder seen;
    const QStringList installed = QFontDatabase::families();
    ASSERT_FALSE(installed.isEmpty());
    // The last installed family is taken, any face known to be installed.
    const QString face = installed.last();
    type(QStringLiteral("abc"));
    select(0, 3);
    form.FontName->setCurrentText(face);
    Q_EMIT form.FontName->textActivated(face);
    form.FontSize->setValue(18);
    form.btBold->trigger();
    select(1, 2);
    form.btFont->trigger();
    ASSERT_TRUE(seen.opened.has_value());
    EXPECT_EQ(form.FontName->currentText(), face);
    EXPECT_EQ(seen.opened->family(), face);
    EXPECT_EQ(seen.opened->pointSize(), form.FontSize->value());
    EXPECT_EQ(seen.opened->pointSize(), 18);
    // Bold and italic are passed on too, as the toolbar buttons show them.
    EXPECT_TRUE(seen.opened->bold());
    EXPECT_EQ(seen.opened->italic(), form.btItalic->isChecked());
}
