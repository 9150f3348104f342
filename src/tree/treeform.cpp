#include "tree/treeform.h"

#include "common/texthelpers.h"
#include "platform/db/dataset.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <memory>

TTreeForm *TreeForm = nullptr;

namespace {

int g_livePayloads = 0;
constexpr int kPayloadType = QTreeWidgetItem::UserType + 1;

// A node that owns its payload: deleting the node frees the payload with it.
class PayloadNode : public QTreeWidgetItem
{
public:
    explicit PayloadNode(TTreeData *d) : QTreeWidgetItem(kPayloadType), m_data(d) { ++g_livePayloads; }
    ~PayloadNode() override
    {
        if (m_data)
            m_data->Node = nullptr;
        --g_livePayloads;
    }
    TTreeData *data() const { return m_data.get(); }

private:
    std::unique_ptr<TTreeData> m_data;
};

} // namespace

TTreeForm::TTreeForm(QWidget *parent) : QWidget(parent), m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("TreeForm"));
    setWindowTitle(QStringLiteral("Tree"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setObjectName(QStringLiteral("Tree"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setIndentation(19);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setUniformRowHeights(true);
    m_tree->setExpandsOnDoubleClick(true);
    // Mouse clicks only: moving the selection with the keyboard loads nothing.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { TreeClick(item); });
    // The keyboard selects like a click once the key is let go, so holding an arrow key does
    // not load every entry on the way.
    m_tree->installEventFilter(this);
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    m_tree->setDragDropMode(QAbstractItemView::DragDrop);
    m_tree->setDefaultDropAction(Qt::MoveAction);
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->viewport()->installEventFilter(this);
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (ImgExp >= 0)
            item->setIcon(0, NodeImage(ImgExp));
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) { decorate(item); });
}

TTreeForm::~TTreeForm()
{
    if (TreeForm == this)
        TreeForm = nullptr;
    CurrNode = nullptr;
    CurrData = nullptr;
}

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

void TTreeForm::decorate(QTreeWidgetItem *node) const
{
    QIcon icon;
    const QIcon normal = NodeImage(ImgIdx);
    const QIcon selected = NodeImage(ImgSel);
    for (const QSize &s : {QSize(16, 16), QSize(32, 32)}) {
        icon.addPixmap(normal.pixmap(s), QIcon::Normal);
        icon.addPixmap(selected.pixmap(s), QIcon::Selected);
    }
    node->setIcon(0, icon);
}

TTreeData *TTreeForm::DataOf(QTreeWidgetItem *node)
{
    if (!node || node->type() != kPayloadType)
        return nullptr;
    return static_cast<PayloadNode *>(node)->data();
}

int TTreeForm::LivePayloads()
{
    return g_livePayloads;
}

void TTreeForm::Clear()
{
    CurrNode = nullptr;
    CurrData = nullptr;
    m_tree->clear();
}

void TTreeForm::Delete(bool child)
{
    QTreeWidgetItem *sel = m_tree->currentItem();
    if (!sel)
        return;
    // The last clicked node may go with the deleted ones.
    for (QTreeWidgetItem *p = CurrNode; p; p = p->parent())
        if (p == sel && (!child || p != CurrNode)) {
            CurrNode = nullptr;
            CurrData = nullptr;
            break;
        }
    if (child)
        qDeleteAll(sel->takeChildren());
    else
        delete sel;
}

QTreeWidgetItem *TTreeForm::place(QTreeWidgetItem *node, bool child)
{
    QTreeWidgetItem *parent = m_tree->currentItem();
    if (parent && !child)
        parent = parent->parent();
    else if (!parent)
        parent = nullptr;
    if (parent)
        parent->addChild(node);
    else
        m_tree->addTopLevelItem(node);
    decorate(node);
    return node;
}

QTreeWidgetItem *TTreeForm::AddData(TTreeData *d, bool child)
{
    auto *node = new PayloadNode(d);
    node->setText(0, d->Text);
    place(node, child);
    QTreeWidgetItem *parent = node->parent();
    d->Id = parent ? parent->indexOfChild(node) : m_tree->indexOfTopLevelItem(node);
    int level = 0;
    for (QTreeWidgetItem *p = parent; p; p = p->parent())
        ++level;
    d->Level = level;
    d->Node = node;
    return node;
}

QTreeWidgetItem *TTreeForm::Add(const QString &s, bool child)
{
    auto *node = new QTreeWidgetItem(QStringList{s});
    return place(node, child);
}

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
    QTreeWidgetItem *parent = m_tree->currentItem();
    if (parent && !child)
        parent = parent->parent();
    int level = 0;
    for (QTreeWidgetItem *p = parent; p; p = p->parent())
        ++level;
    int index = parent ? parent->childCount() : m_tree->topLevelItemCount();

    // Build all nodes first and insert them in one go: one model update instead of one per row.
    QList<QTreeWidgetItem *> nodes;
    int count = 0;
    QIcon icon;
    {
        const QIcon normal = NodeImage(ImgIdx);
        const QIcon selected = NodeImage(ImgSel);
        for (const QSize &s : {QSize(16, 16), QSize(32, 32)}) {
            icon.addPixmap(normal.pixmap(s), QIcon::Normal);
            icon.addPixmap(selected.pixmap(s), QIcon::Selected);
        }
    }
    auto flush = [&]() {
        if (parent)
            parent->addChildren(nodes);
        else
            m_tree->addTopLevelItems(nodes);
        nodes.clear();
    };
    ds->DisableControls();
    try {
        ds->First();
        while (!ds->Eof()) {
            auto *d = new TTreeData;
            for (size_t i = 0; i < 4; ++i)
                if (slots[i])
                    d->Value[i] = slots[i]->Value();
            d->Text = VariantToText(d->Value[0]);
            auto *node = new PayloadNode(d);
            node->setText(0, d->Text);
            node->setIcon(0, icon);
            d->Id = index++;
            d->Level = level;
            d->Node = node;
            nodes.append(node);
            ++count;
            ds->Next();
        }
    } catch (...) {
        flush();
        ds->EnableControls();
        throw;
    }
    flush();
    ds->EnableControls();
    return count;
}

void TTreeForm::TreeClick(QTreeWidgetItem *item)
{
    CurrNode = item ? item : m_tree->currentItem();
    TTreeData *d = DataOf(CurrNode);
    if (!d) {
        CurrData = nullptr;
        return;
    }
    CurrData = d;
    // Absolute index: position in a walk over all nodes, top to bottom.
    int idx = 0;
    QTreeWidgetItemIterator it(m_tree);
    while (*it && *it != CurrNode) {
        ++idx;
        ++it;
    }
    d->Idx = idx;
    NodeClick(this, d);
}

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    bool okA = false, okB = false;
    const qlonglong na = a.toLongLong(&okA), nb = b.toLongLong(&okB);
    if (okA && okB)
        return na == nb;
    return !a.isNull() && !b.isNull() && a.toString() == b.toString();
}

} // namespace

QList<QTreeWidgetItem *> TTreeForm::FindNodes(int slot, const QVariant &value) const
{
    QList<QTreeWidgetItem *> found;
    if (slot < 0 || slot > 3)
        return found;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (TTreeData *d = DataOf(*it); d && sameValue(d->Value[size_t(slot)], value))
            found.append(*it);
    return found;
}

int TTreeForm::RemoveNodes(int slot, const QVariant &value)
{
    int removed = 0;
    // One at a time: a found node may lie below another found node and go with it.
    for (;;) {
        const QList<QTreeWidgetItem *> nodes = FindNodes(slot, value);
        if (nodes.isEmpty())
            return removed;
        RemoveNode(nodes.first());
        ++removed;
    }
}

void TTreeForm::RemoveNode(QTreeWidgetItem *node)
{
    if (!node)
        return;
    for (QTreeWidgetItem *p = CurrNode; p; p = p->parent())
        if (p == node) {
            CurrNode = nullptr;
            CurrData = nullptr;
            break;
        }
    delete node;
}

bool TTreeForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_tree->viewport() || watched == m_tree) && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        // Only nodes of this tree are moved; files and text dropped from elsewhere are not nodes.
        const bool ours = (drop->source() == m_tree || !drop->source())
                          && drop->mimeData() && drop->mimeData()->hasFormat(m_tree->model()->mimeTypes().value(0));
        TTreeData *dragged = ours ? DataOf(m_tree->currentItem()) : nullptr;
        QPoint at = drop->position().toPoint();
        if (watched == m_tree)
            at = m_tree->viewport()->mapFrom(m_tree, at);
        TTreeData *target = DataOf(m_tree->itemAt(at));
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
        QTreeWidgetItem *item = m_tree->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (item && item != CurrNode) {
            m_tree->setCurrentItem(item);
            TreeClick(item);
        }
        return true;
    }
    if (watched == m_tree && event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        static const int moves[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                                    Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right};
        if (!key->isAutoRepeat() && std::find(std::begin(moves), std::end(moves), key->key()) != std::end(moves)) {
            QTreeWidgetItem *item = m_tree->currentItem();
            if (item && item != CurrNode)
                TreeClick(item);
        }
    }
    return QWidget::eventFilter(watched, event);
}

QTreeWidgetItem *TTreeForm::InsertSorted(TTreeData *d, QTreeWidgetItem *parent, int slot)
{
    auto *node = new PayloadNode(d);
    node->setText(0, d->Text);
    decorate(node);
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    const qlonglong key = d->Value[size_t(slot)].toLongLong();
    int at = count;
    for (int i = 0; i < count; ++i) {
        const TTreeData *other = DataOf(parent ? parent->child(i) : m_tree->topLevelItem(i));
        if (other && other->Value[size_t(slot)].toLongLong() > key) {
            at = i;
            break;
        }
    }
    if (parent)
        parent->insertChild(at, node);
    else
        m_tree->insertTopLevelItem(at, node);
    d->Id = at;
    int level = 0;
    for (QTreeWidgetItem *p = parent; p; p = p->parent())
        ++level;
    d->Level = level;
    d->Node = node;
    return node;
}

void TTreeForm::SelectQuietly(QTreeWidgetItem *node)
{
    m_tree->setCurrentItem(node);
    if (node)
        m_tree->scrollToItem(node);
    CurrNode = node;
    CurrData = DataOf(node);
}
