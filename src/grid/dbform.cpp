#include "grid/dbform.h"

#include "common/embed.h"
#include "common/texthelpers.h"
#include "grid/dbframe.h"
#include "grid/dbnavi.h"
#include "platform/db/dataset.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/dbwidgets/dbgrid.h"
#include "toolkit/fieldlist.h"
#include "toolkit/filter.h"
#include "toolkit/recordcommand.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TDBForm *DBForm = nullptr;

TDBForm::TDBForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DBForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setSizeGripEnabled(true);
    resize(640, 420);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    pWahl = new QWidget(this);
    pWahl->setObjectName(QStringLiteral("pWahl"));
    auto *bar = new QHBoxLayout(pWahl);
    bar->setContentsMargins(4, 4, 4, 4);
    btOk = new QPushButton(QStringLiteral("&OK - übernehmen"), pWahl);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Abbrechen"), pWahl);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btSel = new QPushButton(QStringLiteral("&Filtern"), pWahl);
    btSel->setObjectName(QStringLiteral("btSel"));
    bar->addWidget(btOk);
    bar->addWidget(btCancel);
    bar->addWidget(btSel);
    bar->addStretch(1);
    pWahl->hide();
    main->addWidget(pWahl);

    DBFrame = new TDBFrame(this);
    main->addWidget(DBFrame, 1);

    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, [this] {
        RecordCommand(dataSet(), QStringLiteral("cancel"), 0);
        reject();
    });
    connect(btSel, &QPushButton::clicked, this, [this] {
        if (QAction *f = DBFrame->DBNavi->control(QStringLiteral("btFilter")))
            f->trigger();
    });
    // The bar's close button closes this window instead of running a command.
    if (QAction *close = DBFrame->DBNavi->control(QStringLiteral("btClose"))) {
        disconnect(close, &QAction::triggered, DBFrame->DBNavi, nullptr);
        connect(close, &QAction::triggered, this, &QWidget::close);
    }
    SearchStr.clear();
    Filter.clear();
}

DataSet *TDBForm::dataSet() const
{
    return DBFrame->dataSet();
}

void TDBForm::prepare(const QString &caption, DataSet *dataSet, const QString &fieldList, bool readOnly)
{
    setWindowTitle(caption);
    DBFrame->exec(dataSet, fieldList);
    DBFrame->DBNavi->ExportFelder = fieldList;
    DBFrame->DBNavi->ImportFelder.clear();
    DBFrame->ReadOnly(readOnly);
}

void TDBForm::closeIfOpen()
{
    if (isVisible())
        close();
}

void TDBForm::exec(const QString &caption, DataSet *dataSet, const QString &fieldList, bool readOnly)
{
    pWahl->hide();
    prepare(caption, dataSet, fieldList, readOnly);
    setModal(false);
    show();
}

void TDBForm::execModal(const QString &caption, DataSet *dataSet, const QString &fieldList, bool readOnly)
{
    closeIfOpen();
    pWahl->hide();
    prepare(caption, dataSet, fieldList, readOnly);
    QDialog::exec();
}

bool TDBForm::select(const QString &caption, DataSet *dataSet, const QString &fieldList)
{
    closeIfOpen();
    prepare(caption + QStringLiteral(" select"), dataSet, fieldList, true);
    pWahl->show();
    const bool ok = QDialog::exec() == QDialog::Accepted;
    pWahl->hide();
    DBFrame->ReadOnly(false);
    return ok;
}

bool TDBForm::runChoice()
{
    const bool ok = QDialog::exec() == QDialog::Accepted;
    DataSet *ds = dataSet();
    pWahl->hide();
    return ok && ds && ds->Active() && ds->RecNo() > 0;
}

bool TDBForm::wahl(const QString &caption, DataSet *dataSet, const QString &fieldList, bool readOnly, const QString &key)
{
    closeIfOpen();
    prepare(caption, dataSet, fieldList, readOnly);
    pWahl->show();
    if (!key.isEmpty()) {
        QString k = key;
        if (!k.contains(QLatin1Char('=')))
            k = TokenAt(fieldList, GuessDelimiter(fieldList), 1) + QLatin1Char('=') + k;
        SearchStr = k;
    }
    return runChoice();
}

bool TDBForm::DBedit(const QString &caption, DataSet *dataSet, const QString &fieldList, const QString &fieldName,
                     DBEdit *edit, bool readOnly)
{
    if (!edit)
        return false;
    const QString name = fieldName.isEmpty() ? edit->dataField() : fieldName;
    closeIfOpen();
    prepare(caption, dataSet, fieldList, readOnly);
    pWahl->show();
    SearchStr = name + QLatin1Char('=') + edit->text();
    if (!runChoice())
        return false;
    if (edit->isEnabled())
        edit->setFocus();
    // Typed, so that the edit's own dataset goes into edit mode and takes the value.
    TypeText(edit, QStringLiteral(" "));
    edit->selectAll();
    edit->insert(FieldText(dataSet, name));
    edit->setModified(true);
    return true;
}

void TDBForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *main = MainWidget(); main && main != this && main->isVisible())
        move(main->geometry().center() - rect().center());
    DataSet *ds = dataSet();
    if (!Filter.isEmpty()) {
        DBFrame->DBNavi->Filter = Filter;
        AddFilter(ds, Filter);
    }
    if (!LoadPosVers.isEmpty())
        DBFrame->LoadPos(windowTitle() + LoadPosVers);
    // A key that matches nothing leaves the list on its first record.
    if (!SearchStr.isEmpty() && ds && ds->Active() && !FindRecord(ds, SearchStr, 0, true))
        RecordCommand(ds, QStringLiteral("first"), 0);
    if (pWahl->isHidden())
        DBFrame->DBNavi->setFunc(QStringLiteral("Close"));
    raise();
    activateWindow();
    DBFrame->Grid->setFocus();
}

void TDBForm::commitCellEditor()
{
    // The window's focus child stays known while the window is inactive; an open cell editor
    // is (or holds) it and is a child of the grid's viewport.
    DBGrid *grid = DBFrame->Grid;
    QWidget *editor = focusWidget();
    while (editor && editor->parentWidget() != grid->viewport())
        editor = editor->parentWidget();
    if (!editor)
        return;
    // The grid takes the text from its own editors only (another widget is passed over).
    if (QAbstractItemDelegate *delegate = grid->itemDelegateForIndex(grid->currentIndex()))
        Q_EMIT delegate->commitData(editor);
}

void TDBForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Leaving the window saves a pending edit when it can; a failure is only remembered.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) {
        // The window hears that it was left before the cell editor loses the focus and hands
        // over what was typed: take that text first, or it would miss this post.
        commitCellEditor();
        DataSet *ds = dataSet();
        if (ds && ds->Active())
            RecordCommand(ds, QStringLiteral("post"), 0);
    }
}

void TDBForm::done(int result)
{
    commitCellEditor();   // closing by the title bar leaves the editor its focus
    DataSet *ds = dataSet();
    if (ds && ds->Active() && !RecordCommand(ds, QStringLiteral("post"), 1))
        return;   // the error was shown; the window stays open with the record as typed
    Filter.clear();
    DBFrame->DBNavi->Filter.clear();
    SearchStr.clear();
    if (!LoadPosVers.isEmpty())
        DBFrame->SavePos(windowTitle() + LoadPosVers);
    LoadPosVers.clear();
    QDialog::done(result);
}
