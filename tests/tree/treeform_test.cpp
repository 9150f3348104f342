#include "tree/treeform.h"

#include "platform/db/memdataset.h"
#include "support/memtable.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

QPoint centerOf(QTreeWidget *tree, QTreeWidgetItem *item)
{
    return tree->visualItemRect(item).center();
}

TEST(TreeForm, AddDataSetFillsPayloadsAndPlacesNodes)
{
    const int before = TTreeForm::LivePayloads();
    {
        TTreeForm form;
        auto ds = MakeMemTable(3);
        EXPECT_EQ(form.AddDataSet(ds.get(), "Title,Id", true), 3);
        ASSERT_EQ(form.Tree()->topLevelItemCount(), 3);
        EXPECT_TRUE(ds->Eof());
        TTreeData *d = TTreeForm::DataOf(form.Tree()->topLevelItem(1));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Text, "T2");
        EXPECT_EQ(d->Value[0].toString(), "T2");
        EXPECT_EQ(d->Value[1].toInt(), 2);
        EXPECT_FALSE(d->Value[2].isValid());
        EXPECT_EQ(d->Id, 1);
        EXPECT_EQ(d->Level, 0);
        EXPECT_EQ(d->Node, form.Tree()->topLevelItem(1));

        // Children go under the selected node; siblings beside it.
        form.Tree()->setCurrentItem(form.Tree()->topLevelItem(0));
        EXPECT_EQ(form.AddDataSet(ds.get(), "Title;Id", true), 3);
        EXPECT_EQ(form.Tree()->topLevelItem(0)->childCount(), 3);
        EXPECT_EQ(TTreeForm::DataOf(form.Tree()->topLevelItem(0)->child(2))->Level, 1);
        form.Add("lose", false);
        EXPECT_EQ(form.Tree()->topLevelItemCount(), 4);
        EXPECT_EQ(TTreeForm::DataOf(form.Tree()->topLevelItem(3)), nullptr);

        auto empty = MakeMemTable(0);
        EXPECT_EQ(form.AddDataSet(empty.get(), "Title", true), 0);
        empty->Close();
        EXPECT_EQ(form.AddDataSet(empty.get(), "Title", true), 0);
        EXPECT_EQ(TTreeForm::LivePayloads(), before + 6);

        form.Tree()->setCurrentItem(form.Tree()->topLevelItem(0));
        form.Delete(true);                                 // children only
        EXPECT_EQ(form.Tree()->topLevelItem(0)->childCount(), 0);
        EXPECT_EQ(TTreeForm::LivePayloads(), before + 3);
        form.Delete(false);
        EXPECT_EQ(form.Tree()->topLevelItemCount(), 3);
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
    QTreeWidget *tree = form.Tree();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centerOf(tree, tree->topLevelItem(1)));
    ASSERT_EQ(clicked, QList<int>{2});
    EXPECT_EQ(form.CurrData->Idx, 1);
    tree->setFocus();
    QTest::keyPress(tree, Qt::Key_Down);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(2));
    EXPECT_EQ(clicked.size(), 1);                          // nothing while the key is held
    QTest::keyRelease(tree, Qt::Key_Down);
    EXPECT_EQ(clicked, (QList<int>{2, 3}));
    form.Add("ohne Daten", false);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centerOf(tree, tree->topLevelItem(3)));
    EXPECT_EQ(clicked.size(), 2);
    EXPECT_EQ(form.CurrData, nullptr);
}

} // namespace
