/*
 * Tests the editable text list: TfTextList, a frame with an entry box, an optional value box, a
 * list widget and tool buttons for insert, change, delete, sort, move, open and save; and
 * TTextList, a modal dialog that embeds the frame as fTL and edits either a list passed in or a
 * file in the sandbox's data folder. Frame tests drive the widgets with real key and mouse events
 * on a shown, sized frame. ScriptedResponder answers message boxes and file dialogs from queued
 * lists and records the messages. geaendert marks unsaved changes and gesichert a successful save.
 */
#include "dialogs/textlist.h"
#include "dialogs/textlistframe.h"

#include "support/modal.h"
#include "support/scripted.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

class TextListFrame : public ::testing::Test
{
protected:
    // The frame is shown and sized so that its items have visual rectangles to click at and the
    // layout has placed the boxes.
    TextListFrame()
    {
        frame.resize(400, 300);
        frame.show();
    }

    // Focus comes first so the key clicks land in the box; clearing makes the box hold exactly the
    // typed text, and an empty text leaves it blank.
    void type(QLineEdit *box, const QString &text)
    {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
    }
    void enter(const QString &text)
    {
        type(frame.eText, text);
        QTest::keyClick(frame.eText, Qt::Key_Return);
    }
    void click(QToolButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    void clickLine(int row)
    {
        QListWidget *l = frame.Liste;
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
    }
    // A point ten pixels below the last item that lies on no item, used as a drop target meaning
    // after the end.
    QPoint below() const
    {
        const QListWidget *l = frame.Liste;
        const QRect last = l->visualItemRect(l->item(l->count() - 1));
        return QPoint(last.center().x(), last.bottom() + 10);
    }
    QStringList lines() const { return frame.lines(); }

    ScriptedResponder dialogs;
    ProgramSandbox sandbox;
    TfTextList frame;
};

// Duplicates are matched without regard to letter case: BETA selects the existing beta and still
// sets geaendert. Insert places the new line after the current row, so with beta at row 0
// selected, gamma lands at row 1.
TEST_F(TextListFrame, InsertAddsNewLinesAfterTheSelectionAndNeverTwice)
{
    enter("beta");
    enter("alpha");
    EXPECT_EQ(lines(), QStringList({"beta", "alpha"}));
    EXPECT_TRUE(frame.geaendert);
    EXPECT_EQ(frame.Liste->currentRow(), 1);

    // Differs only in letter case: nothing added, but the list counts as changed and the
    // existing line is selected.
    frame.geaendert = false;
    enter("BETA");
    EXPECT_EQ(lines(), QStringList({"beta", "alpha"}));
    EXPECT_TRUE(frame.geaendert);
    EXPECT_EQ(frame.Liste->currentRow(), 0);

    // With "beta" selected a new line goes right after it.
    type(frame.eText, "gamma");
    click(frame.btInsert);
    EXPECT_EQ(lines(), QStringList({"beta", "gamma", "alpha"}));

    // An empty entry box adds nothing.
    type(frame.eText, "");
    click(frame.btInsert);
    EXPECT_EQ(lines().size(), 3);

    // Clicking a line copies it into the entry box; btChg then replaces that selected line.
    clickLine(2);
    EXPECT_EQ(frame.eText->text(), "alpha");
    type(frame.eText, "delta");
    click(frame.btChg);
    EXPECT_EQ(lines(), QStringList({"beta", "gamma", "delta"}));
}

// The one-pixel resize and processEvents give the frame a new geometry to lay out before positions
// are read.
TEST_F(TextListFrame, ValueBoxBuildsAndSplitsEntryAndValue)
{
    frame.setValueVisible(true);
    frame.resize(401, 300);
    QApplication::processEvents();
    EXPECT_EQ(frame.delem, "=");
    // Boxes side by side, the value box two pixels narrower.
    EXPECT_EQ(frame.eValue->x(), frame.eText->geometry().right() + 3);
    EXPECT_EQ(frame.eValue->width(), frame.eText->width() - 2);

    type(frame.eText, "Server");
    type(frame.eValue, "http://x/?a=1");
    // Return in the value box inserts as well.
    QTest::keyClick(frame.eValue, Qt::Key_Return);
    type(frame.eText, "Leer");
    type(frame.eValue, "");
    click(frame.btInsert);
    EXPECT_EQ(lines(), QStringList({"Server=http://x/?a=1", "Leer"}));

    // A value holding the delimiter comes back whole.
    frame.eText->clear();
    frame.eValue->clear();
    clickLine(0);
    EXPECT_EQ(frame.eText->text(), "Server");
    EXPECT_EQ(frame.eValue->text(), "http://x/?a=1");
    type(frame.eValue, "http://y/");
    click(frame.btChg);
    EXPECT_EQ(lines().at(0), "Server=http://y/");
}

// With mrNo the list and geaendert stay as they were; with mrYes the selected b goes. btNew asks
// again before clearing every line.
TEST_F(TextListFrame, DeleteAndNewAskFirst)
{
    frame.setLines({"a", "b", "c"});
    clickLine(1);
    dialogs.messageAnswers = {mrNo};
    click(frame.btDelete);
    EXPECT_EQ(lines().size(), 3);
    EXPECT_FALSE(frame.geaendert);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, "Löschen?");

    dialogs.messageAnswers = {mrYes};
    click(frame.btDelete);
    EXPECT_EQ(lines(), QStringList({"a", "c"}));
    EXPECT_TRUE(frame.geaendert);

    dialogs.messageAnswers = {mrYes};
    click(frame.btNew);
    EXPECT_EQ(dialogs.messages.last().text, "Alles löschen?");
    EXPECT_TRUE(lines().isEmpty());
}

// Sorting ignores letter case, so b, a, C become a, b, C. A move that cannot happen still sets
// geaendert, and two moves down carry a from row 0 to row 2 while the selection follows it.
TEST_F(TextListFrame, SortUpDownAndDropReorder)
{
    frame.setLines({"b", "a", "C"});
    click(frame.btSort);
    EXPECT_EQ(lines(), QStringList({"a", "b", "C"}));

    clickLine(0);
    frame.geaendert = false;
    click(frame.btUp);   // already first
    EXPECT_EQ(lines(), QStringList({"a", "b", "C"}));
    EXPECT_TRUE(frame.geaendert);
    click(frame.btDown);
    click(frame.btDown);
    EXPECT_EQ(lines(), QStringList({"b", "C", "a"}));
    click(frame.btDown);   // already last
    EXPECT_EQ(lines(), QStringList({"b", "C", "a"}));
    click(frame.btUp);
    EXPECT_EQ(lines(), QStringList({"b", "a", "C"}));

    // The first of three dropped below the last goes to the end; the last dropped on the
    // first goes before it.
    frame.dropLine(0, below());
    EXPECT_EQ(lines(), QStringList({"a", "C", "b"}));
    frame.dropLine(2, frame.Liste->visualItemRect(frame.Liste->item(0)).center());
    EXPECT_EQ(lines(), QStringList({"b", "a", "C"}));
}

// Loading accepts CRLF, yields the last line even without a final line end, and clears geaendert.
// Saving adds .txt to a name without an extension, ends every line with CRLF, the last included,
// and sets gesichert.
TEST_F(TextListFrame, ReadsWindowsFilesAndReportsAFailedSave)
{
    const QString in = sandbox.path() + "win.txt";
    writeFile(in, "M\xfcller\r\nStra\xdf" "e");   // Windows-1252, no final line end
    dialogs.fileNames = {in};
    frame.geaendert = true;
    click(frame.btOpen);
    EXPECT_EQ(lines(), QStringList({"Müller", "Straße"}));
    EXPECT_FALSE(frame.geaendert);

    // A file that cannot be read leaves the list as it was, without a message.
    dialogs.fileNames = {sandbox.path() + "missing.txt"};
    click(frame.btOpen);
    EXPECT_EQ(lines().size(), 2);
    EXPECT_TRUE(dialogs.messages.isEmpty());

    dialogs.fileNames = {sandbox.path() + "out"};
    click(frame.btSave);
    EXPECT_EQ(readFile(sandbox.path() + "out.txt"), QByteArray("Müller\r\nStraße\r\n"));
    EXPECT_TRUE(frame.gesichert);

    // A save into a missing folder shows one message and keeps geaendert set, so the changes still
    // count as unsaved.
    frame.geaendert = true;
    dialogs.fileNames = {sandbox.path() + "no/such/folder/x.txt"};
    click(frame.btSave);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Datei kann nicht gesichert werden!"));
    EXPECT_EQ(lines().size(), 2);
    EXPECT_TRUE(frame.geaendert);
}

// setText splits at CRLF and at LF, keeping the trailing space and the empty line from the double
// break; Text() joins with LF and trims the end, giving eins, a line break, then zwei.
// setShowDialog(false) hides the file buttons.
TEST_F(TextListFrame, TextDropsTrailingBlanksAndBreaks)
{
    frame.setText("eins\r\nzwei \n\n");
    EXPECT_EQ(lines(), QStringList({"eins", "zwei ", ""}));
    EXPECT_EQ(frame.Text(), "eins\nzwei");
    frame.setShowDialog(false);
    EXPECT_TRUE(frame.btOpen->isHidden());
    EXPECT_TRUE(frame.btNew->isHidden());
    EXPECT_TRUE(frame.btSave->isHidden());
}

class TextListDialog : public ::testing::Test
{
protected:
    // Types a line into the dialog and closes it with "Schliessen".
    void addLineAndClose(const QString &line)
    {
        OnModal([this, line](QDialog *) {
            // With an empty line nothing is typed, so the dialog closes with its list unchanged.
            if (!line.isEmpty()) {
                QTest::keyClicks(dlg.fTL->eText, line);
                QTest::keyClick(dlg.fTL->eText, Qt::Key_Return);
            }
            QTest::mouseClick(dlg.fTL->btClose, Qt::LeftButton);
        });
    }

    ScriptedResponder dialogs;
    ProgramSandbox sandbox;
    TTextList dlg;
};

// exec writes back into list and returns true only when something was changed. In list mode the
// open button is hidden and the close button shown.
TEST_F(TextListDialog, ListIsTakenOnlyWhenChanged)
{
    QStringList list{"a", "b", ""};
    addLineAndClose(QString());
    EXPECT_FALSE(dlg.exec(list));
    EXPECT_EQ(list, QStringList({"a", "b", ""}));
    EXPECT_TRUE(dlg.fTL->btOpen->isHidden());
    EXPECT_FALSE(dlg.fTL->btClose->isHidden());

    addLineAndClose("c");
    EXPECT_TRUE(dlg.exec(list));
    EXPECT_EQ(list, QStringList({"a", "b", "", "c"}));
}

// Given a file name, exec loads that file from the data folder, titles the window with the name
// and saves on close, with CRLF line ends.
TEST_F(TextListDialog, FileIsCreatedAndSavedWhenTheDialogCloses)
{
    addLineAndClose("neu");
    EXPECT_EQ(dlg.exec(QString("liste.txt")), QStringList({"neu"}));
    EXPECT_EQ(dlg.windowTitle(), "liste.txt");
    EXPECT_EQ(readFile(sandbox.path() + "data/liste.txt"), QByteArray("neu\r\n"));

    // Opened again: the file's lines, the entry box empty.
    QString entryOnShow = "x";
    OnModal([&](QDialog *) {
        entryOnShow = dlg.fTL->eText->text();
        QTest::mouseClick(dlg.fTL->btClose, Qt::LeftButton);
    });
    // Stale text is set before exec to show that opening clears the entry box.
    dlg.fTL->eText->setText("stale");
    EXPECT_EQ(dlg.exec(QString("liste.txt")), QStringList({"neu"}));
    EXPECT_EQ(entryOnShow, "");

    addLineAndClose(QString());
    // The two-argument form starts from the given lines and saves them to the named file although
    // nothing was added.
    EXPECT_EQ(dlg.exec(QStringList{"x", "y"}, QString("zwei.txt")), QStringList({"x", "y"}));
    EXPECT_EQ(readFile(sandbox.path() + "data/zwei.txt"), QByteArray("x\r\ny\r\n"));
}

// Takes from this thread the power to read files whatever their permissions say (root has it),
// so that a file without read permission cannot be read, as for anyone else.
class WithoutReadOverride
{
public:
    // Reads the thread's capability sets and clears both capabilities from the effective set only;
    // the permitted set stays, which lets the destructor restore the saved sets. If capget fails
    // nothing changes, and m_active stays false.
    WithoutReadOverride()
    {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Version 3 uses two 32-bit data words, so capability n sits in word n/32 at bit n%32.
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutReadOverride()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    // A pid of 0 in the header addresses the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

// A file that cannot be read is not edited as an empty list and saved over, but reported.
TEST_F(TextListDialog, FileThatCannotBeReadIsNeverSavedOver)
{
    const QString file = sandbox.path() + "data/liste.txt";
    writeFile(file, "eins\r\nzwei\r\n");
    // Whoever runs the test can write the file but not read it.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::WriteOwner));
    QStringList result{"unchanged"};
    bool shown = false;
    {
        WithoutReadOverride noOverride;
        if (QFile probe(file); probe.open(QIODevice::ReadOnly)) {
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
            // GTEST_SKIP returns from the test and leaves the block, so noOverride's destructor
            // restores the capabilities.
            GTEST_SKIP() << "the file stays readable here";
        }
        // Should the editor open all the same, it is closed as a user would close it.
        QTimer closer;
        // Every 5 ms, any modal dialog is accepted and recorded in shown, so an editor opened by
        // mistake cannot block the test.
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                shown = true;
                open->accept();
            }
        });
        closer.start();
        // The failure is expected as one message, an empty result and the file's bytes left as
        // they were.
        result = dlg.exec(QString("liste.txt"));
    }
    // Read permission comes back before any ASSERT can return early, so the file is not left
    // unreadable.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(shown) << "the editor opened on a file it could not read";
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(readFile(file), QByteArray("eins\r\nzwei\r\n"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].text.contains("kann nicht geöffnet werden")) << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs.messages[0].text.contains("nicht überschrieben")) << dialogs.messages[0].text.toStdString();
}

} // namespace
