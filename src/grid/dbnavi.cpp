/*
 * Builds the navigator bar: a row of tool buttons from kTools plus a record counter, and a Tools
 * menu from kItems, all held by name in m_controls and in creation order in m_order. A click on
 * any command control reaches funcClick, which strips the name to a command word; execFunc lets
 * the myFunc hook rewrite or cancel that word, runCommand does the work on the DataSource's
 * dataset, and afterFunc runs unless the user backed out. Command specs applied through BarTarget
 * decide which controls are visible. The record label follows the DataSource's dataset, record and
 * state signals.
 */
#include "grid/dbnavi.h"

#include "common/messages.h"
#include "common/showerrors.h"
#include "common/program.h"
#include "common/texthelpers.h"
#include "grid/commandspec.h"
#include "grid/dbtool.h"
#include "grid/naviicons.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/error.h"
#include "toolkit/backup.h"
#include "toolkit/copypaste.h"
#include "toolkit/exportimport.h"
#include "toolkit/fieldlist.h"
#include "toolkit/filter.h"
#include "toolkit/recordcommand.h"
#include "toolkit/recordtext.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// Toolbar left to right: component name, hint, whether a click runs the command of its name.
struct ToolDef
{
    // name is the object name used for lookup, visibility specs and, after stripping its prefix,
    // the command; a null hint marks a separator.
    const char *name;
    const char *hint;
};
// A null hint makes an entry a separator with that name, so specs can show or hide the separator
// by name.
const ToolDef kTools[] = {
    {"btFirst", "Erster Datensatz"}, {"btPrior", "Vorheriger Datensatz"},
    {"btNext", "Nächster Datensatz"}, {"btLast", "Letzter Datensatz"},
    {"btSearch", "Suchen"}, {"btFilter", "Filtern"}, {"btFilterDel", "Filter aufheben"},
    {"btSort", "Sortieren"}, {"btRefresh", "Aktualisieren"}, {"btTMut", nullptr},
    {"btInsert", "Neuer Datensatz"}, {"btUpdate", "Datensatz ändern"},
    {"btDelete", "Datensatz löschen"}, {"btTool", "Tools"}, {"btCancel", "Rückgängig"},
    {"btPost", "Speichern"}, {"btTFirst", nullptr}, {"btPrint", "Datensätze drucken"},
    {"btCut", "Ausschneiden"}, {"btCopy", "Kopieren"}, {"btPaste", "Einfügen"}, {"btNew", "Neu"},
    {"btOpen", "Öffnen"}, {"btSave", "Speichern"}, {"btHelp", "Hilfe"}, {"btUp", "Auf"},
    {"btDown", "Ab"}, {"btClose", "Schliessen"},
};
// Placeholders: shown and hidden by specs, their clicks belong to the owner.
const char *const kOwnerButtons[] = {"btCut", "btCopy", "btPaste", "btNew", "btOpen", "btSave", "btHelp", "btUp", "btDown"};

struct ItemDef
{
    const char *name;
    const char *caption;
};
// A null caption makes the entry a separator in the Tools menu.
const ItemDef kItems[] = {
    {"mnDuplicate", "Datensatz duplizieren"}, {"mnSep1", nullptr}, {"mnSet", "Werte setzen"},
    {"mnChg", "Werte ersetzen"}, {"mnDelAll", "Alle Datensätze löschen"}, {"mnSep2", nullptr},
    {"mnSetBook", "Set Bookmark"}, {"mnGoBook", "Goto Bookmark"}, {"mnSep3", nullptr},
    {"mnExport", "Export..."}, {"mnExcel", "Export Excel"}, {"mnImport", "Import"}, {"mnSep4", nullptr},
    {"mnCopy", "Kopieren"}, {"mnCopyAll", "Alle kopieren"}, {"mnPaste", "Einfügen"}, {"mnSep5", nullptr},
    {"mnBackup", "Tab. Backup"}, {"mnRestore", "Tab. Restore"}, {"mnSep6", nullptr},
    {"mnPrint", "Drucken"}, {"mnReorg", "Reorganisieren"},
};

const QString kBackupFilter = QStringLiteral("Tab. Backup (cds,tab)|*.cds;*.tab");

// The bar as a target of command specs.
class BarTarget : public CommandSpecTarget
{
public:
    explicit BarTarget(TDBNavi *bar) : m_bar(bar) {}
    // Forwards the spec's show and hide requests to the bar's named controls; setAllShown covers
    // every control in m_order, menu items included.
    bool isShown(const QString &name) const override { return m_bar->isShown(name); }
    void setShown(const QString &name, bool on) override { m_bar->setShown(name, on); }
    void setAllShown(bool on) override
    {
        for (QAction *a : m_bar->allControls())
            a->setVisible(on);
    }

private:
    TDBNavi *m_bar;
};

QString WithExtension(const QString &fileName, const QString &ext)
{
    // Example: "backup" with "cds" gives "backup.cds"; "backup.tab" and an empty name come back
    // unchanged.
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + ext;
}

}   // namespace

// dbx is created in the initializer list so build and the signal connections below already have a
// DataSource to use.
TDBNavi::TDBNavi(QWidget *parent) : QFrame(parent), dbx(new DataSource(this))
{
    setObjectName(QStringLiteral("DBNavi"));
    build();
    // Switching datasets, moving records and changing state all refresh the "n/m" record label.
    connect(dbx, &DataSource::dataSetChanged, this, &TDBNavi::updateRec);
    connect(dbx, &DataSource::recordChanged, this, &TDBNavi::updateRec);
    connect(dbx, &DataSource::stateChanged, this, &TDBNavi::updateRec);
}

TDBNavi::~TDBNavi() = default;

void TDBNavi::build()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    layout->addWidget(ToolBar);
    // The bar is as wide as its shown buttons: hiding buttons shrinks it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    ToolBar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    mnTool = new QMenu(this);
    mnTool->setObjectName(QStringLiteral("mnTool"));

    // The record label is a text button: it shows " n/m" and a click asks for a record number to
    // jump to.
    m_rec = new QToolButton(ToolBar);
    m_rec->setObjectName(QStringLiteral("lRec"));
    m_rec->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_rec->setText(QStringLiteral("  "));
    m_rec->setAutoRaise(true);
    connect(m_rec, &QToolButton::clicked, this, &TDBNavi::askRecordNo);
    QAction *rec = ToolBar->addWidget(m_rec);
    rec->setObjectName(QStringLiteral("lRec"));
    // The label and its separator are registered like tools, so specs can hide them by the names
    // lRec and btTNav.
    m_controls.insert(rec->objectName(), rec);
    m_order << rec;
    QAction *sep = ToolBar->addSeparator();
    sep->setObjectName(QStringLiteral("btTNav"));
    m_controls.insert(sep->objectName(), sep);
    m_order << sep;

    for (const ToolDef &t : kTools) {
        const QString name = QLatin1String(t.name);
        if (!t.hint) {
            QAction *s = ToolBar->addSeparator();
            s->setObjectName(name);
            m_controls.insert(name, s);
            m_order << s;
            continue;
        }
        // btTool is a button that opens the Tools menu at once and runs no command of its own.
        if (name == QLatin1String("btTool")) {
            m_tool = new QToolButton(ToolBar);
            m_tool->setObjectName(name);
            m_tool->setIcon(NaviIcon(name));
            m_tool->setToolTip(QString::fromUtf8(t.hint));
            m_tool->setMenu(mnTool);
            m_tool->setPopupMode(QToolButton::InstantPopup);
            m_tool->setAutoRaise(true);
            QAction *a = ToolBar->addWidget(m_tool);
            a->setObjectName(name);
            m_controls.insert(name, a);
            m_order << a;
            continue;
        }
        bool owner = false;
        for (const char *o : kOwnerButtons)
            owner = owner || name == QLatin1String(o);
        addTool(name, QString::fromUtf8(t.hint), !owner);
    }
    for (const ItemDef &i : kItems)
        addItem(QLatin1String(i.name), i.caption ? QString::fromUtf8(i.caption) : QString(), true);
    control(QStringLiteral("mnDelAll"))->setToolTip(QStringLiteral("Alle (gefilterte) Datensätze löschen"));
    mnTool->setToolTipsVisible(true);

    // Every control, menu items included, starts with the visibility NavigatorShownAtStart gives
    // its name.
    for (QAction *a : m_order)
        a->setVisible(NavigatorShownAtStart(a->objectName()));
}

QAction *TDBNavi::addTool(const QString &name, const QString &hint, bool command)
{
    QAction *a = ToolBar->addAction(NaviIcon(name), hint);
    a->setObjectName(name);
    a->setToolTip(hint);
    // The button widget gets the same name as its action so it can be found by name as a widget
    // too.
    if (QWidget *w = ToolBar->widgetForAction(a))
        w->setObjectName(name);
    // Only command tools send their object name to funcClick; owner buttons stay unconnected.
    if (command)
        connect(a, &QAction::triggered, this, &TDBNavi::funcClick);
    m_controls.insert(name, a);
    m_order << a;
    // Each tool's icon is appended to Images, so indexes that AddButton assigns continue after the
    // built-in tools.
    Images << a->icon();
    return a;
}

QAction *TDBNavi::addItem(const QString &name, const QString &caption, bool command)
{
    QAction *a = caption.isEmpty() ? mnTool->addSeparator() : mnTool->addAction(NaviIcon(name), caption);
    a->setObjectName(name);
    // Separators are never connected, even when command is true.
    if (command && !caption.isEmpty())
        connect(a, &QAction::triggered, this, &TDBNavi::funcClick);
    m_controls.insert(name, a);
    m_order << a;
    return a;
}

QAction *TDBNavi::control(const QString &name) const
{
    return m_controls.value(name);
}

bool TDBNavi::isShown(const QString &name) const
{
    QAction *a = control(name);
    // An unknown name counts as hidden.
    return a && a->isVisible();
}

void TDBNavi::setShown(const QString &name, bool on)
{
    if (QAction *a = control(name))
        a->setVisible(on);
}

QList<QAction *> TDBNavi::allControls() const
{
    return m_order;
}

DataSet *TDBNavi::dataSet() const
{
    return dbx->dataSet();
}

bool TDBNavi::openDataSet() const
{
    DataSet *ds = dataSet();
    return ds && ds->Active();
}

QString TDBNavi::importFields() const
{
    // Import falls back to the export field list when no import list is set.
    return ImportFelder.isEmpty() ? ExportFelder : ImportFelder;
}

void TDBNavi::exec(DataSet *dataSet)
{
    dbx->setDataSet(dataSet);
    // Binding a dataset always applies the writable spec "w".
    setFunc(QStringLiteral("w"));
}

void TDBNavi::setFunc(const QString &spec)
{
    BarTarget target(this);
    ApplyCommandSpec(spec, target);
    updateRec();
    // After visibility changes the toolbar and the frame are resized so the bar shrinks or grows
    // with its shown buttons.
    ToolBar->adjustSize();
    updateGeometry();
    adjustSize();
}

void TDBNavi::ReadOnly(bool flag)
{
    setFunc(flag ? QStringLiteral("r") : QStringLiteral("w"));
}

void TDBNavi::updateRec()
{
    DataSet *ds = dataSet();
    // Nothing is updated while the label is hidden or while the dataset's controls are disabled,
    // as they are during copyRecords' bulk export.
    if (!isShown(QStringLiteral("lRec")) || (ds && ds->ControlsDisabled()))
        return;
    if (!ds || !ds->Active()) {
        m_rec->setText(QStringLiteral("  "));
        return;
    }
    // Example: the third of 120 records shows " 3/120".
    m_rec->setText(QStringLiteral(" %1/%2").arg(ds->RecNo()).arg(ds->RecordCount()));
}

void TDBNavi::askRecordNo()
{
    DataSet *ds = dataSet();
    // Jumping is offered only while the next-record button is shown and the dataset is open.
    if (!isShown(QStringLiteral("btNext")) || !ds || !ds->Active())
        return;
    QString answer;
    if (!Dialogs().inputQuery(Prog().AppTitle, QStringLiteral("Go to Record No:"), answer))
        return;
    answer = answer.toUpper();
    // The answer "S" (any case, because of toUpper) stores a bookmark and "P" goes back to it.
    if (answer == QLatin1String("S")) {
        Bookmark = ds->GetBookmark();
        return;
    }
    if (answer == QLatin1String("P")) {
        try {
            if (!Bookmark.isEmpty())
                ds->GotoBookmark(Bookmark);
        } catch (const DbError &) {
            // the record is gone: stay
        }
        return;
    }
    // The number is capped at the record count, so "500" on 120 records goes to record 120;
    // answers giving 0 or less do nothing.
    const int n = std::min(TextToInt(answer), ds->RecordCount());
    if (n > 0) {
        ShowErrors([&] {
            ds->SetRecNo(n);
        });
    }
}

// The shared click handler: the sender's component name is the command.
void TDBNavi::funcClick()
{
    // The sender's object name is the command, for example "btNext" or "mnDelAll".
    const QObject *from = sender();
    if (!from)
        return;
    // A click is the end of the line: errors are shown, never thrown into the event loop.
    ShowErrors<RecordError>([&] {
        execFunc(from->objectName());
    });
}

void TDBNavi::execFunc(const QString &command)
{
    // Examples: "btFirst" becomes "first" and "mnDelAll" becomes "delall".
    QString cmd = command;
    if (cmd.startsWith(QLatin1String("bt")))
        cmd.remove(0, 2);
    if (cmd.startsWith(QLatin1String("mn")))
        cmd.remove(0, 2);
    cmd = cmd.toLower();
    // The myFunc hook may rewrite the word or return an empty string to cancel; a word starting
    // with '@' bypasses the hook, and the '@' is then stripped.
    if (myFunc && !cmd.startsWith(QLatin1Char('@')))
        cmd = myFunc(this, cmd);
    if (cmd.isEmpty())
        return;
    if (cmd.startsWith(QLatin1Char('@')))
        cmd.remove(0, 1);
    // ended is set when the user backs out of a dialog or a command has nothing to act on, and it
    // keeps afterFunc from running.
    bool ended = false;
    runCommand(cmd, ended);
    if (!ended && afterFunc)
        afterFunc(this, cmd);
}

void TDBNavi::runCommand(const QString &cmd, bool &ended)
{
    DataSet *ds = dataSet();
    static const QStringList quiet = {QStringLiteral("first"), QStringLiteral("prior"), QStringLiteral("next"),
                                      QStringLiteral("last"), QStringLiteral("cancel")};
    // Moving between records and cancelling share one RecordCommand call with the same third
    // argument.
    if (quiet.contains(cmd)) {
        RecordCommand(ds, cmd, 0);
    } else if (cmd == QLatin1String("refresh")) {
        // Refresh, post, insert, update and delete are sent to RecordCommand under its own words:
        // "refreshx", "post", "new", "edit" and "del".
        RecordCommand(ds, QStringLiteral("refreshx"), 0);
    } else if (cmd == QLatin1String("post")) {
        RecordCommand(ds, QStringLiteral("post"), 2);
    } else if (cmd == QLatin1String("insert")) {
        RecordCommand(ds, QStringLiteral("new"), 2);
    } else if (cmd == QLatin1String("update")) {
        RecordCommand(ds, QStringLiteral("edit"), 2);
    } else if (cmd == QLatin1String("delete")) {
        RecordCommand(ds, QStringLiteral("del"), 2);
    } else if (cmd == QLatin1String("search")) {
        dbTool->Search(ds, ExportFelder, QString());
    } else if (cmd == QLatin1String("filter")) {
        // A filter the user confirms is recorded with AddFilter; a cancelled dialog ends the
        // command.
        if (dbTool->Filter(ds, ExportFelder, true, QString()))
            AddFilter(ds, Filter);
        else
            ended = true;
    } else if (cmd == QLatin1String("filterdel")) {
        // Filtering is switched off only on an open dataset, but AddFilter is called in every
        // case.
        if (ds && ds->Active())
            ds->SetFiltered(false);
        AddFilter(ds, Filter);
    } else if (cmd == QLatin1String("sort")) {
        if (!dbTool->Sort(ds, QString(), 3)) {
            ended = true;
            return;
        }
        // The sort text from dbTool is stored and passed to myFunc as "sort:<text>"; the hook's
        // return value is not used.
        SortStr = dbTool->SortStr;
        if (myFunc)
            myFunc(this, QStringLiteral("sort:") + SortStr);
    } else if (cmd == QLatin1String("duplicate")) {
        if (ds)
            DuplicateRecord(ds);
    } else if (cmd == QLatin1String("set") || cmd == QLatin1String("chg")) {
        // Setting or replacing values needs an open dataset and works on the import field list.
        if (!openDataSet()) {
            ended = true;
            return;
        }
        if (cmd == QLatin1String("set"))
            dbTool->setValue(ds, importFields());
        else
            dbTool->chgValue(ds, importFields());
    } else if (cmd == QLatin1String("delall")) {
        // Deleting all records goes ahead only after a yes to the translated warning; a no ends
        // the command.
        if (!AskYesNo(QStringLiteral("!!! ") +
                      Translate(QStringLiteral("TDBNavi.q_del_filtered_rec"), QStringLiteral("Alle (gefilterte) Datensätze löschen?")) +
                      QStringLiteral(" !!!"))) {
            ended = true;
            return;
        }
        DeleteAllRecords(ds, true);
    } else if (cmd == QLatin1String("setbook")) {
        if (ds)
            Bookmark = ds->GetBookmark();
    } else if (cmd == QLatin1String("gobook")) {
        // With no stored bookmark the command ends; a bookmark whose record is gone leaves the
        // current record in place.
        if (Bookmark.isEmpty()) {
            ended = true;
            return;
        }
        try {
            if (ds)
                ds->GotoBookmark(Bookmark);
        } catch (const DbError &) {
            // the record is gone: stay
        }
    } else if (cmd == QLatin1String("export")) {
        dbTool->DBExport(ds, ExportFelder);
    } else if (cmd == QLatin1String("excel")) {
        QString chosen;
        // The user picks the Excel columns from the export field list, and cancelling ends the
        // command.
        if (!dbTool->selField(FieldListText(ds, ExportFelder), chosen)) {
            ended = true;
            return;
        }
        dbTool->ExportToExcel(ds, chosen);
    } else if (cmd == QLatin1String("import")) {
        dbTool->DBImport(ds, importFields());
    } else if (cmd == QLatin1String("print")) {
        if (!openDataSet()) {
            ended = true;
            return;
        }
        // Printing needs an open dataset and lists the export fields.
        dbTool->Dok(ds, QStringLiteral("l"), ExportFelder);
    } else if (cmd == QLatin1String("copy") || cmd == QLatin1String("copyall")) {
        copyRecords(cmd == QLatin1String("copyall"));
    } else if (cmd == QLatin1String("paste")) {
        pasteRecords();
    } else if (cmd == QLatin1String("backup")) {
        backupTable();
    } else if (cmd == QLatin1String("restore")) {
        restoreTable();
    }
    // Anything else ("close", an owner's own word) reaches only the hooks.
}

void TDBNavi::copyRecords(bool all)
{
    DataSet *ds = dataSet();
    if (!ds || !ds->Active())
        return;
    QString chosen;
    if (!dbTool->selField(FieldListText(ds, ExportFelder), chosen))
        return;
    QStringList lTemp;
    // The current record is bookmarked before the export, which moves through the dataset, and is
    // restored afterwards if still valid.
    const QByteArray mark = ds->GetBookmark();
    int n = 0;
    {
        // Controls stay off until the block ends, after the bookmark jump, so the grid and the
        // record label do not follow each step of the export.
        ControlsOff off(ds);
        // all passes 0 and a single copy passes 1 to ExportText, with tab as the field separator.
        n = ExportText(ds, lTemp, chosen, all ? 0 : 1, QStringLiteral("\t"));
        if (!mark.isEmpty() && ds->BookmarkValid(mark))
            ds->GotoBookmark(mark);
    }
    // Lines are joined with CRLF, and a final CRLF ends the last line.
    QGuiApplication::clipboard()->setText(lTemp.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    ShowMessageBox(QStringLiteral("Copy: %1").arg(n), MsgType::Custom, mbOK);
}

void TDBNavi::pasteRecords()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->Active())
        return;
    const QStringList lTemp = RecordTextLines(QGuiApplication::clipboard()->text());
    // The first clipboard line is the heading line; empty text or a blank first line stops the
    // paste.
    if (lTemp.isEmpty() || lTemp.first().trimmed().isEmpty()) {
        // Without a heading line there is nothing to pair the columns with.
        ShowMessageBox(QStringLiteral("Die Zwischenablage enthält keine Datensätze."), MsgType::Information, mbOK);
        return;
    }
    const QString targets = FieldListText(ds, importFields());
    // The user pairs the clipboard headings, split on their detected delimiter, with the dataset's
    // import fields, and cancelling stops the paste.
    if (!dbTool->selFields(RecordHeadings(lTemp.first()).join(RecordDelimiter(lTemp.first())), ds, targets))
        return;
    // The error log is cleared first so that only this paste's errors are listed afterwards.
    RecordErrorLog().clear();
    const int n = PasteRecords(lTemp, ds, dbTool->Fields);
    ShowMessageBox(QStringLiteral("Import: %1").arg(n), MsgType::Custom, mbOK);
    if (!RecordErrorLog().isEmpty())
        dbTool->Dok(RecordErrorLog());
}

void TDBNavi::backupTable()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->Active())
        return;
    ds->SetFiltered(false);   // the whole table is saved
    m_fileExt = QStringLiteral("cds");
    m_saveFilter = kBackupFilter;
    m_openFilter = kBackupFilter;
    // The save dialog uses the backup filter, and a name without an extension gets ".cds".
    const QString file = WithExtension(Dialogs().saveFileName(QString(), QString(), m_saveFilter), m_fileExt);
    if (file.isEmpty())
        return;
    BackupDataSet(ds, file);
}

void TDBNavi::restoreTable()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->Active())
        return;
    m_fileExt = QStringLiteral("cds");
    m_saveFilter = kBackupFilter;
    m_openFilter = kBackupFilter;
    const QString file = Dialogs().openFileName(QString(), QString(), m_openFilter);
    if (file.isEmpty())
        return;
    RecordErrorLog().clear();
    const int n = RestoreDataSet(file, ds);
    // A negative count from RestoreDataSet ends the restore without a message.
    if (n < 0)
        return;
    // Reports the number of records created, followed by any errors in the log.
    MessageByKind(QStringLiteral("%1 ").arg(n) + Translate(QStringLiteral("insert"), QStringLiteral("erstellt")), QStringLiteral("i"));
    if (!RecordErrorLog().isEmpty())
        dbTool->Dok(RecordErrorLog());
}

// Puts an owner's button on the toolbar. When images is given, the button's ImageIndex into that
// list is replaced by its index in Images; for example, ImageIndex 2 with 20 icons already in
// Images appends images[2] and sets ImageIndex to 20.
void TDBNavi::AddButton(QToolButton *button, const ImageList *images)
{
    if (!button)
        return;
    if (images) {
        const int index = button->property("ImageIndex").toInt();
        Images << images->value(index);
        button->setIcon(Images.last());
        button->setProperty("ImageIndex", int(Images.size() - 1));
    }
    button->setAutoRaise(true);
    QAction *a = ToolBar->addWidget(button);
    a->setObjectName(button->objectName());
    // A button without a name is placed and ordered but cannot be looked up or moved by name.
    if (!button->objectName().isEmpty())
        m_controls.insert(button->objectName(), a);
    m_order << a;
    // An empty spec still refreshes the record label and resizes the bar for the new button.
    setFunc(QString());
}

// The toolbar lays its buttons out in a row, so a position is a place in that row: the
// button goes right after the lead (offset > 0) or right before it.
void TDBNavi::setButtonPos(QString name, QString lead, int offset)
{
    // Names are given with or without the "bt" prefix; for example, ("Print", "Refresh", 1) moves
    // btPrint to right after btRefresh.
    if (!name.startsWith(QLatin1String("bt")))
        name.prepend(QLatin1String("bt"));
    if (!lead.startsWith(QLatin1String("bt")))
        lead.prepend(QLatin1String("bt"));
    QAction *button = control(name);
    QAction *leader = control(lead);
    // Both controls must be distinct toolbar actions; menu items, unknown names and a button
    // placed relative to itself are ignored.
    if (!button || !leader || button == leader || !ToolBar->actions().contains(button) ||
        !ToolBar->actions().contains(leader))
        return;
    const bool visible = button->isVisible();
    ToolBar->removeAction(button);
    const QList<QAction *> acts = ToolBar->actions();
    const qsizetype at = acts.indexOf(leader);
    // When the leader is last, acts.value returns null and insertAction appends the button at the
    // end.
    QAction *before = offset > 0 ? acts.value(at + 1) : leader;
    ToolBar->insertAction(before, button);
    // The button's earlier visibility is set again after it is reinserted.
    button->setVisible(visible);
}

void TDBNavi::LoadFromFile(const QString &fileName)
{
    // The file is imported into the bound dataset with ImportFromFile.
    ImportFromFile(dataSet(), fileName);
}

void TDBNavi::SaveToFile(const QString &fileName, const QString &delimiter, const QString &fieldList)
{
    (void)delimiter;   // the file's extension picks the format; text files are tab-separated
    (void)fieldList;
    ExportToFile(dataSet(), fileName, QString(), QStringLiteral("\t"));
}
