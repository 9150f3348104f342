#pragma once
// The tree panel: one tree view whose nodes stand for records. Each node carries a payload with
// up to four field values of its record; a mouse click on a node is reported to NodeClick.
//
// The nodes are light objects behind an item model: the view asks only for the rows it shows,
// so a level of many thousand nodes costs one small object per row and nothing per row on
// screen until it is painted. A node may announce children that are not loaded yet: it shows
// an expander, and opening it asks FetchChildren to put them there.

#include <QTreeView>
#include <QVariant>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class DataSet;
class TTreeForm;
class TTreeNode;
class TTreeModel;

class TTreeData
{
public:
    int Id = 0;                 // index among its siblings when added
    int Idx = 0;                // absolute index in the tree, set on a click
    int Level = 0;              // depth, 0 for a top-level node
    TTreeNode *Node = nullptr;
    void *Ptr = nullptr;        // free for the caller
    QString Text;
    QVariant Tag;               // free for the caller
    std::array<QVariant, 4> Value;
};

// The rows of one level as read, kept compact: a node object is made for a row only when
// something asks for it (a click, a lookup, its own children); the view paints from here.
// Held in blocks of a fixed size, so a level of any length never moves what it has read and
// never asks for one large piece of memory.
class TTreeRows
{
public:
    void add(qint64 id, const char *utf8, int bytes, bool hasChildren);
    int size() const { return m_count; }
    qint64 id(int i) const { return row(i).id; }
    bool pending(int i) const { return row(i).pending; }
    QString title(int i) const;

private:
    struct Row
    {
        qint64 id;
        int block;    // of the text
        int start;
        int bytes;
        bool pending;
    };
    static constexpr int kRowsPerBlock = 1024;
    static constexpr int kTextBlock = 32 * 1024;
    const Row &row(int i) const { return m_rows[size_t(i / kRowsPerBlock)][size_t(i % kRowsPerBlock)]; }

    std::vector<std::unique_ptr<Row[]>> m_rows;
    std::vector<std::unique_ptr<char[]>> m_text;
    std::vector<int> m_textSize;   // a title longer than a block gets a block of its own
    int m_count = 0;
    int m_used = 0;                // bytes used in the last text block
};

// One node. Made free-standing, then handed to the tree (which owns it from then on); changes
// to a node in the tree are shown at once.
class TTreeNode
{
public:
    explicit TTreeNode(const QString &text = QString());
    TTreeNode(const TTreeNode &) = delete;
    TTreeNode &operator=(const TTreeNode &) = delete;
    ~TTreeNode();   // with its children

    QString text(int column = 0) const;
    void setText(int column, const QString &text);
    TTreeNode *parent() const;   // null at the top level
    int childCount() const { return int(m_children.size()); }
    TTreeNode *child(int i) const;
    int indexOfChild(const TTreeNode *node) const;
    bool isExpanded() const;
    void setExpanded(bool expanded);
    // Children not loaded yet: the node shows an expander and opening it loads them.
    bool childrenPending() const { return m_pending; }
    void setChildrenPending(bool pending);
    // Takes the children out of the tree; the caller owns them.
    QList<TTreeNode *> takeChildren();
    void addChild(TTreeNode *node);
    TTreeForm *form() const { return m_form; }

private:
    friend class TTreeForm;
    friend class TTreeModel;
    // The child in row i, made from the compact rows when it is not made yet.
    TTreeNode *made(int i) const;
    void makeAll();
    int depth() const;

    TTreeNode *m_parent = nullptr;   // the invisible root for top-level nodes in a tree
    TTreeForm *m_form = nullptr;
    std::vector<TTreeNode *> m_children;   // null: not made yet, described by m_rows
    std::unique_ptr<TTreeRows> m_rows;
    int m_row = 0;
    bool m_pending = false;
    bool m_hasData = false;
    QString m_text;
    TTreeData m_data;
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
    TTreeNode *CurrNode = nullptr;
    TTreeData *CurrData = nullptr;
    std::function<void(TTreeForm *, TTreeData *)> NodeClick = [](TTreeForm *, TTreeData *) {};
    // A node dropped onto another (target) or onto the empty area (target null). The tree
    // itself moves nothing: the callback decides and puts the nodes where the data says.
    std::function<void(TTreeForm *, TTreeData *dragged, TTreeData *target)> NodeDrop;
    // Puts the children of a node whose children are pending (SetChildren); called when the
    // node is opened. Without it pending nodes open empty.
    std::function<void(TTreeForm *, TTreeNode *)> FetchChildren;
    // A node's title typed in place (F2), handed over from the event loop once the editor has
    // closed; the taker sets the node's text to what it stores. Without it titles cannot be
    // edited in place.
    std::function<void(TTreeForm *, TTreeData *, const QString &title)> NodeRename;
    // A field of the listings given to AddDataSet whose true value means "has children": such
    // nodes show an expander and load their children when opened. Empty: none.
    QString ChildFlagField;

    void Clear();
    void Delete(bool child);
    int AddDataSet(DataSet *ds, const QString &fields, bool child);
    TTreeNode *AddData(const TTreeData &d, bool child);
    TTreeNode *Add(const QString &s, bool child);
    // A node with a payload, not yet in the tree (for SetChildren).
    static TTreeNode *MakeNode(const QString &text, const QVariant &value0, const QVariant &value1, bool childrenPending);
    // Replaces the children of parent (top level when null) with nodes, in one update; the
    // parent's children count as loaded from then on.
    void SetChildren(TTreeNode *parent, std::vector<TTreeNode *> nodes);
    // The same from compact rows (Value slot 0 the title, slot 1 the id): nodes are made
    // only for the rows something asks for.
    void SetChildRows(TTreeNode *parent, TTreeRows &&rows);
    // Appends nodes under parent (top level when null), in one update.
    void AddChildren(TTreeNode *parent, const QList<TTreeNode *> &nodes);
    // Loads a pending node's children now (through FetchChildren).
    void LoadChildren(TTreeNode *node);
    // Opens every node, loading pending children on the way.
    void ExpandAll();
    void CollapseAll();

    // Nodes whose payload holds value in Value slot `slot` (numbers compared as numbers).
    QList<TTreeNode *> FindNodes(int slot, const QVariant &value) const;
    // Removes those nodes with their children; returns how many were removed.
    int RemoveNodes(int slot, const QVariant &value);
    // Removes one node with its children.
    void RemoveNode(TTreeNode *node);

    QTreeView *Tree() const { return m_tree; }
    int TopLevelCount() const;
    TTreeNode *TopLevel(int i) const;
    int IndexOfTopLevel(const TTreeNode *node) const;
    TTreeNode *CurrentNode() const;
    void SetCurrentNode(TTreeNode *node);   // null: no current node and no highlight
    TTreeNode *NodeAt(const QPoint &viewportPos) const;
    QRect VisualRect(TTreeNode *node) const;
    void ScrollTo(TTreeNode *node);
    QModelIndex IndexOf(const TTreeNode *node) const;
    static TTreeNode *NodeOf(const QModelIndex &index);

    // The payload a node carries, or nullptr.
    static TTreeData *DataOf(TTreeNode *node);
    // Number of payloads alive (they die with their nodes).
    static int LivePayloads();

    // The node pictures; index as in ImgIdx/ImgSel.
    static QIcon NodeImage(int index);

    void TreeClick(TTreeNode *item);
    // Adds a node under parent (top level when null), among its siblings in the order of the
    // numbers in Value slot `slot`.
    TTreeNode *InsertSorted(const TTreeData &d, TTreeNode *parent, int slot);
    // Selects a node without reporting it as a click.
    void SelectQuietly(TTreeNode *node);
    // Opens the current node's title for editing in place (as F2 does); false when it cannot.
    bool EditCurrentTitle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TTreeNode;
    friend class TTreeModel;
    TTreeNode *place(TTreeNode *node, bool child);
    TTreeNode *parentForAdding(bool child) const;
    void insertNodes(TTreeNode *parent, int at, const std::vector<TTreeNode *> &nodes);
    QList<TTreeNode *> takeAll(TTreeNode *parent);
    void dropChildren(TTreeNode *parent);
    void forgetCurrentBelow(TTreeNode *node, bool keepNode);
    QIcon nodeIcon() const;
    static void renumber(TTreeNode *parent, int from);

    TTreeNode m_root;
    TTreeModel *m_model;
    QTreeView *m_tree;
    mutable QIcon m_icon;
    mutable int m_iconKey = -1;
    bool m_fetching = false;
};

extern TTreeForm *TreeForm;
