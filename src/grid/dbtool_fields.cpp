// The data tools pages that choose fields: pairing ("Felder"), ticking ("Felder") and one ("Feld").
#include "grid/dbtool.h"

#include "grid/dbtool_p.h"

#include "common/texthelpers.h"
#include "platform/db/dataset.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace dbtool;

namespace {

// Without leading and trailing blanks and control characters.
QString trimName(const QString &s)
{
    // Every character up to and including the space, control characters among them, is cut from
    // both ends. For example, " \tName\r" gives "Name", and an all-blank string gives "".
    int b = 0, e = int(s.size());
    while (b < e && s.at(b) <= QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) <= QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// Returns the first item whose text equals the name case-insensitively, or nullptr if none does.
QListWidgetItem *findName(QListWidget *list, const QString &name)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            return list->item(i);
    return nullptr;
}

// Pair texts are built as source + "->" + target, so both halves split at the first "->". A source
// name that itself contains "->" would be split there.
QString pairSource(const QString &pair)
{
    return pair.left(pair.indexOf(QLatin1String("->")));
}

QString pairTarget(const QString &pair)
{
    return pair.mid(pair.indexOf(QLatin1String("->")) + 2);
}

} // namespace

// Builds the three field-choosing pages. In each, OK and Abbrechen map to accept and reject, which
// selFields, selField and getField read from runPage's result.
void TdbTool::buildFieldPages()
{
    tabSelFields = newPage(Pages, QStringLiteral("Felder"), 548, 384);
    tabSelFields->setObjectName(QStringLiteral("tabSelFields"));
    {
        auto *grid = new QGridLayout(tabSelFields);
        List1 = new QListWidget(tabSelFields);
        List2 = new QListWidget(tabSelFields);
        ListX = new QListWidget(tabSelFields);
        List1->setObjectName(QStringLiteral("List1"));
        List2->setObjectName(QStringLiteral("List2"));
        ListX->setObjectName(QStringLiteral("ListX"));
        // Sorted lists put the names that doUnpair and doAutoPair add back into order. ListField
        // stays unsorted because moveFieldItem sets the order there by hand.
        for (QListWidget *l : {List1, List2, ListX})
            l->setSortingEnabled(true);
        grid->addWidget(new QLabel(QStringLiteral("Quelle (Felder)"), tabSelFields), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Ziel (Felder)"), tabSelFields), 0, 1);
        grid->addWidget(List1, 1, 0);
        grid->addWidget(List2, 1, 1);
        auto *mid = new QVBoxLayout;
        btPair = button(QStringLiteral("--><--"), tabSelFields, QStringLiteral("btPair"));
        btUnpair = button(QStringLiteral("<-- | -->"), tabSelFields, QStringLiteral("btUnpair"));
        btAuto = button(QStringLiteral("> auto <"), tabSelFields, QStringLiteral("btAuto"));
        for (QPushButton *b : {btPair, btUnpair, btAuto})
            mid->addWidget(b);
        mid->addStretch(1);
        grid->addLayout(mid, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Paare"), tabSelFields), 0, 3);
        grid->addWidget(ListX, 1, 3);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        btPairOk = button(QStringLiteral("OK"), tabSelFields, QStringLiteral("btPairOk"));
        markDefault(btPairOk);
        auto *cancel = button(QStringLiteral("Abbrechen"), tabSelFields, QStringLiteral("btPairCancel"));
        row->addWidget(btPairOk);
        row->addWidget(cancel);
        grid->addLayout(row, 2, 0, 1, 4);
        connect(btPair, &QPushButton::clicked, this, &TdbTool::doPair);
        connect(btUnpair, &QPushButton::clicked, this, &TdbTool::doUnpair);
        connect(btAuto, &QPushButton::clicked, this, &TdbTool::doAutoPair);
        connect(btPairOk, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    tabSelField = newPage(Pages, QStringLiteral("Felder"), 316, 376);
    tabSelField->setObjectName(QStringLiteral("tabSelField"));
    {
        auto *grid = new QGridLayout(tabSelField);
        ListField = new QListWidget(tabSelField);
        ListField->setObjectName(QStringLiteral("ListField"));
        grid->addWidget(new QLabel(QStringLiteral("Felder wählen"), tabSelField), 0, 0);
        grid->addWidget(ListField, 1, 0);
        auto *side = new QVBoxLayout;
        btAll = button(QStringLiteral("alle"), tabSelField, QStringLiteral("btAll"));
        btNone = button(QStringLiteral("keine"), tabSelField, QStringLiteral("btNone"));
        btUp = button(QStringLiteral("▲"), tabSelField, QStringLiteral("btUp"));
        btDown = button(QStringLiteral("▼"), tabSelField, QStringLiteral("btDown"));
        btUp->setToolTip(QStringLiteral("nach oben"));
        btDown->setToolTip(QStringLiteral("nach unten"));
        btSelFieldOk = button(QStringLiteral("OK"), tabSelField, QStringLiteral("btSelFieldOk"));
        markDefault(btSelFieldOk);
        auto *cancel = button(QStringLiteral("Abbrechen"), tabSelField, QStringLiteral("btSelFieldCancel"));
        for (QPushButton *b : {btAll, btNone, btUp, btDown})
            side->addWidget(b);
        side->addStretch(1);
        side->addWidget(btSelFieldOk);
        side->addWidget(cancel);
        grid->addLayout(side, 1, 1);
        // Shared by "alle" and "keine", which tick or untick every item in the list.
        auto tickAll = [this](Qt::CheckState state) {
            for (int i = 0; i < ListField->count(); ++i)
                ListField->item(i)->setCheckState(state);
        };
        connect(btAll, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Checked); });
        connect(btNone, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Unchecked); });
        connect(btUp, &QPushButton::clicked, this, [this] { moveFieldItem(-1); });
        connect(btDown, &QPushButton::clicked, this, [this] { moveFieldItem(1); });
        connect(btSelFieldOk, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    tabField = newPage(Pages, QStringLiteral("Feld"), 268, 168);
    tabField->setObjectName(QStringLiteral("tabField"));
    {
        auto *box = new QVBoxLayout(tabField);
        edField = choiceBox(tabField, QStringLiteral("edField"), {});
        edField->setEditable(true);
        box->addWidget(new QLabel(QStringLiteral("Feld"), tabField));
        box->addWidget(edField);
        box->addStretch(1);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        btFieldOk = button(QStringLiteral("OK"), tabField, QStringLiteral("btFieldOk"));
        markDefault(btFieldOk);
        auto *cancel = button(QStringLiteral("Abbrechen"), tabField, QStringLiteral("btFieldCancel"));
        row->addWidget(btFieldOk);
        row->addWidget(cancel);
        box->addLayout(row);
        connect(btFieldOk, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
}

bool TdbTool::selFields(DataSet *source, DataSet *target, const QString &targetFields)
{
    bind(source);
    // Joined by "," rather than one per line: the delimiter guess knows no line breaks, and
    // would take all names for one column.
    const QString names = source ? source->FieldNames().join(QLatin1Char(',')) : QString();
    return selFields(names, target, targetFields);
}

// List1 is sorted, so List3 keeps the source names in their original order. After OK, each source
// name gets its pair text, or an empty entry when unpaired, joined with the delimiter guessed from
// the sources. For example, sources "A,B,C" with pairs "A->X" and "C->Z" give "A->X,,C->Z".
// Duplicate source names get their pair only on the first match.
bool TdbTool::selFields(const QString &sourceNames, DataSet *target, const QString &targetFields)
{
    const QString delim = GuessDelimiter(sourceNames);
    List1->clear();
    List2->clear();
    ListX->clear();
    List3.clear();
    for (const QString &s : sourceNames.split(delim)) {
        const QString name = trimName(s);
        List3 << name;
        List1->addItem(name);
    }
    // Target names come from targetFields when given, otherwise from the target dataset. Unlike
    // source names, they are not trimmed.
    QString targets = targetFields;
    if (targets.isEmpty()) {
        bind(target);
        if (target)
            targets = target->FieldNames().join(QLatin1Char(','));
    }
    if (!targets.isEmpty())
        List2->addItems(targets.split(GuessDelimiter(targets)));
    showPage(tabSelFields);
    // Same-named fields arrive already paired when the page opens.
    doAutoPair();
    if (runPage() != QDialog::Accepted)
        return false;

    QStringList mapping;
    for (int i = 0; i < List3.size(); ++i)
        mapping << QString();
    for (int i = 0; i < ListX->count(); ++i) {
        const QString pair = ListX->item(i)->text();
        const QString source = pairSource(pair);
        for (int j = 0; j < List3.size(); ++j) {
            if (List3.at(j).compare(source, Qt::CaseInsensitive) == 0) {
                mapping[j] = pair;
                break;
            }
        }
    }
    Fields = mapping.join(delim);
    return true;
}

// Both lists need a current item that is also selected. The pair moves to ListX, and both single
// items are removed.
void TdbTool::doPair()
{
    QListWidgetItem *a = List1->currentItem();
    QListWidgetItem *b = List2->currentItem();
    if (!a || !b || !a->isSelected() || !b->isSelected())
        return;
    ListX->addItem(a->text() + QStringLiteral("->") + b->text());
    delete a;
    delete b;
}

void TdbTool::doUnpair()
{
    // Puts both halves of the selected pair back into their lists and removes the pair.
    QListWidgetItem *pair = ListX->currentItem();
    if (!pair || !pair->isSelected())
        return;
    List1->addItem(pairSource(pair->text()));
    List2->addItem(pairTarget(pair->text()));
    delete pair;
}

// First takes every existing pair apart, manual ones included, and then pairs names that match
// case-insensitively. For example, "Name" and "NAME" become "Name->NAME".
void TdbTool::doAutoPair()
{
    for (int i = ListX->count() - 1; i >= 0; --i) {
        const QString pair = ListX->item(i)->text();
        List1->addItem(pairSource(pair));
        List2->addItem(pairTarget(pair));
    }
    ListX->clear();
    // Walks List1 backwards, so takeItem only shifts rows that have already been visited.
    for (int i = List1->count() - 1; i >= 0; --i) {
        QListWidgetItem *a = List1->item(i);
        if (QListWidgetItem *b = findName(List2, a->text())) {
            ListX->addItem(a->text() + QStringLiteral("->") + b->text());
            delete b;
            delete List1->takeItem(i);
        }
    }
}

bool TdbTool::selField(DataSet *ds, QString &fields)
{
    bind(ds);
    return selField(ds ? ds->FieldNames().join(QLatin1Char(',')) : QString(), fields);
}

// Every name starts ticked. After OK, the ticked names are joined with "," in the list's current
// order, and StripEnds removes the trailing ",". With none ticked, the result is an empty string,
// yet the method still returns true.
bool TdbTool::selField(const QString &names, QString &fields)
{
    ListField->clear();
    if (!names.isEmpty()) {
        for (const QString &name : names.split(QLatin1Char(','))) {
            auto *item = new QListWidgetItem(name, ListField);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
    }
    showPage(tabSelField);
    if (runPage() != QDialog::Accepted)
        return false;
    QString out;
    for (int i = 0; i < ListField->count(); ++i)
        if (ListField->item(i)->checkState() == Qt::Checked)
            out += ListField->item(i)->text() + QLatin1Char(',');
    fields = StripEnds(out, QStringLiteral(","));
    return true;
}

void TdbTool::moveFieldItem(int step)
{
    const int row = ListField->currentRow();
    const int to = row + step;
    // Does nothing without a current row or at either end; for example, row 0 with step -1. The
    // current row follows the moved item, so the user can press the button again.
    if (row < 0 || to < 0 || to >= ListField->count())
        return;
    QListWidgetItem *item = ListField->takeItem(row);
    ListField->insertItem(to, item);
    ListField->setCurrentRow(to);
}

bool TdbTool::getField(DataSet *ds)
{
    bind(ds);
    return getField(ds ? ds->FieldNames().join(QLatin1Char(',')) : QString());
}

bool TdbTool::getField(const QString &names)
{
    // The typed text is kept across the reload of the choices, so an earlier entry survives.
    const QString keep = edField->currentText();
    edField->clear();
    if (!names.isEmpty())
        edField->addItems(names.split(QLatin1Char(',')));
    edField->setCurrentText(keep);
    showPage(tabField);
    if (runPage() != QDialog::Accepted)
        return false;
    Field = edField->currentText();
    // Returns false for an accepted but empty entry, just as for Cancel.
    return !Field.isEmpty();
}
