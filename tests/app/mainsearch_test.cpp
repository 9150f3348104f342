/*
 * Tests the main window's search. The search form takes the entry area, and text that looks like
 * SQL is matched as plain data. "Ok" lists the hits as the tree's top level and marks them with a
 * search-result bar that has a way back. The same form opens modally from btOid to choose a
 * parent, and a parent at or below the entry is refused. Each test starts from the fixture's data
 * plus the four rows added in SetUp. Results are checked against the store through scalar and
 * against aInfoList, the dataset behind the result grid.
 */
#include "app/merilomain.h"

#include "data/adolib.h"
#include "data/infostore.h"
#include "grid/dbframe.h"
#include "grid/dbsearchform.h"
#include "platform/dbwidgets/dbgrid.h"
#include "platform/db/sqldataset.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "support/appfixture.h"
#include "support/modal.h"
#include "tree/treeform.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Reads the first column of the first row straight from the store through the shared connection.
// This sees only what was posted, and it returns an empty string when no row matches.
QString scalar(const QString &sql)
{
    SqlQuery q;
    q.Connection = dbm->ADOConnection1.get();
    q.SetSQL(sql);
    q.Open();
    return q.IsEmpty() ? QString() : q.FieldAt(0)->AsString();
}

// After a taken-over search these titles are the hits in tree order; otherwise they are the normal
// top-level entries.
QStringList topTitles()
{
    QStringList out;
    for (int i = 0; i < TreeForm->TopLevelCount(); ++i)
        out << TreeForm->TopLevel(i)->text(0);
    return out;
}

// The text goes into the combo's edit and Return runs the search, as it would from the keyboard.
void searchFor(const QString &text)
{
    dbSearchForm->eSearch->setEditText(text);
    QTest::keyClick(dbSearchForm->eSearch->lineEdit(), Qt::Key_Return);
}

class MainSearchTest : public ::testing::Test
{
protected:
    // Rows 100 to 102 sit under entry 3 and row 103 under entry 4. The titles and tags hold a
    // doubled quote, a percent sign and an SQL fragment.
    void SetUp() override
    {
        // Entries whose titles and tags look like SQL or wildcards.
        const char *rows[] = {
            "insert into Info (Id, Oid, Title, Tag) values (100, 3, 'O''Brien', 'kunde')",
            "insert into Info (Id, Oid, Title, Tag) values (101, 3, '100%', '')",
            "insert into Info (Id, Oid, Title, Tag) values (102, 3, '1000', '')",
            "insert into Info (Id, Oid, Title, Tag) values (103, 4, 'Notiz', 'x'') or 1=1 --')",
        };
        for (const char *sql : rows)
            ADOLib->ADOExec(QString::fromLatin1(sql), QStringLiteral("*"));
    }

    // gtest builds the fixture object before calling SetUp, so the application and its store
    // already exist when the rows are inserted.
    AppFixture app;
};

TEST_F(MainSearchTest, SearchCoversTheEntryAreaAndOkListsTheFoundEntriesInTheTree)
{
    TMeriloMain *w = MeriloMain;
    w->btSearch->trigger();
    ASSERT_TRUE(dbSearchForm->isVisible());
    EXPECT_EQ(w->pEntry->currentWidget(), w->pSearchHost);
    EXPECT_FALSE(w->Panel1->isVisible());
    EXPECT_TRUE(w->pTree->isVisible());
    EXPECT_EQ(dbSearchForm->btOk->text(), QStringLiteral("Ok - übernehmen"));

    // Quotes and SQL in the text are data: each search finds exactly its own entries.
    struct Case
    {
        QString text;
        QStringList ids;
    };
    // Row 100's title has no "kunde", so the first case can only match its tag. The last case
    // expects no hits, and the count check after the loop shows the rows are still there.
    const Case cases[] = {
        // The first search of a run looks into the keywords too.
        {QStringLiteral("kunde"), {QStringLiteral("100")}},
        {QStringLiteral("O'Brien"), {QStringLiteral("100")}},
        {QStringLiteral("100%"), {QStringLiteral("101"), QStringLiteral("102")}},
        {QStringLiteral("x') or 1=1 --"), {QStringLiteral("103")}},
        {QStringLiteral("'; drop table Info; --"), {}},
    };
    for (const Case &c : cases) {
        searchFor(c.text);
        QStringList ids;
        DataSet *list = dbm->aInfoList.get();
        // The ids are collected in the dataset's order, so each case checks the order of the hits
        // as well as the set.
        for (list->First(); !list->Eof(); list->Next())
            ids << list->FieldByName(QStringLiteral("Id"))->AsString();
        EXPECT_EQ(ids, c.ids) << c.text.toStdString();
    }
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Info where Id >= 100")), QStringLiteral("4"));
    // The result's columns, Link included, stay narrow enough to be seen side by side.
    DBGrid *grid = dbSearchForm->DBFrame->Grid;
    // Link must be column 3 so that the width limit below also covers it.
    ASSERT_EQ(grid->columnField(3), QStringLiteral("Link"));
    for (int c = 0; c < grid->columnCountShown(); ++c)
        EXPECT_LE(grid->columnWidthAt(c), 160) << grid->columnField(c).toStdString();

    // "100%" gives ids 101 and 102, so after "Ok" the tree's top level holds exactly their titles
    // in that order, and TagX is cleared.
    searchFor(QStringLiteral("100%"));
    dbSearchForm->btOk->click();
    EXPECT_EQ(topTitles(), (QStringList{QStringLiteral("100%"), QStringLiteral("1000")}));
    EXPECT_FALSE(dbSearchForm->isVisible());
    EXPECT_EQ(w->pEntry->currentIndex(), 0);
    EXPECT_TRUE(dbSearchForm->TagX.isEmpty());

    // Pressed again while shown, "Suchen" hides the window without touching the tree.
    w->btSearch->trigger();
    ASSERT_TRUE(dbSearchForm->isVisible());
    // A second trigger while the form is shown only hides it; the two hits stay in the tree.
    w->btSearch->trigger();
    EXPECT_FALSE(dbSearchForm->isVisible());
    EXPECT_TRUE(w->Panel1->isVisible());
    EXPECT_EQ(topTitles().size(), 2);
}

TEST_F(MainSearchTest, TreeClickHidesTheSearchAndLoadsTheEntry)
{
    TMeriloMain *w = MeriloMain;
    w->btSearch->trigger();
    ASSERT_TRUE(dbSearchForm->isVisible());
    // The node is scrolled into view first, so the click at its rectangle's center lands on it in
    // the viewport.
    TTreeNode *node = TreeForm->TopLevel(1);
    ASSERT_NE(node, nullptr);
    TreeForm->ScrollTo(node);
    QTest::mouseClick(TreeForm->Tree()->viewport(), Qt::LeftButton, {},
                      TreeForm->VisualRect(node).center());
    EXPECT_FALSE(dbSearchForm->isVisible());
    EXPECT_TRUE(w->Panel1->isVisible());
    EXPECT_EQ(dbm->aInfo->FieldByName(QStringLiteral("Title"))->AsString(), node->text(0));
}

TEST_F(MainSearchTest, ChosenParentIsStoredWithTheNextOk)
{
    TMeriloMain *w = MeriloMain;
    const QString id = dbm->aInfo->FieldByName(QStringLiteral("Id"))->AsString();
    ASSERT_FALSE(id.isEmpty());
    // btOid->click blocks while the form is modal. A zero timer runs this check inside that modal
    // loop, where it searches and presses "Ok".
    QTimer::singleShot(0, [] {
        EXPECT_TRUE(dbSearchForm->isModal());
        EXPECT_EQ(dbSearchForm->btOk->text(), QStringLiteral("Vorgänger suchen / wählen"));
        EXPECT_EQ(dbSearchForm->windowTitle(), QStringLiteral("Vorgänger wählen"));
        searchFor(QStringLiteral("O'Brien"));
        dbSearchForm->btOk->click();
    });
    w->btOid->click();
    // The chosen hit's id appears in eOid at once, but the store keeps the old parent until btOk
    // posts it.
    EXPECT_EQ(w->eOid->text(), QStringLiteral("100"));
    // Nothing is posted yet; the tree keeps its top level.
    EXPECT_NE(scalar(QStringLiteral("select Oid from Info where Id=") + id), QStringLiteral("100"));
    w->btOk->trigger();
    EXPECT_EQ(scalar(QStringLiteral("select Oid from Info where Id=") + id), QStringLiteral("100"));

    // Cancelled, the choice changes nothing.
    QTimer::singleShot(0, [] { dbSearchForm->btCancel->click(); });
    dbSearchForm->btCancel->show();
    w->btOid->click();
    EXPECT_EQ(w->eOid->text(), QStringLiteral("100"));
    // The earlier "Ok" already posted, and a cancelled choice marks nothing as modified.
    EXPECT_FALSE(dbm->aInfo->Modified());
}

TEST_F(MainSearchTest, ChosenParentBelowTheEntryItselfIsRefusedAtOnce)
{
    TMeriloMain *w = MeriloMain;
    // Row 104 under row 100 makes a grandchild of entry 3, so the refusal covers every depth and
    // not just direct children.
    ADOLib->ADOExec(QStringLiteral("insert into Info (Id, Oid, Title) values (104, 100, 'Enkelin')"),
                    QStringLiteral("*"));
    TTreeNode *infos = nullptr;
    for (int i = 0; i < TreeForm->TopLevelCount(); ++i)
        if (TreeForm->TopLevel(i)->text(0) == QLatin1String("03 Infos"))
            infos = TreeForm->TopLevel(i);
    ASSERT_NE(infos, nullptr);
    TreeForm->ScrollTo(infos);
    QTest::mouseClick(TreeForm->Tree()->viewport(), Qt::LeftButton, {}, TreeForm->VisualRect(infos).center());
    ASSERT_EQ(dbm->aInfo->FieldByName(QStringLiteral("Id"))->AsString(), QStringLiteral("3"));
    const QString oidBefore = w->eOid->text();

    // OnModalWidget sets the handler that runs when the form opens modally, and btOid->click then
    // opens it. Each call chooses the first hit of the given text.
    auto choose = [w](const QString &text) {
        OnModalWidget([text](QWidget *) {
            searchFor(text);
            QTest::mouseClick(dbSearchForm->btOk, Qt::LeftButton);
        });
        w->btOid->click();
    };
    // The entry itself, its child and its child's child.
    for (const QString &text : {QStringLiteral("03 Infos"), QStringLiteral("O'Brien"), QStringLiteral("Enkelin")}) {
        app.dialogs.messages.clear();
        choose(text);
        // Exactly one message per choice shows the refusal comes straight after "Ok", before
        // anything reaches eOid or the dataset.
        ASSERT_EQ(app.dialogs.messages.size(), 1) << text.toStdString();
        EXPECT_EQ(app.dialogs.messages.last().text, QStringLiteral("Ein Eintrag kann nicht unter sich selbst stehen."));
        EXPECT_EQ(w->eOid->text(), oidBefore) << text.toStdString();
        EXPECT_FALSE(dbm->aInfo->Modified()) << text.toStdString();
    }
    // An entry elsewhere is taken and stored with the next "Ok".
    app.dialogs.messages.clear();
    // Notiz, id 103, hangs under entry 4, not under 3, so it is accepted.
    choose(QStringLiteral("Notiz"));
    EXPECT_TRUE(app.dialogs.messages.isEmpty());
    EXPECT_EQ(w->eOid->text(), QStringLiteral("103"));
    w->btOk->trigger();
    EXPECT_EQ(scalar(QStringLiteral("select Oid from Info where Id=3")), QStringLiteral("103"));
}

} // namespace

TEST_F(MainSearchTest, TakenOverHitsAreMarkedAsASearchResultWithTheWayBack)
{
    TMeriloMain *w = MeriloMain;
    // The bar is hidden until a search is taken over.
    EXPECT_FALSE(w->pSearchResult->isVisible());
    w->btSearch->trigger();
    searchFor(QStringLiteral("100%"));
    dbSearchForm->btOk->click();
    ASSERT_EQ(topTitles(), (QStringList{QStringLiteral("100%"), QStringLiteral("1000")}));
    EXPECT_TRUE(w->pSearchResult->isVisible());
    EXPECT_EQ(w->lSearchResult->text(), QStringLiteral("Suchergebnis: 2 Einträge"));
    EXPECT_EQ(w->btSearchBack->text(), QStringLiteral("Hauptrubrik"));
    // One hit is one "Eintrag".
    w->btSearch->trigger();
    searchFor(QStringLiteral("O'Brien"));
    dbSearchForm->btOk->click();
    // With one hit the label uses the singular, so the count text depends on the number of hits.
    EXPECT_EQ(w->lSearchResult->text(), QStringLiteral("Suchergebnis: 1 Eintrag"));
    // The way back lists the top level again, without the mark.
    QTest::mouseClick(w->btSearchBack, Qt::LeftButton);
    // The way back restores the normal top level; 9 is the count for the fixture's data plus the
    // rows added in SetUp that sit under other entries.
    EXPECT_EQ(topTitles().size(), 9);
    EXPECT_FALSE(w->pSearchResult->isVisible());
    // So does the toolbar's "Hauptrubrik".
    w->btSearch->trigger();
    searchFor(QStringLiteral("100%"));
    dbSearchForm->btOk->click();
    EXPECT_TRUE(w->pSearchResult->isVisible());
    // The toolbar's btRub0 clears the mark the same way btSearchBack does.
    w->btRub0->trigger();
    EXPECT_FALSE(w->pSearchResult->isVisible());
    EXPECT_EQ(topTitles().size(), 9);
}

TEST_F(MainSearchTest, TakingOverOpensTheChosenHitUnderGermanHeadings)
{
    TMeriloMain *w = MeriloMain;
    w->btSearch->trigger();
    searchFor(QStringLiteral("100"));
    QAbstractItemModel *model = dbSearchForm->DBFrame->Grid->model();
    QStringList headings;
    for (int c = 0; c < model->columnCount(); ++c)
        headings << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_TRUE(headings.contains(QStringLiteral("Titel"))) << headings.join(',').toStdString();
    EXPECT_TRUE(headings.contains(QStringLiteral("Vorgänger")));
    EXPECT_FALSE(headings.contains(QStringLiteral("Title")));
    // The second hit is chosen in the grid; "Ok - übernehmen" opens it and highlights its node.
    dbm->aInfoList->First();
    while (!dbm->aInfoList->Eof() && dbm->aInfoList->FieldByName(QStringLiteral("Id"))->AsString() != QLatin1String("102"))
        dbm->aInfoList->Next();
    ASSERT_EQ(dbm->aInfoList->FieldByName(QStringLiteral("Id"))->AsString(), QStringLiteral("102"));
    dbSearchForm->btOk->click();
    EXPECT_EQ(dbm->aInfo->FieldByName(QStringLiteral("Id"))->AsString(), QStringLiteral("102"));
    ASSERT_NE(TreeForm->CurrentNode(), nullptr);
    EXPECT_EQ(TreeForm->CurrentNode()->text(0), QStringLiteral("1000"));
    // The bar's tooltip must not be empty once a hit has been opened from the grid.
    EXPECT_FALSE(w->lSearchResult->toolTip().isEmpty());
}
