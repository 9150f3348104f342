/*
 * Runs a search and filter dialog over one dataset shown in an embedded grid frame. Text typed in
 * the search box either locates a record directly or becomes an "or" condition over the search
 * fields. The extended panel builds up to three field, comparison and value rows joined by and/or.
 * A chosen quick filter is put in front of either condition, the result passes the owner's
 * setFilter hook, and it is then set on the dataset. The owner's act hook hears "dbini", "show",
 * "close", "ok" and "cancel". The search history and grid layout are stored under the window's
 * Name when it is shown and closed.
 */
#include "grid/dbsearchform.h"

#include "common/embed.h"
#include "common/showerrors.h"
#include "common/messages.h"
#include "common/settings.h"
#include "common/texthelpers.h"
#include "dialogs/colours.h"
#include "grid/dbframe.h"
#include "grid/dbnavi.h"
#include "platform/db/field.h"
#include "platform/dbwidgets/dbgrid.h"
#include "platform/db/dataset.h"
#include "platform/error.h"
#include "toolkit/fieldlist.h"
#include "toolkit/filter.h"
#include "toolkit/recordcommand.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// The destructor resets this to nullptr only when it points at the instance being destroyed.
TdbSearchForm *dbSearchForm = nullptr;

namespace {

// The width of the search and quick-filter boxes and the minimum width of the field and value
// boxes; formShow narrows the quick-filter box to 1 when there are no quick filters.
constexpr int BoxWidth = 112;

// The prefix of both the settings key of the search history and the grid layout name built by
// layoutName.
const QString &historyPrefix()
{
    static const QString p = QStringLiteral("Sear_");
    return p;
}

} // namespace

// The default setFilter hook: every '*' becomes '%', so "*Mai*" gives "%Mai%". An empty condition
// stays empty, and applyCondition then leaves the dataset unfiltered.
QString DefaultSearchFilter(TdbSearchForm *, const QString &condition)
{
    QString c = condition;
    return c.replace(QLatin1Char('*'), QLatin1Char('%'));
}

static void defaultAct(TdbSearchForm *, const QString &) {}

// Moves the current text to the top, drops an exact case-sensitive duplicate and trims the list to
// max. For example, items "b","a","c" with text "a" and max 2 become "a","b". Empty text leaves
// the box unchanged. The index is set to -1 and the text is put back, so the box shows what was
// typed without selecting an item.
void UpdateSearchHistory(QComboBox *box, int max)
{
    const QString text = box->currentText();
    if (text.isEmpty())
        return;
    const int at = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at >= 0)
        box->removeItem(at);
    box->insertItem(0, text);
    while (box->count() > max)
        box->removeItem(box->count() - 1);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// Controls are built before Init, because Init clears sQFilter and sets buttons and the frame.
TdbSearchForm::TdbSearchForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dbSearchForm"));
    setWindowTitle(QStringLiteral("Search"));
    resize(640, 420);
    buildControls();
    Init(QStringLiteral("loc"));
    if (QWidget *main = MainWidget())
        ApplyColour(WindowColour(main), this);
}

TdbSearchForm::~TdbSearchForm()
{
    if (dbSearchForm == this)
        dbSearchForm = nullptr;
}

// Lays out three stacked parts: the toolbar row, the extended panel (hidden at first) and the grid
// frame, which takes all remaining height.
void TdbSearchForm::buildControls()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    ToolBar = new QWidget(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    auto *tl = new QHBoxLayout(ToolBar);
    tl->setContentsMargins(4, 2, 4, 2);
    tl->setSpacing(3);
    lSearch = new QLabel(QStringLiteral("Suchen"), ToolBar);
    eSearch = new QComboBox(ToolBar);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    eSearch->setEditable(true);
    eSearch->setInsertPolicy(QComboBox::NoInsert);
    eSearch->setFixedWidth(BoxWidth);
    // The filter is installed on both the combo and its line edit, so Return is caught whichever
    // of them has focus.
    eSearch->installEventFilter(this);
    eSearch->lineEdit()->installEventFilter(this);
    sQFilter = new QComboBox(ToolBar);
    sQFilter->setObjectName(QStringLiteral("sQFilter"));
    sQFilter->setFixedWidth(BoxWidth);
    // Choosing a quick filter applies it at once, together with whatever is in the search box.
    connect(sQFilter, &QComboBox::activated, this, [this]() { quickFilter(); });

    // SP_CustomBase marks a button with no picture; only Ok uses it and shows its text instead.
    auto tool = [this, tl](const char *name, const QString &hint, QStyle::StandardPixmap pic) {
        auto *b = new QToolButton(ToolBar);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        if (pic != QStyle::SP_CustomBase)
            b->setIcon(style()->standardIcon(pic));
        tl->addWidget(b);
        return b;
    };
    tl->addWidget(lSearch);
    tl->addWidget(eSearch);
    tl->addWidget(sQFilter);
    btSearch = tool("btSearch", QStringLiteral("Lokal suchen"), QStyle::SP_FileDialogContentsView);
    btFilter = tool("btFilter", QStringLiteral("Suchen / Filtern"), QStyle::SP_FileDialogListView);
    btFilterDel = tool("btFilterDel", QStringLiteral("Filter aufheben"), QStyle::SP_DialogResetButton);
    btShowFilterExt = tool("btShowFilterExt", QStringLiteral("Suche erweitern"), QStyle::SP_ArrowDown);
    btShowFilterExt->setCheckable(true);
    btSort = tool("btSort", QStringLiteral("Sortieren"), QStyle::SP_ArrowUp);
    btExec = tool("btExec", QString(), QStyle::SP_MediaPlay);
    btCancel = tool("btCancel", QStringLiteral("Abbruch"), QStyle::SP_DialogCancelButton);
    btOk = tool("btOk", QStringLiteral("Auswahl übernehmen"), QStyle::SP_CustomBase);
    btOk->setText(QStringLiteral("Ok"));
    btOk->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btClose = tool("btClose", QStringLiteral("Schliessen"), QStyle::SP_DialogCloseButton);
    // The stretch stays last; AddButton inserts owner buttons just before it.
    tl->addStretch(1);
    // These four start hidden; only a setFunc token brings them back.
    for (QWidget *w : {static_cast<QWidget *>(btSort), static_cast<QWidget *>(btExec),
                       static_cast<QWidget *>(btCancel), static_cast<QWidget *>(btOk)})
        w->hide();

    connect(btSearch, &QToolButton::clicked, this, &TdbSearchForm::localSearch);
    connect(btFilter, &QToolButton::clicked, this, &TdbSearchForm::quickFilter);
    connect(btFilterDel, &QToolButton::clicked, this, &TdbSearchForm::filterOff);
    connect(btShowFilterExt, &QToolButton::toggled, this, &TdbSearchForm::showFilterExt);
    connect(btOk, &QToolButton::clicked, this, &TdbSearchForm::okClick);
    connect(btCancel, &QToolButton::clicked, this, &TdbSearchForm::cancelClick);
    connect(btSort, &QToolButton::clicked, this, &TdbSearchForm::sortClick);
    connect(btClose, &QToolButton::clicked, this, [this]() { close(); });
    root->addWidget(ToolBar);

    pSearchExt = new QWidget(this);
    pSearchExt->setObjectName(QStringLiteral("pSearchExt"));
    auto *g = new QGridLayout(pSearchExt);
    g->setContentsMargins(4, 2, 4, 2);
    const QStringList comps = {QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"),
                               QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>")};
    // Row 0 has no and/or box; rows 1 and 2 each get one that joins them to what comes before.
    for (int i = 0; i < 3; ++i) {
        // Field and comparison are chosen from their lists only: they go into the condition
        // as written, so typed text there could change what the statement does.
        eField[i] = new QComboBox(pSearchExt);
        eField[i]->setObjectName(QStringLiteral("eField%1").arg(i + 1));
        eField[i]->setMinimumWidth(BoxWidth);
        eComp[i] = new QComboBox(pSearchExt);
        eComp[i]->setObjectName(QStringLiteral("eComp%1").arg(i + 1));
        eComp[i]->addItems(comps);
        eVal[i] = new QComboBox(pSearchExt);
        eVal[i]->setObjectName(QStringLiteral("eVal%1").arg(i + 1));
        eVal[i]->setEditable(true);
        eVal[i]->setInsertPolicy(QComboBox::NoInsert);
        eVal[i]->setMinimumWidth(BoxWidth);
        eVal[i]->setEditText(QString());
        if (i > 0) {
            auto *ao = new QComboBox(pSearchExt);
            ao->setObjectName(QStringLiteral("eAndOr%1").arg(i + 1));
            // Shown in German; the condition takes the word of the item's data.
            ao->addItem(QStringLiteral("oder"), QStringLiteral("or"));
            ao->addItem(QStringLiteral("und"), QStringLiteral("and"));
            g->addWidget(ao, i, 0);
            (i == 1 ? eAndOr2 : eAndOr3) = ao;
        }
        g->addWidget(eField[i], i, 1);
        g->addWidget(eComp[i], i, 2);
        g->addWidget(eVal[i], i, 3);
    }
    btFilterExt = new QPushButton(QStringLiteral("Suchen"), pSearchExt);
    btFilterExt->setObjectName(QStringLiteral("btFilterExt"));
    btFilterExt->setAutoDefault(false);
    connect(btFilterExt, &QPushButton::clicked, this, &TdbSearchForm::extendedFilter);
    g->addWidget(btFilterExt, 2, 4);
    lFilter = new QLabel(pSearchExt);
    lFilter->setObjectName(QStringLiteral("lFilter"));
    // Plain text, because the caption carries the user's typed values.
    lFilter->setTextFormat(Qt::PlainText);
    lFilter->setWordWrap(true);
    g->addWidget(lFilter, 3, 0, 1, 5);
    g->setColumnStretch(3, 1);
    pSearchExt->hide();
    root->addWidget(pSearchExt);

    DBFrame = new TDBFrame(this);
    root->addWidget(DBFrame, 1);
    connect(DBFrame->Grid, &DBGrid::cellDoubleClicked, this, &TdbSearchForm::takeHit);
    DBFrame->Grid->installEventFilter(this);
    // From the search box, Tab goes straight to the hits, where Return takes the current one.
    QWidget::setTabOrder(eSearch, DBFrame->Grid);
}

// Reached from a double-click and from Return in the grid.
void TdbSearchForm::takeHit()
{
    // An editable grid edits its cells on a double-click; a window without "Ok" has no choice
    // to take.
    if (m_readOnly && btOk->isVisibleTo(this) && btOk->isEnabled())
        okClick();
}

// Prefers the grid's column heading, then the field's DisplayLabel, then the raw name.
QString TdbSearchForm::fieldCaption(const QString &fieldName) const
{
    const QString heading = DBFrame->Grid->gridModel()->headingOf(fieldName);
    if (!heading.isEmpty())
        return heading;
    if (const Field *f = dataSet ? dataSet->FindField(fieldName) : nullptr; f && !f->DisplayLabel.isEmpty())
        return f->DisplayLabel;
    return fieldName;
}

void TdbSearchForm::setShown(QWidget *w, bool on)
{
    // Kept as the command spec's wish while the window itself is hidden.
    w->setVisible(on);
}

bool TdbSearchForm::embedded() const
{
    // True for a child widget placed inside another window rather than shown as its own window.
    return !isWindow() && parentWidget();
}

void TdbSearchForm::setReadOnly(bool on)
{
    // m_readOnly decides whether a double-click or Return in the grid takes the hit.
    m_readOnly = on;
    DBFrame->ReadOnly(on);
}

void TdbSearchForm::setNaviFunc(const QString &spec)
{
    NaviSpec = spec;
    DBFrame->DBNavi->setFunc(spec);
}

QString TdbSearchForm::layoutName() const
{
    return historyPrefix() + Name;
}

// Resets the window to its defaults: no name, fields, filters or quick filters, no-op hooks,
// read-only, the given button spec, navigator "fil" and no dataset. The history entries in eSearch
// and SearchStr are left as they are.
void TdbSearchForm::Init(const QString &spec)
{
    Name.clear();
    SearFields.clear();
    Filter.clear();
    SQLDialect.clear();
    QFilter.clear();
    sQFilter->clear();
    act = defaultAct;
    setFilter = DefaultSearchFilter;
    setReadOnly(true);
    setFunc(spec);
    setNaviFunc(QStringLiteral("fil"));
    setDb(nullptr, QString());
}

void TdbSearchForm::setDb(DataSet *ds, const QString &fieldList)
{
    dataSet = ds;
    // Export and import offer every field of whatever dataset the window shows.
    DBFrame->DBNavi->ExportFelder.clear();
    DBFrame->DBNavi->ImportFelder.clear();
    DBFrame->exec(ds, fieldList);
    if (btShowFilterExt->isChecked())
        btShowFilterExt->toggle();
}

// Reads a comma-separated spec. A token switches its control on if it has any capital letter or
// starts with '+', and off if it starts with '-' or is all lower case. For example, "Ok,+sort,sea"
// shows Ok and Sort and hides Search. Many keys match on their first three letters only.
void TdbSearchForm::setFunc(const QString &spec)
{
    QString rest = spec;
    while (!rest.isEmpty()) {
        QString token = CutToken(rest, QStringLiteral(","));
        bool sign = false;
        for (QChar c : token)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                sign = true;
        if (token.startsWith(QLatin1Char('+'))) {
            sign = true;
            token.remove(0, 1);
        }
        if (token.startsWith(QLatin1Char('-'))) {
            sign = false;
            token.remove(0, 1);
        }
        const QString key = token.toLower();
        const QString pre = key.left(3);
        // A "nav…" token ends parsing: the rest of the spec goes to the navigator. For example,
        // "Ok,nav,ins,del" gives the navigator "ins,del".
        if (pre == QLatin1String("nav")) {
            setNaviFunc(rest);
            return;
        }
        // "r" and "w" ignore the sign.
        if (key == QLatin1String("r"))
            setReadOnly(true);
        if (key == QLatin1String("w"))
            setReadOnly(false);
        if (pre == QLatin1String("sea"))
            setShown(btSearch, sign);
        // "fil" or "filter" switches both the quick-filter button and the extended-search button.
        if (key == QLatin1String("fil") || key == QLatin1String("filter")) {
            setShown(btFilter, sign);
            setShown(btFilterExt, sign);
        }
        if (key == QLatin1String("filext"))
            setShown(btFilterExt, sign);
        if (pre == QLatin1String("sor"))
            setShown(btSort, sign);
        if (key == QLatin1String("ok"))
            setShown(btOk, sign);
        if (pre == QLatin1String("can"))
            setShown(btCancel, sign);
        if (pre == QLatin1String("clo"))
            setShown(btClose, sign);
        if (pre == QLatin1String("exe"))
            setShown(btExec, sign);
        // "too" hides the whole toolbar, search box included, and formShow then gives it no focus.
        if (pre == QLatin1String("too"))
            setShown(ToolBar, sign);
        // SQL preset: a single filter button carrying the search picture, with no local search, no
        // filter-off and no sort.
        if (pre == QLatin1String("sql")) {
            setShown(btSearch, false);
            setShown(btFilter, true);
            btFilter->setIcon(btSearch->icon());
            setShown(btFilterDel, false);
            setShown(btShowFilterExt, true);
            btShowFilterExt->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
            setShown(btSort, false);
        }
        // Local preset: search, filter, filter-off and extend are shown with their usual pictures,
        // and sort is hidden.
        if (pre == QLatin1String("loc")) {
            for (QWidget *w : {btSearch, btFilter, btFilterDel, btShowFilterExt})
                setShown(w, true);
            btFilter->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
            btShowFilterExt->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
            setShown(btSort, false);
        }
    }
}

// Fills all three field boxes with the same list. typeLetters "*" keeps every item; otherwise only
// fields whose FieldKind letter is in the comma-separated list are kept, and fields with an empty
// kind are dropped. Each entry shows the caption and carries the field name as data, which
// extendedFilter uses. The kept items are returned joined by newlines.
QString TdbSearchForm::setFields(const QString &fieldList, const QString &typeLetters)
{
    QStringList items;
    ExpandFieldList(dataSet, items, fieldList);
    if (typeLetters != QLatin1String("*")) {
        const QStringList letters = typeLetters.split(QLatin1Char(','));
        QStringList kept;
        for (const QString &item : items) {
            const QString kind = FieldKind(dataSet, ItemFieldName(item));
            if (!kind.isEmpty() && letters.contains(kind))
                kept << item;
        }
        items = kept;
    }
    for (QComboBox *box : eField) {
        box->clear();
        for (const QString &item : std::as_const(items))
            box->addItem(fieldCaption(ItemFieldName(item)), ItemFieldName(item));
        // No field is preselected, so an untouched row adds no condition.
        box->setCurrentIndex(-1);
    }
    return items.join(QLatin1Char('\n'));
}

void TdbSearchForm::QFilterAdd(const QString &name, const QString &condition)
{
    // Stored as "name=condition". chosenQuickFilter splits at the first '=', so the name must not
    // contain '=' while the condition may. With duplicate names, the first one wins.
    QFilter << name + QLatin1Char('=') + condition;
    sQFilter->addItem(name);
    sQFilter->setCurrentIndex(-1);
}

void TdbSearchForm::AddButton(QToolButton *button, const QList<QIcon> *images)
{
    if (!button)
        return;
    if (images) {
        // value() gives an empty icon when the index is out of range.
        Images << images->value(button->property("ImageIndex").toInt());
        button->setIcon(Images.last());
        button->setProperty("ImageIndex", int(Images.size() - 1));
    }
    // Relies on the QHBoxLayout that buildControls gave the toolbar.
    auto *tl = static_cast<QHBoxLayout *>(ToolBar->layout());
    button->setParent(ToolBar);
    // Before the trailing stretch, after the window's own buttons.
    tl->insertWidget(tl->count() - 1, button);
    button->show();
}

int TdbSearchForm::exec()
{
    if (embedded())
        EmbedForm(this, nullptr);
    QDialog::exec();
    // Returns 1 only when res is "ok", which okClick sets only when the dataset is active and not
    // empty.
    return res == QLatin1String("ok") ? 1 : 0;
}

void TdbSearchForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_showing makes formShow run once per showing; done clears it and runs formClose.
    if (!m_showing) {
        m_showing = true;
        formShow();
    }
}

void TdbSearchForm::formShow()
{
    res.clear();
    QStringList captions;
    // The placeholder lists the search fields by caption; items with "->" use their own heading.
    for (const QString &f : SearFields.split(GuessDelimiter(SearFields), Qt::SkipEmptyParts))
        captions << (f.contains(QLatin1String("->")) ? ItemHeading(f) : fieldCaption(f));
    eSearch->lineEdit()->setPlaceholderText(captions.join(QStringLiteral(", ")));
    eSearch->setToolTip(eSearch->lineEdit()->placeholderText());
    if (embedded() && dataSet)
        DBFrame->exec(dataSet, QStringLiteral("#"));
    // Gives the owner a chance, through act, to open a dataset that is not active.
    if (dataSet && !dataSet->Active())
        act(this, QStringLiteral("dbini"));
    sQFilter->setFixedWidth(QFilter.isEmpty() ? 1 : BoxWidth);
    if (!Name.isEmpty()) {
        // The history comes back comma-separated. Empty parts are skipped and at most HistoryMax
        // entries are kept. The typed text survives the reload.
        QString stored = ReadRegSetting(QString(), historyPrefix() + Name);
        const QString text = eSearch->currentText();
        eSearch->clear();
        int n = 0;
        for (const QString &line : stored.split(QLatin1Char(','))) {
            if (line.isEmpty())
                continue;
            // A stored history may have grown by hand or by an older program: keep the newest.
            if (++n > HistoryMax)
                break;
            eSearch->addItem(line);
        }
        eSearch->setCurrentIndex(-1);
        eSearch->setEditText(text);
        // Wrapped so that a failing layout load shows an error instead of breaking the show.
        ShowErrors([&] {
            DBFrame->LoadPos(layoutName());
        });
    }
    if (ToolBar->isVisibleTo(this) && eSearch->isVisibleTo(this))
        eSearch->setFocus();
    act(this, QStringLiteral("show"));
}

void TdbSearchForm::done(int result)
{
    // The base class closes first; formClose then stores the history and layout only once per
    // showing.
    QDialog::done(result);
    if (m_showing) {
        m_showing = false;
        formClose();
    }
}

void TdbSearchForm::formClose()
{
    if (!Name.isEmpty()) {
        QStringList items;
        for (int i = 0; i < eSearch->count(); ++i)
            items << eSearch->itemText(i).replace(QLatin1Char('\n'), QLatin1Char(','));
        ShowErrors([&] {
            WriteRegSetting(QString(), historyPrefix() + Name, items.join(QLatin1Char(',')));
            DBFrame->SavePos(layoutName());
        });
    }
    act(this, QStringLiteral("close"));
}

// Return is consumed in both places, so the dialog's default button never sees it. In the grid it
// takes the hit when read-only and Ok is shown. In the search box it clicks Search when that is
// usable, and otherwise Filter.
bool TdbSearchForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBFrame->Grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_readOnly && btOk->isVisibleTo(this)) {
            takeHit();
            return true;
        }
    }
    if ((watched == eSearch || watched == eSearch->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (btSearch->isVisibleTo(this) && btSearch->isEnabled())
                btSearch->click();
            else
                btFilter->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TdbSearchForm::localSearch()
{
    const QString text = eSearch->currentText();
    if (text.isEmpty() || !dataSet)
        return;
    ShowErrors([&] {
        // Searching the same text again passes direction 1; new text passes 0. SearchStr is
        // updated after the search, even when nothing is found.
        const int direction = text == SearchStr ? 1 : 0;
        if (!FindRecord(dataSet, text, direction, false))
            ShowError(Translate(QStringLiteral("e_not_found"), QStringLiteral("Nicht gefunden"))
                      + QStringLiteral(" \"") + text + QLatin1Char('"'));
    });
    SearchStr = text;
    UpdateSearchHistory(eSearch, LocalHistoryMax);
}

// Looks up the selected quick filter's condition by name, or returns empty when none is selected
// or the name is not stored.
QString TdbSearchForm::chosenQuickFilter() const
{
    const QString name = sQFilter->currentIndex() >= 0 ? sQFilter->currentText() : QString();
    if (name.isEmpty())
        return QString();
    for (const QString &line : QFilter) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq) == name)
            return line.mid(eq + 1);
    }
    return QString();
}

// Typed text without any of * ? % _ is wrapped as "*text*", so "Mai" becomes "*Mai*" while "M?i"
// stays as typed. Each search field gives one "=" condition, and these are joined by "or". The
// caption shows the text as typed. With an empty box, only the quick filter (if any) is applied.
void TdbSearchForm::quickFilter()
{
    QString t = eSearch->currentText();
    QString c;
    QString caption;
    if (!t.isEmpty()) {
        const QString typed = t;
        if (!t.contains(QLatin1Char('*')) && !t.contains(QLatin1Char('?')) && !t.contains(QLatin1Char('%'))
            && !t.contains(QLatin1Char('_')))
            t = QLatin1Char('*') + t + QLatin1Char('*');
        QString fields = SearFields;
        const QString delim = GuessDelimiter(fields);
        QStringList parts;
        QStringList captions;
        while (!fields.isEmpty()) {
            const QString item = CutToken(fields, delim);
            const QString f = ItemFieldName(item);
            if (f.isEmpty())
                continue;
            const QString one = FilterCondition(dataSet, f, QStringLiteral("="), t, SQLDialect);
            if (!one.isEmpty()) {
                parts << one;
                captions << (item.contains(QLatin1String("->")) ? ItemHeading(item) : fieldCaption(f));
            }
        }
        c = parts.join(QStringLiteral(" or "));
        caption = QStringLiteral("„") + typed + QStringLiteral("“ in ") + captions.join(QStringLiteral(", "));
        Filter.clear();
        // This box keeps HistoryMax entries, the stored limit, while localSearch trims to
        // LocalHistoryMax.
        UpdateSearchHistory(eSearch, HistoryMax);
    }
    applyCondition(c, caption);
}

// A row with no chosen field, or one FilterCondition rejects, adds nothing. A joiner is added only
// when something precedes it and its row has a condition. For example, if only rows 1 and 2 are
// filled, the result is "c1 <join3> c2" and join2 is skipped. The condition takes the joiner's
// data ("or"/"and"), and the caption takes the German word.
void TdbSearchForm::extendedFilter()
{
    QString cond[3];
    QString words[3];   // the row as the user chose it
    for (int i = 0; i < 3; ++i) {
        const QString field = eField[i]->currentIndex() >= 0 ? eField[i]->currentData().toString() : QString();
        cond[i] = FilterCondition(dataSet, field, eComp[i]->currentText(), eVal[i]->currentText(), SQLDialect);
        if (!cond[i].isEmpty())
            words[i] = eField[i]->currentText() + QLatin1Char(' ') + eComp[i]->currentText() + QLatin1Char(' ')
                       + eVal[i]->currentText();
        // Each value box's history is updated even when its row adds nothing; empty text leaves it
        // as is.
        UpdateSearchHistory(eVal[i], LocalHistoryMax);
    }
    QString c = cond[0];
    QString caption = words[0];
    if (!c.isEmpty() && !cond[1].isEmpty()) {
        c += QLatin1Char(' ') + eAndOr2->currentData().toString() + QLatin1Char(' ');
        caption += QLatin1Char(' ') + eAndOr2->currentText() + QLatin1Char(' ');
    }
    c += cond[1];
    caption += words[1];
    if (!c.isEmpty() && !cond[2].isEmpty()) {
        c += QLatin1Char(' ') + eAndOr3->currentData().toString() + QLatin1Char(' ');
        caption += QLatin1Char(' ') + eAndOr3->currentText() + QLatin1Char(' ');
    }
    c += cond[2];
    caption += words[2];
    applyCondition(c, caption);
}

// The quick filter comes first, with the user condition in parentheses: "q and (c)". The dataset
// is unfiltered before the hook runs, so an empty result or a DbError leaves it unfiltered. The
// caption is shown either way.
void TdbSearchForm::applyCondition(QString c, QString caption)
{
    const QString q = chosenQuickFilter();
    if (!q.isEmpty()) {
        c = c.isEmpty() ? q : q + QStringLiteral(" and (") + c + QLatin1Char(')');
        const QString name = sQFilter->currentText();
        caption = caption.isEmpty() ? name : name + QStringLiteral(" und ") + caption;
    }
    FilterCaption = caption;
    try {
        if (dataSet && dataSet->Active())
            dataSet->SetFiltered(false);
        lFilter->setText(caption);
        Filter = setFilter(this, c);
        if (Filter.isEmpty() || !dataSet)
            return;
        dataSet->SetFilter(Filter);
        dataSet->SetFiltered(true);
    } catch (const DbError &e) {
        ShowError(e.message());
    }
}

void TdbSearchForm::filterOff()
{
    if (dataSet && dataSet->Active())
        dataSet->SetFiltered(false);
}

void TdbSearchForm::showFilterExt(bool on)
{
    pSearchExt->setVisible(on);
    // The field lists are filled the first time the panel opens, with the kinds s, n, b, d and m.
    if (on && eField[0]->count() == 0)
        setFields(QString(), QStringLiteral("s,n,b,d,m"));
}

void TdbSearchForm::okClick()
{
    // When there is nothing to choose, res keeps its value, which formShow cleared, and act
    // receives that.
    if (dataSet && dataSet->Active() && !dataSet->IsEmpty())
        res = QStringLiteral("ok");
    act(this, res);
    close();
}

void TdbSearchForm::sortClick()
{
    // Sorting is delegated to the navigator's "sort" command; a RecordError is shown rather than
    // passed on.
    ShowErrors<RecordError>([&] {
        DBFrame->DBNavi->execFunc(QStringLiteral("sort"));
    });
}

void TdbSearchForm::cancelClick()
{
    // res "cancel" makes exec return 0, and act receives "cancel" before the window closes.
    res = QStringLiteral("cancel");
    act(this, res);
    close();
}
