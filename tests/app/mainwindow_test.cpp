/*
 * Drives the application's main window the way a user would, with clicks, keystrokes, drops and
 * scripted dialog answers, and checks the form widgets, the tree and the SQLite store behind them.
 * Each MainWindow test gets a fresh AppFixture. Its dialogs member queues answers for input
 * prompts and message boxes and records every message shown. Tests seed rows with ADOLib->ADOExec,
 * act through MeriloMain's actions and TreeForm's nodes, and read the store back with scalar. They
 * start from the nine categories "01 Home" to "09 Internet", which have Ids 1 to 9 and Oid 0.
 */
#include "app/merilomain.h"

#include "common/embed.h"
#include "data/adolib.h"
#include "data/infostore.h"
#include "platform/db/sqldataset.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "support/appfixture.h"
#include "tree/treeform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QDropEvent>
#include <QMenuBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Runs one query on the application's connection and returns the first field of the first row as
// text, or a null QString when there is no row. A count(*) query always yields one row, so "none"
// comes back as "0", not as an empty result.
QString scalar(const QString &sql)
{
    SqlQuery q;
    // The query borrows the connection held by dbm instead of opening its own, so it reads the
    // same database the window writes to.
    q.Connection = dbm->ADOConnection1.get();
    q.SetSQL(sql);
    q.Open();
    // IsEmpty is checked first so that a query with no rows never reaches FieldAt(0).
    return q.IsEmpty() ? QString() : q.FieldAt(0)->AsString();
}

QTreeView *tree()
{
    // Mouse and key events go to this view or its viewport, since that is where a user's input
    // arrives.
    return TreeForm->Tree();
}

// Scans only the top level, by the text in column 0, and returns the first match. A title that has
// moved under another node, or was deleted, gives nullptr, and tests use that to check that a node
// left the top level.
TTreeNode *topNode(const QString &title)
{
    for (int i = 0; i < TreeForm->TopLevelCount(); ++i)
        if (TreeForm->TopLevel(i)->text(0) == title)
            return TreeForm->TopLevel(i);
    return nullptr;
}

void click(TTreeNode *node)
{
    // ASSERT_NE in a void helper returns from the helper only. The calling test carries on after
    // the failure.
    ASSERT_NE(node, nullptr);
    // The row is scrolled into view first, so that its visual rectangle lies inside the viewport
    // and the click lands on it.
    TreeForm->ScrollTo(node);
    // The click goes to the row's center in viewport coordinates, the same path a real click takes
    // through the view.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, TreeForm->VisualRect(node).center());
}

// Types key by key, so the widget's own key handling and any edit-state change it triggers run.
// With clear set, Ctrl+A first selects the old text so the new text replaces it. With an empty
// text this only selects, so tests follow it with Delete to empty a field.
void typeInto(QWidget *w, const QString &text, bool clear = true)
{
    w->setFocus();
    if (clear)
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w, text);
}

// Every TEST_F below constructs this fixture anew, so each test starts from a first-start database
// and empty dialog queues.
class MainWindow : public ::testing::Test
{
protected:
    // app.dialogs.inputs feeds input prompts, where std::nullopt acts as a cancelled prompt.
    // messageAnswers feeds message boxes. messages records each message's type and text, and
    // lastTexts holds details such as the default button.
    AppFixture app;
};

TEST_F(MainWindow, FirstStartShowsTheCategoriesAndEntryOne)
{
    // Nine categories stand at the top level, in Id order.
    ASSERT_EQ(TreeForm->TopLevelCount(), 9);
    EXPECT_EQ(TreeForm->TopLevel(0)->text(0), "01 Home");
    EXPECT_EQ(TreeForm->TopLevel(8)->text(0), "09 Internet");
    // DBText1 shows the entry's Id, DBEdit1 its title, and eOid its parent Id, where 0 marks a
    // top-level entry.
    EXPECT_EQ(MeriloMain->DBText1->text(), "1");
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "01 Home");
    EXPECT_EQ(MeriloMain->eOid->text(), "0");
    EXPECT_EQ(TreeForm->CurrentNode(), TreeForm->TopLevel(0));
    // After a successful open the tree form sits in the pTree panel. The failed-open test checks
    // that it does not.
    EXPECT_EQ(TreeForm->parentWidget(), MeriloMain->pTree);
    EXPECT_TRUE(QFile::exists(app.folder() + "data/info.mdb"));
    // The listing holds what the tree shows and carries, never the bodies.
    EXPECT_EQ(dbm->aInfoList->FieldNames().join(","), InfoTreeFields + ",Children");
}

// A node's children are read from the store the first time it is clicked. A node that found none
// asks again on each click.
TEST_F(MainWindow, ClickLoadsEntryAndChildrenOnce)
{
    // These rows go straight into the store after the tree is built, so only the click can bring
    // them into the tree.
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (20, 3, 'Kind A')", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (21, 3, 'Kind B')", "");
    TTreeNode *infos = topNode("03 Infos");
    click(infos);
    EXPECT_EQ(MeriloMain->DBText1->text(), "3");
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "03 Infos");
    // Children follow Id order, 20 then 21, so child(1) is "Kind B".
    ASSERT_EQ(infos->childCount(), 2);
    EXPECT_EQ(infos->child(1)->text(0), "Kind B");
    EXPECT_EQ(dbm->aInfoList->FieldNames().join(","), InfoTreeFields + ",Children");
    // Id 22 is inserted after the children were listed. The count staying at 2 shows the second
    // click did not read them again.
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (22, 3, 'Kind C')", "");
    click(infos);
    EXPECT_EQ(infos->childCount(), 2);                       // loaded once
    click(infos->child(0));
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "Kind A");
    // A node without children asks again on every click.
    TTreeNode *todo = topNode("02 ToDo");
    click(todo);
    EXPECT_EQ(todo->childCount(), 0);
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (23, 2, 'Neu unter ToDo')", "");
    click(todo);
    EXPECT_EQ(todo->childCount(), 1);
    // The keyboard loads the entry it moves to once the key is let go, not on the way.
    tree()->setFocus();
    QTest::keyPress(tree(), Qt::Key_Down);
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "02 ToDo");
    QTest::keyRelease(tree(), Qt::Key_Down);
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "Neu unter ToDo");
    // Leaving an entry without a title is refused, and the highlight goes back to it.
    typeInto(MeriloMain->DBEdit1, "");
    QTest::keyClick(MeriloMain->DBEdit1, Qt::Key_Delete);
    tree()->setFocus();
    // Moving away tries to save the entry, which fails on the empty title.
    QTest::keyClick(tree(), Qt::Key_Down);
    EXPECT_EQ(app.dialogs.messages.last().text, "Titel fehlt!");
    EXPECT_EQ(MeriloMain->DBText1->text(), "23");
    EXPECT_EQ(TreeForm->CurrentNode(), todo->child(0));
    // Cancel throws away the empty-title edit before the test ends.
    MeriloMain->btCancel->trigger();
}

TEST_F(MainWindow, RightClickLoadsItsEntryBeforeTheMenu)
{
    TTreeNode *docs = topNode("05 Dokumente");
    // Only a press is sent, with no release, so the entry must load on the press itself.
    QTest::mousePress(tree()->viewport(), Qt::RightButton, {}, TreeForm->VisualRect(docs).center());
    EXPECT_EQ(TreeForm->CurrentNode(), docs);
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "05 Dokumente");
    // A pending entry that cannot be saved keeps the form, and the highlight does not move.
    MeriloMain->btNeu->trigger();
    // Cleared so that the size check counts only what the right press produces.
    app.dialogs.messages.clear();
    TTreeNode *misc = topNode("04 Diverses");
    QTest::mousePress(tree()->viewport(), Qt::RightButton, {}, TreeForm->VisualRect(misc).center());
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_EQ(app.dialogs.messages.last().text, "Titel fehlt!");
    // Still Insert: the pending entry was neither saved nor dropped by the refused move.
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Insert);
    EXPECT_NE(TreeForm->CurrentNode(), misc);
    MeriloMain->btCancel->trigger();
}

TEST_F(MainWindow, TypedChangesAreSavedOnClickAndRefusedWithoutTitle)
{
    // The first keystroke in the title field puts aInfo into Edit.
    typeInto(MeriloMain->DBEdit1, "Startseite");
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Edit);
    // DBMemo1 is bound to the Tag column, as the check against the store shows.
    typeInto(MeriloMain->DBMemo1, "eins zwei");
    // The click on another node posts both edited fields before it loads Id 2.
    click(topNode("02 ToDo"));
    EXPECT_EQ(scalar("select Title from Info where Id=1"), "Startseite");
    EXPECT_EQ(scalar("select Tag from Info where Id=1"), "eins zwei");
    EXPECT_EQ(MeriloMain->DBText1->text(), "2");

    typeInto(MeriloMain->DBEdit1, "");
    QTest::keyClick(MeriloMain->DBEdit1, Qt::Key_Delete);
    // Cleared so that exactly one message is expected from the refused click.
    app.dialogs.messages.clear();
    click(topNode("04 Diverses"));
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_EQ(app.dialogs.messages.last().text, "Titel fehlt!");
    EXPECT_EQ(MeriloMain->DBText1->text(), "2");             // still on the entry
    // The edit stays open, so Cancel can still bring back the stored title.
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Edit);
    MeriloMain->btCancel->trigger();
    // After Cancel the field shows the stored title again.
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "02 ToDo");
}

TEST_F(MainWindow, NewEntryGoesToTheTopLevel)
{
    MeriloMain->btNeu->trigger();
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Insert);
    // A new entry starts with parent 0, the top level.
    EXPECT_EQ(MeriloMain->eOid->text(), "0");
    typeInto(MeriloMain->DBEdit1, "Rezepte");
    MeriloMain->btOk->trigger();
    // With Ids 1 to 9 taken, the new entry gets Id 10, under Oid 0.
    EXPECT_EQ(scalar("select Id || ',' || Oid from Info where Title='Rezepte'"), "10,0");
    // The node is added at once, at index 9, the end of the Id order.
    ASSERT_EQ(TreeForm->TopLevelCount(), 10);              // in the tree at once, and selected
    EXPECT_EQ(TreeForm->TopLevel(9)->text(0), "Rezepte");
    EXPECT_EQ(TreeForm->CurrentNode(), TreeForm->TopLevel(9));
    // A changed title shows in its node.
    typeInto(MeriloMain->DBEdit1, "Kochrezepte");
    MeriloMain->btOk->trigger();
    EXPECT_EQ(TreeForm->TopLevel(9)->text(0), "Kochrezepte");
    // btRub0 lists the top level anew from the store. The count staying at 10 shows the earlier
    // insert did not leave a second node.
    MeriloMain->btRub0->trigger();
    EXPECT_EQ(TreeForm->TopLevelCount(), 10);
}

TEST_F(MainWindow, DuplicateCopiesTheEntryUnderANewId)
{
    click(topNode(QStringLiteral("03 Infos")));
    // Asserted first so that the trigger really runs the duplicate command.
    ASSERT_TRUE(MeriloMain->btDupli->isEnabled());
    MeriloMain->btDupli->trigger();
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Insert);
    // The copy opens as an insert that carries the original's title.
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "03 Infos");
    typeInto(MeriloMain->DBEdit1, "Infos (Kopie)");
    MeriloMain->btOk->trigger();
    // The copy gets the next free Id, 10, and keeps the original's Oid 0.
    EXPECT_EQ(scalar("select Id || ',' || Oid from Info where Title='Infos (Kopie)'"), "10,0");
    // The original row is untouched; only the renamed copy was added.
    EXPECT_EQ(scalar("select count(*) from Info where Title='03 Infos'"), "1");
}

TEST_F(MainWindow, IdChangeMovesChildrenAndRefusesBadInput)
{
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (30, 5, 'Kind')", "");
    click(topNode("05 Dokumente"));
    // Zero, the entry's own Id, text that is no number, and an eleven-digit number all leave Id 5
    // in place.
    for (const char *answer : {"0", "5", "abc", "99999999999"}) {
        app.dialogs.inputs.push_back(QString::fromUtf8(answer));
        // btId is a button widget, so it is clicked. The entry commands are actions and are
        // triggered.
        MeriloMain->btId->click();
        EXPECT_EQ(scalar("select count(*) from Info where Id=5"), "1") << answer;
    }
    // A cancelled prompt changes nothing and shows no message.
    app.dialogs.inputs.push_back(std::nullopt);             // cancelled
    MeriloMain->btId->click();
    // Id 50 is free. The entry takes it, and its child 30 follows, from Oid 5 to Oid 50.
    app.dialogs.inputs.push_back(QStringLiteral("50"));
    MeriloMain->btId->click();
    EXPECT_EQ(scalar("select Title from Info where Id=50"), "05 Dokumente");
    EXPECT_EQ(scalar("select Oid from Info where Id=30"), "50");
    EXPECT_EQ(MeriloMain->DBText1->text(), "50");

    app.dialogs.messages.clear();
    app.dialogs.inputs.push_back(QStringLiteral("7"));       // taken by "07 Privat"
    MeriloMain->btId->click();
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    // The taken Id is reported as an error, not as a question.
    EXPECT_EQ(app.dialogs.messages.last().type, MsgType::Error);
    EXPECT_TRUE(app.dialogs.messages.last().text.startsWith("Die Id 7 hat bereits ein anderer Eintrag."));
    // The form stays in Edit after the refusal, so other pending changes are not lost.
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Edit);
    EXPECT_EQ(scalar("select Oid from Info where Id=30"), "50");
    // The refused Id goes back; other changes stay and are saved with the next "Ok".
    EXPECT_EQ(MeriloMain->DBText1->text(), "50");
    // This title change rides on the edit left open by the refused Id and is posted by Ok.
    typeInto(MeriloMain->DBEdit1, "Dokumente");
    MeriloMain->btOk->trigger();
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Browse);
    EXPECT_EQ(scalar("select Title from Info where Id=50"), "Dokumente");
}

TEST_F(MainWindow, IdTakenByAnEntryAroundItGivesOneReason)
{
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (30, 5, 'Kind')", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (31, 30, 'Enkel')", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (32, 5, 'Geschwister')", "");
    click(topNode("05 Dokumente"));
    // The parent is clicked first so that its children are listed. child(0) is then Id 30, the
    // lower of 30 and 32.
    click(topNode("05 Dokumente")->child(0));
    ASSERT_EQ(MeriloMain->DBText1->text(), "30");
    // The parent's Id would also put the entry below itself: the one reason given is the Id.
    for (const char *taken : {"5", "31", "32"}) {
        app.dialogs.messages.clear();
        app.dialogs.inputs.push_back(QString::fromUtf8(taken));
        MeriloMain->btId->click();
        ASSERT_EQ(app.dialogs.messages.size(), 1) << taken;
        EXPECT_EQ(app.dialogs.messages.last().text,
                  QStringLiteral("Die Id %1 hat bereits ein anderer Eintrag.").arg(QString::fromUtf8(taken)));
        // The grandchild keeps Oid 30, so the refused change moved no children.
        EXPECT_EQ(scalar("select Oid from Info where Id=31"), "30") << taken;
    }
    MeriloMain->btCancel->trigger();
}

TEST_F(MainWindow, DeletingAParentAsksAndMovesItsChildrenUp)
{
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (40, 8, 'Kind')", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (41, 40, 'Enkel A')", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (42, 40, 'Enkel B')", "");
    TTreeNode *reserve = topNode("08 Reserve");
    click(reserve);
    click(reserve->child(0));
    ASSERT_EQ(reserve->child(0)->childCount(), 2);
    // No: the question names the entry and its two children, and nothing is deleted.
    app.dialogs.messageAnswers.push_back(mrNo);
    MeriloMain->btDel->trigger();
    EXPECT_TRUE(app.dialogs.messages.last().text.contains("\"Kind\" mit 2 Untereinträgen"));
    EXPECT_EQ(scalar("select count(*) from Info where Id=40"), "1");
    // Yes: Id 40 goes, and its children 41 and 42 take its parent, Oid 8.
    app.dialogs.messageAnswers.push_back(mrYes);
    MeriloMain->btDel->trigger();
    EXPECT_EQ(scalar("select count(*) from Info where Id=40"), "0");
    EXPECT_EQ(scalar("select group_concat(Oid) from Info where Id in (41, 42)"), "8,8");
    // The two former grandchildren stand in the place of "Kind", still in Id order.
    ASSERT_EQ(reserve->childCount(), 2);
    EXPECT_EQ(reserve->child(0)->text(0), "Enkel A");
    // The form shows the entry whose node the tree highlights now.
    ASSERT_NE(TreeForm->CurrentNode(), nullptr);
    EXPECT_EQ(MeriloMain->DBEdit1->text(), TreeForm->CurrentNode()->text(0));
    EXPECT_FALSE(MeriloMain->DBEdit1->text().isEmpty());
    // One child is asked for in the singular.
    click(reserve->child(0));
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (43, 41, 'Urenkel')", "");
    MeriloMain->btRub0->trigger();
    reserve = topNode("08 Reserve");
    click(reserve);
    click(reserve->child(0));
    app.dialogs.messageAnswers.push_back(mrNo);
    MeriloMain->btDel->trigger();
    EXPECT_TRUE(app.dialogs.messages.last().text.startsWith("Den Eintrag \"Enkel A\" mit einem Untereintrag löschen?"))
        << app.dialogs.messages.last().text.toStdString();
    // Entries whose parent is gone (left by other programs) are listed at the top level.
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (60, 999, 'Waise')", "");
    MeriloMain->btRub0->trigger();
    EXPECT_NE(topNode("Waise"), nullptr);
}

TEST_F(MainWindow, NodesWithChildrenShowExpandersAndOpeningLoadsThem)
{
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (40, 3, 'Kind')", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (41, 40, 'Enkel')", "");
    // Id 42 names itself as parent, and Id 43 names a parent that does not exist.
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (42, 42, 'Eigener Vorgänger')", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (43, 999, 'Waise')", "");
    MeriloMain->btRub0->trigger();
    // Entries that are their own parent or whose parent is gone stand at the top level, in Id order.
    ASSERT_EQ(TreeForm->TopLevelCount(), 11);
    EXPECT_EQ(TreeForm->TopLevel(8)->text(0), "09 Internet");
    EXPECT_EQ(TreeForm->TopLevel(9)->text(0), "Eigener Vorgänger");
    EXPECT_EQ(TreeForm->TopLevel(10)->text(0), "Waise");
    const QAbstractItemModel *model = tree()->model();
    TTreeNode *infos = topNode("03 Infos");
    // The model reports children before any are listed, so "03 Infos" shows an expander while
    // childCount is still 0.
    EXPECT_TRUE(model->hasChildren(TreeForm->IndexOf(infos)));
    EXPECT_FALSE(model->hasChildren(TreeForm->IndexOf(topNode("02 ToDo"))));
    // The only row naming 42 as parent is 42 itself, which does not count as a child.
    EXPECT_FALSE(model->hasChildren(TreeForm->IndexOf(topNode("Eigener Vorgänger"))));
    EXPECT_EQ(infos->childCount(), 0);

    // The expander opens the node and lists its children; the form keeps its entry.
    const QString shown = MeriloMain->DBEdit1->text();
    const QRect row = TreeForm->VisualRect(infos);
    // A point 9 pixels left of the row's rectangle falls in the branch area where the expander is
    // drawn, not on the row's text.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(row.left() - 9, row.center().y()));
    ASSERT_EQ(infos->childCount(), 1);
    EXPECT_TRUE(infos->isExpanded());
    EXPECT_EQ(MeriloMain->DBEdit1->text(), shown);
    TTreeNode *kind = infos->child(0);
    // "Kind" shows an expander for its unlisted child 41.
    EXPECT_TRUE(model->hasChildren(TreeForm->IndexOf(kind)));
    EXPECT_EQ(kind->childCount(), 0);

    // "Alle aufklappen" loads every level.
    MeriloMain->mnExpandAll->trigger();
    ASSERT_EQ(kind->childCount(), 1);
    EXPECT_EQ(kind->child(0)->text(0), "Enkel");
    EXPECT_TRUE(kind->isExpanded());
    // A new child of a node whose children are not listed yet comes with its siblings.
    MeriloMain->mnCollapseAll->trigger();
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (44, 7, 'Alt')", "");
    MeriloMain->btRub0->trigger();
    click(topNode("01 Home"));
    // "01 Home", Id 1, moves under 7. Ok must list the sibling 44 as well, with Id 1 first.
    typeInto(MeriloMain->eOid, "7");
    MeriloMain->btOk->trigger();
    TTreeNode *privat = topNode("07 Privat");
    ASSERT_EQ(privat->childCount(), 2);
    EXPECT_EQ(privat->child(0)->text(0), "01 Home");
    EXPECT_EQ(privat->child(1)->text(0), "Alt");
    EXPECT_EQ(TreeForm->CurrentNode(), privat->child(0));
}

TEST_F(MainWindow, AnEntryCannotBeMovedBelowItself)
{
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (40, 3, 'Kind')", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (41, 40, 'Enkel')", "");
    click(topNode("03 Infos"));
    // Oid 3 is the entry itself, and Oid 41 is its grandchild through 40.
    for (const char *oid : {"3", "41"}) {
        app.dialogs.messages.clear();
        typeInto(MeriloMain->eOid, QString::fromUtf8(oid));
        MeriloMain->btOk->trigger();
        ASSERT_EQ(app.dialogs.messages.size(), 1) << oid;
        EXPECT_EQ(app.dialogs.messages.last().text, "Ein Eintrag kann nicht unter sich selbst stehen.");
        // The refused move leaves Id 3 at Oid 0 in the store.
        EXPECT_EQ(scalar("select Oid from Info where Id=3"), "0");
        // Cancel each round so that the next typing starts from the stored entry.
        MeriloMain->btCancel->trigger();
    }
    // Moving an entry elsewhere moves its node, in the order of the Ids.
    click(topNode("04 Diverses"));
    typeInto(MeriloMain->eOid, "3");
    MeriloMain->btOk->trigger();
    EXPECT_EQ(topNode("04 Diverses"), nullptr);
    TTreeNode *infos = topNode("03 Infos");
    ASSERT_EQ(infos->childCount(), 2);
    EXPECT_EQ(infos->child(0)->text(0), "04 Diverses");
    EXPECT_EQ(TreeForm->CurrentNode(), infos->child(0));
}

TEST_F(MainWindow, LinkFieldEditsAndOpens)
{
    QList<QUrl> opened;
    // SetUrlOpener swaps the opener for a recorder that reports success and returns the old one,
    // which is put back at the end.
    UrlOpener old = SetUrlOpener([&](const QUrl &u) { opened.append(u); return true; });
    const QString file = app.folder() + "notiz.txt";
    // An empty file is created so that the link points to something that exists.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    typeInto(MeriloMain->eAblage1, file);
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Edit);
    MeriloMain->btOk->trigger();
    EXPECT_EQ(scalar("select Link from Info where Id=1"), file);
    // The two buttons open the linked file and its folder, in that order, as the recorded URLs
    // show.
    MeriloMain->SpeedButton5->click();
    MeriloMain->SpeedButton6->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toLocalFile(), file);
    // app.folder() already ends in a separator, since file names are appended to it directly.
    EXPECT_EQ(opened[1].toLocalFile(), app.folder());

    app.dialogs.messages.clear();
    typeInto(MeriloMain->eAblage1, app.folder() + "fehlt.txt");
    // For a file that does not exist nothing is opened, and one message is shown instead.
    MeriloMain->SpeedButton5->click();
    EXPECT_EQ(opened.size(), 2);
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_TRUE(app.dialogs.messages.last().text.contains("nicht gefunden"));
    // Moving to another entry shows its link.
    MeriloMain->btCancel->trigger();
    click(topNode("02 ToDo"));
    EXPECT_EQ(MeriloMain->eAblage1->text(), "");
    SetUrlOpener(old);
}

TEST_F(MainWindow, ClosingSavesOrAsks)
{
    typeInto(MeriloMain->DBEdit1, "Zuhause");
    // A valid pending edit is saved without a question when the window closes, and the window's
    // position is written to the settings.
    EXPECT_TRUE(MeriloMain->close());
    EXPECT_EQ(scalar("select Title from Info where Id=1"), "Zuhause");
    EXPECT_FALSE(ReadSetting("", "MeriloMain.top", "").isEmpty());

    // The window is shown again so that the second close runs on a live form.
    MeriloMain->show();
    // A title of a single space cannot be saved, so closing asks first.
    typeInto(MeriloMain->DBEdit1, " ");
    app.dialogs.messageAnswers.push_back(mrYes);             // back to the entry
    EXPECT_FALSE(MeriloMain->close());
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Edit);
    app.dialogs.messageAnswers.push_back(mrNo);              // discard
    // No discards the edit, so the title saved by the first close stays.
    EXPECT_TRUE(MeriloMain->close());
    EXPECT_EQ(scalar("select Title from Info where Id=1"), "Zuhause");
}

TEST_F(MainWindow, CompactionKeepsDataAndRebuildsTree)
{
    typeInto(MeriloMain->DBEdit1, "vor dem Komprimieren");
    // The pending edit is saved before compacting. Afterwards the backup folder holds exactly one
    // file.
    MeriloMain->mnCompact->trigger();
    EXPECT_EQ(QDir(app.folder() + "data/backup").entryList(QDir::Files).size(), 1);
    EXPECT_EQ(scalar("select Title from Info where Id=1"), "vor dem Komprimieren");
    // The tree is built again, and the first category is selected and shown.
    EXPECT_EQ(TreeForm->TopLevelCount(), 9);
    EXPECT_EQ(MeriloMain->DBText1->text(), "1");
    EXPECT_EQ(TreeForm->CurrentNode(), TreeForm->TopLevel(0));
    EXPECT_TRUE(app.dialogs.messages.last().text.contains("wurde komprimiert")) << app.dialogs.messages.last().text.toStdString();
}

} // namespace

namespace {

// Lets shortcuts reach the window, as they do for a user working in it.
void activate()
{
    // Both the window's and the application's active window are set. The wait is only warned
    // about, so a test that needs shortcuts then fails on its own checks.
    MeriloMain->activateWindow();
    QApplication::setActiveWindow(MeriloMain);
    if (!QTest::qWaitForWindowActive(MeriloMain))
        qWarning("main window not active");
}

TEST_F(MainWindow, IdOfANewEntryOrACopyMovesNoChildren)
{
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (20, 3, 'Kind')", "");
    // A new entry still has Id 0, the Oid of every category.
    MeriloMain->btNeu->trigger();
    typeInto(MeriloMain->DBEdit1, "Neu");
    // The new entry is given Id 100 before it is ever saved. The nine categories must keep Oid 0,
    // and nothing moves under 100.
    app.dialogs.inputs.push_back(QStringLiteral("100"));
    MeriloMain->btId->click();
    EXPECT_EQ(scalar("select Oid from Info where Id=100"), "0");
    EXPECT_EQ(scalar("select count(*) from Info where Oid=0 and Id<10"), "9");
    EXPECT_EQ(scalar("select count(*) from Info where Oid=100"), "0");

    // A copy carries its original's Id until it gets its own.
    click(topNode("03 Infos"));
    // The copy of Id 3 changes to Id 50. Child 20 must stay under 3, and both rows titled "03
    // Infos" must remain.
    MeriloMain->btDupli->trigger();
    app.dialogs.inputs.push_back(QStringLiteral("50"));
    MeriloMain->btId->click();
    EXPECT_EQ(scalar("select count(*) from Info where Title='03 Infos'"), "2");
    EXPECT_EQ(scalar("select Oid from Info where Id=20"), "3");
}

TEST_F(MainWindow, DeleteRemovesTheNodeOfTheDeletedEntry)
{
    // A pending new entry is only cancelled: the selected node stays.
    TTreeNode *infos = topNode("03 Infos");
    click(infos);
    // With a new entry pending, Del with Yes only cancels the insert. The tree and the store keep
    // nine entries.
    MeriloMain->btNeu->trigger();
    app.dialogs.messageAnswers.push_back(mrYes);
    MeriloMain->btDel->trigger();
    EXPECT_EQ(TreeForm->TopLevelCount(), 9);
    EXPECT_NE(topNode("03 Infos"), nullptr);
    EXPECT_EQ(scalar("select count(*) from Info"), "9");

    // A click stopped by a missing title has moved the highlight, not the entry.
    click(topNode("02 ToDo"));
    typeInto(MeriloMain->DBEdit1, "");
    QTest::keyClick(MeriloMain->DBEdit1, Qt::Key_Delete);
    // The refused click leaves the form on Id 2, while the highlight stands on "04 Diverses".
    click(topNode("04 Diverses"));
    ASSERT_EQ(MeriloMain->DBText1->text(), "2");
    MeriloMain->btCancel->trigger();
    app.dialogs.messageAnswers.push_back(mrYes);
    // Del acts on Id 2, the entry in the form. Its node goes, and "04 Diverses" stays.
    MeriloMain->btDel->trigger();
    EXPECT_EQ(scalar("select count(*) from Info where Id=2"), "0");
    EXPECT_EQ(topNode("02 ToDo"), nullptr);
    EXPECT_NE(topNode("04 Diverses"), nullptr);

    // After the top level is listed again the entry shown is deleted, whatever is selected.
    click(topNode("06 Geschäft"));
    // The click shows Id 6 before btRub0 lists the top level anew, and Del then removes Id 6. Nine
    // less two leaves seven.
    MeriloMain->btRub0->trigger();
    app.dialogs.messageAnswers.push_back(mrYes);
    MeriloMain->btDel->trigger();
    EXPECT_EQ(topNode("06 Geschäft"), nullptr);
    EXPECT_EQ(TreeForm->TopLevelCount(), 7);
    EXPECT_EQ(scalar("select count(*) from Info"), "7");
}

TEST_F(MainWindow, ToolbarAcceleratorsRunTheirCommands)
{
    // The window must be active for Alt shortcuts to reach it.
    activate();
    click(topNode("03 Infos"));
    MeriloMain->DBEdit1->setFocus();
    // Alt+K starts a copy of the shown entry. Alt+N, below, starts an empty new one.
    QTest::keyClick(MeriloMain->DBEdit1, Qt::Key_K, Qt::AltModifier);
    // A button's accelerator shows the button pressed for a moment before it runs.
    EXPECT_TRUE(QTest::qWaitFor([] { return dbm->aInfo->State() == DataSetState::Insert; }, 1000));
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "03 Infos");           // the copy, nothing typed
    MeriloMain->btCancel->trigger();
    // Cancel has ended the first insert, so the wait below sees the state set by Alt+N.
    QTest::keyClick(MeriloMain->DBEdit1, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return dbm->aInfo->State() == DataSetState::Insert; }, 1000));
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "");
    auto *neu = qobject_cast<QToolButton *>(MeriloMain->ToolBar2->widgetForAction(MeriloMain->btNeu));
    ASSERT_NE(neu, nullptr);
    // The ampersand marks N as the button's accelerator letter.
    EXPECT_EQ(neu->text(), "&Neu");                                   // shown with its marked letter
    MeriloMain->btCancel->trigger();
}

TEST(MainWindowOpening, FailedOpenLeavesNothingBesideTheTree)
{
    // The false argument and the later showMain call let the test overwrite the database file
    // before the window opens.
    AppFixture app(false);
    QFile f(app.folder() + "data/info.mdb");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file gets bytes that are not a SQLite database.
    f.write("kein SQLite");
    f.close();
    app.showMain();
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_TRUE(app.dialogs.messages.last().text.contains("keine Datenbank"));
    // After the failed open the rich-text form is not created, pRtf holds no widgets, and the tree
    // is not placed in pTree.
    EXPECT_EQ(MeriloMain->RtfForm, nullptr);
    EXPECT_TRUE(MeriloMain->pRtf->findChildren<QWidget *>().isEmpty());
    EXPECT_NE(TreeForm->parentWidget(), MeriloMain->pTree);
}

TEST_F(MainWindow, NewChildAndTopLevelKeepExpansionAndSelection)
{
    TTreeNode *infos = topNode("03 Infos");
    click(infos);
    // btSub opens a new entry under the shown one, so eOid starts at 3.
    MeriloMain->btSub->trigger();
    EXPECT_EQ(MeriloMain->eOid->text(), "3");
    typeInto(MeriloMain->DBEdit1, "Notiz");
    MeriloMain->btOk->trigger();
    ASSERT_EQ(infos->childCount(), 1);
    EXPECT_EQ(TreeForm->CurrentNode(), infos->child(0));
    // After the top level is listed anew, "03 Infos" is expanded again and its child is still
    // selected.
    MeriloMain->btRub0->trigger();
    infos = topNode("03 Infos");
    ASSERT_EQ(infos->childCount(), 1);
    EXPECT_TRUE(infos->isExpanded());
    EXPECT_EQ(TreeForm->CurrentNode(), infos->child(0));
    // The tree's menu offers the entry commands.
    const QList<QAction *> menu = tree()->actions();
    for (QAction *a : {MeriloMain->btNeu, MeriloMain->btSub, MeriloMain->btDupli, MeriloMain->btDel,
                       MeriloMain->mnExpandAll, MeriloMain->mnCollapseAll})
        EXPECT_TRUE(menu.contains(a)) << a->text().toStdString();
}

TEST_F(MainWindow, PastedKeywordsGoWhereTheCursorIsAndIntoTheRecord)
{
    DBMemo *memo = MeriloMain->DBMemo1;
    typeInto(memo, "eins zwei");
    QTextCursor at = memo->textCursor();
    // Position 5 is just after "eins " (four letters and a space).
    at.setPosition(5);
    memo->setTextCursor(at);
    // The clipboard text holds a line break and a trailing space. Both go into the memo as typed.
    QApplication::clipboard()->setText("drei\nvier ");
    memo->paste();
    EXPECT_EQ(memo->toPlainText(), "eins drei\nvier zwei");
    // 5 plus the 10 pasted characters puts the cursor at 15, right after the paste.
    EXPECT_EQ(memo->textCursor().position(), 15);
    // The record keeps line breaks as CRLF, while the widget shows a plain "\n".
    EXPECT_EQ(dbm->aInfo->FieldByName("Tag")->AsString(), "eins drei\r\nvier zwei");
    // One undo takes back the whole paste.
    memo->undo();   // the paste is one step to take back
    EXPECT_EQ(memo->toPlainText(), "eins zwei");
    MeriloMain->btCancel->trigger();
}

TEST_F(MainWindow, SmallWindowKeepsEveryEntryCommandInReach)
{
    MeriloMain->resize(640, 480);
    // Events are processed so that the resize and the new layout take effect before any size is
    // read.
    QApplication::processEvents();
    // The window may not grow past the requested size because of its minimum size.
    EXPECT_LE(MeriloMain->width(), 640);
    EXPECT_LE(MeriloMain->height(), 480);
    for (QAction *a : {MeriloMain->btRub0, MeriloMain->btNeu, MeriloMain->btSub, MeriloMain->btDupli, MeriloMain->btDel,
                       MeriloMain->btCancel, MeriloMain->btOk}) {
        // A button is looked for on ToolBar2, then on ToolBar3. A missing or hidden button must be
        // reachable through the mnEntry menu instead.
        QWidget *button = MeriloMain->ToolBar2->widgetForAction(a);
        if (!button)
            button = MeriloMain->ToolBar3->widgetForAction(a);
        const bool onToolbar = button && button->isVisible();
        EXPECT_TRUE(onToolbar || MeriloMain->mnEntry->actions().contains(a)) << a->text().toStdString();
        // A button shown is shown whole: its caption is not cut.
        if (onToolbar) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << a->text().toStdString();
        }
    }
    EXPECT_TRUE(MeriloMain->menuBar()->actions().contains(MeriloMain->mnEntry->menuAction()));
    // On a 640 x 480 screen the window leaves room for a title bar and still shows its status bar.
    EXPECT_LE(MeriloMain->minimumSizeHint().height(), 480 - 40);
    MeriloMain->resize(640, 480 - 40);
    QApplication::processEvents();
    QStatusBar *status = MeriloMain->statusBar();
    EXPECT_TRUE(status->isVisible());
    // The status bar's bottom edge must lie inside the window, and its height must not be
    // squeezed.
    EXPECT_LE(status->geometry().bottom(), MeriloMain->height() - 1);
    EXPECT_GE(status->height(), status->sizeHint().height());
}

TEST_F(MainWindow, ClockShowsGermanDateWhateverTheLocale)
{
    // A default-constructed QLocale copies the current default, which is restored after the wait.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The wait of more than a second lets the clock update at least once under the English
    // default.
    QTest::qWait(1100);
    QLocale::setDefault(saved);
    // Two-digit day, month and year separated by dots, a space, then hours, minutes and seconds
    // separated by colons.
    static const QRegularExpression german(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(german.match(MeriloMain->clockPanel->text()).hasMatch()) << MeriloMain->clockPanel->text().toStdString();
}

// A dragged node let go over a point: the view hears it enter, move and drop there.
void dropAt(TTreeNode *dragged, const QPoint &at)
{
    // The dragged node is made current so that currentIndex gives its row for the model's
    // mimeData.
    TreeForm->SetCurrentNode(dragged);
    QMimeData *mime = tree()->model()->mimeData({tree()->currentIndex()});
    QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    // Enter, move and drop are sent in that order, as in a real drag, all at the same point.
    QApplication::sendEvent(tree()->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree()->viewport(), &move);
    QDropEvent drop(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree()->viewport(), &drop);
    // The events only borrow the MIME data, so the helper deletes it after the drop.
    delete mime;
}

TEST_F(MainWindow, DraggedNodesMoveWhereTheyAreDropped)
{
    TTreeNode *infos = topNode("03 Infos");
    click(infos);
    // 05 is dropped on the center of the "03 Infos" row, so it becomes a child of 3 and leaves the
    // top level.
    dropAt(topNode("05 Dokumente"), TreeForm->VisualRect(infos).center());
    EXPECT_EQ(scalar("select Oid from Info where Id=5"), "3");
    ASSERT_EQ(infos->childCount(), 1);
    EXPECT_EQ(infos->child(0)->text(0), "05 Dokumente");
    EXPECT_EQ(topNode("05 Dokumente"), nullptr);

    // Onto itself's child: refused, nothing moves.
    app.dialogs.messages.clear();
    // Dropping 3 onto its own child must be refused, with the store unchanged and no edit left
    // open.
    dropAt(infos, TreeForm->VisualRect(infos->child(0)).center());
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_EQ(app.dialogs.messages.last().text, "Ein Eintrag kann nicht unter sich selbst stehen.");
    EXPECT_EQ(scalar("select Oid from Info where Id=3"), "0");
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Browse);

    // Onto the empty area below the nodes: back to the top level.
    dropAt(infos->child(0), QPoint(5, tree()->viewport()->height() - 5));
    EXPECT_EQ(scalar("select Oid from Info where Id=5"), "0");
    EXPECT_EQ(infos->childCount(), 0);
    ASSERT_NE(topNode("05 Dokumente"), nullptr);
    EXPECT_EQ(TreeForm->IndexOfTopLevel(topNode("05 Dokumente")), 4);
}

} // namespace

namespace {

// The node the tree highlights (its one selected row), or null when none is.
TTreeNode *highlighted()
{
    // selectedRows returns one index per selected row. More than one is a failure, and NodeOf
    // turns the first index into its node.
    const QModelIndexList rows = tree()->selectionModel()->selectedRows();
    EXPECT_LE(rows.size(), 1);
    return rows.isEmpty() ? nullptr : TTreeForm::NodeOf(rows.first());
}

// The highlight shows the entry in the form: its node, or none for an entry not stored yet.
void expectHighlightOnFormEntry(const char *where)
{
    // SCOPED_TRACE adds the step's name to any failure reported inside this helper.
    SCOPED_TRACE(where);
    TTreeNode *node = highlighted();
    EXPECT_EQ(TreeForm->CurrentNode(), node);
    // An entry being inserted has no node yet, so nothing may be highlighted.
    if (dbm->aInfo->State() == DataSetState::Insert) {
        EXPECT_EQ(node, nullptr);
        return;
    }
    ASSERT_NE(node, nullptr);
    ASSERT_NE(TTreeForm::DataOf(node), nullptr);
    // Value[1] of the node's data is compared with DBText1, the Id the form shows.
    EXPECT_EQ(TTreeForm::DataOf(node)->Value[1].toString(), MeriloMain->DBText1->text());
}

TEST_F(MainWindow, HighlightStaysOnTheEntryInTheForm)
{
    // A child under 3 makes "03 Infos" a node with children for the refused drop at the end.
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (40, 3, 'Kind')", "");
    // An edited entry is saved by a click on another node, which is then highlighted.
    click(topNode("03 Infos"));
    typeInto(MeriloMain->DBEdit1, "Infos neu");
    click(topNode("05 Dokumente"));
    EXPECT_EQ(scalar("select Title from Info where Id=3"), "Infos neu");
    EXPECT_EQ(MeriloMain->DBText1->text(), "5");
    expectHighlightOnFormEntry("edit, then click");
    // "Neuer Untereintrag" goes under the entry shown and highlighted.
    MeriloMain->btSub->trigger();
    // The new child takes the highlighted entry, Id 5, as its parent.
    EXPECT_EQ(MeriloMain->eOid->text(), "5");
    expectHighlightOnFormEntry("new child");

    // A new entry without a title stops the click: the form keeps it, and no node is highlighted.
    app.dialogs.messages.clear();
    click(topNode("04 Diverses"));
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_EQ(app.dialogs.messages.last().text, "Titel fehlt!");
    expectHighlightOnFormEntry("Titel fehlt, new entry");
    // A drop is stopped the same way.
    app.dialogs.messages.clear();
    // "06 Geschäft" is dropped on "07 Privat" while the untitled new entry is pending. The drop is
    // stopped, and Id 6 keeps Oid 0.
    dropAt(topNode("06 Geschäft"), TreeForm->VisualRect(topNode("07 Privat")).center());
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_EQ(app.dialogs.messages.last().text, "Titel fehlt!");
    EXPECT_EQ(scalar("select Oid from Info where Id=6"), "0");
    expectHighlightOnFormEntry("Titel fehlt, drop");
    MeriloMain->btCancel->trigger();
    // Cancel brings the form back to Id 5, and the highlight must follow it.
    EXPECT_EQ(MeriloMain->DBText1->text(), "5");
    expectHighlightOnFormEntry("cancelled");

    // A stored entry without a title: the highlight goes back to it, and "Löschen" names it.
    typeInto(MeriloMain->DBEdit1, "");
    QTest::keyClick(MeriloMain->DBEdit1, Qt::Key_Delete);
    // The stored entry Id 5 now has an empty title, and the click on "08 Reserve" is refused.
    click(topNode("08 Reserve"));
    expectHighlightOnFormEntry("Titel fehlt, stored entry");
    app.dialogs.messageAnswers.push_back(mrNo);
    MeriloMain->btDel->trigger();
    // The delete question uses the stored title, not the emptied field.
    EXPECT_EQ(app.dialogs.messages.last().text, "Den Eintrag \"05 Dokumente\" löschen?");
    MeriloMain->btCancel->trigger();

    // A refused drop (under its own child) leaves form and highlight together.
    TTreeNode *infos = topNode("Infos neu");
    click(infos);
    ASSERT_EQ(infos->childCount(), 1);
    click(topNode("02 ToDo"));
    app.dialogs.messages.clear();
    dropAt(infos, TreeForm->VisualRect(infos->child(0)).center());
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_EQ(app.dialogs.messages.last().text, "Ein Eintrag kann nicht unter sich selbst stehen.");
    EXPECT_EQ(scalar("select Oid from Info where Id=3"), "0");
    expectHighlightOnFormEntry("refused drop");
}

TEST_F(MainWindow, AParentThatDoesNotExistIsRefused)
{
    click(topNode("04 Diverses"));
    app.dialogs.messages.clear();
    typeInto(MeriloMain->eOid, "999");
    // Oid 999 names no row, so Ok is refused with an error.
    MeriloMain->btOk->trigger();
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_EQ(app.dialogs.messages.last().type, MsgType::Error);
    EXPECT_TRUE(app.dialogs.messages.last().text.startsWith("Einen Eintrag mit der Id 999 gibt es nicht"))
        << app.dialogs.messages.last().text.toStdString();
    // The form stays open on what was typed; the store and the tree keep the entry where it was.
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Edit);
    EXPECT_EQ(MeriloMain->eOid->text(), "999");
    // The store keeps Id 4 at Oid 0 while the form keeps the typed 999.
    EXPECT_EQ(scalar("select Oid from Info where Id=4"), "0");
    ASSERT_NE(topNode("04 Diverses"), nullptr);
    expectHighlightOnFormEntry("refused parent");
    // An existing parent is taken.
    typeInto(MeriloMain->eOid, "2");
    MeriloMain->btOk->trigger();
    EXPECT_EQ(scalar("select Oid from Info where Id=4"), "2");
    expectHighlightOnFormEntry("parent taken");

    // A new entry under a parent that does not exist is refused too.
    MeriloMain->btNeu->trigger();
    typeInto(MeriloMain->DBEdit1, "Neu");
    // Neither the new entry nor its missing parent 777 may reach the store.
    typeInto(MeriloMain->eOid, "777");
    app.dialogs.messages.clear();
    MeriloMain->btOk->trigger();
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_TRUE(app.dialogs.messages.last().text.startsWith("Einen Eintrag mit der Id 777 gibt es nicht"));
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Insert);
    EXPECT_EQ(scalar("select count(*) from Info where Title='Neu'"), "0");
    MeriloMain->btCancel->trigger();

    // An entry whose parent was deleted elsewhere can still be saved as it is.
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (60, 999, 'Waise')", "");
    MeriloMain->btRub0->trigger();
    click(topNode("Waise"));
    typeInto(MeriloMain->DBEdit1, "Waise neu");
    MeriloMain->btOk->trigger();
    EXPECT_EQ(scalar("select Title || ',' || Oid from Info where Id=60"), "Waise neu,999");
}

TEST_F(MainWindow, DeleteQuestionNamesTheEntryAndDefaultsToNo)
{
    click(topNode("02 ToDo"));
    app.dialogs.messageAnswers.push_back(mrNo);
    MeriloMain->btDel->trigger();
    EXPECT_EQ(app.dialogs.messages.last().text, "Den Eintrag \"02 ToDo\" löschen?");
    // The recorded default button is No, so a plain Enter would keep the entry.
    EXPECT_EQ(app.dialogs.lastTexts.defaultButton, int(mbNo));
    EXPECT_EQ(scalar("select count(*) from Info where Id=2"), "1");
    // Id 20 under 2 turns the question into its one-child form.
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (20, 2, 'Kind')", "");
    MeriloMain->btDel->trigger();   // no answer queued: the scripted "No"
    EXPECT_TRUE(app.dialogs.messages.last().text.startsWith("Den Eintrag \"02 ToDo\" mit einem Untereintrag löschen?"));
    EXPECT_EQ(app.dialogs.lastTexts.defaultButton, int(mbNo));
    EXPECT_EQ(scalar("select count(*) from Info where Id=2"), "1");
}

// A statement the store refuses halfway through a command: a trigger that aborts it.
void refuseIn(const char *trigger)
{
    // sqlite3_exec runs every statement in the string, so a case can create two triggers at once.
    // The error text is freed with sqlite3_free.
    char *error = nullptr;
    const int rc = sqlite3_exec(dbm->ADOConnection1->Handle(), trigger, nullptr, nullptr, &error);
    ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
}

QString entryTable()
{
    // Builds a snapshot of the whole table as "Id:Oid:Title" items joined by spaces, in Id order,
    // with a null Oid as "-". Comparing two snapshots shows any change at all.
    return scalar("select group_concat(Id || ':' || ifnull(Oid, '-') || ':' || Title, ' ') from (select * from Info order by Id)");
}

TEST_F(MainWindow, DeleteAndIdChangeAreAllOrNothing)
{
    // Two children of Id 5 let the triggers catch the children's step of a command.
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (40, 5, 'Kind A')", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (41, 5, 'Kind B')", "");
    struct Case
    {
        const char *what;
        const char *trigger;
    };
    // The first case aborts any change of Oid away from 5, which is the step that moves the
    // children. The second aborts changing Id 5 and deleting row 5.
    const Case cases[] = {
        {"children moved", "create trigger stop before update of Oid on Info when old.Oid = 5"
                           " begin select raise(abort, 'refused'); end"},
        {"entry changed", "create trigger stop before update of Id on Info when old.Id = 5 and new.Id <> 5"
                          " begin select raise(abort, 'refused'); end;"
                          "create trigger stop2 before delete on Info when old.Id = 5"
                          " begin select raise(abort, 'refused'); end"},
    };
    // Each case runs both Del and the Id change against the same trigger.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        refuseIn(c.trigger);
        const QString before = entryTable();
        click(topNode("05 Dokumente"));
        app.dialogs.messages.clear();
        app.dialogs.messageAnswers.push_back(mrYes);
        MeriloMain->btDel->trigger();
        // The snapshot is unchanged, so no step of the aborted delete remains.
        EXPECT_EQ(entryTable(), before);
        ASSERT_FALSE(app.dialogs.messages.isEmpty());
        // The message passes on the trigger's abort text.
        EXPECT_TRUE(app.dialogs.messages.last().text.contains("refused")) << app.dialogs.messages.last().text.toStdString();
        EXPECT_NE(topNode("05 Dokumente"), nullptr);

        app.dialogs.messages.clear();
        app.dialogs.inputs.push_back(QStringLiteral("50"));
        MeriloMain->btId->click();
        EXPECT_EQ(entryTable(), before);
        ASSERT_FALSE(app.dialogs.messages.isEmpty());
        // After the failed Id change the form still shows Id 5.
        EXPECT_EQ(MeriloMain->DBText1->text(), "5");
        MeriloMain->btCancel->trigger();
        // "if exists" is used because the first case creates no stop2.
        refuseIn("drop trigger if exists stop; drop trigger if exists stop2");
    }
    // Without the triggers both go through whole.
    click(topNode("05 Dokumente"));
    app.dialogs.inputs.push_back(QStringLiteral("50"));
    MeriloMain->btId->click();
    // Without the triggers the Id change moves both children to 50. The delete then removes 50 and
    // moves them to its parent, 0.
    EXPECT_EQ(scalar("select group_concat(Oid) from Info where Id in (40, 41)"), "50,50");
    app.dialogs.messageAnswers.push_back(mrYes);
    MeriloMain->btDel->trigger();
    EXPECT_EQ(scalar("select count(*) from Info where Id in (5, 50)"), "0");
    EXPECT_EQ(scalar("select group_concat(Oid) from Info where Id in (40, 41)"), "0,0");
}

} // namespace
