/*
 * Drives TdbSearchForm against an in-memory table of six titles and checks several things: the
 * filter conditions it builds, the rows left visible, the German captions, the search history kept
 * in settings, the command spec that picks its buttons and navigator, and its modal OK and Cancel
 * results. SetUp installs two hooks, act and setFilter, which record into g_events and
 * g_condition, so each test reads what the window reported. recordFilter still forwards to
 * DefaultSearchFilter, so the dataset really is filtered and visibleTitles sees the outcome. SetUp
 * rebuilds the form and the dataset and clears both globals for every test, and calls setDb only
 * after SearFields and the hooks are set.
 */
#include "grid/dbsearchform.h"

#include "common/embed.h"
#include "common/settings.h"
#include "grid/dbframe.h"
#include "grid/dbnavi.h"
#include "platform/db/memdataset.h"
#include "platform/dbwidgets/dbgrid.h"
#include "support/modal.h"
#include "support/scripted.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include "gridtools.h"

namespace {

// What the hooks saw, for the window under test.
QStringList g_events;
// The last condition handed to setFilter. It stays empty when the window searched locally instead
// of filtering, and the command-spec test relies on that.
QString g_condition;

// Appends each event name the window reports, in order. The modal tests compare the whole
// sequence, including an empty name when OK is pressed over an empty result.
void recordAct(TdbSearchForm *, const QString &event)
{
    g_events << event;
}

// Keeps the condition for the assertions, then lets DefaultSearchFilter apply it, so the filtered
// rows are real; with an empty condition the dataset ends up unfiltered.
QString recordFilter(TdbSearchForm *w, const QString &condition)
{
    g_condition = condition;
    return DefaultSearchFilter(w, condition);
}

// Builds one record per title, with Title as given, Tag "tag" plus the Id, and Date left unset;
// for example, the third title gets Id 3 and Tag "tag3".
std::unique_ptr<MemDataSet> entries(const QStringList &titles)
{
    auto ds = std::make_unique<MemDataSet>();
    ds->AddFieldDef(QStringLiteral("Id"), ftInteger, 0, true);
    ds->AddFieldDef(QStringLiteral("Title"), ftString, 60);
    ds->AddFieldDef(QStringLiteral("Tag"), ftMemo);
    ds->AddFieldDef(QStringLiteral("Date"), ftDateTime);
    ds->CreateDataSet();
    // Pre-increment makes the six fixture rows Ids 1 to 6, so "[Id] < 3" keeps exactly "abc one"
    // and "O'Brien".
    int id = 0;
    for (const QString &t : titles) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(++id);
        ds->FieldByName(QStringLiteral("Title"))->SetAsString(t);
        ds->FieldByName(QStringLiteral("Tag"))->SetAsString(QStringLiteral("tag%1").arg(id));
        ds->Post();
    }
    // The dataset is returned on its first record, which localSearch and the grid tests start
    // from.
    ds->First();
    return ds;
}

class SearchFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_events.clear();
        g_condition.clear();
        form = std::make_unique<TdbSearchForm>();
        // The titles hold the characters the condition builder treats specially (a quote, % and
        // _), and "abc" appears inside two of them.
        ds = entries({QStringLiteral("abc one"), QStringLiteral("O'Brien"), QStringLiteral("100%"),
                      QStringLiteral("1000"), QStringLiteral("xabcx"), QStringLiteral("a_c")});
        // SearFields lists the fields that quick search looks in; Tag is a memo and is still
        // searched.
        form->SearFields = QStringLiteral("Title,Tag");
        form->act = recordAct;
        form->setFilter = recordFilter;
        // Because this runs after the hooks are assigned, everything the window reports from here
        // on reaches the globals.
        form->setDb(ds.get(), QStringLiteral("Id,Title"));
    }

    // Types the text and calls quickFilter directly, then returns what the hook captured. SetUp
    // clears g_condition so that a value from an earlier test cannot be returned.
    QString filterFor(const QString &text)
    {
        form->eSearch->setEditText(text);
        form->quickFilter();
        return g_condition;
    }

    // Walks from First to Eof, so under an active filter only matching rows appear. It leaves the
    // cursor at Eof, so later reads of the current record reposition first.
    QStringList visibleTitles()
    {
        QStringList out;
        ds->First();
        while (!ds->Eof()) {
            out << ds->FieldByName(QStringLiteral("Title"))->AsString();
            ds->Next();
        }
        return out;
    }

    ProgramSandbox sandbox;
    // Collects the message boxes the window raises in dialogs.messages, which the local-search
    // test reads.
    ScriptedResponder dialogs;
    std::unique_ptr<TdbSearchForm> form;
    std::unique_ptr<MemDataSet> ds;
};

// Each case pins the exact string, including the double space before "or" and the trailing space.
// Text with none of * % _ is wrapped in % on both sides. Text containing any of them is used as
// typed, with * turned into %; for example, "ab*c" becomes 'ab%c'.
TEST_F(SearchFormTest, QuickSearchBuildsQuotedLikeConditions)
{
    struct Case
    {
        QString text, condition;
    };
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("[Title] like '%abc%'  or [Tag] like '%abc%' ")},
        // Wildcards of the user's own keep the text unchanged.
        {QStringLiteral("ab*c"), QStringLiteral("[Title] like 'ab%c'  or [Tag] like 'ab%c' ")},
        {QStringLiteral("a_c"), QStringLiteral("[Title] like 'a_c'  or [Tag] like 'a_c' ")},
        {QStringLiteral("100%"), QStringLiteral("[Title] like '100%'  or [Tag] like '100%' ")},
        // Quotes are doubled, so the text stays one literal.
        {QStringLiteral("O'Brien"), QStringLiteral("[Title] like '%O''Brien%'  or [Tag] like '%O''Brien%' ")},
        {QStringLiteral("x' or 1=1 --"),
         QStringLiteral("[Title] like '%x'' or 1=1 --%'  or [Tag] like '%x'' or 1=1 --%' ")},
    };
    // The streamed text names the failing case in the gtest output.
    for (const Case &c : cases)
        EXPECT_EQ(filterFor(c.text), c.condition) << c.text.toStdString();
}

// The condition must really filter. O'Brien's doubled quote still matches its one record, and
// "abc" matches "abc one" and "xabcx" but not "a_c".
TEST_F(SearchFormTest, QuickFilterFindsExactlyTheMatchingRowsLocally)
{
    filterFor(QStringLiteral("O'Brien"));
    EXPECT_TRUE(ds->Filtered());
    EXPECT_EQ(visibleTitles(), QStringList{QStringLiteral("O'Brien")});
    filterFor(QStringLiteral("abc"));
    EXPECT_EQ(visibleTitles(), (QStringList{QStringLiteral("abc one"), QStringLiteral("xabcx")}));
    // The user reads the search in words, not in the condition's syntax.
    EXPECT_EQ(form->lFilter->text(), QStringLiteral("„abc“ in Title, Tag"));
    EXPECT_EQ(form->FilterCaption, form->lFilter->text());
    // filterOff lifts the filter, so all six records count again.
    form->filterOff();
    EXPECT_FALSE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 6);
}

// A chosen quick filter goes in front, joined with "and", and the text search is put in
// parentheses. With Id < 3 and "abc" only "abc one" is left, because O'Brien has Id 2 but no
// "abc".
TEST_F(SearchFormTest, QuickFilterChosenAloneOrWithText)
{
    form->QFilterAdd(QStringLiteral("Erste"), QStringLiteral("[Id] < 3"));
    form->sQFilter->setCurrentIndex(0);
    EXPECT_EQ(filterFor(QStringLiteral("abc")),
              QStringLiteral("[Id] < 3 and ([Title] like '%abc%'  or [Tag] like '%abc%' )"));
    EXPECT_EQ(visibleTitles(), QStringList{QStringLiteral("abc one")});
    // Empty text leaves just the quick filter, which keeps Ids 1 and 2.
    EXPECT_EQ(filterFor(QString()), QStringLiteral("[Id] < 3"));
    EXPECT_EQ(ds->RecordCount(), 2);

    // Neither text nor quick filter: the default hook gives nothing and nothing is filtered.
    form->sQFilter->setCurrentIndex(-1);
    // Index -1 selects no quick filter.
    EXPECT_EQ(filterFor(QString()), QString());
    EXPECT_TRUE(form->Filter.isEmpty());
    EXPECT_FALSE(ds->Filtered());
}

// eField, eComp and eVal are row arrays. The row at index 1 is left empty and skipped, and eAndOr3
// joins the row at index 2 to what precedes it, with the shown "oder" written as "or".
TEST_F(SearchFormTest, ExtendedSearchJoinsFilledRowsWithTheirOperator)
{
    form->btShowFilterExt->setChecked(true);
    EXPECT_TRUE(form->pSearchExt->isVisibleTo(form.get()));
    // All fields of the listed kinds: Id, Title, Tag, Date.
    EXPECT_EQ(form->eField[0]->count(), 4);
    form->eField[0]->setCurrentText(QStringLiteral("Title"));
    form->eComp[0]->setCurrentText(QStringLiteral("="));
    form->eVal[0]->setEditText(QStringLiteral("1000"));
    form->eField[2]->setCurrentText(QStringLiteral("Id"));
    form->eComp[2]->setCurrentText(QStringLiteral(">="));
    form->eVal[2]->setEditText(QStringLiteral("5"));
    form->eAndOr3->setCurrentText(QStringLiteral("oder"));
    form->extendedFilter();
    // Title = '1000' matches record 4, and Id >= 5 adds records 5 and 6.
    EXPECT_EQ(g_condition, QStringLiteral("[Title] = '1000'  or [Id] >= 5 "));
    EXPECT_EQ(visibleTitles(), (QStringList{QStringLiteral("1000"), QStringLiteral("xabcx"), QStringLiteral("a_c")}));
    // A value that is no number for a number field drops that row.
    form->eVal[2]->setEditText(QStringLiteral("5; drop table x"));
    // Id is a number field and this value does not parse as a number, so only the Title row
    // remains.
    form->extendedFilter();
    EXPECT_EQ(g_condition, QStringLiteral("[Title] = '1000' "));
    // The field and comparison boxes take no typed text.
    EXPECT_FALSE(form->eField[0]->isEditable());
    EXPECT_FALSE(form->eComp[0]->isEditable());
}

// Each call with unchanged text moves to the next record that contains it, starting from the first
// record. After a change of text the search starts again at the first record.
TEST_F(SearchFormTest, LocalSearchStepsToTheNextMatchAndReportsMisses)
{
    form->eSearch->setEditText(QStringLiteral("abc"));
    form->localSearch();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("abc one"));
    form->localSearch();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("xabcx"));
    form->eSearch->setEditText(QStringLiteral("ab"));
    form->localSearch();   // a new text starts at the first record again
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("abc one"));

    // A miss raises one message and leaves the cursor where it was, and the text still goes to the
    // top of the history.
    form->eSearch->setEditText(QStringLiteral("nirgends"));
    form->localSearch();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Nicht gefunden \"nirgends\""));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("abc one"));
    EXPECT_EQ(form->eSearch->itemText(0), QStringLiteral("nirgends"));
}

// UpdateSearchHistory puts the edit text at index 0 and trims the list to the given maximum. After
// 1 to 12 with maximum 10, the items run from 12 down to 3. Entering 5 again moves it to the top
// without a duplicate, so the count stays 10, and an empty text adds nothing.
TEST(SearchHistory, MovesToTopAndCutsToTheMaximum)
{
    QComboBox box;
    box.setEditable(true);
    for (int i = 1; i <= 12; ++i) {
        box.setEditText(QString::number(i));
        UpdateSearchHistory(&box, 10);
    }
    EXPECT_EQ(box.count(), 10);
    EXPECT_EQ(box.itemText(0), QStringLiteral("12"));
    EXPECT_EQ(box.itemText(9), QStringLiteral("3"));
    box.setEditText(QStringLiteral("5"));
    UpdateSearchHistory(&box, 10);
    EXPECT_EQ(box.count(), 10);
    EXPECT_EQ(box.itemText(0), QStringLiteral("5"));
    EXPECT_EQ(box.itemText(1), QStringLiteral("12"));
    EXPECT_EQ(box.currentText(), QStringLiteral("5"));
    box.setEditText(QString());
    UpdateSearchHistory(&box, 10);
    EXPECT_EQ(box.itemText(0), QStringLiteral("5"));
}

// On close the history is written as one comma-joined string under the key "Sear_" plus Name. On
// show it is read back split at commas, which is why "rot,grün" returns as two entries.
TEST_F(SearchFormTest, HistoryIsStoredUnderTheNameAndComesBackSplitAtCommas)
{
    form->Name = QStringLiteral("Test");
    form->show();
    filterFor(QStringLiteral("rot,grün"));
    form->close();
    EXPECT_EQ(ReadRegSetting(QString(), QStringLiteral("Sear_Test")), QStringLiteral("rot,grün"));

    ForgetSettings();
    form->show();
    ASSERT_EQ(form->eSearch->count(), 2);
    EXPECT_EQ(form->eSearch->itemText(0), QStringLiteral("rot"));
    EXPECT_EQ(form->eSearch->itemText(1), QStringLiteral("grün"));
    form->close();

    // A history grown far beyond its maximum is cut when read.
    QStringList many;
    // 5000 entries are written directly. On show only the first HistoryMax are loaded, with w0 on
    // top, and the next close writes back HistoryMax items, that is, HistoryMax-1 commas.
    for (int i = 0; i < 5000; ++i)
        many << QStringLiteral("w%1").arg(i);
    WriteRegSetting(QString(), QStringLiteral("Sear_Test"), many.join(QLatin1Char(',')));
    form->show();
    EXPECT_EQ(form->eSearch->count(), TdbSearchForm::HistoryMax);
    EXPECT_EQ(form->eSearch->itemText(0), QStringLiteral("w0"));
    form->close();
    EXPECT_EQ(ReadRegSetting(QString(), QStringLiteral("Sear_Test")).count(QLatin1Char(',')),
              TdbSearchForm::HistoryMax - 1);
}

TEST_F(SearchFormTest, CommandSpecSwitchesModesAndHandsTheRestToTheNavigator)
{
    // setFunc takes a comma list. Tokens the window uses itself (here sql and nav) set its mode
    // and buttons, and the remaining "W,Fil" is kept in NaviSpec for the navigator.
    form->setFunc(QStringLiteral("sql,nav,W,Fil"));
    EXPECT_FALSE(form->btSearch->isVisibleTo(form.get()));
    EXPECT_TRUE(form->btFilter->isVisibleTo(form.get()));
    EXPECT_FALSE(form->btFilterDel->isVisibleTo(form.get()));
    EXPECT_TRUE(form->btShowFilterExt->isVisibleTo(form.get()));
    EXPECT_EQ(form->NaviSpec, QStringLiteral("W,Fil"));
    EXPECT_TRUE(form->readOnly());   // "W" went to the navigator, not to the window
    TDBNavi *bar = form->DBFrame->DBNavi;
    // With W and Fil the navigator shows its editing and filter buttons, while the grid itself
    // stays non-editable.
    for (const char *name : {"btInsert", "btPost", "btFilter", "btFilterDel"})
        EXPECT_TRUE(bar->isShown(QLatin1String(name))) << name;
    EXPECT_FALSE(form->DBFrame->Grid->editable());

    // A new spec replaces the old one. Without nav, W applies to the window, which is then not
    // read-only, and -clo hides Close.
    form->setFunc(QStringLiteral("loc,W,Ok,-clo,Sor"));
    EXPECT_TRUE(form->btSearch->isVisibleTo(form.get()));
    EXPECT_TRUE(form->btFilterDel->isVisibleTo(form.get()));
    EXPECT_FALSE(form->readOnly());
    EXPECT_TRUE(form->btOk->isVisibleTo(form.get()));
    EXPECT_FALSE(form->btClose->isVisibleTo(form.get()));
    EXPECT_TRUE(form->btSort->isVisibleTo(form.get()));

    // Enter in the search box runs the local search in mode loc, the filter in mode sql.
    form->show();
    form->eSearch->setEditText(QStringLiteral("xabcx"));
    QTest::keyClick(form->eSearch->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(g_condition.isEmpty());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("xabcx"));
    form->setFunc(QStringLiteral("sql"));
    QTest::keyClick(form->eSearch->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(g_condition.isEmpty());
    EXPECT_TRUE(form->isVisible());   // Enter does not close the window
}

// EmbedForm places the window inside host. exec must release it first, and that release reports
// "close" for the embedded showing before the modal "show".
TEST_F(SearchFormTest, ModalOkCancelAndEmptyResultGiveTheirEvents)
{
    QWidget host;
    host.resize(400, 300);
    host.show();
    EmbedForm(form.get(), &host);
    ASSERT_TRUE(form->embedded());
    g_events.clear();

    // exec first releases the window from its host, then runs modally.
    QTimer::singleShot(0, [this]() {
        EXPECT_FALSE(form->embedded());
        EXPECT_TRUE(form->isModal());
        form->okClick();
    });
    EXPECT_TRUE(form->exec());
    // Releasing closed the embedded showing before the modal one began.
    EXPECT_EQ(g_events, (QStringList{QStringLiteral("close"), QStringLiteral("show"), QStringLiteral("ok"),
                                     QStringLiteral("close")}));

    g_events.clear();
    QTimer::singleShot(0, [this]() { form->cancelClick(); });
    EXPECT_FALSE(form->exec());
    // cancelClick sets res to "cancel" and makes exec return false; the events show "cancel"
    // before "close".
    EXPECT_EQ(form->res, QStringLiteral("cancel"));
    EXPECT_EQ(g_events, (QStringList{QStringLiteral("show"), QStringLiteral("cancel"), QStringLiteral("close")}));

    // OK over an empty result closes without "ok".
    filterFor(QStringLiteral("nirgends"));
    ASSERT_EQ(ds->RecordCount(), 0);
    g_events.clear();
    QTimer::singleShot(0, [this]() { form->okClick(); });
    EXPECT_FALSE(form->exec());
    EXPECT_EQ(g_events, (QStringList{QStringLiteral("show"), QString(), QStringLiteral("close")}));
}

// With the dataset closed, show first reports "dbini" through act and then "show".
TEST_F(SearchFormTest, ShowingAClosedDataSetAsksTheCallerToOpenIt)
{
    ds->Close();
    form->show();
    EXPECT_EQ(g_events, (QStringList{QStringLiteral("dbini"), QStringLiteral("show")}));
    // Without quick filters their list takes no room.
    EXPECT_EQ(form->sQFilter->width(), 1);
    form->close();
    EXPECT_EQ(g_events.last(), QStringLiteral("close"));
}

// Init resets to the given spec. The navigator loses its filter and insert buttons but keeps
// navigation, its dataset is detached, and NaviSpec becomes "fil".
TEST_F(SearchFormTest, ResetLeavesTheNavigatorWithoutItsFilterButtons)
{
    TDBNavi *bar = form->DBFrame->DBNavi;
    form->setFunc(QStringLiteral("nav,W"));
    ASSERT_TRUE(bar->isShown(QStringLiteral("btFilter")));
    form->Init(QStringLiteral("loc"));
    EXPECT_EQ(form->NaviSpec, QStringLiteral("fil"));
    EXPECT_FALSE(bar->isShown(QStringLiteral("btFilter")));
    EXPECT_FALSE(bar->isShown(QStringLiteral("btFilterDel")));
    EXPECT_FALSE(bar->isShown(QStringLiteral("btInsert")));   // read-only again
    EXPECT_TRUE(bar->isShown(QStringLiteral("btNext")));
    EXPECT_EQ(bar->dataSet(), nullptr);
    EXPECT_FALSE(form->DBFrame->Grid->editable());
}

// setDb clears the navigator's ExportFelder and ImportFelder, attaches ds, and orders the grid
// columns as listed, here Title then Id.
TEST_F(SearchFormTest, ResultGridShowsTheListedFieldsAndFollowsTheFilter)
{
    TDBNavi *bar = form->DBFrame->DBNavi;
    bar->ExportFelder = QStringLiteral("Title");
    bar->ImportFelder = QStringLiteral("Title");
    form->setDb(ds.get(), QStringLiteral("Title,Id"));
    EXPECT_TRUE(bar->ExportFelder.isEmpty());
    EXPECT_TRUE(bar->ImportFelder.isEmpty());
    EXPECT_EQ(bar->dataSet(), ds.get());
    DBGrid *grid = form->DBFrame->Grid;
    ASSERT_EQ(grid->columnCountShown(), 2);
    EXPECT_EQ(grid->columnField(0), QStringLiteral("Title"));
    EXPECT_EQ(grid->columnField(1), QStringLiteral("Id"));

    form->resize(600, 400);
    form->show();
    // Waiting for the exposed window lets the key and mouse events below reach real widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(grid->model()->rowCount(), 6);
    QTest::keyClicks(form->eSearch->lineEdit(), QStringLiteral("abc"));
    // btFilter filters on the typed text, leaving "abc one" then "xabcx".
    QTest::mouseClick(form->btFilter, Qt::LeftButton);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), QStringLiteral("xabcx"));
    QTest::mouseClick(form->btFilterDel, Qt::LeftButton);
    EXPECT_EQ(grid->model()->rowCount(), 6);
    // The grid sits below the toolbar and takes the rest of the window.
    EXPECT_GT(form->DBFrame->geometry().top(), form->ToolBar->geometry().top());
    EXPECT_GT(form->DBFrame->height(), form->height() / 2);
}

// Moving and resizing header sections, then closing, stores the layout in group "#t\Grid" under
// "DBFrame_Sear_" plus Name. It is kept as field:width pairs in visual order.
TEST_F(SearchFormTest, ColumnLayoutIsKeptUnderTheWindowsName)
{
    form->Name = QStringLiteral("Test");
    form->show();
    QHeaderView *header = form->DBFrame->Grid->horizontalHeader();
    header->moveSection(1, 0);      // Title before Id, as a drag does
    header->resizeSection(1, 230);  // Title's logical section
    ASSERT_EQ(form->DBFrame->Grid->columnField(0), QStringLiteral("Title"));
    form->close();
    EXPECT_EQ(ReadRegSetting(QStringLiteral("#t\\Grid"), QStringLiteral("DBFrame_Sear_Test")),
              QStringLiteral("Title:230,Id:") + QString::number(form->DBFrame->Grid->columnWidthAt(1)));

    // A new window over the same fields, as after a restart, comes back in that layout.
    ForgetSettings();
    // Builds a fresh window with the default order Id,Title, so any other order it shows comes
    // from the stored layout.
    auto again = [this](const QString &name) {
        auto w = std::make_unique<TdbSearchForm>();
        w->Name = name;
        w->setDb(ds.get(), QStringLiteral("Id,Title"));
        w->show();
        return w;
    };
    auto restored = again(QStringLiteral("Test"));
    DBGrid *grid = restored->DBFrame->Grid;
    EXPECT_EQ(grid->columnField(0), QStringLiteral("Title"));
    EXPECT_EQ(grid->columnWidthAt(0), 230);
    EXPECT_EQ(grid->columnField(1), QStringLiteral("Id"));
    restored->close();
    // Another caller's name keeps its own columns.
    auto other = again(QStringLiteral("Andere"));
    EXPECT_EQ(other->DBFrame->Grid->columnField(0), QStringLiteral("Id"));
    other->close();
}

// The handler answers the sort dialog: it picks Title in eSort1 and presses that dialog's btSort,
// after which the navigator's SortStr reads "Title".
TEST_F(SearchFormTest, SortButtonRunsTheNavigatorsSort)
{
    EnsureDataTools();
    form->setFunc(QStringLiteral("Sor"));
    form->show();
    ASSERT_TRUE(form->btSort->isVisible());
    OnModalWidget([](QWidget *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("eSort1"))->setCurrentText(QStringLiteral("Title"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btSort")), Qt::LeftButton);
    });
    QTest::mouseClick(form->btSort, Qt::LeftButton);
    EXPECT_EQ(form->DBFrame->DBNavi->SortStr, QStringLiteral("Title"));
}

TEST_F(SearchFormTest, ModalChoiceTakesTheRowClickedInTheGrid)
{
    // Inside the modal loop, Return runs the "abc" filter because the mode is sql. Then the Title
    // cell of the second hit is clicked and OK pressed, which leaves the dataset on "xabcx".
    form->setFunc(QStringLiteral("sql,Ok,Can"));
    form->resize(600, 400);
    OnModalWidget([this](QWidget *window) {
        EXPECT_EQ(window, form.get());
        QTest::keyClicks(form->eSearch->lineEdit(), QStringLiteral("abc"));
        QTest::keyClick(form->eSearch->lineEdit(), Qt::Key_Return);
        DBGrid *grid = form->DBFrame->Grid;
        ASSERT_EQ(grid->model()->rowCount(), 2);
        const QRect cell = grid->visualRect(grid->model()->index(1, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseClick(form->btOk, Qt::LeftButton);
    });
    EXPECT_TRUE(form->exec());
    EXPECT_EQ(form->res, QStringLiteral("ok"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("xabcx"));
}

// The window speaks German: columns and field boxes show the headings of the field list, the
// joins read "oder" / "und" while the condition keeps or / and, and what was searched is shown
// in words, also as the label a caller gives the results it takes over.
TEST_F(SearchFormTest, SearchIsShownInGermanWordsWithTheFieldsHeadings)
{
    // A "field->heading" entry keeps the stored name for conditions and shows the heading in the
    // grid, the placeholder and the captions.
    form->SearFields = QStringLiteral("Title->Titel,Tag->Suchbegriffe");
    form->setDb(ds.get(), QStringLiteral("Id,Title->Titel,Date->Datum"));
    DBGrid *grid = form->DBFrame->Grid;
    ASSERT_EQ(grid->columnCountShown(), 3);
    EXPECT_EQ(grid->columnField(1), QStringLiteral("Title")) << "the stored name stays";
    QStringList headings;
    for (int c = 0; c < 3; ++c)
        headings << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headings, (QStringList{"Id", "Titel", "Datum"}));
    form->show();
    EXPECT_EQ(form->eSearch->lineEdit()->placeholderText(), QStringLiteral("Titel, Suchbegriffe"));

    EXPECT_EQ(filterFor(QStringLiteral("abc")), QStringLiteral("[Title] like '%abc%'  or [Tag] like '%abc%' "));
    EXPECT_EQ(form->lFilter->text(), QStringLiteral("„abc“ in Titel, Suchbegriffe"));

    form->btShowFilterExt->setChecked(true);
    QStringList items;
    for (int i = 0; i < form->eField[0]->count(); ++i)
        items << form->eField[0]->itemText(i);
    // The field box takes its headings from setDb's list, not from SearFields, so Tag shows its
    // plain name.
    EXPECT_EQ(items, (QStringList{"Id", "Titel", "Tag", "Datum"}));
    QStringList joins;
    for (int i = 0; i < form->eAndOr2->count(); ++i)
        joins << form->eAndOr2->itemText(i);
    EXPECT_EQ(joins, (QStringList{"oder", "und"}));
    form->eSearch->setEditText(QString());
    form->eField[0]->setCurrentText(QStringLiteral("Titel"));
    // "a*" holds a wildcard and so becomes like 'a%' instead of =, while the caption shows = and
    // the value as typed.
    form->eVal[0]->setEditText(QStringLiteral("a*"));
    form->eField[1]->setCurrentText(QStringLiteral("Id"));
    form->eComp[1]->setCurrentText(QStringLiteral("<"));
    form->eVal[1]->setEditText(QStringLiteral("3"));
    form->eAndOr2->setCurrentText(QStringLiteral("und"));
    form->extendedFilter();
    EXPECT_EQ(g_condition, QStringLiteral("[Title] like 'a%'  and [Id] < 3 "));
    // Titles starting with "a" and Id < 3 leave only "abc one", since O'Brien starts with "O".
    EXPECT_EQ(visibleTitles(), QStringList{QStringLiteral("abc one")});
    EXPECT_EQ(form->lFilter->text(), QStringLiteral("Titel = a* und Id < 3"));
    EXPECT_EQ(form->FilterCaption, form->lFilter->text());
    form->close();
}

// A double-click on a hit, or Return on it, takes it as "Ok" does; an editable grid keeps its
// double-click for editing, and a window without "Ok" has nothing to take.
TEST_F(SearchFormTest, DoubleClickOrReturnOnAHitTakesItAsOkDoes)
{
    // Grid row 4 is "xabcx" (Id 5). With Ok in the spec, a double-click on it ends exec as OK.
    form->setFunc(QStringLiteral("sql,Ok,Can"));
    form->resize(600, 400);
    OnModalWidget([this](QWidget *) {
        DBGrid *grid = form->DBFrame->Grid;
        const QRect cell = grid->visualRect(grid->model()->index(4, 1));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        if (form->isVisible())   // not taken: the test must not wait for ever
            form->cancelClick();
    });
    EXPECT_TRUE(form->exec());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("xabcx"));
    EXPECT_EQ(g_events, (QStringList{"show", "ok", "close"}));

    g_events.clear();
    OnModalWidget([this](QWidget *) {
        DBGrid *grid = form->DBFrame->Grid;
        grid->setFocus();
        // The cursor is still on "xabcx" from the run before; Up moves to "1000" and Return takes
        // it.
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_Return);
        if (form->isVisible())
            form->cancelClick();
    });
    EXPECT_TRUE(form->exec());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("1000"));
    EXPECT_EQ(g_events, (QStringList{"show", "ok", "close"}));

    // By keyboard alone: Tab from the search box reaches the hits, Return takes the current one.
    g_events.clear();
    OnModalWidget([this](QWidget *) {
        form->eSearch->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), form->DBFrame->Grid);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (form->isVisible())
            form->cancelClick();
    });
    EXPECT_TRUE(form->exec());
    EXPECT_EQ(g_events, (QStringList{"show", "ok", "close"}));

    // Without "Ok" a double-click leaves the window open.
    form->setFunc(QStringLiteral("ok"));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    g_events.clear();
    DBGrid *grid = form->DBFrame->Grid;
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(g_events.isEmpty());
    form->close();
}

// The date column is wide enough for the whole date and time.
TEST_F(SearchFormTest, DateColumnShowsTheWholeDate)
{
    ds->First();
    // Giving the first record a full date and time produces the longest text the date column must
    // fit.
    ds->Edit();
    ds->FieldByName(QStringLiteral("Date"))->SetAsDateTime(QDateTime(QDate(2026, 12, 28), QTime(20, 58, 58)));
    ds->Post();
    form->setDb(ds.get(), QStringLiteral("Id,Title,Date"));
    DBGrid *grid = form->DBFrame->Grid;
    const QString text = grid->model()->index(0, 2).data().toString();
    ASSERT_TRUE(text.contains(QStringLiteral("2026"))) << text.toStdString();
    const int needed = QFontMetrics(grid->font()).horizontalAdvance(text);
    // The column must be wider than the text's pixel advance plus 6.
    EXPECT_GT(grid->columnWidthAt(2), needed + 6) << text.toStdString();
}

} // namespace
