// The entry body in the running program: typed and formatted in the embedded editor, saved
// with "Ok", shown again after switching entries, and stored in the database file.
#include "app/merilomain.h"
#include "data/infostore.h"
#include "platform/db/sqldataset.h"
#include "platform/dbwidgets/richbytes.h"
#include "platform/dbwidgets/dbrichedit.h"
#include "richtext/dbrtfform.h"
#include "support/appfixture.h"
#include "tree/treeform.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

void clickNode(int topIndex)
{
    QTreeView *tree = TreeForm->Tree();
    TTreeNode *node = TreeForm->TopLevel(topIndex);
    ASSERT_NE(node, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, TreeForm->VisualRect(node).center());
}

bool boldAt(TDBRtfForm *form, int pos)
{
    QTextCursor c(form->Editor->document());
    c.setPosition(pos + 1);
    return c.charFormat().font().bold();
}

} // namespace

TEST(MainWindowBody, TypedBodySurvivesSwitchingAndIsStored)
{
    AppFixture app;
    TDBRtfForm *form = MeriloMain->RtfForm;
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->parentWidget(), MeriloMain->pRtf);
    EXPECT_FALSE(form->menuBar()->isVisible());
    EXPECT_FALSE(form->btOpen->isVisible());

    clickNode(1);
    form->Editor->setFocus();
    QTest::keyClicks(form->Editor, QStringLiteral("Einkauf "));
    form->btBold->trigger();
    QTest::keyClicks(form->Editor, QStringLiteral("Brot"));
    EXPECT_EQ(form->StatusModified->text(), QStringLiteral("geändert"));
    MeriloMain->btOk->trigger();
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Browse);

    clickNode(2);
    EXPECT_EQ(form->Editor->toPlainText(), QString());
    EXPECT_EQ(form->StatusModified->text(), QString());
    clickNode(1);
    EXPECT_EQ(form->Editor->toPlainText(), QStringLiteral("Einkauf Brot"));
    EXPECT_TRUE(boldAt(form, 9));
    EXPECT_FALSE(boldAt(form, 2));

    // The body is in the database file, as RTF with the bold run.
    SqlQuery q;
    q.Connection = dbm->ADOConnection1.get();
    q.SetSQL(QStringLiteral("select Content from Info where Id=2"));
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    const QByteArray stored = q.FieldAt(0)->AsBytes();
    EXPECT_TRUE(stored.startsWith("{\\rtf1"));
    QTextDocument doc;
    SetDocumentBytes(&doc, stored);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Einkauf Brot"));
    QTextCursor c(&doc);
    c.setPosition(10);
    EXPECT_TRUE(c.charFormat().font().bold());
}

// The body is written into the entry only when the entry is saved: a click on another node
// and closing the window are such saves, so nothing typed is lost to either.
TEST(MainWindowBody, TypedBodyIsStoredByAClickAndByClosing)
{
    AppFixture app;
    TDBRtfForm *form = MeriloMain->RtfForm;
    auto storedText = [](int id) {
        SqlQuery q;
        q.Connection = dbm->ADOConnection1.get();
        q.SetSQL(QStringLiteral("select Content from Info where Id=") + QString::number(id));
        q.Open();
        QTextDocument doc;
        SetDocumentBytes(&doc, q.FieldAt(0)->AsBytes());
        return doc.toPlainText();
    };

    clickNode(3);
    form->Editor->setFocus();
    QTest::keyClicks(form->Editor, QStringLiteral("Notiz"));
    EXPECT_TRUE(dbm->aInfo->Modified());
    clickNode(4);
    EXPECT_EQ(storedText(4), QStringLiteral("Notiz"));

    form->Editor->setFocus();
    QTest::keyClicks(form->Editor, QStringLiteral("beim Schließen"));
    EXPECT_TRUE(MeriloMain->close());
    EXPECT_EQ(storedText(5), QStringLiteral("beim Schließen"));
}

// "Neu" in the entry's editor empties the body as an edit of the entry: the editor shows it as
// changed, "Rückgängig" takes it back, and the entry's "Abbrechen" restores the stored body.
TEST(MainWindowBody, NewInTheEditorIsUndoneByTheEntrysCancel)
{
    AppFixture app;
    TDBRtfForm *form = MeriloMain->RtfForm;
    auto storedContent = [] {
        SqlQuery q;
        q.Connection = dbm->ADOConnection1.get();
        q.SetSQL(QStringLiteral("select Content from Info where Id=2"));
        q.Open();
        return q.FieldAt(0)->AsBytes();
    };
    clickNode(1);
    form->Editor->setFocus();
    QTest::keyClicks(form->Editor, QStringLiteral("Wichtiger Text"));
    MeriloMain->btOk->trigger();
    const QByteArray saved = storedContent();
    ASSERT_FALSE(saved.isEmpty());

    app.dialogs.messageAnswers = {mrYes};
    form->btNew->trigger();
    EXPECT_EQ(app.dialogs.lastTexts.defaultButton, mbNo);
    EXPECT_EQ(form->Editor->toPlainText(), QString());
    EXPECT_EQ(form->StatusModified->text(), QStringLiteral("geändert"));
    EXPECT_TRUE(dbm->aInfo->Modified());
    ASSERT_TRUE(form->btUndo->isEnabled());
    form->btUndo->trigger();
    EXPECT_EQ(form->Editor->toPlainText(), QStringLiteral("Wichtiger Text"));

    app.dialogs.messageAnswers = {mrYes};
    form->btNew->trigger();
    MeriloMain->btCancel->trigger();
    EXPECT_EQ(form->Editor->toPlainText(), QStringLiteral("Wichtiger Text"));
    EXPECT_EQ(form->StatusModified->text(), QString());
    clickNode(2);
    clickNode(1);
    EXPECT_EQ(form->Editor->toPlainText(), QStringLiteral("Wichtiger Text"));
    EXPECT_EQ(storedContent(), saved);
}
