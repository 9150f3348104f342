// The main window worked by keyboard alone, and laid out on small screens.

#include "app/merilomain.h"

#include "data/adolib.h"
#include "data/infostore.h"
#include "grid/dbsearchform.h"
#include "platform/db/sqldataset.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/dbwidgets/dbrichedit.h"
#include "richtext/dbrtfform.h"
#include "support/appfixture.h"
#include "tree/treeform.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QString scalar(const QString &sql)
{
    SqlQuery q;
    q.Connection = dbm->ADOConnection1.get();
    q.SetSQL(sql);
    q.Open();
    return q.IsEmpty() ? QString() : q.FieldAt(0)->AsString();
}

TTreeNode *topNode(const QString &title)
{
    for (int i = 0; i < TreeForm->TopLevelCount(); ++i)
        if (TreeForm->TopLevel(i)->text(0) == title)
            return TreeForm->TopLevel(i);
    return nullptr;
}

// Key presses go where the focus is, as they would from a keyboard.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    QTest::keyClick(at, Qt::Key(key), modifiers);
}

QTextEdit *body()
{
    return MeriloMain->RtfForm->Editor;
}

class Keyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MeriloMain->activateWindow();
        QApplication::setActiveWindow(MeriloMain);
        ASSERT_TRUE(QTest::qWaitForWindowActive(MeriloMain));
        // Start on a node, as after a click: the form shows its entry.
        TreeForm->SetCurrentNode(topNode("03 Infos"));
        TreeForm->TreeClick(topNode("03 Infos"));
        TreeForm->Tree()->setFocus();
    }

    AppFixture app;
};

TEST_F(Keyboard, TabGoesFromTheTreeThroughTheFieldsIntoTheBodyAndCtrlTabLeavesIt)
{
    const QString before = body()->toPlainText();
    const QWidget *expected[] = {MeriloMain->DBEdit1, MeriloMain->eAblage1, MeriloMain->DBMemo1, body()};
    for (const QWidget *w : expected) {
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
    }
    // Arriving in the body typed nothing; a Tab there is a character.
    EXPECT_EQ(body()->toPlainText(), before);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), body());
    EXPECT_EQ(body()->toPlainText().count(QLatin1Char('\t')), before.count(QLatin1Char('\t')) + 1);
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(QApplication::focusWidget(), body());
    EXPECT_FALSE(body()->isAncestorOf(QApplication::focusWidget()));
    // Back the same way.
    body()->setFocus();
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), MeriloMain->DBMemo1);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), body());
    MeriloMain->btCancel->trigger();
}

TEST_F(Keyboard, EntryCommandsByShortcutWhereverTheFocusIs)
{
    // Ctrl+N from the tree: a new top-level entry, its title ready for typing.
    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(dbm->aInfo->State(), DataSetState::Insert);
    EXPECT_EQ(QApplication::focusWidget(), MeriloMain->DBEdit1);
    QTest::keyClicks(MeriloMain->DBEdit1, "Per Tastatur");
    // Into the body and saved from there: the body's own form has a Ctrl+S of its own.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), body());
    QTest::keyClicks(body(), "Text");
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Browse);
    const QString id = scalar("select Id from Info where Title='Per Tastatur'");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_FALSE(scalar("select Content from Info where Id=" + id).isEmpty());

    // Ctrl+Shift+N from the body: a child of the entry just saved.
    body()->setFocus();
    press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(dbm->aInfo->State(), DataSetState::Insert);
    EXPECT_EQ(MeriloMain->eOid->text(), id);
    QTest::keyClicks(MeriloMain->DBEdit1, "Kind");
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(scalar("select Oid from Info where Title='Kind'"), id);

    // Ctrl+N inside the body makes an entry too, not a new empty body.
    body()->setFocus();
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Insert);
    MeriloMain->btCancel->trigger();

    // Ctrl+F opens the search over the entry area, from a field and from the body.
    for (QWidget *from : {static_cast<QWidget *>(MeriloMain->DBEdit1), static_cast<QWidget *>(body())}) {
        MeriloMain->pEntry->setCurrentIndex(0);
        from->setFocus();
        press(Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(dbSearchForm->isVisible()) << from->objectName().toStdString();
        EXPECT_EQ(MeriloMain->pEntry->currentWidget(), MeriloMain->pSearchHost);
        MeriloMain->btSearch->trigger();   // hides it again
    }
}

TEST_F(Keyboard, DeleteOnANodeAsksAndInAFieldDeletesText)
{
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (60, 0, 'Weg damit')", "");
    MeriloMain->btRub0->trigger();
    TreeForm->SetCurrentNode(topNode("Weg damit"));
    TreeForm->TreeClick(topNode("Weg damit"));
    // In the title field Delete is a text key.
    MeriloMain->DBEdit1->setFocus();
    MeriloMain->DBEdit1->setCursorPosition(0);
    press(Qt::Key_Delete);
    EXPECT_TRUE(app.dialogs.messages.isEmpty());
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "eg damit");
    MeriloMain->btCancel->trigger();
    // On the node it asks; "Nein" keeps the entry, "Ja" deletes it.
    TreeForm->Tree()->setFocus();
    press(Qt::Key_Delete);
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_EQ(app.dialogs.messages.last().text, "Den Eintrag \"Weg damit\" löschen?");
    EXPECT_EQ(scalar("select count(*) from Info where Id=60"), "1");
    app.dialogs.messageAnswers.push_back(mrYes);
    press(Qt::Key_Delete);
    EXPECT_EQ(scalar("select count(*) from Info where Id=60"), "0");
    EXPECT_EQ(topNode("Weg damit"), nullptr);
}

// Enter in the in-place editor: the view hands the text over from the event loop.
void commit(QLineEdit *editor)
{
    QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 2000));
    QApplication::processEvents();
}

TEST_F(Keyboard, F2EditsTheNodesTitleInPlaceAndSavesIt)
{
    QTreeView *tree = TreeForm->Tree();
    TTreeNode *infos = topNode("03 Infos");
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(tree->isAncestorOf(editor));
    EXPECT_EQ(editor->text(), "03 Infos");
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "03 Wissen");
    commit(editor);
    EXPECT_EQ(scalar("select Title from Info where Id=3"), "03 Wissen");
    EXPECT_EQ(infos->text(0), "03 Wissen");
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "03 Wissen");
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Browse);

    // An empty title is refused as in the form; the node and the store keep the old one.
    tree->setFocus();
    press(Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    commit(editor);
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_EQ(app.dialogs.messages.last().text, "Titel fehlt!");
    EXPECT_EQ(scalar("select Title from Info where Id=3"), "03 Wissen");
    EXPECT_EQ(infos->text(0), "03 Wissen");
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Browse);

    // What the form held for another entry is saved before, not lost.
    QTest::keyClicks(MeriloMain->DBEdit1, " neu");   // typed into "03 Wissen"
    TTreeNode *todo = topNode("02 ToDo");
    TreeForm->SetCurrentNode(todo);
    tree->setFocus();
    press(Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "!");
    commit(editor);
    EXPECT_EQ(scalar("select Title from Info where Id=2"), "02 ToDo!");
    EXPECT_EQ(scalar("select Title from Info where Id=3"), "03 Wissen neu");
}

// The window as a screen of this size leaves it (title bar and panel off).
void fitTo(int width, int height)
{
    MeriloMain->showNormal();
    MeriloMain->resize(width, height - 40);
    QApplication::processEvents();
}

// Whether the button is shown whole where it stands on the grabbed window: on it, not behind
// the toolbar's arrow, and painted there as it paints itself.
bool shownWhole(const QImage &shot, QWidget *button)
{
    if (!button || !button->isVisible())
        return false;
    const QRect at(button->mapTo(MeriloMain, QPoint(0, 0)), button->size());
    if (!shot.rect().contains(at) || button->width() < button->sizeHint().width())
        return false;
    return shot.copy(at) == button->grab().toImage().convertToFormat(shot.format());
}

QWidget *buttonOf(QAction *a)
{
    for (QToolBar *bar : {MeriloMain->ToolBar2, MeriloMain->ToolBar3})
        if (QWidget *w = bar->widgetForAction(a); w && w->isVisible())
            return w;
    return nullptr;
}

TEST_F(Keyboard, SmallScreensShowTheCommandsThatMatter)
{
    const QList<QAction *> all = {MeriloMain->btRub0, MeriloMain->btSearch, MeriloMain->btNeu, MeriloMain->btSub,
                                  MeriloMain->btDupli, MeriloMain->btDel, MeriloMain->brPriview,
                                  MeriloMain->btCancel, MeriloMain->btOk};
    struct Case
    {
        int width, height;
        QList<QAction *> shown;   // each shown whole on the window
        int linkWidth;            // the Link field at least this wide
    };
    const Case cases[] = {
        {1280, 800, all, 300},
        {1024, 768, all, 250},
        {800, 600, {MeriloMain->btCancel, MeriloMain->btOk}, 150},
    };
    for (const Case &c : cases) {
        fitTo(c.width, c.height);
        const QImage shot = MeriloMain->grab().toImage();
        for (QAction *a : c.shown)
            EXPECT_TRUE(shownWhole(shot, buttonOf(a))) << c.width << " " << a->text().toStdString();
        // Every command stays reachable: on the window or in the "Eintrag" menu.
        for (QAction *a : all)
            EXPECT_TRUE(buttonOf(a) || MeriloMain->mnEntry->actions().contains(a)) << a->text().toStdString();
        // With all commands in view, the toolbar's arrow has nothing to offer.
        const auto *arrow = MeriloMain->ToolBar2->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        if (c.shown == all) {
            EXPECT_TRUE(!arrow || !arrow->isVisible()) << c.width;
        }
        EXPECT_GE(MeriloMain->eAblage1->width(), c.linkWidth) << c.width;
    }
}

} // namespace
