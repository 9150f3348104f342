/*
 * Checks the TDBNavi navigator bar: command spec strings given to setFunc show and hide its
 * toolbar buttons and tools menu items. Buttons and execFunc move and change the bound dataset,
 * and the myFunc and afterFunc hooks see, replace or cancel commands. Further tests cover the
 * record number prompt, bookmarks, deleting all rows, backup and restore, text files, owner-added
 * buttons, clipboard copy and paste, and the sort page. BarFixture calls EnsureDataTools before
 * exec binds the table, then shows the bar. Dialogs are answered from ScriptedResponder queues or,
 * for modal pages, by OnModalWidget callbacks set up before the command that opens them.
 */
#include "commandspec_cases.h"
#include "grid/commandspec.h"
#include "grid/dbnavi.h"
#include "platform/db/datasource.h"
#include "platform/db/memdataset.h"
#include "platform/error.h"
#include "support/memtable.h"
#include "support/modal.h"
#include "toolkit/copypaste.h"
#include "support/scripted.h"
#include "support/tempdir.h"
#include "toolkit/recordcommand.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "gridtools.h"

namespace {

struct BarFixture
{
    // Twenty rows by default, so Last lands on record 20.
    explicit BarFixture(int rows = 20) : ds(MakeMemTable(rows))
    {
        EnsureDataTools();
        bar.exec(ds.get());
        bar.show();
        (void)QTest::qWaitForWindowExposed(&bar);
    }
    // What the user sees: a toolbar button's widget, or a tools menu item.
    bool visible(const QString &name) const
    {
        QAction *a = bar.control(name);
        if (!a)
            return false;
        if (QWidget *w = bar.ToolBar->widgetForAction(a))
            return w->isVisible();
        return a->isVisible();
    }
    void click(const QString &name)
    {
        // Only toolbar controls have a widget, so a menu name fails the assertion here.
        QWidget *w = bar.ToolBar->widgetForAction(bar.control(name));
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
    }

    // The bar is declared last, so it is destroyed before its dataset, and the sandbox outlives
    // both.
    ProgramSandbox sandbox;
    ScriptedResponder dialogs;
    std::unique_ptr<MemDataSet> ds;
    TDBNavi bar;
};

}   // namespace

TEST(TDBNavi, CommandSpecCasesShowAndHideTheControls)
{
    for (const SpecCase &c : SpecCases()) {
        // Each case gets a fresh bar, shown so isVisible reflects the spec alone; no dataset is
        // bound.
        TDBNavi bar;
        bar.show();
        bar.setFunc(QString::fromUtf8(c.spec));
        for (const QString &n : NavigatorControlNames()) {
            QAction *a = bar.control(n);
            ASSERT_NE(a, nullptr) << n.toStdString();
            QWidget *w = bar.ToolBar->widgetForAction(a);
            const bool shown = w ? w->isVisible() : a->isVisible();
            // Exact cases check every control against the shown list; the others check only the
            // names they list and ignore the rest.
            if (c.exact) {
                EXPECT_EQ(shown, c.shown.contains(n)) << "spec \"" << c.spec << "\", control " << n.toStdString();
            } else if (c.shown.contains(n)) {
                EXPECT_TRUE(shown) << "spec \"" << c.spec << "\", control " << n.toStdString();
            } else if (c.hidden.contains(n)) {
                EXPECT_FALSE(shown) << "spec \"" << c.spec << "\", control " << n.toStdString();
            }
        }
    }
}

TEST(TDBNavi, ShrinksWhenButtonsAreHidden)
{
    BarFixture f;
    f.bar.setFunc(QStringLiteral("w+"));
    // Width is read from sizeHint after each spec; each later spec must give a strictly narrower
    // bar, and the last must be under four 32-pixel buttons.
    const int wide = f.bar.sizeHint().width();
    f.bar.setFunc(QStringLiteral("r"));
    const int narrower = f.bar.sizeHint().width();
    f.bar.setFunc(QStringLiteral("*,Nav"));
    const int narrowest = f.bar.sizeHint().width();
    EXPECT_GT(wide, narrower);
    EXPECT_GT(narrower, narrowest);
    EXPECT_LT(narrowest, 4 * 32);
}

TEST(TDBNavi, ButtonsDriveTheDataSet)
{
    BarFixture f;
    f.click(QStringLiteral("btLast"));
    // Last, Prior, then First and Next give 20, 19, then 2.
    EXPECT_EQ(f.ds->RecNo(), 20);
    f.click(QStringLiteral("btPrior"));
    EXPECT_EQ(f.ds->RecNo(), 19);
    f.click(QStringLiteral("btFirst"));
    f.click(QStringLiteral("btNext"));
    EXPECT_EQ(f.ds->RecNo(), 2);
    // The label shows current over total with a leading space.
    EXPECT_EQ(f.bar.recButton()->text(), QStringLiteral(" 2/20"));

    f.click(QStringLiteral("btInsert"));
    EXPECT_EQ(f.ds->State(), DataSetState::Insert);
    f.click(QStringLiteral("btCancel"));
    EXPECT_EQ(f.ds->State(), DataSetState::Browse);

    // The delete asks first; the queued Yes answers it, and that question is the one recorded
    // message.
    f.dialogs.messageAnswers.push_back(mrYes);
    f.click(QStringLiteral("btDelete"));
    EXPECT_EQ(f.ds->RecordCount(), 19);
    EXPECT_EQ(f.dialogs.messages.size(), 1);

    // A post that fails is shown, not thrown into the event loop.
    f.ds->BeforePost = [](DataSet &) { throw DbError(QStringLiteral("Titel fehlt!")); };
    f.ds->Edit();
    f.ds->FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("x"));
    f.click(QStringLiteral("btPost"));
    // Two messages: the delete question and the error.
    ASSERT_EQ(f.dialogs.messages.size(), 2);
    EXPECT_TRUE(f.dialogs.messages.last().text.contains(QStringLiteral("Titel fehlt!")));
    EXPECT_EQ(f.ds->State(), DataSetState::Edit);
}

TEST(TDBNavi, ExecFuncPrefixesAndHooks)
{
    BarFixture f;
    // The bt and mn prefixes are stripped and case is ignored, so all four name the same command.
    for (const char *cmd : {"btFirst", "mnFirst", "first", "FIRST"}) {
        f.ds->Last();
        f.bar.execFunc(QString::fromLatin1(cmd));
        EXPECT_EQ(f.ds->RecNo(), 1) << cmd;
    }

    QStringList before, after;
    f.bar.myFunc = [&](TDBNavi *, const QString &c) {
        before << c;
        // Hooks get the bare lower-case name; returning an empty string cancels the command before
        // anything is asked.
        return c == QLatin1String("delete") ? QString() : c;
    };
    f.bar.afterFunc = [&](TDBNavi *, const QString &c) { after << c; };
    f.bar.execFunc(QStringLiteral("btDelete"));   // cancelled by the hook: nothing asked
    EXPECT_EQ(f.ds->RecordCount(), 20);
    EXPECT_TRUE(f.dialogs.messages.isEmpty());
    f.dialogs.messageAnswers.push_back(mrYes);
    // The "@" prefix skips myFunc, which is why before holds no second delete.
    f.bar.execFunc(QStringLiteral("@delete"));   // "@" passes by the hook
    EXPECT_EQ(f.ds->RecordCount(), 19);
    // An unknown command still goes through both hooks.
    f.bar.execFunc(QStringLiteral("btClose"));   // not a bar command: only the hooks hear it
    EXPECT_EQ(before, (QStringList{"delete", "close"}));
    EXPECT_EQ(after, (QStringList{"delete", "close"}));

    // A hook may replace the command.
    f.bar.myFunc = [](TDBNavi *, const QString &c) { return c == QLatin1String("next") ? QStringLiteral("last") : c; };
    f.ds->First();
    f.bar.execFunc(QStringLiteral("next"));
    // The hook turns next into last; after the delete 19 records remain, so the cursor ends on 19.
    EXPECT_EQ(f.ds->RecNo(), 19);
}

TEST(TDBNavi, RecordNumberPromptAndBookmarks)
{
    BarFixture f;
    struct Answer
    {
        const char *text;
        int recNo;
    };
    f.ds->SetRecNo(5);
    // From record 5: 999 goes to the last record, 20; "x" and "0" leave it there; "7abc" goes to 7
    // by its leading digits; "s" stays on 7 and stores that position.
    for (const Answer &a : {Answer{"999", 20}, Answer{"x", 20}, Answer{"0", 20}, Answer{"7abc", 7}, Answer{"s", 7}}) {
        f.dialogs.inputs.push_back(QString::fromLatin1(a.text));
        QTest::mouseClick(f.bar.recButton(), Qt::LeftButton);
        EXPECT_EQ(f.ds->RecNo(), a.recNo) << a.text;
    }
    EXPECT_EQ(f.dialogs.prompts.last(), QStringLiteral("Go to Record No:"));
    f.ds->First();
    f.dialogs.inputs.push_back(QStringLiteral("p"));   // back to the position "s" stored
    QTest::mouseClick(f.bar.recButton(), Qt::LeftButton);
    EXPECT_EQ(f.ds->RecNo(), 7);
    // A cancelled prompt leaves the cursor on 7.
    f.dialogs.inputs.push_back(std::nullopt);   // cancelled
    QTest::mouseClick(f.bar.recButton(), Qt::LeftButton);
    EXPECT_EQ(f.ds->RecNo(), 7);

    // Without the navigation buttons the label asks nothing.
    f.bar.setFunc(QStringLiteral("nav"));
    const qsizetype asked = f.dialogs.prompts.size();
    QTest::mouseClick(f.bar.recButton(), Qt::LeftButton);
    EXPECT_EQ(f.dialogs.prompts.size(), asked);

    // Tools menu bookmarks; a deleted bookmark record is ignored.
    f.ds->SetRecNo(3);
    // The bookmark set on record 3 brings the cursor back from the last record.
    f.bar.control(QStringLiteral("mnSetBook"))->trigger();
    f.ds->Last();
    f.bar.control(QStringLiteral("mnGoBook"))->trigger();
    EXPECT_EQ(f.ds->RecNo(), 3);
    // Deleting the bookmarked record leaves gobook with nothing to go to, so the cursor stays on
    // the last of 19.
    f.ds->Delete();
    f.ds->Last();
    f.bar.execFunc(QStringLiteral("gobook"));
    EXPECT_EQ(f.ds->RecNo(), 19);
}

TEST(TDBNavi, DeleteAllAsksAndReports)
{
    BarFixture f;
    int afterCalls = 0;
    f.bar.afterFunc = [&](TDBNavi *, const QString &) { ++afterCalls; };
    // Declined: nothing is deleted and afterFunc is not called.
    f.dialogs.messageAnswers.push_back(mrNo);
    f.bar.execFunc(QStringLiteral("mnDelAll"));
    EXPECT_EQ(f.ds->RecordCount(), 20);
    EXPECT_EQ(afterCalls, 0);
    ASSERT_EQ(f.dialogs.messages.size(), 1);
    EXPECT_EQ(f.dialogs.messages[0].text, QStringLiteral("!!! Alle (gefilterte) Datensätze löschen? !!!"));

    // With the filter only Ids 16 to 20 are visible; delete all removes those five, leaving 15
    // once the filter is off.
    f.ds->SetFilter(QStringLiteral("[Id] > 15"));
    f.ds->SetFiltered(true);
    f.dialogs.messageAnswers.push_back(mrYes);
    f.bar.execFunc(QStringLiteral("delall"));
    EXPECT_EQ(afterCalls, 1);
    f.ds->SetFiltered(false);
    EXPECT_EQ(f.ds->RecordCount(), 15);
}

TEST(TDBNavi, BackupRestoreAndFilesRoundTrip)
{
    BarFixture f(6);
    const QString backup = f.sandbox.path() + QStringLiteral("table");
    f.ds->SetFilter(QStringLiteral("[Id] < 3"));
    f.ds->SetFiltered(true);
    // Backup clears the filter so all six rows go to the file, and the dialog adds .cds.
    f.dialogs.fileNames.push_back(backup);   // no extension: the dialog's default one is added
    f.bar.execFunc(QStringLiteral("backup"));
    EXPECT_FALSE(f.ds->Filtered());   // the whole table is saved
    EXPECT_TRUE(QFile::exists(backup + QStringLiteral(".cds")));

    f.dialogs.fileNames.push_back(backup + QStringLiteral(".cds"));
    f.bar.execFunc(QStringLiteral("restore"));
    // Restore appends the six saved rows to the six present, giving 12.
    EXPECT_EQ(f.ds->RecordCount(), 12);
    EXPECT_EQ(f.dialogs.messages.last().text, QStringLiteral("6 erstellt"));

    // A missing file ends silently.
    const qsizetype shown = f.dialogs.messages.size();
    f.dialogs.fileNames.push_back(f.sandbox.path() + QStringLiteral("missing.cds"));
    f.bar.execFunc(QStringLiteral("restore"));
    // A file that does not exist produces no new message.
    EXPECT_EQ(f.dialogs.messages.size(), shown);

    const QString text = f.sandbox.path() + QStringLiteral("rows.txt");
    // Writes all 12 rows; loading the file into an empty table gives 12, and the last one is the
    // restored copy of record 6.
    f.bar.SaveToFile(text, QStringLiteral(";"), QStringLiteral("Title"));   // all fields, tab-separated
    auto other = MakeMemTable(0);
    TDBNavi second;
    second.exec(other.get());
    second.LoadFromFile(text);
    EXPECT_EQ(other->RecordCount(), 12);
    other->Last();
    EXPECT_EQ(other->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("T6"));
}

TEST(TDBNavi, OwnerButtonsJoinTheBar)
{
    BarFixture f;
    ImageList owners;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // Two owner icons; the button uses index 1, the red one.
    owners << QIcon() << QIcon(red);
    auto *mine = new QToolButton;
    mine->setObjectName(QStringLiteral("btMine"));
    mine->setProperty("ImageIndex", 1);
    const qsizetype images = f.bar.Images.size();
    f.bar.AddButton(mine, &owners);
    EXPECT_EQ(f.bar.Images.size(), images + 1);
    // AddButton copies the owner's icon into the bar's Images and rewrites ImageIndex to its new
    // position, which is the old size of Images.
    EXPECT_EQ(mine->property("ImageIndex").toInt(), images);
    EXPECT_TRUE(mine->isVisible());
    // The "*" spec hides added controls as well; "All" shows them again.
    f.bar.setFunc(QStringLiteral("*"));   // every control of the bar, added ones too
    EXPECT_FALSE(mine->isVisible());
    f.bar.setFunc(QStringLiteral("All"));

    // Placed after the lead button; unknown names change nothing.
    f.bar.setButtonPos(QStringLiteral("Mine"), QStringLiteral("First"), 30);
    const QList<QAction *> acts = f.bar.ToolBar->actions();
    EXPECT_EQ(acts.indexOf(f.bar.control(QStringLiteral("btMine"))), acts.indexOf(f.bar.control(QStringLiteral("btFirst"))) + 1);
    f.bar.setButtonPos(QStringLiteral("Mine"), QStringLiteral("Nothing"), 30);
    // An unknown anchor leaves the toolbar's action order untouched.
    EXPECT_EQ(f.bar.ToolBar->actions(), acts);
}

TEST(TDBNavi, CopyAndPasteRecordsThroughTheClipboard)
{
    BarFixture f(5);
    auto press = [](const char *button) {
        // Each press arranges for the next modal dialog to get a click on the named button, so it
        // is set up before the trigger that opens the field page.
        OnModalWidget([button](QWidget *dialog) {
            auto *b = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
            ASSERT_NE(b, nullptr) << button;
            QTest::mouseClick(b, Qt::LeftButton);
        });
    };
    f.ds->SetRecNo(2);
    press("btSelFieldOk");   // every field ticked
    f.bar.control(QStringLiteral("mnCopy"))->trigger();
    // Copy writes a header line and the current record, tab-separated.
    EXPECT_EQ(TextToLines(QGuiApplication::clipboard()->text()), (QStringList{"Id\tTitle", "2\tT2"}));
    EXPECT_EQ(f.dialogs.messages.last().text, QStringLiteral("Copy: 1"));
    press("btSelFieldOk");
    f.bar.control(QStringLiteral("mnCopyAll"))->trigger();
    // Copy all gives the header plus all 5 records, and the dataset stays on record 2.
    EXPECT_EQ(TextToLines(QGuiApplication::clipboard()->text()).size(), 6);
    EXPECT_EQ(f.dialogs.messages.last().text, QStringLiteral("Copy: 5"));
    EXPECT_EQ(f.ds->RecNo(), 2);   // the dataset keeps its position

    // Pasted into another table through the pairing page.
    auto other = MakeMemTable(0);
    TDBNavi second;
    second.exec(other.get());
    // The pairing page is answered by matching fields automatically and then confirming.
    OnModalWidget([](QWidget *dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btAuto")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btPairOk")), Qt::LeftButton);
    });
    second.execFunc(QStringLiteral("mnPaste"));
    EXPECT_EQ(other->RecordCount(), 5);
    // The second bar reports through the same scripted responder, which records every message.
    EXPECT_EQ(f.dialogs.messages.last().text, QStringLiteral("Import: 5"));

    // Nothing to pair with: said, and nothing asked.
    QGuiApplication::clipboard()->clear();
    second.execFunc(QStringLiteral("paste"));
    // An empty clipboard is reported, and no pairing page is opened.
    EXPECT_EQ(f.dialogs.messages.last().text, QStringLiteral("Die Zwischenablage enthält keine Datensätze."));
    EXPECT_EQ(other->RecordCount(), 5);
}

TEST(TDBNavi, SortKeepsTheChosenOrderAndTellsTheOwner)
{
    BarFixture f;
    QStringList heard;
    f.bar.myFunc = [&](TDBNavi *, const QString &c) {
        heard << c;
        return c;
    };
    OnModalWidget([](QWidget *dialog) {
        // Sort fields one and three are set and field two is left empty.
        dialog->findChild<QComboBox *>(QStringLiteral("eSort1"))->setCurrentText(QStringLiteral("Title"));
        dialog->findChild<QComboBox *>(QStringLiteral("eSort3"))->setCurrentText(QStringLiteral("Id"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btSort")), Qt::LeftButton);
    });
    f.bar.execFunc(QStringLiteral("btSort"));
    // The order as the sort page writes it, the empty middle field left out.
    const QString chosen = dbTool->SortStr;
    // Either separator is accepted, but the order must be Title then Id with no gap.
    EXPECT_TRUE(chosen == QLatin1String("Title,Id") || chosen == QLatin1String("Title;Id")) << chosen.toStdString();
    EXPECT_EQ(f.bar.SortStr, chosen);
    // myFunc hears the plain sort command and then "sort:" followed by the chosen order.
    EXPECT_EQ(heard, (QStringList{"sort", "sort:" + chosen}));

    // Cancelled: the order stays and no after-hook runs.
    int after = 0;
    f.bar.afterFunc = [&](TDBNavi *, const QString &) { ++after; };
    OnModalWidget([](QWidget *dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btSortCancel")), Qt::LeftButton);
    });
    // Cancelling keeps SortStr and skips the after-hook.
    f.bar.execFunc(QStringLiteral("sort"));
    EXPECT_EQ(f.bar.SortStr, chosen);
    EXPECT_EQ(after, 0);
}
