/*
 * Builds the grid frame's widgets and keeps its columns, panels, memo panel and popup menu in step
 * with the dataset the navigator's DataSource holds. Each exec variant binds a dataset and then
 * rebuilds the columns from a field list; setFields, LoadPos and SavePos move column layouts as
 * "Name:width,..." text between the grid and the settings. Right-clicks and double-clicks store a
 * field name in the process-wide PopupField, and the popup commands resolve that name against this
 * frame's dataset. A column drag clears the grid's Tag so that the next title click runs a search
 * or filter.
 */
#include "grid/dbframe.h"

#include "common/embed.h"
#include "common/messages.h"
#include "common/settings.h"
#include "common/texthelpers.h"
#include "grid/dbnavi.h"
#include "grid/dbtool.h"
#include "grid/panelsplitter.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/dbwidgets/dbgrid.h"
#include "platform/error.h"
#include "toolkit/fieldlist.h"
#include "toolkit/filter.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kGridKey = QStringLiteral("#t\\Grid");
// Cap on the width of columns the grid sizes by their content, applied after exec and to unsized
// columns in setFields.
const int kMaxWidth = 160;
// A stored width beyond this is garbage, not a layout: the column takes its natural width.
const int kLargestWidth = 4000;

// A label that reports clicks (the memo panel's header and side strip close it).
class ClickLabel : public QLabel
{
public:
    // The callback is stored as given and runs on each left-button release over the label.
    ClickLabel(const QString &text, QWidget *parent, std::function<void()> onClick)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only left-button releases count, and an empty callback is ignored, so a label built
        // without one behaves like a plain QLabel.
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// Every side panel starts hidden with no margins or spacing; ShowPanel later shows it and puts
// controls into its box layout.
QWidget *MakePanel(const QString &name, QWidget *parent, bool vertical)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(name);
    QBoxLayout *l = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(panel)) : new QHBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    panel->hide();
    return panel;
}

// Reads the number as 0x00BBGGRR with red in the low byte, so 0x0000FF gives pure red and 0xFF0000
// gives pure blue; the top byte is ignored.
QColor ColorFromNumber(int c)
{
    return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}

}   // namespace

// One name shared by all frames of the process; exec clears it, and double-clicks and preparePopup
// set it before the popup commands read it.
QString &PopupField()
{
    static QString field;
    return field;
}

// Zero means no alternate colour; any other value is converted by ColorFromNumber when exec runs.
int &AlternateRowColor()
{
    static int colour = 0;
    return colour;
}

// Stacks the title panel, the navigator row, the detail row (left panel, grid plus memo panel,
// right panel) and the bottom panel, with splitters hidden until a panel is shown.
TDBFrame::TDBFrame(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("DBFrame"));
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    PanelTop = MakePanel(QStringLiteral("PanelTop"), this, false);
    PanelTop->setFixedHeight(22);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(13);
    PanelTop->setFont(tahoma);
    m_title = new QLabel(PanelTop);
    m_title->setContentsMargins(4, 0, 4, 0);
    PanelTop->layout()->addWidget(m_title);
    main->addWidget(PanelTop);

    DBNavi = new TDBNavi(this);
    auto *navRow = new QHBoxLayout;
    navRow->setContentsMargins(0, 0, 0, 0);
    navRow->addWidget(DBNavi);
    navRow->addStretch(1);
    main->addLayout(navRow);

    pDetail = new QWidget(this);
    pDetail->setObjectName(QStringLiteral("pDetail"));
    auto *row = new QHBoxLayout(pDetail);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    PanelLeft = MakePanel(QStringLiteral("PanelLeft"), pDetail, true);
    PanelLeft->setFixedWidth(20);
    SplitterLeft = new PanelSplitter(PanelLeft, Qt::LeftEdge, pDetail);
    SplitterLeft->hide();
    PanelRight = MakePanel(QStringLiteral("PanelRight"), pDetail, true);
    PanelRight->setFixedWidth(20);
    SplitterRight = new PanelSplitter(PanelRight, Qt::RightEdge, pDetail);
    SplitterRight->hide();

    auto *centre = new QWidget(pDetail);
    auto *col = new QVBoxLayout(centre);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    Grid = new DBGrid(centre);
    Grid->setObjectName(QStringLiteral("DBGrid"));
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setPointSize(Grid->font().pointSize() > 0 ? Grid->font().pointSize() : 9);
    Grid->horizontalHeader()->setFont(titleFont);
    // The grid and the memo both use the navigator's DataSource, so navigating with the bar moves
    // the grid and changing the bar's dataset changes what both show.
    Grid->setDataSource(DBNavi->dbx);
    col->addWidget(Grid, 1);

    MemoPanel = MakePanel(QStringLiteral("MemoPanel"), centre, true);
    MemoPanel->setMinimumHeight(60);
    Splitter1 = new PanelSplitter(MemoPanel, Qt::BottomEdge, centre);
    Splitter1->hide();
    // Both the header and the "<" strip close the memo panel through CloseMemo.
    m_memoEnd = new ClickLabel(QStringLiteral("Memo schliessen"), MemoPanel, [this] { CloseMemo(); });
    m_memoEnd->setObjectName(QStringLiteral("MemoPanelEnd"));
    m_memoEnd->hide();
    MemoPanel->layout()->addWidget(m_memoEnd);
    auto *memoRow = new QHBoxLayout;
    m_memoStrip = new ClickLabel(QStringLiteral("<"), MemoPanel, [this] { CloseMemo(); });
    m_memoStrip->setObjectName(QStringLiteral("MemoPanelc"));
    m_memoStrip->setFixedWidth(12);
    m_memoStrip->setAlignment(Qt::AlignCenter);
    Memo = new DBMemo(MemoPanel);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setDataSource(DBNavi->dbx);
    memoRow->addWidget(m_memoStrip);
    memoRow->addWidget(Memo, 1);
    static_cast<QVBoxLayout *>(MemoPanel->layout())->addLayout(memoRow);
    col->addWidget(Splitter1);
    col->addWidget(MemoPanel);

    row->addWidget(PanelLeft);
    row->addWidget(SplitterLeft);
    row->addWidget(centre, 1);
    row->addWidget(SplitterRight);
    row->addWidget(PanelRight);
    main->addWidget(pDetail, 1);

    PanelBottom = MakePanel(QStringLiteral("PanelBottom"), this, false);
    PanelBottom->setFixedHeight(20);
    main->addWidget(PanelBottom);

    // Popup menu of the grid, with the bar's pictures.
    mPop = new QMenu(this);
    mPop->setObjectName(QStringLiteral("mPop"));
    // Each popup item takes the icon of the navigator control with the same name, when there is
    // one, so the menu and the bar look alike.
    auto item = [this](QMenu *menu, const QString &name, const QString &caption, auto slot) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        if (QAction *twin = DBNavi->control(name))
            a->setIcon(twin->icon());
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    mnSetBook = item(mPop, QStringLiteral("mnSetBook"), QStringLiteral("Set Bookmark"),
                     [this] { DBNavi->execFunc(QStringLiteral("setbook")); });
    mnGoBook = item(mPop, QStringLiteral("mnGoBook"), QStringLiteral("Goto Bookmark"),
                    [this] { DBNavi->execFunc(QStringLiteral("gobook")); });
    mPop->addSeparator();
    mCopy = item(mPop, QStringLiteral("mCopy"), QStringLiteral("Kopieren"), [this] { copyValue(); });
    mInsert = item(mPop, QStringLiteral("mInsert"), QStringLiteral("Einfügen"), [this] { insertText(); });
    mPop->addSeparator();
    QMenu *filterMenu = mPop->addMenu(QStringLiteral("Filter"));
    mFilter = filterMenu->menuAction();
    mFilter->setObjectName(QStringLiteral("mFilter"));
    // The Filter submenu takes the icon of the bar's btFilter, which the navigator always creates.
    mFilter->setIcon(DBNavi->control(QStringLiteral("btFilter"))->icon());
    mnFilter = item(filterMenu, QStringLiteral("mnFilter"), QStringLiteral("setzen..."), [this] { fieldFilter(); });
    mnFilVal = item(filterMenu, QStringLiteral("mnFilVal"), QStringLiteral("nach Wert"),
                    [this] { filterByValue(QStringLiteral("=")); });
    mnFilNoVal = item(filterMenu, QStringLiteral("mnFilNoVal"), QStringLiteral("ohne Wert"),
                      [this] { filterByValue(QStringLiteral("<>")); });
    mnFilterDel = item(filterMenu, QStringLiteral("mnFilterDel"), QStringLiteral("aufheben"),
                       [this] { DBNavi->execFunc(QStringLiteral("filterdel")); });
    mMemo = item(mPop, QStringLiteral("mMemo"), QStringLiteral("Memo..."), [this] { openMemo(); });
    mImage = item(mPop, QStringLiteral("mImage"), QStringLiteral("Bild..."), [this] { openImage(); });
    mBlob = item(mPop, QStringLiteral("mBlob"), QStringLiteral("Blob..."), [this] { openBlob(); });

    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this, &TDBFrame::popupAt);
    connect(Grid, &DBGrid::titleClicked, this, &TDBFrame::titleClick);
    connect(Grid, &DBGrid::cellDoubleClicked, this, &TDBFrame::cellDoubleClick);
    // A drag of a column ends without a title click here; the mark must not eat the next one.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        // A zero timer runs the reset only after the events of the drag have been handled, which
        // leaves Tag at 0 for the next real title click.
        QTimer::singleShot(0, this, [this] { Grid->Tag = 0; });
    });
}

DataSet *TDBFrame::dataSet() const
{
    return DBNavi->dataSet();
}

// A null source keeps the dataset that is already bound and only rebuilds the columns.
void TDBFrame::exec(DataSource *source, const QString &fieldList)
{
    CloseMemo();
    if (source)
        DBNavi->dbx->setDataSet(source->dataSet());
    exec(fieldList);
}

void TDBFrame::exec(DataSet *dataSet, const QString &fieldList)
{
    CloseMemo();
    DBNavi->dbx->setDataSet(dataSet);
    exec(fieldList);
}

void TDBFrame::exec(const QString &fieldList)
{
    CloseMemo();
    // Popups are allowed only if the grid was editable when exec last ran, so later edit-mode
    // changes do not turn right-click on or off.
    m_autoPopup = Grid->editable();
    Grid->setDataSource(DBNavi->dbx);
    Memo->setDataSource(DBNavi->dbx);
    PopupField().clear();
    if (AlternateRowColor() != 0)
        Grid->setAlternateColor(ColorFromNumber(AlternateRowColor()));
    // "#" keeps the current columns and headings and only rebinds the sources, clears the popup
    // field and sets the row colour.
    if (fieldList == QLatin1String("#"))
        return;
    // "*" is treated like an empty list, so names and headings stay empty when setColumns is
    // called.
    const QString list = fieldList == QLatin1String("*") ? QString() : fieldList;
    QStringList names;
    QHash<QString, QString> headings;   // "Title->Titel": the column of Title is headed "Titel"
    if (!list.isEmpty()) {
        DataSet *ds = dataSet();
        QStringList items;
        // An active dataset lets ExpandFieldList resolve the list against its fields; a closed one
        // is split on commas as written.
        if (ds && ds->Active())
            ExpandFieldList(ds, items, list);
        else
            items = list.split(QLatin1Char(','));
        for (const QString &item : std::as_const(items)) {
            names << ItemFieldName(item);
            // Example: the item "Title->Titel" adds the name Title, and its column is headed
            // "Titel".
            if (item.contains(QLatin1String("->")))
                headings.insert(names.last(), ItemHeading(item));
        }
    }
    Grid->setHeadings(headings);
    Grid->setNaturalLimit(kMaxWidth);
    Grid->setColumns(names);
    setMaxWidth(kMaxWidth);
}

// Parses items such as "Name:120,City,Zip:99999" into names Name, City, Zip and widths 120, 0, 0;
// a missing width or one over kLargestWidth becomes 0.
void TDBFrame::setFields(const QString &layout)
{
    if (layout.isEmpty())
        return;
    QStringList names;
    QList<int> widths;
    QString rest = layout;
    QString item;
    while (!rest.isEmpty()) {
        // Each pass takes the next comma-separated item off rest, and the loop ends when rest is
        // empty.
        CutToken(rest, QStringLiteral(","), item);
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        names << (colon < 0 ? item : item.left(colon));
        const int w = colon < 0 ? 0 : TextToInt(item.mid(colon + 1));
        widths << (w > kLargestWidth ? 0 : w);
    }
    Grid->setColumns(names, widths);
    // Columns given no width keep their natural width but are capped at kMaxWidth; explicit widths
    // are applied as given.
    for (int c = 0; c < Grid->columnCountShown(); ++c)
        if (widths.value(c) <= 0 && Grid->columnWidthAt(c) > kMaxWidth)
            Grid->setColumnWidthAt(c, kMaxWidth);
}

void TDBFrame::setMaxWidth(int width)
{
    for (int c = 0; c < Grid->columnCountShown(); ++c)
        if (Grid->columnWidthAt(c) > width)
            Grid->setColumnWidthAt(c, width);
}

void TDBFrame::setTitle(const QString &text)
{
    m_title->setText(text);
    // The height is reset on every call, which undoes any height a previous ShowPanel call set on
    // this panel.
    PanelTop->setFixedHeight(22);
    PanelTop->setVisible(!text.isEmpty());
}

// letters picks sides (l, r, t, b), and "ls" or "rs" also shows that side's splitter. A negative
// size hides the panels, 0 shows them at their current size, 1 sizes them to the control, and 2 or
// more sets their width or height. Example: ShowPanel("ls", 150, w) shows a 150-pixel left panel
// with its splitter and moves w into it.
void TDBFrame::ShowPanel(const QString &letters, int size, QWidget *control)
{
    struct Side
    {
        QChar letter;
        QWidget *panel;
        PanelSplitter *splitter;
        const char *withSplitter;
    };
    const Side sides[] = {
        {QLatin1Char('l'), PanelLeft, SplitterLeft, "ls"},
        {QLatin1Char('r'), PanelRight, SplitterRight, "rs"},
        {QLatin1Char('t'), PanelTop, nullptr, nullptr},
        {QLatin1Char('b'), PanelBottom, nullptr, nullptr},
    };
    for (const Side &s : sides) {
        if (!letters.contains(s.letter))
            continue;
        // Only the left and right sides have splitters, so a splitter marks a side whose size is
        // its width.
        const bool across = s.splitter != nullptr;
        s.panel->setVisible(size >= 0);
        if (s.splitter) {
            if (size < 0)
                s.splitter->hide();
            else if (letters.contains(QLatin1String(s.withSplitter)))
                s.splitter->show();
        }
        if (size >= 2) {
            if (across)
                s.panel->setFixedWidth(size);
            else
                s.panel->setFixedHeight(size);
        }
        if (control) {
            // The size is read before reparenting, because the panel's layout resizes the control
            // once it is added.
            const QSize own = control->size();   // before a layout sizes it
            if (control->parentWidget() != s.panel) {
                control->setParent(s.panel);
                s.panel->layout()->addWidget(control);
            }
            control->show();
            // With size 1 the panel takes the control's earlier size, and the control then fills
            // the panel.
            if (size == 1) {
                if (across)
                    s.panel->setFixedWidth(own.width());
                else
                    s.panel->setFixedHeight(own.height());
                control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            }
        }
    }
}

void TDBFrame::CloseMemo()
{
    // Does nothing when the panel is hidden, so the exec variants can call it repeatedly without
    // effect.
    if (!MemoPanel->isVisible())
        return;
    MemoPanel->hide();
    Splitter1->hide();
    // Clearing the data field unbinds the memo, so it stops showing and editing the field it was
    // opened for.
    Memo->setDataField(QString());
}

// Example: columns Name at 120 and City at 80 give "Name:120,City:80"; no columns give an empty
// string.
QString TDBFrame::layoutText() const
{
    QStringList items;
    for (int c = 0; c < Grid->columnCountShown(); ++c)
        items << Grid->columnField(c) + QLatin1Char(':') + QString::number(Grid->columnWidthAt(c));
    return items.join(QLatin1Char(','));
}

// Example: the object name "DBFrame" with the suffix "Kunden" gives "DBFrame_Kunden"; an empty
// suffix gives the object name alone.
QString TDBFrame::valueName(const QString &suffix) const
{
    return suffix.isEmpty() ? objectName() : objectName() + QLatin1Char('_') + suffix;
}

void TDBFrame::SavePos(const QString &suffix)
{
    DataSet *ds = dataSet();
    // Layouts are saved only while the dataset is open and only when at least one column is shown,
    // so a closed grid never overwrites a stored layout.
    if (!ds || !ds->Active())
        return;
    const QString text = layoutText();
    if (text.isEmpty())
        return;
    WriteRegSetting(kGridKey, valueName(suffix), text);
}

void TDBFrame::LoadPos(const QString &suffix)
{
    QString s = ReadRegSetting(kGridKey, valueName(suffix), QString());
    if (s.isEmpty())
        return;
    QStringList current;
    for (int c = 0; c < Grid->columnCountShown(); ++c)
        current << Grid->columnField(c);
    const QString c = current.join(QLatin1Char(','));
    // With no named columns shown, the stored layout is applied as it stands.
    if (c.isEmpty() || c == QLatin1String(",")) {
        setFields(s);
        return;
    }
    // Saved columns that no longer exist go; the order and widths of the others stay.
    QStringList kept;
    QStringList savedWords;
    // Example: saved "A:50,B:70,C:90" with shown columns A, C, D keeps "A:50" and "C:90", drops B,
    // and appends D, giving "A:50,C:90,D".
    for (const QString &item : s.split(QLatin1Char(','))) {
        const QString name = item.section(QLatin1Char(':'), 0, 0);
        // Widths are collected as well as names, and the next loop looks up names in this list.
        savedWords << item.split(QLatin1Char(':'));
        if (current.contains(name))
            kept << item;
    }
    // New columns come last, with their natural width.
    for (const QString &name : std::as_const(current))
        if (!savedWords.contains(name))
            kept << name;
    s = kept.join(QLatin1Char(','));
    // Collapses doubled commas and trims commas at the ends so that setFields gets no empty items.
    while (s.contains(QLatin1String(",,")))
        s.replace(QLatin1String(",,"), QLatin1String(","));
    if (s.startsWith(QLatin1Char(',')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char(',')))
        s.chop(1);
    if (!s.isEmpty())
        setFields(s);
}

// One flag drives the navigator's command spec ("r" or "w"), the memo and the grid; the grid is
// editable only when the frame is not read-only.
void TDBFrame::ReadOnly(bool flag)
{
    DBNavi->ReadOnly(flag);
    Memo->setReadOnly(flag);
    GridMut(!flag);
}

void TDBFrame::GridMut(bool flag)
{
    Grid->setEditable(flag);
}

void TDBFrame::titleClick(const QString &fieldName)
{
    // A positive Tag marks a title click that must not search and is consumed by this click.
    if (Grid->Tag > 0) {
        Grid->Tag = 0;
        return;
    }
    DataSet *ds = dataSet();
    // When the bar shows btFilter, a title click filters; otherwise it only searches. The filter
    // is recorded with AddFilter only if SearchFilter reports success.
    if (DBNavi->isShown(QStringLiteral("btFilter"))) {
        if (dbTool->SearchFilter(ds, DBNavi->ExportFelder, fieldName))
            AddFilter(ds, DBNavi->Filter);
    } else {
        dbTool->Search(ds, DBNavi->ExportFelder, fieldName);
    }
}

Field *TDBFrame::popupFieldObject() const
{
    DataSet *ds = dataSet();
    // The name is shared across frames, so it is looked up here in this frame's dataset; with no
    // name or a closed dataset there is no field.
    if (PopupField().isEmpty() || !ds || !ds->Active())
        return nullptr;
    return ds->FindField(PopupField());
}

void TDBFrame::cellDoubleClick()
{
    Field *f = Grid->selectedField();
    if (!f)
        return;
    // The name is stored first because the open functions read it through popupFieldObject.
    PopupField() = f->FieldName();
    // Memo-type fields other than ftFmtMemo open the memo editor, graphic fields open the image
    // viewer, plain blobs open the blob viewer, and other fields do nothing.
    if (IsMemoType(f->DataType()) && f->DataType() != ftFmtMemo)
        openMemo();
    else if (f->DataType() == ftGraphic)
        openImage();
    else if (f->DataType() == ftBlob)
        openBlob();
}

bool TDBFrame::preparePopup()
{
    // On a grid that cannot be edited only the bookmark items, the filter-removal command inside
    // the hidden submenu and Memo remain; copy, insert, filter, image and blob are hidden.
    if (!Grid->editable()) {
        for (QAction *a : {mCopy, mInsert, mFilter, mImage, mBlob})
            a->setVisible(false);
        return true;
    }
    mCopy->setVisible(true);
    // Insert is offered only while the bar shows its save button.
    mInsert->setVisible(DBNavi->isShown(QStringLiteral("btPost")));
    Field *f = Grid->selectedField();
    // Without a selected field the filter, image and blob items keep the visibility of the
    // previous popup.
    if (!f)
        return true;
    PopupField() = f->FieldName();
    // Blob fields can be opened as image or blob but cannot be filtered by value.
    mFilter->setVisible(DBNavi->isShown(QStringLiteral("btFilter")) && !f->IsBlob());
    mImage->setVisible(f->IsBlob());
    mBlob->setVisible(f->IsBlob());
    return true;
}

void TDBFrame::popupAt(const QPoint &gridPos)
{
    if (!m_autoPopup)
        return;
    preparePopup();
    // The position is in grid coordinates and is mapped through the viewport, which is the widget
    // that sends the context-menu request.
    mPop->popup(Grid->viewport()->mapToGlobal(gridPos));
}

void TDBFrame::copyValue()
{
    // Copies the field's text in the current record, as FieldText produces it, and not the raw
    // value.
    if (Field *f = popupFieldObject())
        QGuiApplication::clipboard()->setText(FieldText(dataSet(), f->FieldName()));
}

void TDBFrame::insertText()
{
    // Focus goes to the grid first so that the typed clipboard text goes into the current cell.
    Grid->setFocus();
    TypeText(Grid, QGuiApplication::clipboard()->text());
}

// op is "=" for the value menu item and "<>" for the no-value menu item; an empty condition from
// ValueCondition cancels.
void TDBFrame::filterByValue(const QString &op)
{
    Field *f = popupFieldObject();
    if (!f)
        return;
    // Built from the value itself, not from its text typed into the filter prompt's syntax:
    // "3,5", "+49 30 123", ">5" or "C++" would read there as operators, signs or a refusal.
    const QString condition = ValueCondition(f, op);
    if (condition.isEmpty())
        return;
    DataSet *ds = dataSet();
    // The previous filter is kept only if one was active, so a failure goes back to exactly the
    // earlier state.
    const QString old = ds->Filtered() ? ds->Filter() : QString();
    try {
        ds->SetFilter(condition);
        ds->SetFiltered(true);
    } catch (const DbError &e) {
        // Restoring may fail too; that error is dropped, and only the original error is shown.
        try {
            ds->SetFilter(old);
            ds->SetFiltered(!old.isEmpty());
        } catch (const DbError &) {
        }
        ShowError(e.message());
        return;
    }
    AddFilter(ds, DBNavi->Filter);
}

void TDBFrame::fieldFilter()
{
    Field *f = popupFieldObject();
    if (!f)
        return;
    // The filter dialog runs on the popup field, and the filter is recorded only when the dialog
    // reports success.
    if (dbTool->FieldFilter(dataSet(), DBNavi->ExportFelder, f->FieldName()))
        AddFilter(dataSet(), DBNavi->Filter);
}

void TDBFrame::openMemo()
{
    // The memo, image and blob viewers take the field by name from this frame's dataset; without a
    // resolvable popup field they do nothing.
    if (Field *f = popupFieldObject())
        dbTool->Memo(dataSet(), f->FieldName(), false);
}

void TDBFrame::openImage()
{
    if (Field *f = popupFieldObject())
        dbTool->Image(dataSet(), f->FieldName(), QString());
}

void TDBFrame::openBlob()
{
    if (Field *f = popupFieldObject())
        dbTool->Blob(dataSet(), f->FieldName(), QString());
}
