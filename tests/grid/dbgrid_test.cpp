/*
 * Checks that a data-aware grid mirrors a MemDataSet through a DataSource. Rows are read in place
 * without moving the dataset cursor, and the current row and the cursor follow each other.
 * Inserts, deletes, filters and bulk changes reach the view as row signals rather than resets, and
 * edits go into the record by field kind. GridFixture wires dataset, source and grid in that
 * order, then shows the grid and waits for it to be active so simulated keys and clicks land on
 * it. Its helpers turn a row and a field name into a model index, so tests do not depend on column
 * positions.
 */
#include "platform/db/datasource.h"
#include "platform/db/memdataset.h"
#include "platform/dbwidgets/dbgrid.h"
#include "support/memtable.h"
#include "support/scripted.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Id, Title, Amount (number), Done (boolean), Due (date).
std::unique_ptr<MemDataSet> KindsTable()
{
    // Five records are built through Append, SetAs* and Post: record i has Title "Ti", Amount i*10
    // and Done true only for even i, so record 2 (row 1) starts checked; Due is never set.
    auto ds = std::make_unique<MemDataSet>();
    ds->AddFieldDef(QStringLiteral("Id"), ftInteger);
    ds->AddFieldDef(QStringLiteral("Title"), ftString, 40);
    ds->AddFieldDef(QStringLiteral("Amount"), ftInteger);
    ds->AddFieldDef(QStringLiteral("Done"), ftBoolean);
    ds->AddFieldDef(QStringLiteral("Due"), ftDate);
    ds->CreateDataSet();
    for (int i = 1; i <= 5; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(i);
        ds->FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("T%1").arg(i));
        ds->FieldByName(QStringLiteral("Amount"))->SetAsInteger(i * 10);
        ds->FieldByName(QStringLiteral("Done"))->SetAsBoolean(i % 2 == 0);
        ds->Post();
    }
    // Leaves the cursor on record 1, so a new grid starts with row 0 current.
    ds->First();
    return ds;
}

struct GridFixture
{
    explicit GridFixture(std::unique_ptr<MemDataSet> table) : ds(std::move(table))
    {
        // The source gets its dataset before the grid sees the source, so the grid finds rows from
        // its first look.
        source.setDataSet(ds.get());
        grid.setDataSource(&source);
        grid.resize(500, 300);
        // Showing and activating the window lets QTest key clicks such as F2 reach the grid; the
        // wait result is ignored.
        grid.show();
        grid.activateWindow();
        (void)QTest::qWaitForWindowActive(&grid);
    }
    // Opens the cell editor with F2 as the user does; the line edit it shows.
    QLineEdit *startEditing()
    {
        QTest::keyClick(&grid, Qt::Key_F2);
        // Returns nullptr when F2 opened no editor, which the tests assert against.
        return grid.viewport()->findChild<QLineEdit *>();
    }
    QModelIndex cell(int row, const QString &field) const
    {
        // Without an explicit column list, a column is the dataset's field index; with one, it is
        // the field's position in that list, and an absent name gives -1 and so an invalid index.
        const int col = grid.gridModel()->columns().isEmpty() ? ds->FindField(field)->Index()
                                                              : int(grid.gridModel()->columns().indexOf(field));
        return grid.model()->index(row, col);
    }
    QString text(int row, const QString &field) const { return cell(row, field).data().toString(); }
    // Clicks a cell as the user does.
    void click(int row, const QString &field)
    {
        const QModelIndex idx = cell(row, field);
        // Scrolling first puts the cell's visual rectangle inside the viewport; otherwise the
        // click could land outside it.
        grid.scrollTo(idx);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(idx).center());
    }

    // Members are destroyed in reverse order, so the grid goes before its source and the source
    // before the dataset it points at.
    ScriptedResponder dialogs;
    std::unique_ptr<MemDataSet> ds;
    DataSource source;
    DBGrid grid;
};

}   // namespace

TEST(DBGrid, ReadsRowsInPlaceAndFollowsTheCursorBothWays)
{
    GridFixture f(MakeMemTable(200));
    // RecNo is 1-based and rows are 0-based, so record 10 is row 9.
    f.ds->SetRecNo(10);
    // Every row painted without the cursor moving.
    EXPECT_EQ(f.grid.model()->rowCount(), 200);
    // Reading row 149 while the cursor stays on record 10 shows that cells are fetched without
    // scrolling the dataset.
    EXPECT_EQ(f.text(0, QStringLiteral("Title")), QStringLiteral("T1"));
    EXPECT_EQ(f.text(149, QStringLiteral("Title")), QStringLiteral("T150"));
    EXPECT_EQ(f.ds->RecNo(), 10);
    EXPECT_EQ(f.grid.currentIndex().row(), 9);
    // The vertical header marks the current row with a glyph.
    EXPECT_EQ(f.grid.model()->headerData(9, Qt::Vertical).toString(), QStringLiteral("\u25B6"));

    f.ds->Last();
    EXPECT_EQ(f.grid.currentIndex().row(), 199);
    // Clicking row 2 moves the dataset to record 3, and the Down key then moves it to record 4, so
    // the grid drives the cursor as well as following it.
    f.click(2, QStringLiteral("Title"));
    EXPECT_EQ(f.ds->RecNo(), 3);
    QTest::keyClick(&f.grid, Qt::Key_Down);
    EXPECT_EQ(f.ds->RecNo(), 4);
}

TEST(DBGrid, RowChangesArriveAsRowsNotResets)
{
    GridFixture f(MakeMemTable(20));
    // Moving a header section is a visual reorder; the check after the filter and refresh shows
    // that no reset discarded it.
    f.grid.horizontalHeader()->moveSection(1, 0);   // the user put Title first
    QSignalSpy resets(f.grid.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(f.grid.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(f.grid.model(), &QAbstractItemModel::rowsRemoved);

    f.ds->SetRecNo(5);
    f.ds->Insert();   // a pending insert is a row of its own, before record 5
    ASSERT_EQ(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first new row: the pending record takes row 4 and pushes
    // record 5 to row 5.
    EXPECT_EQ(inserted[0][1].toInt(), 4);
    EXPECT_EQ(f.grid.model()->rowCount(), 21);
    EXPECT_EQ(f.grid.currentIndex().row(), 4);
    EXPECT_EQ(f.grid.model()->headerData(4, Qt::Vertical).toString(), QStringLiteral("*"));
    EXPECT_EQ(f.text(5, QStringLiteral("Title")), QStringLiteral("T5"));
    f.ds->Cancel();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(f.grid.model()->rowCount(), 20);

    f.ds->Append();
    f.ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(99);
    f.ds->FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("new"));
    // An appended record is row 20, after the 20 posted rows, and shows its unposted values.
    EXPECT_EQ(f.text(20, QStringLiteral("Title")), QStringLiteral("new"));   // the edit buffer shows
    f.ds->Post();
    EXPECT_EQ(f.grid.model()->rowCount(), 21);
    EXPECT_EQ(f.text(20, QStringLiteral("Title")), QStringLiteral("new"));

    f.ds->SetRecNo(3);
    f.ds->Delete();
    EXPECT_EQ(removed.size(), 2);
    // Deleting record 3 (row 2) moves record 4 up into row 2.
    EXPECT_EQ(f.text(2, QStringLiteral("Title")), QStringLiteral("T4"));

    f.ds->SetFilter(QStringLiteral("[Id] < 10"));
    f.ds->SetFiltered(true);
    EXPECT_EQ(f.grid.model()->rowCount(), f.ds->RecordCount());
    EXPECT_EQ(f.text(0, QStringLiteral("Title")), QStringLiteral("T1"));
    f.ds->SetFiltered(false);
    f.ds->Refresh();
    EXPECT_EQ(f.grid.model()->rowCount(), 20);
    // Across the insert, cancel, append, delete, filter and refresh above, no model reset was
    // emitted.
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(f.grid.columnField(0), QStringLiteral("Title"));   // the user's order survived

    {
        // ControlsOff holds notifications for its scope; leaving the scope takes the grid from 20
        // to 23 rows at once.
        ControlsOff off(f.ds.get());   // bulk work: the grid hears nothing until the end
        for (int i = 0; i < 3; ++i) {
            f.ds->Append();
            f.ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(100 + i);
            f.ds->Post();
        }
    }
    EXPECT_EQ(f.grid.model()->rowCount(), 23);
}

TEST(DBGrid, EditsInPlaceByFieldKind)
{
    GridFixture f(KindsTable());
    // Row 1 is record 2; Ctrl+A selects the old text so the typed word replaces it.
    f.click(1, QStringLiteral("Title"));
    QLineEdit *editor = f.startEditing();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Zwei"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();   // the delegate commits on the next turn of the loop
    // The record is in Edit but not yet posted; the value sits in the edit buffer.
    EXPECT_EQ(f.ds->State(), DataSetState::Edit);
    EXPECT_EQ(f.ds->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("Zwei"));

    // A boolean is a check box.
    const QModelIndex done = f.cell(1, QStringLiteral("Done"));
    EXPECT_TRUE(f.grid.model()->flags(done) & Qt::ItemIsUserCheckable);
    // Record 2 has an even Id, so Done starts checked.
    EXPECT_EQ(done.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(f.grid.model()->setData(done, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(f.ds->FieldByName(QStringLiteral("Done"))->AsBoolean());

    // Moving on posts.
    f.click(3, QStringLiteral("Title"));
    // Clicking row 3 leaves record 2, which posts it and moves the cursor to record 4.
    EXPECT_EQ(f.ds->State(), DataSetState::Browse);
    EXPECT_EQ(f.ds->RecNo(), 4);
    f.ds->SetRecNo(2);
    EXPECT_EQ(f.ds->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("Zwei"));

    // A read-only grid edits nothing.
    f.grid.setEditable(false);
    EXPECT_FALSE(f.grid.model()->flags(f.cell(1, QStringLiteral("Title"))) & Qt::ItemIsEditable);
    EXPECT_EQ(f.grid.selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST(DBGrid, ValueTheColumnCannotHoldKeepsTheRecordInEdit)
{
    struct Bad
    {
        const char *field;
        const char *typed;
    };
    // An integer field is given words and a date field a day that February does not have; each
    // case runs on a fresh fixture.
    for (const Bad &b : {Bad{"Amount", "zwanzig"}, Bad{"Due", "31.02.2024"}}) {
        GridFixture f(KindsTable());
        const QString field = QString::fromLatin1(b.field);
        const QString typed = QString::fromUtf8(b.typed);
        // Row 2 is record 3.
        f.click(2, field);
        QLineEdit *editor = f.startEditing();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();   // the delegate commits on the next turn of the loop
        // The cell keeps showing the rejected text rather than the field's old value.
        EXPECT_EQ(f.text(2, field), typed) << b.field;

        f.click(0, QStringLiteral("Title"));   // leaving the record tries to post it
        // The failed post is reported through the scripted dialogs, and the message names the
        // field.
        ASSERT_FALSE(f.dialogs.messages.isEmpty()) << b.field;
        EXPECT_TRUE(f.dialogs.messages.last().text.contains(field)) << f.dialogs.messages.last().text.toStdString();
        EXPECT_EQ(f.ds->State(), DataSetState::Edit) << b.field;
        EXPECT_EQ(f.ds->RecNo(), 3) << b.field;
        // The grid restores its current row on a later turn of the event loop, so events are
        // processed before checking that it is back on row 2.
        QApplication::processEvents();
        EXPECT_EQ(f.grid.currentIndex().row(), 2) << b.field;
        EXPECT_EQ(f.text(2, field), typed) << b.field;
    }
}

namespace {

// Dark pixels (text) inside a rectangle of a grabbed image, a margin off its borders.
int inkIn(const QImage &image, const QRect &r)
{
    // Insets the scan by 2 pixels on each side of r to skip grid lines and borders; pixels with a
    // gray level below 110 count as ink.
    int n = 0;
    for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
        for (int x = r.left() + 2; x < r.right() - 1; ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ++n;
    return n;
}

}   // namespace

TEST(DBGrid, CellsShowTheirTextCutToTheColumnAndAlignedByKind)
{
    auto table = KindsTable();
    table->SetRecNo(2);
    table->Edit();
    // Thirty-nine W characters fit the 40-character Title but are far wider than the 60-pixel
    // column set below; they go to record 2, which is row 1.
    table->FieldByName(QStringLiteral("Title"))->SetAsString(QString(39, QLatin1Char('W')));
    table->Post();
    table->First();   // the current row paints as selected; the rows below are plain cells
    GridFixture f(std::move(table));
    // Column 1 is Title and column 2 is Amount, following the table's field order.
    f.grid.setColumnWidthAt(1, 60);
    f.grid.setColumnWidthAt(2, 90);
    QApplication::processEvents();
    const QImage shot = f.grid.viewport()->grab().toImage();
    const int dpr = int(shot.devicePixelRatio());
    // With a device pixel ratio of 1, image pixels match visualRect coordinates.
    ASSERT_EQ(dpr, 1);
    // Row 1 has the long title and Amount 20; row 2 has "T3" and Amount 30. Either a title
    // spilling over or a left-aligned number would put ink in Amount's left half.
    for (int row : {1, 2}) {
        const QRect title = f.grid.visualRect(f.cell(row, QStringLiteral("Title")));
        const QRect amount = f.grid.visualRect(f.cell(row, QStringLiteral("Amount")));
        EXPECT_GT(inkIn(shot, title), 0) << row;
        // The long title stays in its cell; the number stands at the right of its own.
        const QRect left(amount.left(), amount.top(), amount.width() / 2, amount.height());
        const QRect right(amount.left() + amount.width() / 2, amount.top(), amount.width() / 2, amount.height());
        EXPECT_EQ(inkIn(shot, left), 0) << row;
        EXPECT_GT(inkIn(shot, right), 0) << row;
    }
}
