/*
 * Shows a tree of nodes in a one-column QTreeView whose indexes carry the parent node plus a row.
 * A row can therefore stay a compact entry in its parent's TTreeRows until something asks for it,
 * and TTreeNode::made then turns it into a node. Changes to the children go through insertNodes,
 * takeAll, dropChildren, RemoveNode, SetChildRows or Clear, which wrap the vector edits in the
 * model's begin and end calls and keep m_parent, m_form and m_row in step. Nodes marked pending
 * load their children through FetchChildren. Clicks, released arrow keys and right clicks set
 * CurrNode and CurrData and report them through NodeClick.
 */
#include "tree/treeform.h"

#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <iterator>

// The destructor resets this pointer only when it points at the form being destroyed.
TTreeForm *TreeForm = nullptr;

namespace {

// Counts nodes that carry a payload. It goes up wherever m_hasData is set and down in the node
// destructor, and LivePayloads reads it.
int g_livePayloads = 0;

} // namespace

// ---------------------------------------------------------------------------------------------
// The model over the nodes: one column, the node itself as the index's pointer.

class TTreeModel : public QAbstractItemModel
{
public:
    // Parented to the form, so the form's QObject teardown deletes it.
    explicit TTreeModel(TTreeForm *form) : QAbstractItemModel(form), m_form(form) {}

    // An index carries the node its row is a child of; the row's own node may not be made yet.
    static TTreeNode *owner(const QModelIndex &index) { return static_cast<TTreeNode *>(index.internalPointer()); }
    // The made node of an index, or null for a row still held compactly.
    static const TTreeNode *madeOf(const QModelIndex &index)
    {
        // Reads the slot without making a node, so the view can ask about compact rows without
        // materialising them.
        const TTreeNode *p = owner(index);
        return p && index.row() < p->childCount() ? p->m_children[size_t(index.row())] : nullptr;
    }

    QModelIndex index(int row, int column, const QModelIndex &parent) const override
    {
        // An invalid parent stands for the hidden root, whose children are the top-level rows.
        const TTreeNode *p = &m_form->m_root;
        if (parent.isValid()) {
            p = madeOf(parent);   // a row not made yet has no children listed
            if (!p)
                return QModelIndex();
        }
        // Only column 0 exists. The index stores the parent, not the row's own node, so creating
        // an index never makes a node.
        if (column != 0 || row < 0 || row >= p->childCount())
            return QModelIndex();
        return createIndex(row, 0, const_cast<TTreeNode *>(p));
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        // The owner is the child's parent node, and its own index is built from its row in its
        // parent. Top-level rows, owned by the root, get the invalid parent.
        TTreeNode *p = owner(child);
        if (!child.isValid() || !p || p == &m_form->m_root || !p->m_parent)
            return QModelIndex();
        return createIndex(p->m_row, 0, p->m_parent);
    }
    int rowCount(const QModelIndex &parent) const override
    {
        if (!parent.isValid())
            return m_form->m_root.childCount();
        if (parent.column() > 0)
            return 0;
        // A compact row lists no children. If it is pending, hasChildren still reports an
        // expander, and expanding it goes through NodeOf, which makes the node.
        const TTreeNode *n = madeOf(parent);
        return n ? n->childCount() : 0;
    }
    int columnCount(const QModelIndex &) const override { return 1; }
    bool hasChildren(const QModelIndex &parent) const override
    {
        if (!parent.isValid())
            return m_form->m_root.childCount() > 0;
        // The pending flag counts as children, so the view draws an expander before anything has
        // been loaded.
        if (const TTreeNode *n = madeOf(parent))
            return n->childCount() > 0 || n->m_pending;
        const TTreeNode *p = owner(parent);
        return p && p->m_rows && p->m_rows->pending(parent.row());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const TTreeNode *p = owner(index);
        if (!p || index.row() >= p->childCount())
            return QVariant();
        const TTreeNode *n = p->m_children[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // A compact row shows its title straight from the packed store.
            return n ? n->m_text : p->m_rows->title(index.row());
        case Qt::DecorationRole:
            // A negative ImgExp means there is no separate picture for expanded nodes, so every
            // row then uses the shared icon.
            if (m_form->ImgExp >= 0 && m_form->m_tree->isExpanded(index))
                return TTreeForm::NodeImage(m_form->ImgExp);
            return m_form->nodeIcon();
        default:
            return QVariant();
        }
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;   // the empty area: back to the top level
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
        if (m_form->NodeRename)
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid() || !m_form->NodeRename)
            return false;
        // Nodes without a payload cannot be renamed, because DataOf gives null for them.
        const TTreeData *d = TTreeForm::DataOf(TTreeForm::NodeOf(index));
        const QString title = value.toString();
        // An unchanged title is no change: nothing is saved.
        if (!d || title == d->Text)
            return false;
        // Handed over once the editor is closed: saving moves the highlight and may rebuild
        // nodes, which the view must not do under an open editor. The node shows the title
        // once it is stored (the taker sets it).
        const QPersistentModelIndex at(index);
        // The queued call runs after setData has returned and the editor has closed. The
        // persistent index follows the row if rows move in the meantime. If the row is removed,
        // the index becomes invalid, NodeOf gives null and nothing is called.
        QMetaObject::invokeMethod(
            m_form,
            [form = m_form, at, title]() {
                if (TTreeData *data = TTreeForm::DataOf(TTreeForm::NodeOf(at)); data && form->NodeRename)
                    form->NodeRename(form, data, title);
            },
            Qt::QueuedConnection);
        // True tells the view the edit was accepted, even though the title is stored later by
        // NodeRename.
        return true;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    bool dropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &) override
    {
        // The model never moves rows on a drop. The form's event filter takes each drop before the
        // view handles it.
        return false;   // drops are decided by NodeDrop
    }

    // These wrappers give the form access to the model's protected begin and end notifications.
    void beginInsert(TTreeNode *parent, int first, int last)
    {
        beginInsertRows(m_form->IndexOf(parent), first, last);
    }
    void endInsert() { endInsertRows(); }
    void beginRemove(TTreeNode *parent, int first, int last)
    {
        beginRemoveRows(m_form->IndexOf(parent), first, last);
    }
    void endRemove() { endRemoveRows(); }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    // Relies on the node's m_row and m_parent being current. Callers reach it through IndexOf,
    // which first checks that the node belongs to this form.
    QModelIndex indexFor(TTreeNode *node) const { return createIndex(node->m_row, 0, node->m_parent); }
    void changed(TTreeNode *node)
    {
        const QModelIndex i = m_form->IndexOf(node);
        if (i.isValid())
            Q_EMIT dataChanged(i, i);
    }
    // No rows are inserted or removed here; only whether an expander shows changes, so a layout
    // change makes the view ask again.
    void pendingChanged(TTreeNode *node)
    {
        // The expander comes and goes with the children; the view asks again after a layout change.
        Q_EMIT layoutAboutToBeChanged();
        Q_EMIT layoutChanged();
        Q_UNUSED(node);
    }

private:
    TTreeForm *m_form;
};

// ---------------------------------------------------------------------------------------------

// Gives the children of parent their places from row `from` on.
void TTreeForm::renumber(TTreeNode *parent, int from)
{
    // Compact slots are null and keep their place by position, so only made nodes need m_row set.
    // Example: after erasing row 2 of five, renumber from 2 gives the three shifted nodes rows 2
    // to 4.
    for (size_t i = size_t(std::max(0, from)); i < parent->m_children.size(); ++i)
        if (TTreeNode *n = parent->m_children[i])
            n->m_row = int(i);
}

TTreeNode::TTreeNode(const QString &text) : m_text(text) {}

TTreeNode::~TTreeNode()
{
    // Only made children are owned and deleted. Compact rows have no node, and their store goes
    // with m_rows.
    for (TTreeNode *c : m_children) {
        if (!c)
            continue;
        c->m_parent = nullptr;
        c->m_form = nullptr;
        delete c;
    }
    // Only payload nodes decrement the counter, matching the increments in MakeNode, AddData,
    // AddDataSet and InsertSorted.
    if (m_hasData) {
        m_data.Node = nullptr;
        --g_livePayloads;
    }
}

// Rows are kept in fixed blocks, and a new block starts whenever the count is a multiple of
// kRowsPerBlock. Title bytes are packed into text blocks of at least kTextBlock bytes. A title
// that does not fit in the current block starts a new one, and a longer title gets a block of its
// own size. A negative byte count is taken as zero.
void TTreeRows::add(qint64 id, const char *utf8, int bytes, bool hasChildren)
{
    if (m_count % kRowsPerBlock == 0)
        m_rows.push_back(std::make_unique_for_overwrite<Row[]>(kRowsPerBlock));
    bytes = std::max(0, bytes);
    if (m_text.empty() || m_used + bytes > m_textSize.back()) {
        const int size = std::max(kTextBlock, bytes);
        m_text.push_back(std::make_unique_for_overwrite<char[]>(size_t(size)));
        m_textSize.push_back(size);
        m_used = 0;
    }
    if (bytes > 0)
        std::memcpy(m_text.back().get() + m_used, utf8, size_t(bytes));
    m_rows.back()[size_t(m_count % kRowsPerBlock)] = Row{id, int(m_text.size()) - 1, m_used, bytes, hasChildren};
    m_used += bytes;
    ++m_count;
}

QString TTreeRows::title(int i) const
{
    const Row &r = row(i);
    // The bytes are decoded on every call, and nothing decoded is kept.
    return QString::fromUtf8(m_text[size_t(r.block)].get() + r.start, r.bytes);
}

// Returns the node already made, or the slot as it is when there are no compact rows. Otherwise it
// makes a payload node with the title as text and first value, the id as second value, and the
// row's pending flag. The node is stored in the slot, which is why the const method casts
// constness away.
TTreeNode *TTreeNode::made(int i) const
{
    TTreeNode *n = m_children[size_t(i)];
    if (n || !m_rows)
        return n;
    const QString title = m_rows->title(i);
    n = TTreeForm::MakeNode(title, title, QVariant(m_rows->id(i)), m_rows->pending(i));
    auto *self = const_cast<TTreeNode *>(this);
    n->m_parent = self;
    n->m_form = m_form;
    n->m_row = i;
    n->m_data.Id = i;
    // Gives the same level insertNodes would: 0 under the root, and one more for each node further
    // down.
    n->m_data.Level = m_form && m_parent ? depth() : 0;
    self->m_children[size_t(i)] = n;
    return n;
}

// After every slot is made, the compact store is dropped. m_children alone then describes the
// children, so direct vector edits cannot leave the store out of step with the slots.
void TTreeNode::makeAll()
{
    if (!m_rows)
        return;
    for (int i = 0; i < childCount(); ++i)
        made(i);
    m_rows.reset();
}

// Counts the links up to the first node without a parent, which is the root for attached nodes.
int TTreeNode::depth() const
{
    // Levels below the root: 0 for the root's children, so a node's depth is its children's level.
    int d = 0;
    for (const TTreeNode *p = this; p->m_parent; p = p->m_parent)
        ++d;
    return d;
}

QString TTreeNode::text(int) const
{
    return m_text;
}

// Changes only the shown text, not the payload's Text. An attached node's view gets a dataChanged.
void TTreeNode::setText(int, const QString &text)
{
    m_text = text;
    if (m_form)
        m_form->m_model->changed(this);
}

TTreeNode *TTreeNode::parent() const
{
    // Hides the form's root, so top-level nodes answer null.
    return m_form && m_parent == &m_form->m_root ? nullptr : m_parent;
}

TTreeNode *TTreeNode::child(int i) const
{
    // Makes the child on demand when it is still compact.
    return i >= 0 && i < childCount() ? made(i) : nullptr;
}

int TTreeNode::indexOfChild(const TTreeNode *node) const
{
    // Checks both the parent link and the slot contents, so a node with a stale m_row answers -1
    // rather than a wrong row.
    if (node && node->m_parent == this && node->m_row < childCount() && m_children[size_t(node->m_row)] == node)
        return node->m_row;
    return -1;
}

bool TTreeNode::isExpanded() const
{
    return m_form && m_form->m_tree->isExpanded(m_form->IndexOf(this));
}

void TTreeNode::setExpanded(bool expanded)
{
    if (m_form)
        m_form->m_tree->setExpanded(m_form->IndexOf(this), expanded);
}

void TTreeNode::setChildrenPending(bool pending)
{
    if (m_pending == pending)
        return;
    m_pending = pending;
    // The view is told only when the node has no child slots, since with children the expander
    // shows anyway.
    if (m_form && m_children.empty())
        m_form->m_model->pendingChanged(this);
}

QList<TTreeNode *> TTreeNode::takeChildren()
{
    // An attached node goes through takeAll so the view is told. A detached node edits its vector
    // directly. Either way, the caller owns the returned nodes.
    if (m_form)
        return m_form->takeAll(this);
    makeAll();
    QList<TTreeNode *> out(m_children.begin(), m_children.end());
    for (TTreeNode *c : m_children)
        c->m_parent = nullptr;
    m_children.clear();
    return out;
}

void TTreeNode::addChild(TTreeNode *node)
{
    if (!node)
        return;
    if (m_form) {
        m_form->insertNodes(this, childCount(), {node});
        return;
    }
    // Making all slots first drops the compact store, so appending after it cannot leave the store
    // and the slots out of step.
    makeAll();
    node->m_parent = this;
    node->m_row = childCount();
    m_children.push_back(node);
}

// ---------------------------------------------------------------------------------------------

TTreeForm::TTreeForm(QWidget *parent) : QWidget(parent), m_model(nullptr), m_tree(new QTreeView(this))
{
    // Set before anything is built, so nodes made under the root know their form.
    m_root.m_form = this;
    m_model = new TTreeModel(this);
    setObjectName(QStringLiteral("TreeForm"));
    setWindowTitle(QStringLiteral("Tree"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setObjectName(QStringLiteral("Tree"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(19);
    // F2 only (and only with NodeRename): a double click opens and closes a node.
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setUniformRowHeights(true);
    m_tree->setExpandsOnDoubleClick(true);
    // Mouse clicks only: moving the selection with the keyboard loads nothing.
    connect(m_tree, &QTreeView::clicked, this, [this](const QModelIndex &index) { TreeClick(NodeOf(index)); });
    // The keyboard selects like a click once the key is let go, so holding an arrow key does
    // not load every entry on the way.
    m_tree->installEventFilter(this);
    // The view starts drags of nodes, but the event filter takes every drop.
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    m_tree->setDragDropMode(QAbstractItemView::DragDrop);
    m_tree->setDefaultDropAction(Qt::MoveAction);
    // Drops and mouse presses arrive at the viewport, so the filter is installed there as well as
    // on the view.
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->viewport()->installEventFilter(this);
    // Opening a node whose children are not loaded loads them.
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        // NodeOf makes the node of a compact row, so pending compact rows load too.
        TTreeNode *n = NodeOf(index);
        if (n && n->m_pending && n->m_children.empty())
            LoadChildren(n);
    });
}

TTreeForm::~TTreeForm()
{
    if (TreeForm == this)
        TreeForm = nullptr;
    CurrNode = nullptr;
    CurrData = nullptr;
    // The model is detached first, so the view does not query it about nodes while they are freed.
    m_tree->setModel(nullptr);
    // Deleting the top-level nodes deletes everything below them through the node destructor.
    qDeleteAll(takeAll(&m_root));
}

// Picture numbers 2 and 6 give the style's open and closed folder icons. Any other number gives
// the file icon.
QIcon TTreeForm::NodeImage(int index)
{
    QStyle *style = QApplication::style();
    switch (index) {
    case 2:
        return style->standardIcon(QStyle::SP_DirOpenIcon);
    case 6:
        return style->standardIcon(QStyle::SP_DirClosedIcon);
    case 0:
        return style->standardIcon(QStyle::SP_FileIcon);
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

QIcon TTreeForm::nodeIcon() const
{
    // One icon for all nodes, made again only when the pictures are changed.
    const int key = ImgIdx * 1000 + ImgSel;
    if (key != m_iconKey) {
        QIcon icon;
        const QIcon normal = NodeImage(ImgIdx);
        const QIcon selected = NodeImage(ImgSel);
        for (const QSize &s : {QSize(16, 16), QSize(32, 32)}) {
            icon.addPixmap(normal.pixmap(s), QIcon::Normal);
            icon.addPixmap(selected.pixmap(s), QIcon::Selected);
        }
        m_icon = icon;
        m_iconKey = key;
    }
    return m_icon;
}

TTreeData *TTreeForm::DataOf(TTreeNode *node)
{
    // Null for a null node and for nodes made by Add, which carry no payload.
    return node && node->m_hasData ? &node->m_data : nullptr;
}

int TTreeForm::LivePayloads()
{
    return g_livePayloads;
}

TTreeNode *TTreeForm::NodeOf(const QModelIndex &index)
{
    // The index names the parent and the row; the row's node is made if it is not yet.
    const TTreeNode *p = index.isValid() ? static_cast<const TTreeNode *>(index.internalPointer()) : nullptr;
    return p ? p->child(index.row()) : nullptr;
}

QModelIndex TTreeForm::IndexOf(const TTreeNode *node) const
{
    // The root, detached nodes and nodes of another form have no index in this view.
    if (!node || node == &m_root || node->m_form != this)
        return QModelIndex();
    return m_model->indexFor(const_cast<TTreeNode *>(node));
}

int TTreeForm::TopLevelCount() const
{
    return m_root.childCount();
}

TTreeNode *TTreeForm::TopLevel(int i) const
{
    return m_root.child(i);
}

int TTreeForm::IndexOfTopLevel(const TTreeNode *node) const
{
    return m_root.indexOfChild(node);
}

TTreeNode *TTreeForm::CurrentNode() const
{
    return NodeOf(m_tree->currentIndex());
}

// Moves only the view's highlight. CurrNode and CurrData stay as they are and NodeClick is not
// called.
void TTreeForm::SetCurrentNode(TTreeNode *node)
{
    const QModelIndex i = IndexOf(node);
    if (i.isValid())
        m_tree->setCurrentIndex(i);
    else
        m_tree->selectionModel()->clear();   // no highlight left behind on a node either
}

TTreeNode *TTreeForm::NodeAt(const QPoint &viewportPos) const
{
    return NodeOf(m_tree->indexAt(viewportPos));
}

QRect TTreeForm::VisualRect(TTreeNode *node) const
{
    return m_tree->visualRect(IndexOf(node));
}

void TTreeForm::ScrollTo(TTreeNode *node)
{
    const QModelIndex i = IndexOf(node);
    if (i.isValid())
        m_tree->scrollTo(i);
}

// Takes ownership of nodes and inserts them at row at. at is clamped, so 10 with three children
// appends at 3. Only the inserted nodes get a new Level, while their descendants get m_form set so
// that IndexOf accepts them.
void TTreeForm::insertNodes(TTreeNode *parent, int at, const std::vector<TTreeNode *> &nodes)
{
    if (!parent)
        parent = &m_root;
    if (nodes.empty())
        return;
    // Makes all slots before the vector changes, so the compact store cannot go out of step with
    // the rows.
    parent->makeAll();
    at = std::clamp(at, 0, parent->childCount());
    int level = 0;
    for (TTreeNode *p = parent; p != &m_root; p = p->m_parent)
        ++level;
    // The model must be told before the vector changes, as Qt's insert contract requires.
    m_model->beginInsert(parent, at, at + int(nodes.size()) - 1);
    parent->m_children.insert(parent->m_children.begin() + at, nodes.begin(), nodes.end());
    for (TTreeNode *n : nodes) {
        n->m_parent = parent;
        n->m_form = this;
        if (n->m_hasData)
            n->m_data.Level = level;
        // Nodes handed over with children of their own bring them along.
        std::vector<TTreeNode *> below(n->m_children);
        while (!below.empty()) {
            TTreeNode *c = below.back();
            below.pop_back();
            if (!c)
                continue;
            c->m_form = this;
            below.insert(below.end(), c->m_children.begin(), c->m_children.end());
        }
    }
    // Renumbering from at covers both the inserted nodes and the ones pushed down.
    renumber(parent, at);
    m_model->endInsert();
}

// Removes all children of parent from the view and returns them detached, with m_parent cleared
// and m_form cleared on the whole subtree. The caller then owns them.
QList<TTreeNode *> TTreeForm::takeAll(TTreeNode *parent)
{
    if (!parent)
        parent = &m_root;
    QList<TTreeNode *> out;
    if (parent->m_children.empty())
        return out;
    parent->makeAll();
    // Runs while the m_parent links still exist, because forgetCurrentBelow walks up through them.
    for (TTreeNode *c : parent->m_children)
        forgetCurrentBelow(c, false);
    m_model->beginRemove(parent, 0, parent->childCount() - 1);
    out = QList<TTreeNode *>(parent->m_children.begin(), parent->m_children.end());
    parent->m_children.clear();
    m_model->endRemove();
    for (TTreeNode *c : out) {
        c->m_parent = nullptr;
        std::vector<TTreeNode *> below{c};
        while (!below.empty()) {
            TTreeNode *n = below.back();
            below.pop_back();
            if (!n)
                continue;
            n->m_form = nullptr;
            below.insert(below.end(), n->m_children.begin(), n->m_children.end());
        }
    }
    return out;
}

// Clears CurrNode and CurrData when node is CurrNode or one of its ancestors. keepNode spares the
// case where node is CurrNode itself: Delete(true) removes the children of the selected node but
// keeps that node current.
void TTreeForm::forgetCurrentBelow(TTreeNode *node, bool keepNode)
{
    for (TTreeNode *p = CurrNode; p && p != &m_root; p = p->m_parent)
        if (p == node && (!keepNode || p != CurrNode)) {
            CurrNode = nullptr;
            CurrData = nullptr;
            return;
        }
}

// A model reset replaces the whole tree at once. The old nodes are deleted only after endReset, so
// the view never sees freed nodes.
void TTreeForm::Clear()
{
    CurrNode = nullptr;
    CurrData = nullptr;
    m_model->beginReset();
    std::vector<TTreeNode *> old;
    old.swap(m_root.m_children);
    m_root.m_rows.reset();
    m_model->endReset();
    for (TTreeNode *n : old) {
        if (!n)
            continue;
        n->m_parent = nullptr;
        delete n;
    }
}

void TTreeForm::Delete(bool child)
{
    // Acts on the view's current node, not on CurrNode.
    TTreeNode *sel = CurrentNode();
    if (!sel)
        return;
    if (child) {
        forgetCurrentBelow(sel, true);
        // Removes and deletes only the children of the selected node, which itself stays.
        qDeleteAll(takeAll(sel));
    } else {
        RemoveNode(sel);
    }
}

// Gives the current node when adding a child, and its parent otherwise. The result is null,
// meaning top level, when nothing is current or the current node is top-level.
TTreeNode *TTreeForm::parentForAdding(bool child) const
{
    TTreeNode *parent = CurrentNode();
    if (parent && !child)
        parent = parent->parent();
    return parent;
}

TTreeNode *TTreeForm::place(TTreeNode *node, bool child)
{
    TTreeNode *parent = parentForAdding(child);
    insertNodes(parent, parent ? parent->childCount() : TopLevelCount(), {node});
    return node;
}

// Makes a detached payload node carrying value0 and value1 in the first two slots. The caller
// inserts it and then owns nothing more.
TTreeNode *TTreeForm::MakeNode(const QString &text, const QVariant &value0, const QVariant &value1, bool childrenPending)
{
    auto *node = new TTreeNode(text);
    node->m_hasData = true;
    ++g_livePayloads;
    node->m_data.Text = text;
    node->m_data.Value[0] = value0;
    node->m_data.Value[1] = value1;
    node->m_data.Node = node;
    node->m_pending = childrenPending;
    return node;
}

TTreeNode *TTreeForm::AddData(const TTreeData &d, bool child)
{
    auto *node = new TTreeNode(d.Text);
    node->m_hasData = true;
    ++g_livePayloads;
    node->m_data = d;
    node->m_data.Node = node;
    place(node, child);
    // The Id is set only after placement, because it is the row the node received.
    node->m_data.Id = node->m_row;
    return node;
}

TTreeNode *TTreeForm::Add(const QString &s, bool child)
{
    return place(new TTreeNode(s), child);
}

// The fields string names up to four fields, one for each value slot, and the first slot's value
// becomes the text. A non-zero integer in ChildFlagField marks a node pending. Returns the number
// of nodes added, or 0 for a closed or empty dataset.
int TTreeForm::AddDataSet(DataSet *ds, const QString &fields, bool child)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return 0;
    QString rest = fields;
    std::array<Field *, 4> slots{};
    for (int i = 0; i < 4; ++i) {
        const QString name = CutToken(rest, QString());
        if (!name.isEmpty())
            slots[size_t(i)] = ds->FieldByName(name);
    }
    Field *flag = ChildFlagField.isEmpty() ? nullptr : ds->FindField(ChildFlagField);
    TTreeNode *parent = parentForAdding(child);
    // Ids continue from the parent's current child count, matching the rows the new nodes will
    // receive.
    int index = parent ? parent->childCount() : TopLevelCount();

    // Build all nodes first and insert them in one go: one model update instead of one per row.
    std::vector<TTreeNode *> nodes;
    nodes.reserve(size_t(std::max(0, ds->RecordCount())));
    // Inserts at the end as counted at the time of the call, then empties the batch.
    auto flush = [&]() {
        insertNodes(parent, parent ? parent->childCount() : TopLevelCount(), nodes);
        nodes.clear();
    };
    ds->DisableControls();
    try {
        ds->First();
        while (!ds->Eof()) {
            auto *node = new TTreeNode;
            node->m_hasData = true;
            ++g_livePayloads;
            TTreeData &d = node->m_data;
            for (size_t i = 0; i < 4; ++i)
                if (slots[i])
                    d.Value[i] = slots[i]->Value();
            d.Text = VariantToText(d.Value[0]);
            node->m_text = d.Text;
            node->m_pending = flag && flag->AsInteger() != 0;
            d.Id = index++;
            d.Node = node;
            nodes.push_back(node);
            ds->Next();
        }
    } catch (...) {
        // On any error, the nodes built so far are still inserted and controls re-enabled before
        // the error goes on. The built nodes are therefore owned by the tree rather than lost.
        flush();
        ds->EnableControls();
        throw;
    }
    const int count = int(nodes.size());
    flush();
    ds->EnableControls();
    return count;
}

// Deletes all children and the compact store of p. With no slots there is no empty remove range to
// report, so it returns early.
void TTreeForm::dropChildren(TTreeNode *p)
{
    // Gone without being made first.
    if (p->m_children.empty())
        return;
    for (TTreeNode *c : p->m_children)
        if (c)
            forgetCurrentBelow(c, false);
    m_model->beginRemove(p, 0, p->childCount() - 1);
    std::vector<TTreeNode *> old;
    old.swap(p->m_children);
    p->m_rows.reset();
    m_model->endRemove();
    for (TTreeNode *c : old)
        if (c) {
            c->m_parent = nullptr;
            c->m_form = nullptr;
            delete c;
        }
}

// Replaces the children with compact rows. All slots start null, and nodes are made later on
// demand. Pending is cleared. With no rows, a node that was pending is reported so that its
// expander goes away.
void TTreeForm::SetChildRows(TTreeNode *parent, TTreeRows &&rows)
{
    TTreeNode *p = parent ? parent : &m_root;
    dropChildren(p);
    const bool wasPending = p->m_pending;
    p->m_pending = false;
    if (rows.size() == 0) {
        if (wasPending && p != &m_root)
            m_model->pendingChanged(p);
        return;
    }
    m_model->beginInsert(p, 0, rows.size() - 1);
    p->m_children.assign(size_t(rows.size()), nullptr);
    p->m_rows = std::make_unique<TTreeRows>(std::move(rows));
    m_model->endInsert();
}

void TTreeForm::SetChildren(TTreeNode *parent, std::vector<TTreeNode *> nodes)
{
    // Replaces the children with nodes, taking ownership. Ids are set to 0 to n-1 in the given
    // order before insertion.
    TTreeNode *p = parent ? parent : &m_root;
    dropChildren(p);
    const bool wasPending = p->m_pending;
    p->m_pending = false;
    if (wasPending && nodes.empty() && p != &m_root)
        m_model->pendingChanged(p);
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->m_data.Id = int(i);
    insertNodes(p, 0, nodes);
}

void TTreeForm::AddChildren(TTreeNode *parent, const QList<TTreeNode *> &nodes)
{
    TTreeNode *p = parent ? parent : &m_root;
    insertNodes(p, p->childCount(), std::vector<TTreeNode *>(nodes.begin(), nodes.end()));
}

void TTreeForm::LoadChildren(TTreeNode *node)
{
    // m_fetching keeps FetchChildren from starting another load, for example by expanding nodes
    // itself.
    if (!node || !node->m_pending || m_fetching)
        return;
    m_fetching = true;
    try {
        if (FetchChildren)
            FetchChildren(this, node);
    } catch (...) {
        // The flag is reset before rethrowing, so one failed load does not block every later one.
        m_fetching = false;
        throw;
    }
    m_fetching = false;
    // Asked once: what it has now is what it has.
    if (node->m_pending) {
        node->m_pending = false;
        m_model->pendingChanged(node);
    }
}

void TTreeForm::ExpandAll()
{
    // Level by level, so each node's children are loaded before they are looked at.
    std::vector<TTreeNode *> pending;
    for (int i = 0; i < m_root.childCount(); ++i)
        pending.push_back(m_root.made(i));
    while (!pending.empty()) {
        TTreeNode *n = pending.back();
        pending.pop_back();
        if (n->m_pending && n->m_children.empty())
            LoadChildren(n);
        // Only rows with children of their own are made; the others stay compact.
        for (int i = 0; i < n->childCount(); ++i)
            if (n->m_children[size_t(i)] || (n->m_rows && n->m_rows->pending(i)))
                pending.push_back(n->made(i));
    }
    // Expanding in the view comes last, once every pending node has been loaded.
    m_tree->expandAll();
}

void TTreeForm::CollapseAll()
{
    m_tree->collapseAll();
}

void TTreeForm::TreeClick(TTreeNode *item)
{
    // A null item falls back to the view's current node.
    CurrNode = item ? item : CurrentNode();
    TTreeData *d = DataOf(CurrNode);
    if (!d) {
        CurrData = nullptr;
        return;
    }
    CurrData = d;
    // Absolute index: position in a walk over all nodes, top to bottom.
    // Rows not made yet count as one each: they have no children listed.
    int idx = 0;
    // The walk is preorder over all slots, with compact slots counting one each. Example: top
    // level A with children a1 and a2, then B. Clicking B gives Idx 3, because A, a1 and a2 are 0,
    // 1 and 2.
    std::vector<TTreeNode *> walk(m_root.m_children.rbegin(), m_root.m_children.rend());
    while (!walk.empty()) {
        TTreeNode *n = walk.back();
        if (n == CurrNode)
            break;
        walk.pop_back();
        ++idx;
        if (n)
            walk.insert(walk.end(), n->m_children.rbegin(), n->m_children.rend());
    }
    d->Idx = idx;
    NodeClick(this, d);
}

namespace {

// When both values convert to integers they are compared as numbers, so "7" matches 7. Otherwise
// both must be non-null with equal text.
bool sameValue(const QVariant &a, const QVariant &b)
{
    bool okA = false, okB = false;
    const qlonglong na = a.toLongLong(&okA), nb = b.toLongLong(&okB);
    if (okA && okB)
        return na == nb;
    return !a.isNull() && !b.isNull() && a.toString() == b.toString();
}

} // namespace

// Slots outside 0 to 3 find nothing. A compact row offers only its title as slot 0 and its id as
// slot 1, and any other slot never matches it. A matching compact row is made, which is why this
// const method can create nodes.
QList<TTreeNode *> TTreeForm::FindNodes(int slot, const QVariant &value) const
{
    QList<TTreeNode *> found;
    if (slot < 0 || slot > 3)
        return found;
    // Rows not made yet are compared as they are held, and made only when they match.
    std::vector<std::pair<const TTreeNode *, int>> walk{{&m_root, 0}};
    while (!walk.empty()) {
        // p and i refer into walk, so row and parentNode are copied out before emplace_back can
        // reallocate it.
        auto &[p, i] = walk.back();
        if (i >= p->childCount()) {
            walk.pop_back();
            continue;
        }
        const int row = i++;
        const TTreeNode *parentNode = p;
        TTreeNode *n = parentNode->m_children[size_t(row)];
        if (!n) {
            const TTreeRows &rows = *parentNode->m_rows;
            const QVariant held = slot == 0 ? QVariant(rows.title(row)) : slot == 1 ? QVariant(rows.id(row)) : QVariant();
            if (sameValue(held, value))
                found.append(parentNode->made(row));
            continue;
        }
        if (n->m_hasData && sameValue(n->m_data.Value[size_t(slot)], value))
            found.append(n);
        walk.emplace_back(n, 0);
    }
    return found;
}

// Searches again after each removal. The count includes only the nodes found and removed, not the
// descendants that went with them.
int TTreeForm::RemoveNodes(int slot, const QVariant &value)
{
    int removed = 0;
    // One at a time: a found node may lie below another found node and go with it.
    for (;;) {
        const QList<TTreeNode *> nodes = FindNodes(slot, value);
        if (nodes.isEmpty())
            return removed;
        RemoveNode(nodes.first());
        ++removed;
    }
}

void TTreeForm::RemoveNode(TTreeNode *node)
{
    // Detached nodes and nodes of another form are ignored.
    if (!node || node->m_form != this)
        return;
    forgetCurrentBelow(node, false);
    TTreeNode *parent = node->m_parent;
    // Making all slots before the erase keeps the compact store from going out of step with the
    // shifted rows.
    parent->makeAll();
    const int row = node->m_row;
    m_model->beginRemove(parent, row, row);
    parent->m_children.erase(parent->m_children.begin() + row);
    renumber(parent, row);
    m_model->endRemove();
    node->m_parent = nullptr;
    // Deleting the node also deletes its whole subtree.
    delete node;
}

bool TTreeForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_tree->viewport() || watched == m_tree) && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        // Only nodes of this tree are moved; files and text dropped from elsewhere are not nodes.
        const bool ours = (drop->source() == m_tree || !drop->source())
                          && drop->mimeData() && drop->mimeData()->hasFormat(m_model->mimeTypes().value(0));
        // The dragged node is the view's current node, because a drag starts from the selected
        // row.
        TTreeData *dragged = ours ? DataOf(CurrentNode()) : nullptr;
        QPoint at = drop->position().toPoint();
        // A drop reported to the view itself carries view coordinates, while NodeAt expects
        // viewport coordinates.
        if (watched == m_tree)
            at = m_tree->viewport()->mapFrom(m_tree, at);
        TTreeData *target = DataOf(NodeAt(at));
        // The view would move the node by itself; the data decides instead.
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
        if (dragged && dragged != target && NodeDrop)
            NodeDrop(this, dragged, target);
        return true;
    }
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        // A right click chooses its node like a left click before the menu opens, so the
        // menu's commands act on the entry the form shows. The view would only move the
        // highlight.
        TTreeNode *item = NodeAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (item && item != CurrNode) {
            SetCurrentNode(item);
            TreeClick(item);
        }
        // The press is consumed, so the view's own handling of it does not run.
        return true;
    }
    if (watched == m_tree && event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        static const int moves[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                                    Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right};
        // Auto-repeat releases are skipped, so holding a key counts only once, when the key is
        // finally let go. The key event is not consumed.
        if (!key->isAutoRepeat() && std::find(std::begin(moves), std::end(moves), key->key()) != std::end(moves)) {
            TTreeNode *item = CurrentNode();
            if (item && item != CurrNode)
                TreeClick(item);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Inserts before the first payload child whose slot value is greater, so equal keys go after the
// existing ones. Example: keys 1, 3, 3 and 5 with a new 3 give row 3. Children without a payload
// are passed over in the comparison.
TTreeNode *TTreeForm::InsertSorted(const TTreeData &d, TTreeNode *parent, int slot)
{
    TTreeNode *p = parent ? parent : &m_root;
    p->makeAll();
    auto *node = new TTreeNode(d.Text);
    node->m_hasData = true;
    ++g_livePayloads;
    node->m_data = d;
    node->m_data.Node = node;
    const qlonglong key = d.Value[size_t(slot)].toLongLong();
    int at = p->childCount();
    for (int i = 0; i < p->childCount(); ++i) {
        const TTreeNode *other = p->m_children[size_t(i)];
        if (other->m_hasData && other->m_data.Value[size_t(slot)].toLongLong() > key) {
            at = i;
            break;
        }
    }
    insertNodes(p, at, {node});
    // The Id is the row the node was inserted at.
    node->m_data.Id = at;
    return node;
}

bool TTreeForm::EditCurrentTitle()
{
    const QModelIndex i = m_tree->currentIndex();
    if (!NodeRename || !i.isValid() || !DataOf(NodeOf(i)))
        return false;
    // Along with F2, this is the only way to open the title editor.
    m_tree->edit(i);
    return m_tree->indexWidget(i) != nullptr;   // the editor shows in the node's place
}

// Selects node and sets CurrNode and CurrData without TreeClick, so NodeClick is not called and
// Idx is not recomputed.
void TTreeForm::SelectQuietly(TTreeNode *node)
{
    SetCurrentNode(node);
    if (node)
        ScrollTo(node);
    CurrNode = node;
    CurrData = DataOf(node);
}
