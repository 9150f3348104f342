/*
 * Tests TDBFrame, the grid frame with its navigator bar, side panels and popup menu, over an
 * in-memory dataset. FrameFixture builds a four-field table, runs exec with an empty field list
 * and shows the frame at 600 by 400, waiting until it is exposed so clicks by position hit real
 * cells. columns() reads the shown column fields in visual order; width and cellPos look a field
 * up through that visual position, and cellPos maps it back to the logical column the model needs.
 * Saved layouts are written and read with WriteRegSetting and ReadRegSetting under a DBFrame_
 * prefix on the layout name.
 */
#include "grid/dbframe.h"
#include "grid/dbnavi.h"
#include "grid/panelsplitter.h"
#include "platform/db/datasource.h"
#include "platform/db/memdataset.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/dbwidgets/dbgrid.h"
#include "support/gridtable.h"
#include "support/modal.h"
#include "support/scripted.h"
#include "support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "gridtools.h"

namespace {

// A (integer), B (text 255), C (integer), Note (memo).
std::unique_ptr<MemDataSet> AbcTable(int rows)
{
    // Odd rows get one B text and even rows the other, so six rows hold three of each, which the
    // filter tests count; C is twice A, and Note is never set.
    auto ds = std::make_unique<MemDataSet>();
    ds->AddFieldDef(QStringLiteral("A"), ftInteger);
    ds->AddFieldDef(QStringLiteral("B"), ftString, 255);
    ds->AddFieldDef(QStringLiteral("C"), ftInteger);
    ds->AddFieldDef(QStringLiteral("Note"), ftMemo);
    ds->CreateDataSet();
    for (int i = 1; i <= rows; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("A"))->SetAsInteger(i);
        ds->FieldByName(QStringLiteral("B"))->SetAsString(i % 2 ? QStringLiteral("ungerade") : QStringLiteral("gerade"));
        ds->FieldByName(QStringLiteral("C"))->SetAsInteger(i * 2);
        ds->Post();
    }
    ds->First();
    return ds;
}

struct FrameFixture
{
    // Delegates to the table constructor, so both forms go through the same setup.
    explicit FrameFixture(int rows = 6) : FrameFixture(AbcTable(rows)) {}
    explicit FrameFixture(std::unique_ptr<MemDataSet> table) : ds(std::move(table))
    {
        EnsureDataTools();
        frame.resize(600, 400);
        // An empty field list shows every field in table order, as the first test checks.
        frame.exec(ds.get(), QString());
        frame.show();
        (void)QTest::qWaitForWindowExposed(&frame);
    }
    QStringList columns() const
    {
        QStringList out;
        // Counts only shown columns, so a field list that leaves some out yields a shorter list.
        for (int c = 0; c < frame.Grid->columnCountShown(); ++c)
            out << frame.Grid->columnField(c);
        return out;
    }
    int width(const QString &field) const { return frame.Grid->columnWidthAt(int(columns().indexOf(field))); }
    QPoint cellPos(int row, const QString &field) const
    {
        // columns() is in visual order, so the visual position is turned back into the logical
        // column before building the model index; after a column move these differ.
        const int logical = frame.Grid->horizontalHeader()->logicalIndex(int(columns().indexOf(field)));
        return frame.Grid->visualRect(frame.Grid->model()->index(row, logical)).center();
    }

    // Declared first, so it is destroyed last, after the frame and dataset that may use it.
    ProgramSandbox sandbox;
    ScriptedResponder dialogs;
    std::unique_ptr<MemDataSet> ds;
    // Built before the constructor body runs, but only given the dataset by exec in that body.
    TDBFrame frame;
};

}   // namespace

TEST(TDBFrame, ExecBuildsColumnsFromFieldLists)
{
    FrameFixture f;
    EXPECT_EQ(f.columns(), (QStringList{"A", "B", "C", "Note"}));
    // A field list both orders and limits the columns: Note is left out here.
    f.frame.exec(QStringLiteral("C,A,B"));
    EXPECT_EQ(f.columns(), (QStringList{"C", "A", "B"}));
    // Without a width in the list, each column gets its natural width capped at 160.
    for (const QString &c : f.columns())
        EXPECT_LE(f.width(c), 160) << c.toStdString();
    f.frame.exec(QStringLiteral("#"));   // keeps what is there
    EXPECT_EQ(f.columns(), (QStringList{"C", "A", "B"}));
    // "*" with "-Note" starts again from table order without Note, dropping the earlier C,A,B
    // order.
    f.frame.exec(QStringLiteral("*,-Note"));
    EXPECT_EQ(f.columns(), (QStringList{"A", "B", "C"}));
    f.frame.exec(QStringLiteral("*"));
    EXPECT_EQ(f.columns(), (QStringList{"A", "B", "C", "Note"}));
}

TEST(TDBFrame, ColumnWidthsFromLayoutText)
{
    FrameFixture f;
    // Precondition: A is narrower than the cap and B wider, so the cap shows on B alone.
    const int naturalA = f.frame.Grid->naturalWidth(0);
    ASSERT_LT(naturalA, 160);
    ASSERT_GT(f.frame.Grid->naturalWidth(1), 160);
    // B and A carry no width, so B is capped to 160 and A keeps its natural width; C:90 sets its
    // width directly.
    f.frame.setFields(QStringLiteral("B,A,C:90"));
    EXPECT_EQ(f.columns(), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(f.width(QStringLiteral("B")), 160);
    EXPECT_EQ(f.width(QStringLiteral("A")), naturalA);
    EXPECT_EQ(f.width(QStringLiteral("C")), 90);
    f.frame.setFields(QString());   // nothing happens
    EXPECT_EQ(f.columns(), (QStringList{"B", "A", "C"}));
    // Lowering the cap to 50 narrows even the column set to 90 by the field list.
    f.frame.setMaxWidth(50);
    EXPECT_EQ(f.width(QStringLiteral("C")), 50);
}

TEST(TDBFrame, SavedLayoutsAreCleanedBeforeUse)
{
    struct Case
    {
        const char *saved;
        QStringList columns;
        QList<int> widths;   // 0: natural (at most 160)
    };
    // Named fields come first in the saved order, fields the table lacks are dropped, and the rest
    // follow in table order; negative, zero, huge or non-numeric widths fall back to the natural
    // width, and entries without a name are skipped.
    const QList<Case> cases = {
        {"B:50,A:70", {"B", "A", "C", "Note"}, {50, 70, 0, 0}},
        {"X:40,C:30,A:20", {"C", "A", "B", "Note"}, {30, 20, 0, 0}},                  // a dropped field
        {"A:-5,B:999999,zz,:::,C:abc,Note:0", {"A", "B", "C", "Note"}, {0, 0, 0, 0}},  // garbage
        {",,,", {"A", "B", "C", "Note"}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // A fresh fixture for each case, so an earlier load cannot shape the next one.
        FrameFixture f;
        WriteRegSetting(QStringLiteral("#t\\Grid"), QStringLiteral("DBFrame_Kunden"), QString::fromLatin1(c.saved));
        f.frame.LoadPos(QStringLiteral("Kunden"));
        EXPECT_EQ(f.columns(), c.columns) << c.saved;
        for (int i = 0; i < c.columns.size(); ++i) {
            // A width of 0 in the case means the natural width, capped at 160, of whatever logical
            // column sits at visual position i.
            const int expected = c.widths[i] > 0 ? c.widths[i] : std::min(160, f.frame.Grid->naturalWidth(
                                                                                  f.frame.Grid->horizontalHeader()->logicalIndex(i)));
            EXPECT_EQ(f.frame.Grid->columnWidthAt(i), expected) << c.saved << " column " << i;
        }
    }

    // What the user arranged comes back under the same name, and only there.
    FrameFixture f;
    // Moving visual 2 to the front puts C first; the width 77 then goes to C, so the saved text
    // starts with "C:77,".
    f.frame.Grid->horizontalHeader()->moveSection(2, 0);
    f.frame.Grid->setColumnWidthAt(0, 77);
    f.frame.SavePos(QStringLiteral("v1"));
    EXPECT_EQ(ReadRegSetting(QStringLiteral("#t\\Grid"), QStringLiteral("DBFrame_v1")).left(5), QStringLiteral("C:77,"));
    // An empty field list resets the columns to table order before the saved layout is loaded
    // back.
    f.frame.exec(QString());
    f.frame.LoadPos(QStringLiteral("v1"));
    EXPECT_EQ(f.columns().first(), QStringLiteral("C"));
    EXPECT_EQ(f.width(QStringLiteral("C")), 77);
    f.ds->Close();
    f.frame.SavePos(QStringLiteral("closed"));   // nothing without an open dataset
    EXPECT_TRUE(ReadRegSetting(QStringLiteral("#t\\Grid"), QStringLiteral("DBFrame_closed")).isEmpty());
}

TEST(TDBFrame, PanelsAndTitle)
{
    FrameFixture f;
    // The top panel stays hidden until a title is set and hides again when the title is cleared.
    EXPECT_FALSE(f.frame.PanelTop->isVisible());
    f.frame.setTitle(QStringLiteral("Kunden"));
    EXPECT_TRUE(f.frame.PanelTop->isVisible());
    EXPECT_EQ(f.frame.titleLabel()->text(), QStringLiteral("Kunden"));
    EXPECT_EQ(f.frame.PanelTop->height(), 22);
    f.frame.setTitle(QString());
    EXPECT_FALSE(f.frame.PanelTop->isVisible());

    auto *control = new QLabel(QStringLiteral("Feld"));
    control->resize(130, 30);
    // "ls" shows the left panel together with its splitter at width 200, and the control is
    // reparented into the panel.
    f.frame.ShowPanel(QStringLiteral("ls"), 200, control);
    QApplication::processEvents();
    EXPECT_TRUE(f.frame.PanelLeft->isVisible());
    EXPECT_TRUE(f.frame.SplitterLeft->isVisible());
    EXPECT_EQ(f.frame.PanelLeft->width(), 200);
    EXPECT_EQ(control->parentWidget(), f.frame.PanelLeft);
    auto *narrow = new QLabel(QStringLiteral("Schmal"));
    narrow->resize(130, 30);
    f.frame.ShowPanel(QStringLiteral("l"), 1, narrow);   // the panel takes the control's width
    QApplication::processEvents();
    EXPECT_EQ(f.frame.PanelLeft->width(), 130);
    EXPECT_EQ(narrow->parentWidget(), f.frame.PanelLeft);
    // A width of -1 and no control hides the left panel and its splitter again.
    f.frame.ShowPanel(QStringLiteral("l"), -1, nullptr);
    EXPECT_FALSE(f.frame.PanelLeft->isVisible());
    EXPECT_FALSE(f.frame.SplitterLeft->isVisible());
    // Without "rs" the right splitter keeps its state (hidden); "b" takes a height.
    f.frame.ShowPanel(QStringLiteral("rb"), 40, nullptr);
    EXPECT_TRUE(f.frame.PanelRight->isVisible());
    EXPECT_FALSE(f.frame.SplitterRight->isVisible());
    EXPECT_EQ(f.frame.PanelBottom->height(), 40);
}

TEST(TDBFrame, PopupItemsFollowTheGridMode)
{
    FrameFixture f;
    // Lists which of these eight items are visible, in this fixed order, so the expected lists
    // compare directly.
    auto shownItems = [&] {
        QStringList out;
        for (QAction *a : {f.frame.mnSetBook, f.frame.mnGoBook, f.frame.mCopy, f.frame.mInsert, f.frame.mFilter,
                           f.frame.mMemo, f.frame.mImage, f.frame.mBlob})
            if (a->isVisible())
                out << a->objectName();
        return out;
    };
    // The click makes B the current cell; preparePopup then shows items for that field: a text
    // field gets mFilter, while the memo field Note swaps it for mImage and mBlob.
    QTest::mouseClick(f.frame.Grid->viewport(), Qt::LeftButton, {}, f.cellPos(0, QStringLiteral("B")));
    f.frame.preparePopup();
    EXPECT_EQ(shownItems(), (QStringList{"mnSetBook", "mnGoBook", "mCopy", "mInsert", "mFilter", "mMemo"}));
    EXPECT_EQ(PopupField(), QStringLiteral("B"));
    QTest::mouseClick(f.frame.Grid->viewport(), Qt::LeftButton, {}, f.cellPos(0, QStringLiteral("Note")));
    f.frame.preparePopup();
    EXPECT_EQ(shownItems(), (QStringList{"mnSetBook", "mnGoBook", "mCopy", "mInsert", "mMemo", "mImage", "mBlob"}));

    // Read-only after exec: the popup still opens, with the bookmarks and "Memo..." only.
    f.frame.ReadOnly(true);
    f.frame.popupAt(f.cellPos(1, QStringLiteral("B")));
    EXPECT_TRUE(f.frame.mPop->isVisible());
    EXPECT_EQ(shownItems(), (QStringList{"mnSetBook", "mnGoBook", "mMemo"}));
    f.frame.mPop->hide();
    // Read-only also hides insert in the bar and makes the memo editor read-only.
    EXPECT_FALSE(f.frame.DBNavi->isShown(QStringLiteral("btInsert")));
    EXPECT_TRUE(f.frame.Memo->isReadOnly());

    // A grid read-only at exec opens no popup.
    f.frame.exec(QString());
    f.frame.popupAt(f.cellPos(1, QStringLiteral("B")));
    EXPECT_FALSE(f.frame.mPop->isVisible());
}

TEST(TDBFrame, PopupCommandsFilterCopyAndBookmark)
{
    FrameFixture f;
    QTest::mouseClick(f.frame.Grid->viewport(), Qt::LeftButton, {}, f.cellPos(0, QStringLiteral("B")));
    f.frame.preparePopup();
    f.frame.mnFilVal->trigger();   // B = "ungerade"
    EXPECT_EQ(f.ds->RecordCount(), 3);
    // mnFilNoVal keeps the rows without the value, the three even rows, so the first one left
    // holds the even-row text.
    f.frame.mnFilterDel->trigger();
    EXPECT_EQ(f.ds->RecordCount(), 6);
    f.frame.mnFilNoVal->trigger();
    EXPECT_EQ(f.ds->RecordCount(), 3);
    f.ds->First();
    EXPECT_EQ(f.ds->FieldByName(QStringLiteral("B"))->AsString(), QStringLiteral("gerade"));
    f.frame.mnFilterDel->trigger();

    // The base filter stays in force through the popup's filters.
    f.frame.DBNavi->Filter = QStringLiteral("[A] > 2");
    f.frame.mnFilterDel->trigger();
    EXPECT_EQ(f.ds->RecordCount(), 4);
    f.frame.mnFilVal->trigger();
    EXPECT_EQ(f.ds->RecordCount(), 2);   // A 3 and 5
    f.frame.DBNavi->Filter.clear();
    f.frame.mnFilterDel->trigger();

    // Record 4 is even, so copying the current B cell yields the even-row text; the bookmark set
    // there brings the cursor back after First.
    f.ds->SetRecNo(4);
    f.frame.mCopy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("gerade"));
    f.frame.mnSetBook->trigger();
    f.ds->First();
    f.frame.mnGoBook->trigger();
    EXPECT_EQ(f.ds->RecNo(), 4);
}

// "nach Wert" and "ohne Wert" take the cell's value as it is: texts that look like filter
// syntax, decimals shown with a comma, dates and empty cells all filter for themselves, and
// each command replaces the filter before it.
TEST(TDBFrame, PopupFiltersByTheCellsOwnValue)
{
    // Titles contain characters that filter syntax could treat specially, two prices are 3.5, and
    // 0.1 + 0.2 differs from 0.3 in floating point, so each case checks the cell's own value is
    // matched.
    FrameFixture f(MakeGridTable({{"+49 30 123", "tel", 3.5, "2011-12-31"},
                                  {"+49 30 1234", "tel", 7, "2012-01-15"},
                                  {"C++", "kurs", 3.5, "2011-12-31"},
                                  {"C++ Kurs", "kurs", 1.25, ""},
                                  {">5", "x", 0.1 + 0.2, ""},
                                  {"50%", "x", 0.3, "2012-01-15"},
                                  {"O'Brien", "x", 2, ""}}));
    const QStringList all = {"+49 30 123", "+49 30 1234", "C++", "C++ Kurs", ">5", "50%", "O'Brien"};
    auto shown = [&] {
        QStringList out;
        for (f.ds->First(); !f.ds->Eof(); f.ds->Next())
            out << f.ds->FieldByName("Title")->AsString();
        return out;
    };
    // Locates the row, clicks its cell (record numbers are 1-based, rows 0-based), checks the
    // click made that row current and the popup is on that field, then triggers the item.
    auto command = [&](const QString &title, const QString &field, QAction *item) {
        ASSERT_TRUE(f.ds->Locate("Title", title)) << title.toStdString();
        QTest::mouseClick(f.frame.Grid->viewport(), Qt::LeftButton, {}, f.cellPos(f.ds->RecNo() - 1, field));
        ASSERT_EQ(f.ds->FieldByName("Title")->AsString(), title);
        f.frame.preparePopup();
        ASSERT_EQ(PopupField(), field);
        item->trigger();
    };
    QAction *byValue = f.frame.mnFilVal;
    QAction *without = f.frame.mnFilNoVal;
    struct Case
    {
        const char *title, *field;
        QAction *item;
        QStringList expected;
    };
    const Case cases[] = {
        {"+49 30 123", "Title", byValue, {"+49 30 123"}},
        {"C++", "Title", byValue, {"C++"}},
        {">5", "Title", byValue, {">5"}},
        {"50%", "Title", byValue, {"50%"}},
        {"O'Brien", "Title", byValue, {"O'Brien"}},
        {"C++", "Title", without, {"+49 30 123", "+49 30 1234", "C++ Kurs", ">5", "50%", "O'Brien"}},
        {"C++", "Price", byValue, {"+49 30 123", "C++"}},   // shown as "3,5"
        {">5", "Price", byValue, {">5"}},                   // 0.30000000000000004, not 0.3
        {"C++", "Day", byValue, {"+49 30 123", "C++"}},
        {"C++ Kurs", "Day", byValue, {"C++ Kurs", ">5", "O'Brien"}},   // empty cells
        {"C++ Kurs", "Day", without, {"+49 30 123", "+49 30 1234", "C++", "50%"}},
        {"+49 30 123", "Price", without, {"+49 30 1234", "C++ Kurs", ">5", "50%", "O'Brien"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.field + " " + c.item->text().toStdString());
        // Each case starts from no filter, checked against the full title list.
        f.frame.mnFilterDel->trigger();
        ASSERT_EQ(shown(), all);
        command(c.title, c.field, c.item);
        EXPECT_TRUE(f.ds->Filtered());
        EXPECT_EQ(shown(), c.expected) << f.ds->Filter().toStdString();
        // No message box means the filter built from the cell's value was accepted.
        EXPECT_TRUE(f.dialogs.messages.isEmpty());
    }

    // A second command replaces the first: "ohne Wert" on C++ after "nach Wert" on its tag.
    f.frame.mnFilterDel->trigger();
    // By the tag value on the C++ row: the two rows sharing that tag remain.
    command("C++", "Tag", byValue);
    ASSERT_EQ(shown(), (QStringList{"C++", "C++ Kurs"}));
    command("C++", "Title", without);
    EXPECT_EQ(shown(), (QStringList{"+49 30 123", "+49 30 1234", "C++ Kurs", ">5", "50%", "O'Brien"}));
    // Price 1.25 belongs to one row only, so just that row remains.
    command("C++ Kurs", "Price", byValue);
    EXPECT_EQ(shown(), QStringList{"C++ Kurs"});
}

TEST(TDBFrame, TitleClickOpensTheSearchUnlessAColumnWasDragged)
{
    FrameFixture f;
    QHeaderView *header = f.frame.Grid->horizontalHeader();
    // The click point is computed before the move: 10 pixels into the section at visual 1, near
    // the header's middle.
    const QPoint title(header->sectionViewportPosition(header->logicalIndex(1)) + 10, header->height() / 2);
    // A header move sets the grid's Tag to 1, and processing events clears it, so a later title
    // click is not taken for the end of a drag.
    header->moveSection(0, 2);   // the user drags a column
    EXPECT_EQ(f.frame.Grid->Tag, 1);
    QApplication::processEvents();
    EXPECT_EQ(f.frame.Grid->Tag, 0);

    QString opened;
    // Only the opened dialog's title is kept; closing it ends the modal loop so the click returns.
    OnModalWidget([&](QWidget *dialog) {
        opened = dialog->windowTitle();
        dialog->close();
    });
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    EXPECT_FALSE(opened.isEmpty());

    f.frame.Grid->Tag = 1;   // a drag the header reported: the click that ends it does nothing
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(f.frame.Grid->Tag, 0);
    // No dialog was opened, and Tag is back to 0 for the next click.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
