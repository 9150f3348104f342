// The data tools pages that sort and change values: "Sortieren", "Werte setzen", "Werte ersetzen".
#include "grid/dbtool.h"

#include "grid/dbtool_p.h"

#include "common/messages.h"
#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "toolkit/copypaste.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace dbtool;

namespace {

// Field kinds for sorting, setting and replacing: the same list as the filter pages.
const QString ValueKinds = QStringLiteral("s,n,b,d");

// The one confirmation asked by both doSetValue and doChgValue before they change data. Answering
// no leaves the dialog open.
QString askSetValues()
{
    return Translate(QStringLiteral("TdbTool.q_set_val_rec"), QStringLiteral("Werte für alle gefilterte Datensätze setzen?"));
}

} // namespace

void TdbTool::buildValuePages()
{
    tabSort = newPage(Pages, QStringLiteral("Sortieren"), 292, 216);
    tabSort->setObjectName(QStringLiteral("tabSort"));
    {
        auto *box = new QVBoxLayout(tabSort);
        box->addWidget(new QLabel(QStringLiteral("Sortieren nach"), tabSort));
        eSort1 = valueBox(tabSort, QStringLiteral("eSort1"));
        eSort2 = valueBox(tabSort, QStringLiteral("eSort2"));
        eSort3 = valueBox(tabSort, QStringLiteral("eSort3"));
        for (QComboBox *b : {eSort1, eSort2, eSort3})
            box->addWidget(b);
        box->addStretch(1);
        btSort = button(QStringLiteral("&Sortieren"), tabSort, QStringLiteral("btSort"));
        markDefault(btSort);
        auto *cancel = button(QStringLiteral("Abbrechen"), tabSort, QStringLiteral("btSortCancel"));
        box->addLayout(buttonRow({btSort, cancel}));
        // Sorting has no handler of its own. Sort reads the three boxes once the dialog returns
        // Accepted.
        connect(btSort, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    tabSetValue = newPage(Pages, QStringLiteral("Werte setzen"), 364, 192);
    tabSetValue->setObjectName(QStringLiteral("tabSetValue"));
    {
        auto *grid = new QGridLayout(tabSetValue);
        eFieldSetV = valueBox(tabSetValue, QStringLiteral("eFieldSetV"));
        eValueSetV = valueBox(tabSetValue, QStringLiteral("eValueSetV"));
        grid->addWidget(new QLabel(QStringLiteral("Feld:"), tabSetValue), 0, 0);
        grid->addWidget(eFieldSetV, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("neuer Wert:"), tabSetValue), 1, 0);
        grid->addWidget(eValueSetV, 1, 1);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(2, 1);
        btSetV = button(QStringLiteral("OK"), tabSetValue, QStringLiteral("btSetV"));
        markDefault(btSetV);
        auto *cancel = button(QStringLiteral("Abbrechen"), tabSetValue, QStringLiteral("btSetVCancel"));
        grid->addLayout(buttonRow({btSetV, cancel}), 3, 0, 1, 2);
        connect(btSetV, &QPushButton::clicked, this, &TdbTool::doSetValue);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    tabChgValue = newPage(Pages, QStringLiteral("Werte ersetzen"), 507, 239);
    tabChgValue->setObjectName(QStringLiteral("tabChgValue"));
    {
        auto *grid = new QGridLayout(tabChgValue);
        eFieldChgV = valueBox(tabChgValue, QStringLiteral("eFieldChgV"));
        eValueChgOld = valueBox(tabChgValue, QStringLiteral("eValueChgOld"));
        eValueChgNew = valueBox(tabChgValue, QStringLiteral("eValueChgNew"));
        grid->addWidget(new QLabel(QStringLiteral("Feld:"), tabChgValue), 0, 0);
        grid->addWidget(eFieldChgV, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("alter Wert:"), tabChgValue), 1, 0);
        grid->addWidget(eValueChgOld, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("neuer Wert:"), tabChgValue), 2, 0);
        grid->addWidget(eValueChgNew, 2, 1);
        auto *opt = new QGroupBox(QStringLiteral("Change"), tabChgValue);
        opt->setObjectName(QStringLiteral("eValueChgOpt"));
        auto *optBox = new QVBoxLayout(opt);
        eValueChgWhole = new QRadioButton(QStringLiteral("ganzer Text (volltext)"), opt);
        eValueChgPart = new QRadioButton(QStringLiteral("ein Teil (substring)"), opt);
        // Substring replacement is preselected. doChgValue passes this button's state to
        // ReplaceInField, true for a substring and false for the whole text.
        eValueChgPart->setChecked(true);
        optBox->addWidget(eValueChgWhole);
        optBox->addWidget(eValueChgPart);
        grid->addWidget(opt, 0, 2, 3, 1);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(3, 1);
        btChgV = button(QStringLiteral("OK"), tabChgValue, QStringLiteral("btChgV"));
        markDefault(btChgV);
        auto *cancel = button(QStringLiteral("Abbrechen"), tabChgValue, QStringLiteral("btChgVCancel"));
        grid->addLayout(buttonRow({btChgV, cancel}), 4, 0, 1, 3);
        connect(btChgV, &QPushButton::clicked, this, &TdbTool::doChgValue);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
}

// count sets how many boxes show: 1 shows eSort1 only, 2 adds eSort2, 3 or more shows all three.
// Hidden boxes were emptied, so they add nothing. On cancel, Sort returns false and leaves SortStr
// unchanged.
bool TdbTool::Sort(DataSet *ds, const QString &fieldList, int count)
{
    bind(ds);
    showPage(tabSort);
    for (QComboBox *box : {eSort1, eSort2, eSort3}) {
        box->clear();
        fillFieldBox(box, fieldList, ValueKinds);
        box->setCurrentText(QString());
    }
    eSort2->setVisible(count > 1);
    eSort3->setVisible(count > 2);
    if (runPage() != QDialog::Accepted)
        return false;
    // Empty boxes leave doubled commas: "Nr", "" and "Datum" give "Nr,,Datum", which the replace
    // turns into "Nr,Datum". "Nr" alone gives "Nr,,", which becomes "Nr," before StripEnds.
    SortStr = eSort1->currentText() + QLatin1Char(',') + eSort2->currentText() + QLatin1Char(',') + eSort3->currentText();
    SortStr = StripEnds(SortStr.replace(QLatin1String(",,"), QLatin1String(",")), QStringLiteral(","));
    // A dataset of class "MemDataSet" gets ";" between the field names instead of ",".
    if (ds && ds->ClassName() == QLatin1String("MemDataSet"))
        SortStr.replace(QLatin1Char(','), QLatin1Char(';'));
    return true;
}

bool TdbTool::setValue(DataSet *ds, const QString &fieldList)
{
    bind(ds);
    showPage(tabSetValue);
    fillFieldBox(eFieldSetV, fieldList, ValueKinds);
    // The new value starts empty on every call, while its history list stays.
    eValueSetV->setCurrentText(QString());
    runPage();
    return Resu;
}

void TdbTool::doSetValue()
{
    DataSet *ds = data();
    const QString field = eFieldSetV->currentText();
    // With no field, no dataset or a no answer, the method returns without closing, so the user
    // can correct the page.
    if (field.isEmpty() || !ds || !AskYesNo(askSetValues()))
        return;
    const QString value = eValueSetV->currentText();
    // The value goes in as typed: built into an assignment text it would be cut at ";", "~"
    // or "=" and lose enclosing quotes.
    SetFieldInView(ds, field, value);
    Resu = true;
    addHistory(eValueSetV, value);
    accept();
}

bool TdbTool::chgValue(DataSet *ds, const QString &fieldList)
{
    bind(ds);
    showPage(tabChgValue);
    // Unlike setValue, the old and new value texts are kept from the previous call.
    fillFieldBox(eFieldChgV, fieldList, ValueKinds);
    runPage();
    return Resu;
}

void TdbTool::doChgValue()
{
    DataSet *ds = data();
    const QString field = eFieldChgV->currentText();
    if (field.isEmpty() || !ds || !AskYesNo(askSetValues()))
        return;
    const QString oldValue = eValueChgOld->currentText(), newValue = eValueChgNew->currentText();
    ReplaceInField(ds, field, oldValue, newValue, eValueChgPart->isChecked());
    Resu = true;
    // Both values enter their histories only after the replacement has run.
    addHistory(eValueChgOld, oldValue);
    addHistory(eValueChgNew, newValue);
    accept();
}
