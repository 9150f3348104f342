#include "platform/dbwidgets/dbgrid.h"

#include "common/messages.h"
#include "common/showerrors.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/error.h"

#include <QApplication>
#include <QStyle>
#include <QCache>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>

// ---------------------------------------------------------------------------------------------
// Model

DBGridModel::DBGridModel(QObject *parent) : QAbstractTableModel(parent) {}

DataSet *DBGridModel::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

void DBGridModel::setDataSource(DataSource *source)
{
    if (source == m_source && source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::dataSetChanged, this, &DBGridModel::datasetChanged);
        connect(source, &DataSource::recordChanged, this, &DBGridModel::cursorMoved);
        connect(source, &DataSource::stateChanged, this, &DBGridModel::cursorMoved);
        connect(source, &DataSource::fieldChanged, this, &DBGridModel::fieldChanged);
        connect(source, &DataSource::rowInserted, this, &DBGridModel::rowInserted);
        connect(source, &DataSource::rowRemoved, this, &DBGridModel::rowRemoved);
        connect(source, &QObject::destroyed, this, [this] { resync(); });
    }
    resync();
}

void DBGridModel::setColumns(const QStringList &fieldNames)
{
    m_columns = fieldNames;
    resync();
}

QList<Field *> DBGridModel::visibleFields() const
{
    QList<Field *> out;
    DataSet *ds = dataSet();
    if (!ds || !ds->Active())
        return out;
    if (m_columns.isEmpty()) {
        for (Field *f : ds->Fields())
            if (f->Visible)
                out << f;
    } else {
        // A column naming a field the dataset lacks stays, empty, so the owner's layout holds.
        for (const QString &name : m_columns)
            out << ds->FindField(name);
    }
    return out;
}

void DBGridModel::resync()
{
    beginResetModel();
    DataSet *ds = dataSet();
    m_boundTo = ds;
    m_fields = visibleFields();
    m_fieldCount = ds && ds->Active() ? ds->FieldCount() : 0;
    m_count = liveRowCount();
    endResetModel();
    Q_EMIT cursorMoved();
}

int DBGridModel::liveRowCount() const
{
    DataSet *ds = dataSet();
    if (!ds || !ds->Active())
        return 0;
    return ds->RecordCount() + (ds->InsertPosition() >= 0 ? 1 : 0);
}

int DBGridModel::currentRow() const
{
    DataSet *ds = dataSet();
    if (!ds || !ds->Active())
        return -1;
    const int ins = ds->InsertPosition();
    return ins >= 0 ? ins : ds->CurrentPosition();
}

void DBGridModel::datasetChanged()
{
    DataSet *ds = dataSet();
    const bool open = ds && ds->Active();
    // Opened, closed or re-read with other fields: the columns themselves change.
    if (ds != m_boundTo || (open ? ds->FieldCount() : 0) != m_fieldCount || visibleFields() != m_fields) {
        resync();
        return;
    }
    // Same columns: grow or shrink the rows at the end and repaint, so the header's column
    // order and widths survive a refresh or a filter.
    const int n = liveRowCount();
    if (n > m_count) {
        beginInsertRows(QModelIndex(), m_count, n - 1);
        m_count = n;
        endInsertRows();
    } else if (n < m_count) {
        beginRemoveRows(QModelIndex(), n, m_count - 1);
        m_count = n;
        endRemoveRows();
    }
    if (m_count > 0) {
        Q_EMIT dataChanged(index(0, 0), index(m_count - 1, std::max(0, columnCount() - 1)));
        Q_EMIT headerDataChanged(Qt::Vertical, 0, m_count - 1);
    }
    Q_EMIT cursorMoved();
}

// Row signals arrive after the dataset changed; the counts tell whether they still apply
// (an insert that its own handler cancelled sends a removal without an insert before it).
void DBGridModel::rowInserted(int position)
{
    if (liveRowCount() != m_count + 1 || position < 0 || position > m_count)
        return;
    beginInsertRows(QModelIndex(), position, position);
    ++m_count;
    endInsertRows();
}

void DBGridModel::rowRemoved(int position)
{
    if (liveRowCount() != m_count - 1 || position < 0 || position >= m_count)
        return;
    beginRemoveRows(QModelIndex(), position, position);
    --m_count;
    endRemoveRows();
}

void DBGridModel::fieldChanged(Field *field)
{
    const int row = currentRow();
    if (row < 0 || row >= m_count)
        return;
    for (int c = 0; c < m_fields.size(); ++c)
        if (!field || m_fields[c] == field)
            Q_EMIT dataChanged(index(row, c), index(row, c));
}

Field *DBGridModel::fieldAt(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields[column] : nullptr;
}

QString DBGridModel::fieldNameAt(int column) const
{
    if (Field *f = fieldAt(column))
        return f->FieldName();
    return m_columns.value(column);
}

int DBGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int DBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

// The values behind a grid row: the edit buffer for the record being edited or inserted,
// else the stored row.
const QVariant *DBGridModel::rowValues(int row, bool &buffered) const
{
    buffered = false;
    DataSet *ds = dataSet();
    if (!ds || !ds->Active() || row < 0 || row >= m_count)
        return nullptr;
    const int ins = ds->InsertPosition();
    if (ins >= 0) {
        if (row == ins) {
            buffered = true;
            return nullptr;
        }
        return ds->ViewValues(row > ins ? row - 1 : row);
    }
    if (ds->State() == DataSetState::Edit && row == ds->CurrentPosition()) {
        buffered = true;
        return nullptr;
    }
    return ds->ViewValues(row);
}

QVariant DBGridModel::data(const QModelIndex &index, int role) const
{
    Field *f = fieldAt(index.column());
    if (role == Qt::BackgroundRole)
        return alternateColor.isValid() && index.row() % 2 == 0 ? QVariant(alternateColor) : QVariant();
    if (!f)
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        if (IsIntegerType(f->DataType()) || IsFloatType(f->DataType()))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (f->DataType() == ftBoolean)
            return int(Qt::AlignCenter);
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole && role != Qt::ToolTipRole)
        return QVariant();
    bool buffered = false;
    const QVariant *values = rowValues(index.row(), buffered);
    if (!values && !buffered)
        return QVariant();
    const QVariant v = buffered ? f->Value() : values[f->Index()];
    if (f->DataType() == ftBoolean) {
        if (role == Qt::CheckStateRole)
            return v.isNull() ? Qt::PartiallyChecked : v.toBool() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    if (role == Qt::CheckStateRole)
        return QVariant();
    QString text = f->DisplayTextOf(v);
    if (role == Qt::DisplayRole && IsMemoType(f->DataType())) {
        // One line of a memo in a cell; the whole text opens elsewhere.
        const qsizetype br = text.indexOf(QLatin1Char('\n'));
        if (br >= 0)
            text = text.left(br).trimmed() + QStringLiteral(" …");
    }
    if (role == Qt::ToolTipRole && text.size() < 40)
        return QVariant();
    return text;
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        if (Field *f = fieldAt(section))
            return headingOf(f->FieldName()).isEmpty() ? (f->DisplayLabel.isEmpty() ? f->FieldName() : f->DisplayLabel)
                                                       : headingOf(f->FieldName());
        const QString name = m_columns.value(section);
        return headingOf(name).isEmpty() ? name : headingOf(name);
    }
    // The indicator: the current record, marked by its state.
    if (section != currentRow())
        return QString();
    DataSet *ds = dataSet();
    if (ds->State() == DataSetState::Insert)
        return QStringLiteral("*");
    if (ds->State() == DataSetState::Edit)
        return QStringLiteral("I");
    return QStringLiteral("\u25B6");
}

QString DBGridModel::headingOf(const QString &fieldName) const
{
    return headings.value(fieldName);
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    Field *f = fieldAt(index.column());
    DataSet *ds = dataSet();
    if (readOnly || !f || !ds || !ds->CanModify() || f->ReadOnly || f->DataType() == ftAutoInc)
        return fl;
    if (f->DataType() == ftBoolean)
        return fl | Qt::ItemIsUserCheckable;
    if (f->IsBlob())
        return fl;   // memos and pictures open in their own editors
    return fl | Qt::ItemIsEditable;
}

bool DBGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Field *f = fieldAt(index.column());
    DataSet *ds = dataSet();
    if (!f || !ds || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    if (index.row() != currentRow())
        return false;   // the view moves the dataset before it edits
    try {
        if (ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert) {
            if (role == Qt::EditRole && value.toString() == f->DisplayText())
                return true;   // an editor closed without a change does not start an edit
            ds->Edit();
        }
        if (role == Qt::CheckStateRole)
            f->SetAsBoolean(Qt::CheckState(value.toInt()) == Qt::Checked);
        else if (role == Qt::EditRole)
            f->SetAsString(value.toString());   // a value the field cannot hold stays as typed
        else
            return false;
    } catch (const DbError &e) {
        ShowError(e.message());
        return false;
    }
    return true;
}


// ---------------------------------------------------------------------------------------------
// Cell painting

namespace {

// Paints the plain cells of the grid: background, then the text laid out once and kept, so a
// value that shows again (a date, a name, a status, a cell scrolled back into view) is drawn
// from its glyphs without being shaped anew. The style's own item painting lays each text
// out two or three times (layout, eliding, drawing). The current cell, selected cells, check
// boxes, icons and texts of several lines go the style's way.
class DBGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QStyleOptionViewItem::ViewItemFeatures special =
            QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
        if ((opt.features & special) || (opt.state & (QStyle::State_Selected | QStyle::State_HasFocus))) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        if (opt.text.isEmpty()) {
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
            return;
        }
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
        const QStaticText *text = shaped(opt.text, opt.font, area.width());
        if (!text) {   // several lines
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : !(opt.state & QStyle::State_Active) ? QPalette::Inactive
                                                                                 : QPalette::Normal;
        const QSizeF size = text->size();
        const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
        qreal x = area.left();
        if (align & Qt::AlignRight)
            x = area.right() + 1 - size.width();
        else if (align & Qt::AlignHCenter)
            x = area.left() + (area.width() - size.width()) / 2;
        qreal y = area.top() + (area.height() - size.height()) / 2;
        if (align & Qt::AlignTop)
            y = area.top();
        else if (align & Qt::AlignBottom)
            y = area.bottom() + 1 - size.height();
        painter->save();
        painter->setClipRect(opt.rect, Qt::IntersectClip);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, QPalette::Text));
        painter->drawStaticText(QPointF(x, y), *text);
        painter->restore();
    }

private:
    struct Shaped
    {
        QStaticText whole;
        qreal wholeWidth = -1;   // -1: the whole text is not laid out
        QStaticText cut;         // the text elided to cutWidth
        int cutWidth = -1;
        bool lines = false;
    };

    // The text laid out in the font, elided to the width; nullptr for a text of several lines.
    // A text that will not fit by its length is elided first and laid out once, cut.
    const QStaticText *shaped(const QString &text, const QFont &font, int width) const
    {
        if (font != m_font || m_averageChar <= 0) {
            m_cache.clear();
            m_font = font;
            m_averageChar = QFontMetrics(font).averageCharWidth();
        }
        Shaped *s = m_cache.object(text);
        if (!s) {
            s = new Shaped;
            s->lines = text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                       text.contains(QChar::LineSeparator);
            m_cache.insert(text, s);
        }
        if (s->lines)
            return nullptr;
        if (s->wholeWidth >= 0 && s->wholeWidth <= width)
            return &s->whole;
        if (s->cutWidth == width)
            return &s->cut;
        if (s->wholeWidth < 0 && text.size() * m_averageChar <= width + width / 4) {
            layWhole(*s, text);
            if (s->wholeWidth <= width)
                return &s->whole;
        }
        const QString cut = QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
        if (cut == text) {   // it fits after all
            if (s->wholeWidth < 0)
                layWhole(*s, text);
            return &s->whole;
        }
        s->cut = prepared(cut);
        s->cutWidth = width;
        return &s->cut;
    }

    void layWhole(Shaped &s, const QString &text) const
    {
        s.whole = prepared(text);
        s.wholeWidth = s.whole.size().width();
    }

    QStaticText prepared(const QString &text) const
    {
        QStaticText st(text);
        st.setTextFormat(Qt::PlainText);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        st.setTextOption(option);
        st.prepare(QTransform(), m_font);
        return st;
    }

    mutable QCache<QString, Shaped> m_cache{4096};
    mutable QFont m_font;
    mutable int m_averageChar = 0;
};

}   // namespace

// ---------------------------------------------------------------------------------------------
// View

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new DBGridModel(this))
{
    setModel(m_model);
    setItemDelegate(new DBGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    setTabKeyNavigation(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView *top = horizontalHeader();
    top->setSectionsMovable(true);
    top->setSectionsClickable(true);
    top->setHighlightSections(false);
    top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top->setMinimumSectionSize(12);
    QHeaderView *side = verticalHeader();
    side->setSectionResizeMode(QHeaderView::Fixed);
    side->setDefaultSectionSize(fontMetrics().height() + 6);
    side->setDefaultAlignment(Qt::AlignCenter);
    side->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 4);
    side->setHighlightSections(false);

    connect(top, &QHeaderView::sectionMoved, this, [this] { Tag = 1; });
    connect(top, &QHeaderView::sectionClicked, this, [this](int logical) {
        Q_EMIT titleClicked(m_model->fieldNameAt(logical));
    });
    connect(top, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (!m_following && logical < m_widths.size())
            m_widths[logical] = size;
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::resetWidths);
    connect(m_model, &DBGridModel::cursorMoved, this, &DBGrid::followCursor);
}

void DBGrid::setDataSource(DataSource *source)
{
    m_model->setDataSource(source);
}

void DBGrid::setHeadings(const QHash<QString, QString> &headings)
{
    if (m_model->headings == headings)
        return;
    m_model->headings = headings;
    Q_EMIT m_model->headerDataChanged(Qt::Horizontal, 0, std::max(0, m_model->columnCount() - 1));
}

void DBGrid::clearColumns()
{
    m_widths.clear();
    m_model->setColumns({});
}

void DBGrid::addColumn(const QString &fieldName, int width)
{
    QStringList cols = m_model->columns();
    // Visual order first: columns the user moved keep their place in the list rebuilt below.
    QList<int> widths;
    QStringList ordered;
    for (int v = 0; v < cols.size(); ++v) {
        const int logical = horizontalHeader()->logicalIndex(v);
        ordered << cols.value(logical);
        widths << m_widths.value(logical);
    }
    ordered << fieldName;
    widths << width;
    setColumns(ordered, widths);
}

void DBGrid::setColumns(const QStringList &fieldNames, const QList<int> &widths)
{
    m_widths.clear();
    for (qsizetype i = 0; i < fieldNames.size(); ++i)
        m_widths << std::max(0, widths.value(i));
    m_model->setColumns(fieldNames);
    // A new column set starts in its own order: the header keeps the user's moves across a
    // model reset, which would shuffle the new columns.
    QHeaderView *header = horizontalHeader();
    const QSignalBlocker quiet(header);
    for (int i = 0; i < header->count(); ++i)
        if (header->visualIndex(i) != i)
            header->moveSection(header->visualIndex(i), i);
    viewport()->update();
}

int DBGrid::columnCountShown() const
{
    return m_model->columnCount();
}

QString DBGrid::columnField(int visual) const
{
    return m_model->fieldNameAt(horizontalHeader()->logicalIndex(visual));
}

int DBGrid::columnWidthAt(int visual) const
{
    return columnWidth(horizontalHeader()->logicalIndex(visual));
}

void DBGrid::setColumnWidthAt(int visual, int width)
{
    const int logical = horizontalHeader()->logicalIndex(visual);
    if (logical < 0)
        return;
    while (m_widths.size() <= logical)
        m_widths << 0;
    m_widths[logical] = width;
    setColumnWidth(logical, width);
}

int DBGrid::naturalWidth(int logical) const
{
    const QFontMetrics fm(font());
    const int title = QFontMetrics(horizontalHeader()->font()).horizontalAdvance(
                          m_model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString()) + 16;
    const Field *f = m_model->fieldAt(logical);
    int content = f ? std::min(f->DisplayWidth, 1000) * fm.averageCharWidth() + 8 : 64;
    // Digits are wider than the average letter: a date column measured by characters cut off
    // its year or time. Measured on a date of wide digits, it shows the whole value.
    if (f && IsDateType(f->DataType())) {
        const QString widest = f->DisplayTextOf(QDateTime(QDate(2000, 12, 28), QTime(20, 58, 58)));
        const QStyle *st = style();
        const int margins = 2 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 8;
        content = std::max(content, fm.horizontalAdvance(widest) + margins);
    }
    return std::max(title, content);
}

// After the columns were rebuilt the header forgets its sizes: requested widths come back,
// the others take their natural width.
void DBGrid::resetWidths()
{
    const int n = m_model->columnCount();
    while (m_widths.size() < n)
        m_widths << 0;
    m_following = true;
    for (int c = 0; c < n; ++c) {
        int natural = naturalWidth(c);
        if (m_naturalLimit > 0)
            natural = std::min(natural, m_naturalLimit);
        setColumnWidth(c, m_widths[c] > 0 ? m_widths[c] : natural);
    }
    m_following = false;
}

void DBGrid::setEditable(bool on)
{
    m_editable = on;
    m_model->readOnly = !on;
    setSelectionBehavior(on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    followCursor();
}

void DBGrid::setAlternateColor(const QColor &colour)
{
    m_model->alternateColor = colour;
    viewport()->update();
}

Field *DBGrid::selectedField() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? m_model->fieldAt(cur.column()) : nullptr;
}

void DBGrid::followCursor()
{
    if (m_following)
        return;
    const int row = m_model->currentRow();
    m_following = true;
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clearSelection();
    } else {
        int col = currentIndex().isValid() ? currentIndex().column() : horizontalHeader()->logicalIndex(0);
        if (col < 0)
            col = 0;
        const QModelIndex idx = m_model->index(row, col);
        if (idx != currentIndex() || !selectionModel()->isSelected(idx))
            selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                                       (m_editable ? QItemSelectionModel::NoUpdate : QItemSelectionModel::Rows));
        if (m_editable)
            selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect);
        scrollTo(idx);
    }
    verticalHeader()->viewport()->update();
    m_following = false;
}

// Moves the dataset to a grid row; a pending edit that cannot be posted keeps the grid where
// it was, with the error shown and the typed values kept.
bool DBGrid::moveDataSet(int row)
{
    DataSet *ds = dataSet();
    if (!ds || !ds->Active() || row == m_model->currentRow())
        return true;
    try {
        const int ins = ds->InsertPosition();
        ds->CheckBrowseMode();
        // The posted insert took the place of its grid row; rows after it are records again.
        int target = row;
        if (ins >= 0 && row > ins && ds->RecordCount() < m_model->rowCount())
            target = row - 1;
        ds->SetRecNo(target + 1);
    } catch (const DbError &e) {
        ShowError(e.message());
        return false;
    }
    return true;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_following || !current.isValid() || current.row() == m_model->currentRow())
        return;
    if (!moveDataSet(current.row()))
        QMetaObject::invokeMethod(this, &DBGrid::followCursor, Qt::QueuedConnection);
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    DataSet *ds = dataSet();
    if (ds && ds->Active() && state() != QAbstractItemView::EditingState) {
        const bool editing = ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert;
        if (event->key() == Qt::Key_Escape && editing) {
            ds->Cancel();
            return;
        }
        // Down on the last record starts a new one, as in a data grid.
        if (event->key() == Qt::Key_Down && m_editable && ds->CanModify() && !editing &&
            m_model->currentRow() == m_model->rowCount() - 1 && event->modifiers() == Qt::NoModifier) {
            ShowErrors([&] {
                ds->Append();
            });
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (idx.isValid())
        Q_EMIT cellDoubleClicked(m_model->fieldNameAt(idx.column()));
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // The dataset may have refused what was typed; show what it holds now.
    viewport()->update();
}
