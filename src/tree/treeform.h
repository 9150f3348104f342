#pragma once
// The tree panel: one tree view whose nodes stand for records. Each node carries a payload with
// up to four field values of its record; a mouse click on a node is reported to NodeClick.

#include <QTreeWidget>
#include <QVariant>
#include <QWidget>
#include <array>
#include <functional>

class DataSet;
class TTreeForm;

class TTreeData
{
public:
    int Id = 0;                 // index among its siblings when added
    int Idx = 0;                // absolute index in the tree, set on a click
    int Level = 0;              // depth, 0 for a top-level node
    QTreeWidgetItem *Node = nullptr;
    void *Ptr = nullptr;        // free for the caller
    QString Text;
    QVariant Tag;               // free for the caller
    std::array<QVariant, 4> Value;
};

class TTreeForm : public QWidget
{
    Q_OBJECT
public:
    explicit TTreeForm(QWidget *parent = nullptr);
    ~TTreeForm() override;

    int ImgIdx = 6;
    int ImgExp = -1;
    int ImgSel = 2;
    QTreeWidgetItem *CurrNode = nullptr;
    TTreeData *CurrData = nullptr;
    std::function<void(TTreeForm *, TTreeData *)> NodeClick = [](TTreeForm *, TTreeData *) {};
    // A node dropped onto another (target) or onto the empty area (target null). The tree
    // itself moves nothing: the callback decides and puts the nodes where the data says.
    std::function<void(TTreeForm *, TTreeData *dragged, TTreeData *target)> NodeDrop;

    void Clear();
    void Delete(bool child);
    int AddDataSet(DataSet *ds, const QString &fields, bool child);
    QTreeWidgetItem *AddData(TTreeData *d, bool child);   // takes ownership of d
    QTreeWidgetItem *Add(const QString &s, bool child);
    // Nodes whose payload holds value in Value slot `slot` (numbers compared as numbers).
    QList<QTreeWidgetItem *> FindNodes(int slot, const QVariant &value) const;
    // Removes those nodes with their children; returns how many were removed.
    int RemoveNodes(int slot, const QVariant &value);
    // Removes one node with its children.
    void RemoveNode(QTreeWidgetItem *node);

    QTreeWidget *Tree() const { return m_tree; }
    // The payload a node carries, or nullptr.
    static TTreeData *DataOf(QTreeWidgetItem *node);
    // Number of payloads alive (they die with their nodes).
    static int LivePayloads();

    // The node pictures; index as in ImgIdx/ImgSel.
    static QIcon NodeImage(int index);

    void TreeClick(QTreeWidgetItem *item);
    // Adds a node under parent (top level when null), among its siblings in the order of the
    // numbers in Value slot `slot`.
    QTreeWidgetItem *InsertSorted(TTreeData *d, QTreeWidgetItem *parent, int slot);
    // Selects a node without reporting it as a click.
    void SelectQuietly(QTreeWidgetItem *node);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidgetItem *place(QTreeWidgetItem *node, bool child);
    void decorate(QTreeWidgetItem *node) const;

    QTreeWidget *m_tree;
};

extern TTreeForm *TreeForm;
