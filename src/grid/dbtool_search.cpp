// The data tools pages that search and filter a dataset: "Suchen", "Feld filtern", "Filtern".
#include "grid/dbtool.h"

#include "grid/dbtool_p.h"

#include "common/messages.h"
#include "platform/db/dataset.h"
#include "platform/error.h"
#include "toolkit/filter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace dbtool;

namespace {

// Field kinds listed on the search page. It admits "m", which the filter pages' list leaves out,
// so a field of that kind can be searched but not filtered.
const QString SearchKinds = QStringLiteral("s,n,b,d,m");
const QString FilterKinds = QStringLiteral("s,n,b,d");

} // namespace

// Builds the "Suchen" and "Feld filtern" pages once. Search, SearchFilter and FieldFilter later
// only refill the boxes and choose the page.
void TdbTool::buildSearchPages()
{
    tabSearch = newPage(Pages, QStringLiteral("Suchen"), 512, 188);
    tabSearch->setObjectName(QStringLiteral("tabSearch"));
    {
        auto *grid = new QGridLayout(tabSearch);
        eSuchFeld = valueBox(tabSearch, QStringLiteral("eSuchFeld"));
        eSuch = valueBox(tabSearch, QStringLiteral("eSuch"));
        eSuchGenau = new QCheckBox(QStringLiteral("genaue Suche"), tabSearch);
        eSuchGenau->setObjectName(QStringLiteral("eSuchGenau"));
        grid->addWidget(new QLabel(QStringLiteral("Feld"), tabSearch), 0, 0);
        grid->addWidget(eSuchFeld, 1, 0);
        grid->addWidget(new QLabel(QStringLiteral("Suchen nach"), tabSearch), 0, 1);
        grid->addWidget(eSuch, 1, 1);
        grid->addWidget(eSuchGenau, 2, 1);
        grid->setColumnStretch(1, 1);
        auto *row = new QHBoxLayout;
        btSuchen = button(QStringLiteral("&Suchen"), tabSearch, QStringLiteral("btSuchen"));
        btVorher = button(QStringLiteral("&Vorher suchen"), tabSearch, QStringLiteral("btVorher"));
        btNaechster = button(QStringLiteral("&Nächster suchen"), tabSearch, QStringLiteral("btNaechster"));
        auto *cancel = button(QStringLiteral("Abbrechen"), tabSearch, QStringLiteral("btSearchCancel"));
        markDefault(btSuchen);
        for (QPushButton *b : {btSuchen, btVorher, btNaechster, cancel})
            row->addWidget(b);
        grid->addLayout(row, 3, 0, 1, 2);
        grid->setRowStretch(4, 1);
        // None of the three search buttons closes the dialog, so the user can step through
        // matches. Each passes a direction to doSearch: 0 for a new search, -1 backwards, 1
        // forwards.
        connect(btSuchen, &QPushButton::clicked, this, [this] { doSearch(0); });
        connect(btVorher, &QPushButton::clicked, this, [this] { doSearch(-1); });
        connect(btNaechster, &QPushButton::clicked, this, [this] { doSearch(1); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    tabFieldFilter = newPage(Pages, QStringLiteral("Feld filtern"), 512, 188);
    tabFieldFilter->setObjectName(QStringLiteral("tabFieldFilter"));
    {
        auto *grid = new QGridLayout(tabFieldFilter);
        edFField = valueBox(tabFieldFilter, QStringLiteral("edFField"));
        eVerg = choiceBox(tabFieldFilter, QStringLiteral("eVerg"), comparisons());
        eFilter = valueBox(tabFieldFilter, QStringLiteral("eFilter"));
        grid->addWidget(new QLabel(QStringLiteral("Feld"), tabFieldFilter), 0, 0);
        grid->addWidget(edFField, 1, 0);
        grid->addWidget(eVerg, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Wert"), tabFieldFilter), 0, 2);
        grid->addWidget(eFilter, 1, 2);
        grid->setColumnStretch(2, 1);
        auto *row = new QHBoxLayout;
        btFFilterSet = button(QStringLiteral("&Filter setzen"), tabFieldFilter, QStringLiteral("btFFilterSet"));
        btFFilterAdd = button(QStringLiteral("Filter &erweitern"), tabFieldFilter, QStringLiteral("btFFilterAdd"));
        btFFilterOff = button(QStringLiteral("Filter &aufheben"), tabFieldFilter, QStringLiteral("btFFilterOff"));
        auto *cancel = button(QStringLiteral("Abbrechen"), tabFieldFilter, QStringLiteral("btFFilterCancel"));
        markDefault(btFFilterSet);
        for (QPushButton *b : {btFFilterSet, btFFilterAdd, btFFilterOff, cancel})
            row->addWidget(b);
        grid->addLayout(row, 2, 0, 1, 3);
        grid->setRowStretch(3, 1);
        // An empty prefix replaces the filter, while "+" in front of the condition asks
        // FilterByValue to extend it.
        connect(btFFilterSet, &QPushButton::clicked, this, [this] { doFieldFilter(QString()); });
        connect(btFFilterAdd, &QPushButton::clicked, this, [this] { doFieldFilter(QStringLiteral("+")); });
        // Lifting the filter needs no field or value. Resu reports success and the dialog closes
        // even when no dataset is bound.
        connect(btFFilterOff, &QPushButton::clicked, this, [this] {
            if (DataSet *ds = data()) {
                ds->SetFilter(QString());
                ds->SetFiltered(false);
            }
            Resu = true;
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
}

void TdbTool::buildFilterPage()
{
    tabFilter = newPage(Pages, QStringLiteral("Filtern"), 508, 304);
    tabFilter->setObjectName(QStringLiteral("tabFilter"));
    auto *grid = new QGridLayout(tabFilter);
    FilterStr = new QPlainTextEdit(tabFilter);
    FilterStr->setObjectName(QStringLiteral("FilterStr"));
    FilterStr->setReadOnly(true);
    FilterStr->setFixedHeight(64);
    grid->addWidget(FilterStr, 0, 0, 1, 4);
    lFilterCount = new QLabel(tabFilter);
    lFilterCount->setObjectName(QStringLiteral("lFilterCount"));
    // The pointers to member pointers let the loop create three rows and store each box in its own
    // member, such as edFeld2 or edVer3.
    QComboBox **fields[] = {&edFeld1, &edFeld2, &edFeld3};
    QComboBox **ops[] = {&edVer1, &edVer2, &edVer3};
    QComboBox **values[] = {&edWert1, &edWert2, &edWert3};
    // The join boxes exist before the loop because rows 2 and 3 place them in column 0. "or" is
    // their first item.
    edAnd2 = choiceBox(tabFilter, QStringLiteral("edAnd2"), {QStringLiteral("or"), QStringLiteral("and")});
    edAnd3 = choiceBox(tabFilter, QStringLiteral("edAnd3"), {QStringLiteral("or"), QStringLiteral("and")});
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        *fields[i] = valueBox(tabFilter, QStringLiteral("edFeld") + n);
        *ops[i] = choiceBox(tabFilter, QStringLiteral("edVer") + n, comparisons());
        *values[i] = valueBox(tabFilter, QStringLiteral("edWert") + n);
        if (i > 0)
            grid->addWidget(i == 1 ? edAnd2 : edAnd3, i + 1, 0);
        grid->addWidget(*fields[i], i + 1, 1);
        grid->addWidget(*ops[i], i + 1, 2);
        grid->addWidget(*values[i], i + 1, 3);
        // Any edit to a row's field, operator or value rebuilds the preview, so the filter text
        // and record count follow the typing.
        for (QComboBox *box : {*fields[i], *ops[i], *values[i]})
            connect(box, &QComboBox::currentTextChanged, this, &TdbTool::rebuildPreview);
    }
    for (QComboBox *box : {edAnd2, edAnd3})
        connect(box, &QComboBox::currentTextChanged, this, &TdbTool::rebuildPreview);
    // Tab goes row by row, each join box before its row (they were made before the rows).
    QWidget *order[] = {edFeld1, edVer1, edWert1, edAnd2, edFeld2, edVer2, edWert2, edAnd3, edFeld3, edVer3, edWert3};
    // Chains neighbours pairwise, so the 11 widgets need 10 calls.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    grid->setColumnStretch(3, 1);
    auto *row = new QHBoxLayout;
    btFilterSet = button(QStringLiteral("&Filter setzen"), tabFilter, QStringLiteral("btFilterSet"));
    btFilterOff = button(QStringLiteral("Filter &aufheben"), tabFilter, QStringLiteral("btFilterOff"));
    auto *cancel = button(QStringLiteral("Abbrechen"), tabFilter, QStringLiteral("btFilterCancel"));
    markDefault(btFilterSet);
    // With stretch 1, the count label takes the free width and pushes the buttons to the right.
    row->addWidget(lFilterCount, 1);
    for (QPushButton *b : {btFilterSet, btFilterOff, cancel})
        row->addWidget(b);
    grid->addLayout(row, 4, 0, 1, 4);
    grid->setRowStretch(5, 1);
    connect(btFilterSet, &QPushButton::clicked, this, &TdbTool::doFilterSet);
    connect(btFilterOff, &QPushButton::clicked, this, &TdbTool::doFilterOff);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Search has no result to return: its buttons never accept, so the dialog ends only through cancel
// or closing.
void TdbTool::Search(DataSet *ds, const QString &fieldList, const QString &field)
{
    bind(ds);
    showPage(tabSearch);
    eSuchFeld->clear();
    fillFieldBox(eSuchFeld, fieldList, SearchKinds);
    // "*" goes in front of the field names after the refill, and FindRecord gets it like any field
    // name when chosen.
    eSuchFeld->insertItem(0, QStringLiteral("*"));
    eSuchFeld->setCurrentText(field);
    runPage();
}

// Both pages are prepared because either may be used. The return value is Resu as the field filter
// handlers leave it.
bool TdbTool::SearchFilter(DataSet *ds, const QString &fieldList, const QString &field)
{
    bind(ds);
    showPage(tabSearch, false, tabFieldFilter);
    eSuchFeld->clear();
    fillFieldBox(eSuchFeld, fieldList, SearchKinds);
    eSuchFeld->insertItem(0, QStringLiteral("*"));
    eSuchFeld->setCurrentText(field);
    fillFieldBox(edFField, fieldList, FilterKinds);
    edFField->setCurrentText(field);
    Fields = field;
    runPage();
    return Resu;
}

bool TdbTool::FieldFilter(DataSet *ds, const QString &fieldList, const QString &field)
{
    bind(ds);
    showPage(tabFieldFilter);
    fillFieldBox(edFField, fieldList, FilterKinds);
    edFField->setCurrentText(field);
    Fields = field;
    runPage();
    return Resu;
}

// An empty search text or no bound dataset returns at once, with no search and no history entry.
void TdbTool::doSearch(int direction)
{
    const QString value = eSuch->currentText();
    DataSet *ds = data();
    if (value.isEmpty() || !ds)
        return;
    // Field and value are joined by "="; field "Nr" and value "42" give "Nr=42".
    const QString text = eSuchFeld->currentText() + QLatin1Char('=') + value;
    // A miss only shows the error; the dialog stays open, and the value still goes into the
    // history.
    if (!FindRecord(ds, text, direction, eSuchGenau->isChecked()))
        ShowError(Translate(QStringLiteral("e_not_found"), QStringLiteral("Nicht gefunden")) + QLatin1Char(' ') + quoted(value));
    addHistory(eSuch, value);
}

void TdbTool::doFieldFilter(const QString &prefix)
{
    // Operator and value are joined without a space: "<=" and "100" give "<=100", or "+<=100" when
    // extending.
    const QString condition = eVerg->currentText() + eFilter->currentText();
    addHistory(eFilter, eFilter->currentText());
    // Without a dataset, Resu keeps its earlier value, but the dialog still closes.
    if (DataSet *ds = data())
        Resu = FilterByValue(ds, edFField->currentText(), prefix + condition);
    accept();
}

// Resu comes from the buttons. Only when it is true, apply is set and ds exists does m_preview
// become the dataset's filter; otherwise the dataset is left as it is.
bool TdbTool::Filter(DataSet *ds, const QString &fieldList, bool apply, const QString &dialect)
{
    bind(ds);
    SQLDialect = dialect;
    showPage(tabFilter);
    // FilterOld stays empty unless the dataset is filtered at this moment.
    FilterOld = ds && ds->Filtered() ? ds->Filter() : QString();
    for (QComboBox *box : {edFeld1, edFeld2, edFeld3})
        fillFieldBox(box, fieldList, FilterKinds);
    rebuildPreview();
    runPage();
    if (Resu && apply && ds) {
        // m_preview holds the text from the last rebuildPreview; doFilterOff empties it.
        const QString text = m_preview;
        try {
            ds->SetFilter(text);
            // An empty text means no row was complete, so filtering is switched off instead of set
            // to nothing.
            ds->SetFiltered(!text.isEmpty());
        } catch (const DbError &e) {
            // The old filter stays in force; the user learns why the new one did not.
            ds->SetFilter(FilterOld);
            ds->SetFiltered(true);
            ShowError(e.message());
        }
    }
    return Resu;
}

void TdbTool::rebuildPreview()
{
    DataSet *ds = data();
    // Without a dataset, m_preview and the shown text keep their old contents.
    if (!ds)
        return;
    // A row counts only when both field and value are filled. The operator box is a fixed choice
    // list that always has an item.
    auto condition = [&](QComboBox *field, QComboBox *op, QComboBox *value) {
        if (field->currentText().isEmpty() || value->currentText().isEmpty())
            return QString();
        return FilterCondition(ds, field->currentText(), op->currentText(), value->currentText(), SQLDialect);
    };
    const QString c1 = condition(edFeld1, edVer1, edWert1);
    const QString c2 = condition(edFeld2, edVer2, edWert2);
    const QString c3 = condition(edFeld3, edVer3, edWert3);
    QString text = c1;
    // A join word goes in only between two non-empty parts. With row 1 empty, row 2 "A=1", row 3
    // "B=2" and edAnd3 "and", the text is "A=1 and \r\nB=2", and edAnd2 is not used.
    if (!text.isEmpty() && !c2.isEmpty())
        text += QLatin1Char(' ') + edAnd2->currentText() + QStringLiteral(" \r\n");
    text += c2;
    if (!text.isEmpty() && !c3.isEmpty())
        text += QLatin1Char(' ') + edAnd3->currentText() + QStringLiteral(" \r\n");
    text += c3;
    m_preview = text;
    // The count is asked only of an active dataset; otherwise the label keeps its earlier text. A
    // text that CountMatching rejects shows "Filter ungültig", yet it stays in m_preview.
    if (ds->Active()) {
        try {
            const int n = ds->CountMatching(text);
            lFilterCount->setText(QString::number(n) + (n == 1 ? QStringLiteral(" Datensatz") : QStringLiteral(" Datensätze")));
        } catch (const DbError &) {
            lFilterCount->setText(QStringLiteral("Filter ungültig"));
        }
    }
    // The filter keeps "\r\n", while the editor shows plain line breaks. The editor is reset only
    // when its text differs.
    const QString shown = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (FilterStr->toPlainText() != shown)
        FilterStr->setPlainText(shown);
}

void TdbTool::doFilterSet()
{
    // Rebuilding first makes m_preview match the boxes as they are when the button is pressed.
    rebuildPreview();
    const QString v3 = edWert3->currentText(), v2 = edWert2->currentText(), v1 = edWert1->currentText();
    // Each addHistory moves its value to the top. Adding row 3, then 2, then 1 leaves row 1's
    // value first.
    for (const QString &v : {v3, v2, v1})
        if (!v.isEmpty())
            addHistory(edWert1, v);
    QStringList items;
    for (int i = 0; i < edWert1->count(); ++i)
        items << edWert1->itemText(i);
    // All three value boxes share edWert1's history. Signals are blocked so that clear and
    // addItems do not rebuild the preview halfway, and the typed text that clear drops is put
    // back.
    for (QComboBox *box : {edWert2, edWert3}) {
        const QString keep = box->currentText();
        box->blockSignals(true);
        box->clear();
        box->addItems(items);
        box->setCurrentText(keep);
        box->blockSignals(false);
    }
    Resu = true;
    accept();
}

// An empty m_preview makes Filter switch filtering off after the dialog closes.
void TdbTool::doFilterOff()
{
    FilterStr->clear();
    m_preview.clear();
    Resu = true;
    accept();
}
