#include "tree/treeform.h"

#include "platform/db/memdataset.h"
#include "support/memtable.h"

#include <QAbstractItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QPoint centerOf(TTreeForm &form, TTreeNode *item)
{
    return form.VisualRect(item).center();
}

TEST(TreeForm, AddDataSetFillsPayloadsAndPlacesNodes)
{
    const int before = TTreeForm::LivePayloads();
    {
        TTreeForm form;
        auto ds = MakeMemTable(3);
        EXPECT_EQ(form.AddDataSet(ds.get(), "Title,Id", true), 3);
        ASSERT_EQ(form.TopLevelCount(), 3);
        EXPECT_TRUE(ds->Eof());
        TTreeData *d = TTreeForm::DataOf(form.TopLevel(1));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Text, "T2");
        EXPECT_EQ(d->Value[0].toString(), "T2");
        EXPECT_EQ(d->Value[1].toInt(), 2);
        EXPECT_FALSE(d->Value[2].isValid());
        EXPECT_EQ(d->Id, 1);
        EXPECT_EQ(d->Level, 0);
        EXPECT_EQ(d->Node, form.TopLevel(1));

        // Children go under the selected node; siblings beside it.
        form.SetCurrentNode(form.TopLevel(0));
        EXPECT_EQ(form.AddDataSet(ds.get(), "Title;Id", true), 3);
        EXPECT_EQ(form.TopLevel(0)->childCount(), 3);
        EXPECT_EQ(TTreeForm::DataOf(form.TopLevel(0)->child(2))->Level, 1);
        form.Add("lose", false);
        EXPECT_EQ(form.TopLevelCount(), 4);
        EXPECT_EQ(TTreeForm::DataOf(form.TopLevel(3)), nullptr);

        auto empty = MakeMemTable(0);
        EXPECT_EQ(form.AddDataSet(empty.get(), "Title", true), 0);
        empty->Close();
        EXPECT_EQ(form.AddDataSet(empty.get(), "Title", true), 0);
        EXPECT_EQ(TTreeForm::LivePayloads(), before + 6);

        form.SetCurrentNode(form.TopLevel(0));
        form.Delete(true);                                 // children only
        EXPECT_EQ(form.TopLevel(0)->childCount(), 0);
        EXPECT_EQ(TTreeForm::LivePayloads(), before + 3);
        form.Delete(false);
        EXPECT_EQ(form.TopLevelCount(), 3);
        EXPECT_EQ(TTreeForm::LivePayloads(), before + 2);
        form.Clear();
        EXPECT_EQ(TTreeForm::LivePayloads(), before);
        form.AddDataSet(ds.get(), "Title,Id", true);
    }
    EXPECT_EQ(TTreeForm::LivePayloads(), before);          // freed with the tree
}

TEST(TreeForm, UnknownFieldStopsAndReenablesControls)
{
    TTreeForm form;
    auto ds = MakeMemTable(2);
    EXPECT_ANY_THROW(form.AddDataSet(ds.get(), "Title,Nope", true));
    EXPECT_FALSE(ds->ControlsDisabled());
}

TEST(TreeForm, MouseClickReportsAndKeyboardWhenTheKeyIsLetGo)
{
    TTreeForm form;
    form.resize(300, 300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto ds = MakeMemTable(3);
    form.AddDataSet(ds.get(), "Title,Id", true);
    QList<int> clicked;
    form.NodeClick = [&](TTreeForm *, TTreeData *d) { clicked.append(d->Value[1].toInt()); };
    QTreeView *tree = form.Tree();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centerOf(form, form.TopLevel(1)));
    ASSERT_EQ(clicked, QList<int>{2});
    EXPECT_EQ(form.CurrData->Idx, 1);
    tree->setFocus();
    QTest::keyPress(tree, Qt::Key_Down);
    EXPECT_EQ(form.CurrentNode(), form.TopLevel(2));
    EXPECT_EQ(clicked.size(), 1);                          // nothing while the key is held
    QTest::keyRelease(tree, Qt::Key_Down);
    EXPECT_EQ(clicked, (QList<int>{2, 3}));
    form.Add("ohne Daten", false);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centerOf(form, form.TopLevel(3)));
    EXPECT_EQ(clicked.size(), 2);
    EXPECT_EQ(form.CurrData, nullptr);
}

// A loader that gives every node three children; children of nodes with Ids below 10 have
// children of their own again.
void fetchThree(TTreeForm *form, TTreeNode *node, int &fetched)
{
    ++fetched;
    const qlonglong id = TTreeForm::DataOf(node)->Value[1].toLongLong();
    std::vector<TTreeNode *> kids;
    for (int i = 1; i <= 3; ++i) {
        const QString t = QStringLiteral("K%1").arg(id * 10 + i);
        kids.push_back(TTreeForm::MakeNode(t, t, id * 10 + i, id < 10));
    }
    form->SetChildren(node, std::move(kids));
}

TEST(TreeForm, PendingChildrenShowAnExpanderAndLoadOnceWhenOpened)
{
    const int before = TTreeForm::LivePayloads();
    TTreeForm form;
    form.resize(300, 300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    int fetched = 0;
    form.FetchChildren = [&](TTreeForm *f, TTreeNode *n) { fetchThree(f, n, fetched); };
    TTreeNode *a = TTreeForm::MakeNode("A", "A", 1, true);
    TTreeNode *b = TTreeForm::MakeNode("B", "B", 2, false);
    form.AddChildren(nullptr, {a, b});
    const QAbstractItemModel *m = form.Tree()->model();
    EXPECT_TRUE(m->hasChildren(form.IndexOf(a)));
    EXPECT_FALSE(m->hasChildren(form.IndexOf(b)));
    EXPECT_EQ(m->rowCount(form.IndexOf(a)), 0);
    EXPECT_EQ(fetched, 0);

    // The expander, clicked as a user does, opens the node and loads its children.
    const QRect row = form.VisualRect(a);
    QTest::mouseClick(form.Tree()->viewport(), Qt::LeftButton, {}, QPoint(row.left() - 9, row.center().y()));
    ASSERT_EQ(fetched, 1);
    EXPECT_TRUE(a->isExpanded());
    ASSERT_EQ(a->childCount(), 3);
    EXPECT_EQ(a->child(2)->text(0), "K13");
    EXPECT_EQ(a->child(2)->parent(), a);
    EXPECT_EQ(TTreeForm::DataOf(a->child(2))->Level, 1);
    EXPECT_EQ(TTreeForm::DataOf(a->child(2))->Id, 2);
    EXPECT_TRUE(form.VisualRect(a->child(2)).isValid());   // laid out below its parent
    a->setExpanded(false);
    a->setExpanded(true);
    EXPECT_EQ(fetched, 1);                                 // loaded once

    // A pending node that turns out to have none loses its expander.
    form.FetchChildren = [&](TTreeForm *, TTreeNode *) { ++fetched; };
    TTreeNode *empty = a->child(0);
    empty->setExpanded(true);
    EXPECT_EQ(fetched, 2);
    EXPECT_FALSE(m->hasChildren(form.IndexOf(empty)));

    // Opening everything loads what is pending, level by level.
    form.FetchChildren = [&](TTreeForm *f, TTreeNode *n) { fetchThree(f, n, fetched); };
    form.ExpandAll();
    EXPECT_EQ(fetched, 4);                                 // K12 and K13; their children have none
    ASSERT_EQ(a->child(1)->childCount(), 3);
    EXPECT_TRUE(a->child(1)->isExpanded());
    EXPECT_EQ(form.FindNodes(1, 133).value(0), a->child(2)->child(2));
    EXPECT_EQ(TTreeForm::LivePayloads(), before + 2 + 3 + 6);

    // Removing a node frees it with everything below; the clicked node goes with it.
    form.TreeClick(a->child(1)->child(0));
    EXPECT_EQ(form.CurrData->Idx, 3);                      // A, K11, K12, K121
    form.RemoveNode(a);
    EXPECT_EQ(form.CurrNode, nullptr);
    EXPECT_EQ(form.TopLevelCount(), 1);
    EXPECT_EQ(form.TopLevel(0), b);
    EXPECT_EQ(TTreeForm::LivePayloads(), before + 1);
}

TEST(TreeForm, CompactRowsAreMadeIntoNodesOnlyWhenAskedFor)
{
    const int before = TTreeForm::LivePayloads();
    TTreeForm form;
    form.resize(300, 300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TTreeNode *top = TTreeForm::MakeNode("Oben", "Oben", 1, true);
    form.AddChildren(nullptr, {top});
    TTreeRows rows;
    const QByteArray longTitle(40000, 'x');   // longer than a block of text
    for (int i = 0; i < 3000; ++i) {
        const QByteArray t = i == 1500 ? longTitle : QStringLiteral("Zeile %1 ä").arg(i).toUtf8();
        rows.add(100 + i, t.constData(), int(t.size()), i % 1000 == 0);
    }
    form.SetChildRows(top, std::move(rows));
    top->setExpanded(true);
    const QAbstractItemModel *m = form.Tree()->model();
    const QModelIndex up = form.IndexOf(top);
    ASSERT_EQ(m->rowCount(up), 3000);
    EXPECT_EQ(m->index(2999, 0, up).data().toString(), "Zeile 2999 ä");
    EXPECT_EQ(m->index(1500, 0, up).data().toString().size(), 40000);
    EXPECT_TRUE(m->hasChildren(m->index(2000, 0, up)));
    EXPECT_FALSE(m->hasChildren(m->index(2001, 0, up)));
    EXPECT_EQ(TTreeForm::LivePayloads(), before + 1);       // painted and asked, nothing made

    // A lookup makes the row it finds; a click reports the row clicked.
    const QList<TTreeNode *> found = form.FindNodes(1, 2100);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->text(0), "Zeile 2000 ä");
    EXPECT_EQ(found[0]->parent(), top);
    EXPECT_TRUE(found[0]->childrenPending());
    EXPECT_EQ(TTreeForm::DataOf(found[0])->Level, 1);
    EXPECT_EQ(TTreeForm::LivePayloads(), before + 2);
    QList<qlonglong> clicked;
    form.NodeClick = [&](TTreeForm *, TTreeData *d) { clicked.append(d->Value[1].toLongLong()); };
    QTest::mouseClick(form.Tree()->viewport(), Qt::LeftButton, {}, form.VisualRect(top->child(1)).center());
    EXPECT_EQ(clicked, QList<qlonglong>{101});
    EXPECT_EQ(form.CurrData->Idx, 2);

    // Adding beside compact rows makes the level whole first; the order stays.
    TTreeData d;
    d.Text = "Neu";
    d.Value[0] = d.Text;
    d.Value[1] = 150;
    TTreeNode *added = form.InsertSorted(d, top, 1);
    EXPECT_EQ(top->indexOfChild(added), 51);
    EXPECT_EQ(top->child(50)->text(0), "Zeile 50 ä");
    EXPECT_EQ(top->child(52)->text(0), "Zeile 51 ä");
    EXPECT_EQ(TTreeForm::LivePayloads(), before + 1 + 3001);
    form.SetChildRows(top, TTreeRows());
    EXPECT_EQ(TTreeForm::LivePayloads(), before + 1);
    EXPECT_EQ(form.CurrNode, nullptr);
}

} // namespace

namespace {

TEST(TreeForm, SelectingNoNodeLeavesNoHighlight)
{
    TTreeForm form;
    auto ds = MakeMemTable(3);
    form.AddDataSet(ds.get(), "Title,Id", true);
    form.resize(200, 200);
    form.show();
    // A click highlights its node; selecting none afterwards takes the highlight away with the
    // current node, so no node looks chosen that commands would not act on.
    QTest::mouseClick(form.Tree()->viewport(), Qt::LeftButton, {}, centerOf(form, form.TopLevel(1)));
    ASSERT_EQ(form.Tree()->selectionModel()->selectedRows().size(), 1);
    form.SelectQuietly(nullptr);
    EXPECT_EQ(form.CurrentNode(), nullptr);
    EXPECT_EQ(form.CurrData, nullptr);
    EXPECT_TRUE(form.Tree()->selectionModel()->selectedRows().isEmpty());
    form.SelectQuietly(form.TopLevel(2));
    const QModelIndexList rows = form.Tree()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(TTreeForm::NodeOf(rows.first()), form.TopLevel(2));
}

TEST(TreeForm, TitleEditedInPlaceOnlyWhereTheCallerTakesIt)
{
    TTreeForm form;
    form.show();
    auto ds = MakeMemTable(2);
    form.AddDataSet(ds.get(), "Title,Id", true);
    QTreeView *tree = form.Tree();
    form.SetCurrentNode(form.TopLevel(0));
    // Without a taker F2 opens nothing: a title typed there would go nowhere.
    EXPECT_FALSE(form.EditCurrentTitle());
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F2);
    EXPECT_EQ(tree->indexWidget(tree->currentIndex()), nullptr);

    QStringList taken;
    form.NodeRename = [&](TTreeForm *, TTreeData *d, const QString &title) {
        taken << d->Value[1].toString() + "=" + title;
    };
    QAbstractItemModel *model = tree->model();
    const QModelIndex first = model->index(0, 0, QModelIndex());
    EXPECT_TRUE(model->flags(first) & Qt::ItemIsEditable);
    // An unchanged title is no change; a changed one is handed over with its node's payload
    // once the event loop runs (the editor has closed by then).
    EXPECT_FALSE(model->setData(first, "T1", Qt::EditRole));
    EXPECT_TRUE(model->setData(first, "Neu", Qt::EditRole));
    model->setData(model->index(1, 0, QModelIndex()), "Auch neu", Qt::EditRole);
    EXPECT_TRUE(taken.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(taken, (QStringList{"1=Neu", "2=Auch neu"}));
    // A node gone before its turn takes nothing with it.
    model->setData(first, "Weg", Qt::EditRole);
    form.Clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(taken.size(), 2);
    form.AddDataSet(ds.get(), "Title,Id", true);
    form.SetCurrentNode(form.TopLevel(0));
    // The tree shows what the caller stores, not what was typed.
    EXPECT_EQ(form.TopLevel(0)->text(0), "T1");
    // F2 opens the node's title for typing.
    QTest::keyClick(tree, Qt::Key_F2);
    EXPECT_NE(tree->indexWidget(tree->currentIndex()), nullptr);
}

} // namespace
