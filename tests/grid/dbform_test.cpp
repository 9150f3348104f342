/*
 * Tests the modal grid window TDBForm in its modes: choosing a record with wahl, select, editing a
 * data-aware edit through the window with DBedit, and plain exec with remembered columns, a filter
 * and the close path. Each test builds a FormFixture with a sandbox, a scripted dialog responder
 * and a customer dataset. Modal runs are driven by registering a callback through OnModalWidget
 * before the blocking call; the callback records what the open window shows and then presses a
 * button. Seen exists because once the call returns the window is hidden and its choice bar no
 * longer visible.
 */
#include "grid/dbform.h"
#include "grid/dbframe.h"
#include "grid/dbnavi.h"
#include "platform/db/datasource.h"
#include "platform/db/memdataset.h"
#include "platform/error.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/dbwidgets/dbgrid.h"
#include "support/modal.h"
#include "support/scripted.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QToolBar>
#include <QTest>
#include <gtest/gtest.h>

#include "gridtools.h"

namespace {

// Id, Name: 1..30 with a "Meier" at Id 12 and 20.
std::unique_ptr<MemDataSet> Customers(int rows = 30)
{
    // Ids run 1..rows in append order, so after First the record number equals the Id, which the
    // key and record-number checks below rely on.
    auto ds = std::make_unique<MemDataSet>();
    ds->AddFieldDef(QStringLiteral("Id"), ftInteger);
    ds->AddFieldDef(QStringLiteral("Name"), ftString, 40);
    ds->CreateDataSet();
    for (int i = 1; i <= rows; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(i);
        // Two rows share this name; the wahl test expects a lookup on it to land on 12, the first,
        // even with the key written in lower case.
        ds->FieldByName(QStringLiteral("Name"))->SetAsString(i == 12 || i == 20 ? QStringLiteral("Meier")
                                                                                : QStringLiteral("Kunde %1").arg(i));
        ds->Post();
    }
    ds->First();
    return ds;
}

// Presses a button of the modal grid window once it is shown; records what was on screen.
struct Seen
{
    QString caption;
    // Stays -1 when the form had no dataset while shown.
    int recNo = -1;
    bool choiceBar = false;
    bool closeButton = false;
};
void PressWhenShown(TDBForm &form, QPushButton *button, Seen *seen = nullptr)
{
    // The callback fires once the modal window is up, so the capture reflects the open window; the
    // click then ends the modal loop and lets the form's call return.
    OnModalWidget([&form, button, seen](QWidget *) {
        if (seen) {
            seen->caption = form.windowTitle();
            seen->recNo = form.dataSet() ? form.dataSet()->RecNo() : -1;
            seen->choiceBar = form.pWahl->isVisible();
            seen->closeButton = form.DBFrame->DBNavi->isShown(QStringLiteral("btClose"));
        }
        QTest::mouseClick(button, Qt::LeftButton);
    });
}

struct FormFixture
{
    // Members are built before this body runs, so the sandbox, responder, dataset and form all
    // exist when EnsureDataTools is called.
    FormFixture() { EnsureDataTools(); }
    ProgramSandbox sandbox;
    // Answers message boxes and records them; tests read dialogs.messages to see what the form
    // reported.
    ScriptedResponder dialogs;
    std::unique_ptr<MemDataSet> ds = Customers();
    // Declared last, so it is destroyed first, before the dataset it may still point at.
    TDBForm form;
};

}   // namespace

TEST(TDBForm, WahlOpensOnTheKeyedRecord)
{
    struct Case
    {
        const char *key;
        int recNo;
    };
    // A bare key matches the Id, "Field=value" searches that field, and a key found nowhere leaves
    // the cursor on the first record rather than on record 5 where it was put before the call.
    for (const Case &c : {Case{"17", 17}, Case{"Name=meier", 12}, Case{"Name=Nobody", 1}}) {
        FormFixture f;
        f.ds->SetRecNo(5);
        Seen seen;
        // The press must be registered before wahl, because wahl blocks until the window closes.
        PressWhenShown(f.form, f.form.btOk, &seen);
        EXPECT_TRUE(f.form.wahl(QStringLiteral("Kunden"), f.ds.get(), QStringLiteral("Id,Name"), true,
                                QString::fromLatin1(c.key)));
        EXPECT_EQ(seen.recNo, c.recNo) << c.key;
        EXPECT_TRUE(seen.choiceBar);
        EXPECT_FALSE(seen.closeButton);   // a choice shows no close button
        EXPECT_FALSE(f.form.pWahl->isVisible());
        // The search text typed for the choice is expected to be cleared once the choice ends.
        EXPECT_TRUE(f.form.SearchStr.isEmpty());
    }

    FormFixture f;
    PressWhenShown(f.form, f.form.btCancel);
    // Cancel makes wahl return false even though the dataset itself is untouched.
    EXPECT_FALSE(f.form.wahl(QStringLiteral("Kunden"), f.ds.get(), QStringLiteral("Id,Name"), true, QString()));
}

TEST(TDBForm, SelectIsReadOnlyWhileOpenAndEditableAfter)
{
    FormFixture f;
    Seen seen;
    bool editableWhileOpen = true;
    // Record 3 is chosen inside the window, so the cursor returned by select must stay on it.
    OnModalWidget([&](QWidget *) {
        seen.caption = f.form.windowTitle();
        editableWhileOpen = f.form.DBFrame->Grid->editable();
        f.ds->SetRecNo(3);
        QTest::mouseClick(f.form.btOk, Qt::LeftButton);
    });
    EXPECT_TRUE(f.form.select(QStringLiteral("Kunden"), f.ds.get(), QStringLiteral("Id,Name")));
    EXPECT_EQ(seen.caption, QStringLiteral("Kunden select"));
    // The grid is read-only only while select runs; the form makes it editable again afterwards.
    EXPECT_FALSE(editableWhileOpen);
    EXPECT_TRUE(f.form.DBFrame->Grid->editable());
    EXPECT_EQ(f.ds->RecNo(), 3);
}

TEST(TDBForm, DBeditWritesTheChosenValueIntoTheEdit)
{
    FormFixture f;
    // The calling window: an order whose customer field is edited through the grid window.
    MemDataSet orders;
    orders.AddFieldDef(QStringLiteral("Customer"), ftString, 40);
    orders.CreateDataSet();
    orders.Append();
    orders.FieldByName(QStringLiteral("Customer"))->SetAsString(QStringLiteral("Kunde 7"));
    orders.Post();
    DataSource ordersSource;
    ordersSource.setDataSet(&orders);
    DBEdit edit;
    edit.setDataSource(&ordersSource);
    edit.setDataField(QStringLiteral("Customer"));
    edit.show();
    ASSERT_EQ(edit.text(), QStringLiteral("Kunde 7"));

    Seen seen;
    // Records where the window opened, then moves to record 20, which holds the shared name, and
    // confirms.
    OnModalWidget([&](QWidget *) {
        seen.recNo = f.ds->RecNo();
        f.ds->SetRecNo(20);
        QTest::mouseClick(f.form.btOk, Qt::LeftButton);
    });
    EXPECT_TRUE(f.form.DBedit(QStringLiteral("Kunden"), f.ds.get(), QStringLiteral("Id,Name"), QStringLiteral("Name"),
                              &edit, true));
    EXPECT_EQ(seen.recNo, 7);   // opened on the customer the field already named
    EXPECT_EQ(edit.text(), QStringLiteral("Meier"));
    // Writing the chosen value puts the orders dataset into Edit without posting it; the test
    // posts itself to see the value stored in the field.
    EXPECT_TRUE(edit.isModified());
    EXPECT_EQ(orders.State(), DataSetState::Edit);
    orders.Post();
    EXPECT_EQ(orders.FieldByName(QStringLiteral("Customer"))->AsString(), QStringLiteral("Meier"));

    // Confirmed on an empty list: false, the edit untouched.
    auto empty = Customers(0);
    // With zero rows there is nothing to choose, so confirming must return false and leave the
    // edit's text as it was.
    PressWhenShown(f.form, f.form.btOk);
    EXPECT_FALSE(f.form.DBedit(QStringLiteral("Kunden"), empty.get(), QStringLiteral("Id,Name"), QStringLiteral("Name"),
                               &edit, true));
    EXPECT_EQ(edit.text(), QStringLiteral("Meier"));
}

TEST(TDBForm, ExecShowsTheCloseButtonAndRemembersColumnsWhenAsked)
{
    FormFixture f;
    // A non-empty LoadPosVers asks exec to load the column layout and save it on close; the close
    // empties it, so a later exec without it shows the default order.
    f.form.LoadPosVers = QStringLiteral("1");
    f.form.exec(QStringLiteral("Kunden"), f.ds.get(), QStringLiteral("Id,Name"), false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    EXPECT_TRUE(f.form.DBFrame->DBNavi->isShown(QStringLiteral("btClose")));
    EXPECT_FALSE(f.form.pWahl->isVisible());
    EXPECT_TRUE(f.form.DBFrame->DBNavi->isShown(QStringLiteral("btInsert")));
    // Swapping the two columns and setting a width makes the saved layout differ from the default,
    // so loading it back is visible.
    f.form.DBFrame->Grid->horizontalHeader()->moveSection(1, 0);
    f.form.DBFrame->Grid->setColumnWidthAt(0, 111);
    // The bar's close button closes the window.
    QTest::mouseClick(f.form.DBFrame->DBNavi->ToolBar->widgetForAction(
                          f.form.DBFrame->DBNavi->control(QStringLiteral("btClose"))),
                      Qt::LeftButton);
    EXPECT_FALSE(f.form.isVisible());
    EXPECT_TRUE(f.form.LoadPosVers.isEmpty());

    f.form.LoadPosVers = QStringLiteral("1");
    f.form.exec(QStringLiteral("Kunden"), f.ds.get(), QStringLiteral("Id,Name"), false);
    // Loaded from what was saved: Name moved to the front with the width set before closing.
    EXPECT_EQ(f.form.DBFrame->Grid->columnField(0), QStringLiteral("Name"));
    EXPECT_EQ(f.form.DBFrame->Grid->columnWidthAt(0), 111);
    f.form.close();

    f.form.exec(QStringLiteral("Kunden"), f.ds.get(), QStringLiteral("Id,Name"), false);   // not asked again
    EXPECT_EQ(f.form.DBFrame->Grid->columnField(0), QStringLiteral("Id"));
    f.form.close();
}

TEST(TDBForm, FilterAndCloseRequestThatCannotPost)
{
    FormFixture f;
    // A filter set before exec is applied to the dataset (Ids 1..10 remain) and handed on to the
    // bar's own Filter.
    f.form.Filter = QStringLiteral("[Id] <= 10");
    f.form.exec(QStringLiteral("Kunden"), f.ds.get(), QStringLiteral("Id,Name"), false);
    EXPECT_EQ(f.ds->RecordCount(), 10);
    EXPECT_EQ(f.form.DBFrame->DBNavi->Filter, QStringLiteral("[Id] <= 10"));

    // Refuses to post a record with an empty name, so the close below meets a pending edit that
    // cannot be saved.
    f.ds->BeforePost = [](DataSet &ds) {
        if (ds.FieldByName(QStringLiteral("Name"))->AsString().isEmpty())
            throw DbError(QStringLiteral("Name fehlt!"));
    };
    f.ds->Edit();
    f.ds->FieldByName(QStringLiteral("Name"))->SetAsString(QString());
    // close first tries to post the pending edit; the error from BeforePost is shown through the
    // responder, and the window stays open with the dataset still in Edit.
    f.form.close();
    EXPECT_TRUE(f.form.isVisible());
    ASSERT_FALSE(f.dialogs.messages.isEmpty());
    EXPECT_TRUE(f.dialogs.messages.last().text.contains(QStringLiteral("Name fehlt!")));
    EXPECT_EQ(f.ds->State(), DataSetState::Edit);

    f.ds->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Neu"));
    // Now the post succeeds, the window closes, and both the form's and the bar's filters are
    // cleared.
    f.form.close();
    EXPECT_FALSE(f.form.isVisible());
    EXPECT_TRUE(f.form.Filter.isEmpty());
    EXPECT_TRUE(f.form.DBFrame->DBNavi->Filter.isEmpty());
}

namespace {

// Opens the cell editor on the Name of the third record and types a new name into it.
QWidget *TypeIntoCell(TDBForm &form, const QString &text)
{
    // With the columns Id,Name, row 2 and column 1 are the Name of the third record.
    DBGrid *grid = form.DBFrame->Grid;
    const QModelIndex cell = grid->model()->index(2, 1);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    // The editor is found through focus; a focus widget outside the grid's viewport means no
    // editor opened, and null is returned so the caller's ASSERT stops the test.
    QWidget *editor = QApplication::focusWidget();
    if (!editor || !grid->viewport()->isAncestorOf(editor))
        return nullptr;
    // Ctrl+A selects the text already in the editor so the typed text replaces it rather than
    // being appended.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    return editor;
}

}   // namespace

// What is still in the cell editor when the window is left or closed is saved with the record.
TEST(TDBForm, LeavingTheWindowSavesTheValueStillInTheCellEditor)
{
    FormFixture f;
    f.form.exec(QStringLiteral("Kunden"), f.ds.get(), QStringLiteral("Id,Name"), false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    ASSERT_TRUE(TypeIntoCell(f.form, QStringLiteral("Neu getippt")));
    EXPECT_EQ(f.ds->State(), DataSetState::Browse) << "still only in the editor";

    // Activating another window takes focus from the form; the test expects that alone to commit
    // the editor's text and post the record.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(f.ds->State(), DataSetState::Browse) << "posted when the window was left";
    EXPECT_EQ(f.ds->RecNo(), 3);
    EXPECT_EQ(f.ds->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Neu getippt"));

    // Closed from outside (the title bar) while the editor is open: saved as well.
    f.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    ASSERT_TRUE(TypeIntoCell(f.form, QStringLiteral("Zuletzt")));
    // The close must commit and post the open editor's text before the window hides.
    f.form.close();
    EXPECT_FALSE(f.form.isVisible());
    EXPECT_EQ(f.ds->State(), DataSetState::Browse);
    EXPECT_EQ(f.ds->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Zuletzt"));
}
