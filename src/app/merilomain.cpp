#include "app/merilomain.h"

#include "app/about.h"
#include "app/donate.h"
#include "app/draftwiring.h"
#include "app/formplacement.h"
#include "app/makerpages.h"
#include "app/startup.h"
#include "app/webinfo.h"
#include "common/embed.h"
#include "common/showerrors.h"
#include "common/messages.h"
#include "common/texthelpers.h"
#include "data/adolib.h"
#include "data/dbfile.h"
#include "data/entryops.h"
#include "data/infostore.h"
#include "dialogs/colours.h"
#include "dialogs/skin.h"
#include "grid/dbframe.h"
#include "grid/dbnavi.h"
#include "grid/dbsearchform.h"
#include "platform/db/sqldataset.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/error.h"
#include "report/fpr.h"
#include "richtext/dbrtfform.h"
#include "platform/dbwidgets/dbrichedit.h"
#include "toolkit/copypaste.h"
#include "toolkit/recordcommand.h"
#include "tree/treeform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QScreen>
#include <QSet>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <limits>

TMeriloMain *MeriloMain = nullptr;

const QString InfoListFields = QStringLiteral("Id,Oid,Title,Link,Date,Tag");
const QString InfoGridFields = QStringLiteral("Id,Oid->Vorgänger,Title->Titel,Link,Date->Datum");
const QString InfoOrder = QStringLiteral("Id");
const QString InfoTreeFields = QStringLiteral("Id,Oid,Title");

TMeriloMain::TMeriloMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MeriloMain"));
    setWindowTitle(QStringLiteral("Merilo"));
    resize(1060, 640);  // wide enough for the whole entry toolbar
    // A small screen gets a window that fits it; the stored size, when there is one, follows.
    fitScreen();
    SetMainWidget(this);

    buildMenu();
    buildToolBars();

    Panelx = new QWidget(this);
    Panelx->setObjectName(QStringLiteral("Panelx"));
    auto *px = new QHBoxLayout(Panelx);
    px->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, Panelx);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    px->addWidget(Splitter1);

    pTree = new QWidget(Splitter1);
    pTree->setObjectName(QStringLiteral("pTree"));
    pTree->setMinimumWidth(80);
    {
        // The tree goes below this strip (EmbedForm adds it to the layout made here).
        auto *tl = new QVBoxLayout(pTree);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(0);
        pSearchResult = new QWidget(pTree);
        pSearchResult->setObjectName(QStringLiteral("pSearchResult"));
        auto *sl = new QVBoxLayout(pSearchResult);
        sl->setContentsMargins(4, 3, 4, 3);
        sl->setSpacing(2);
        lSearchResult = new QLabel(pSearchResult);
        lSearchResult->setObjectName(QStringLiteral("lSearchResult"));
        lSearchResult->setWordWrap(true);
        QFont bold = lSearchResult->font();
        bold.setBold(true);
        lSearchResult->setFont(bold);
        btSearchBack = new QPushButton(QStringLiteral("Hauptrubrik"), pSearchResult);
        btSearchBack->setObjectName(QStringLiteral("btSearchBack"));
        btSearchBack->setToolTip(QStringLiteral("Wieder alle Einträge ab der obersten Ebene zeigen"));
        connect(btSearchBack, &QPushButton::clicked, this, &TMeriloMain::btRub0Click);
        sl->addWidget(lSearchResult);
        sl->addWidget(btSearchBack, 0, Qt::AlignLeft);
        tl->addWidget(pSearchResult);
        pSearchResult->hide();
    }
    Panel = new QWidget(Splitter1);
    Panel->setObjectName(QStringLiteral("Panel"));
    auto *pl = new QVBoxLayout(Panel);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    {
        // Saving and cancelling sit in a bar of their own at the right that never gives way;
        // on a narrow screen only the other commands go behind the entry bar's arrow.
        auto *bars = new QWidget(Panel);
        auto *bl = new QHBoxLayout(bars);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(0);
        ToolBar2->setParent(bars);
        ToolBar3->setParent(bars);
        bl->addWidget(ToolBar2, 1);
        bl->addWidget(ToolBar3, 0);
        ToolBar3->setMinimumWidth(ToolBar3->sizeHint().width());
        pl->addWidget(bars);
    }
    buildRecordPanel();
    // The entry area (record panel and body) and the search window's host share one place
    // below the entry toolbar, so the embedded search covers the entry while the tree and the
    // "Suchen" button stay in reach.
    pEntry = new QStackedWidget(Panel);
    pEntry->setObjectName(QStringLiteral("pEntry"));
    auto *entryPage = new QWidget(pEntry);
    auto *el = new QVBoxLayout(entryPage);
    el->setContentsMargins(0, 0, 0, 0);
    el->setSpacing(0);
    el->addWidget(Panel1);
    pRtf = new QWidget(entryPage);
    pRtf->setObjectName(QStringLiteral("pRtf"));
    pRtf->setMinimumHeight(120);
    auto *rl = new QVBoxLayout(pRtf);
    rl->setContentsMargins(0, 0, 0, 0);
    el->addWidget(pRtf, 1);
    pEntry->addWidget(entryPage);
    pSearchHost = new QWidget(pEntry);
    pSearchHost->setObjectName(QStringLiteral("pSearchHost"));
    pEntry->addWidget(pSearchHost);
    pl->addWidget(pEntry, 1);
    Splitter1->addWidget(pTree);
    Splitter1->addWidget(Panel);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({190, 750});
    setCentralWidget(Panelx);

    clockPanel = new QLabel(this);
    clockPanel->setMinimumWidth(150);
    statusBar()->addPermanentWidget(clockPanel);
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &TMeriloMain::tick);
    m_clock->start();
    tick();

    FormPlacement(this, false, true);
    fitScreen();
}

// The window with its frame fits the screen's free area: the title bar the window manager
// adds is not part of the size, and a window as tall as the screen would push the status bar
// below its lower edge.
void TMeriloMain::fitScreen()
{
    const QScreen *scr = screen();
    if (!scr)
        return;
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const QSize room = scr->availableGeometry().size()
                       - QSize(2 * frame, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * frame);
    resize(size().boundedTo(room));
}

TMeriloMain::~TMeriloMain()
{
    if (MeriloMain == this)
        MeriloMain = nullptr;
}

void TMeriloMain::buildMenu()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Datei"));
    file->addSeparator();
    mnColor = file->addAction(QStringLiteral("Farbe wählen..."));
    mnPrinter = file->addAction(QStringLiteral("&Drucker einrichten..."), this, &TMeriloMain::printerSetup);
    file->addSeparator();
    mnCompact = file->addAction(QStringLiteral("Datenbank komprimieren"), this, &TMeriloMain::compactDatabase);
    mnExit = file->addAction(QStringLiteral("&Beenden"), this, &QWidget::close);
    mnExit->setStatusTip(QStringLiteral("Diese Anwendung beenden"));
    mnExit->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    mnHomepage = help->addAction(QStringLiteral("Home&page"));
    mnSupport = help->addAction(QStringLiteral("&Support"));
    mnShop = help->addAction(QStringLiteral("Online-&Shop"));
    mnUpdate = help->addAction(QStringLiteral("Update überprüfen..."));
    help->addSeparator();
    mnDonate = help->addAction(QStringLiteral("Donate (Spende)"));
    mnInfo = help->addAction(QStringLiteral("&Info..."));
    mnInfo->setStatusTip(QStringLiteral("Programminformationen anzeigen"));
    connect(mnColor, &QAction::triggered, this, []() {
        if (Skin)
            Skin->Exec();
    });
    connect(mnHomepage, &QAction::triggered, this, []() { OpenMakerPage(MakerPage::Homepage); });
    connect(mnSupport, &QAction::triggered, this, []() { OpenMakerPage(MakerPage::Support); });
    connect(mnShop, &QAction::triggered, this, []() { OpenMakerPage(MakerPage::Shop); });
    connect(mnUpdate, &QAction::triggered, this, []() { OpenUpdateCheck(); });
    connect(mnDonate, &QAction::triggered, this, []() {
        if (DonateForm)
            DonateForm->exec();
    });
    connect(mnInfo, &QAction::triggered, this, &TMeriloMain::showAbout);
}

void TMeriloMain::showAbout()
{
    if (AboutBox)
        AboutBox->exec(QString(), QString());
}

void TMeriloMain::buildToolBars()
{
    ToolBar1 = addToolBar(QStringLiteral("Programm"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(20, 20));
    btInfo = ToolBar1->addAction(style()->standardIcon(QStyle::SP_MessageBoxInformation), QStringLiteral("Info"));
    btInfo->setToolTip(QStringLiteral("Info"));
    connect(btInfo, &QAction::triggered, this, &TMeriloMain::showAbout);
    btClose = ToolBar1->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Beenden"),
                                  this, &QWidget::close);
    btClose->setToolTip(QStringLiteral("Beenden"));
    ToolBar1->addSeparator();
    lVersion = new QLabel(QStringLiteral("Merilo"), ToolBar1);
    lVersion->setObjectName(QStringLiteral("lVersion"));
    QFont f(QStringLiteral("Times New Roman"));
    f.setBold(true);
    f.setPointSize(14);
    lVersion->setFont(f);
    lVersion->setContentsMargins(8, 0, 8, 0);
    ToolBar1->addWidget(lVersion);
    SetGradientToolBar(ToolBar1);

    ToolBar2 = new QToolBar(QStringLiteral("Eintrag"), this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar3 = new QToolBar(QStringLiteral("Speichern"), this);
    ToolBar3->setObjectName(QStringLiteral("ToolBar3"));
    ToolBar3->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QToolBar *bar = ToolBar2;
    auto add = [this, &bar](const char *name, const QString &caption, void (TMeriloMain::*slot)()) {
        auto *a = new QAction(caption, bar);
        // A tool button drops the "&" of a text it derives; given as its own text it stays and
        // the button answers Alt + the marked letter.
        if (caption.contains(QLatin1Char('&')))
            a->setIconText(caption);
        bar->addAction(a);
        a->setObjectName(QLatin1String(name));
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        // Never narrower than the caption: what does not fit goes behind the toolbar's arrow
        // whole, instead of showing a cut caption. No wider either (short ones keep a target's
        // width), so every command fits beside the tree on a 1024 pixel screen and the most
        // used ones on an 800 pixel one, where a hidden button's Alt key would do nothing.
        if (QWidget *w = bar->widgetForAction(a))
            w->setMinimumWidth(std::max(48, w->sizeHint().width()));
        return a;
    };
    btRub0 = add("btRub0", QStringLiteral("Hauptrubrik"), &TMeriloMain::btRub0Click);
    btSearch = add("btSearch", QStringLiteral("Suchen"), &TMeriloMain::btSearchClick);
    ToolBar2->addSeparator();
    btNeu = add("btNeu", QStringLiteral("&Neu"), &TMeriloMain::btNeuClick);
    btSub = add("btSub", QStringLiteral("Neuer Untereintrag"), &TMeriloMain::btSubClick);
    btDupli = add("btDupli", QStringLiteral("Dupli&kat"), &TMeriloMain::btDupliClick);
    btDel = add("btDel", QStringLiteral("Löschen"), &TMeriloMain::btDelClick);
    ToolBar2->addSeparator();
    brPriview = add("brPriview", QStringLiteral("&Vorschau"), &TMeriloMain::brPriviewClick);
    bar = ToolBar3;
    btCancel = add("btCancel", QStringLiteral("Abbrechen"), &TMeriloMain::btCancelClick);
    btOk = add("btOk", QStringLiteral("Ok"), &TMeriloMain::btOkClick);
    btOk->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    btNeu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    btSub->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    btSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Delete and F2 act on a tree node: only while the tree has the focus (the fields keep
    // these keys for their text). The tree's menu carries both actions, which ties them to it.
    btDel->setShortcut(QKeySequence(Qt::Key_Delete));
    btDel->setShortcutContext(Qt::WidgetShortcut);
    mnRename = new QAction(QStringLiteral("Titel bearbeiten"), this);
    mnRename->setObjectName(QStringLiteral("mnRename"));
    mnRename->setShortcut(QKeySequence(Qt::Key_F2));
    mnRename->setShortcutContext(Qt::WidgetShortcut);
    connect(mnRename, &QAction::triggered, this, [this]() {
        if (!TreeForm)
            return;
        TreeForm->Tree()->setFocus();
        TreeForm->EditCurrentTitle();
    });
    // The toolbar hides what does not fit behind its arrow; the menu keeps every command in reach.
    mnEntry = new QMenu(QStringLiteral("Ein&trag"), this);
    menuBar()->insertMenu(menuBar()->actions().value(1), mnEntry);
    for (QAction *a : {btRub0, btSearch})
        mnEntry->addAction(a);
    mnEntry->addSeparator();
    for (QAction *a : {btNeu, btSub, btDupli, btDel, mnRename})
        mnEntry->addAction(a);
    mnEntry->addSeparator();
    mnEntry->addAction(brPriview);
    mnEntry->addSeparator();
    for (QAction *a : {btCancel, btOk})
        mnEntry->addAction(a);
    mnExpandAll = new QAction(QStringLiteral("Alle aufklappen"), this);
    mnCollapseAll = new QAction(QStringLiteral("Alle zuklappen"), this);
}

void TMeriloMain::buildRecordPanel()
{
    Panel1 = new QWidget(Panel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *g = new QGridLayout(Panel1);
    g->setContentsMargins(6, 4, 6, 4);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(3);

    btId = new QPushButton(QStringLiteral("Id"), Panel1);
    btId->setObjectName(QStringLiteral("btId"));
    btId->setToolTip(QStringLiteral("Id ändern"));
    connect(btId, &QPushButton::clicked, this, &TMeriloMain::btIdClick);
    DBText1 = new DBText(Panel1);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setMinimumWidth(60);
    auto *label2 = new QLabel(QStringLiteral("Titel"), Panel1);
    DBEdit1 = new DBEdit(Panel1);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    label2->setBuddy(DBEdit1);
    btOid = new QPushButton(QStringLiteral("Vorgänger (Id)"), Panel1);
    btOid->setObjectName(QStringLiteral("btOid"));
    btOid->setToolTip(QStringLiteral("Hauptrubrik = 0"));
    connect(btOid, &QPushButton::clicked, this, &TMeriloMain::btOidClick);
    eOid = new DBEdit(Panel1);
    eOid->setObjectName(QStringLiteral("eOid"));
    eOid->setMaximumWidth(90);

    auto *label3 = new QLabel(QStringLiteral("Link"), Panel1);
    eAblage1 = new QLineEdit(Panel1);
    eAblage1->setObjectName(QStringLiteral("eAblage1"));
    label3->setBuddy(eAblage1);
    // A path or address is long: on a narrow screen the tree gives way before this field does.
    eAblage1->setMinimumWidth(160);
    btBrowse = new QToolButton(Panel1);
    btBrowse->setText(QStringLiteral("…"));
    btBrowse->setToolTip(QStringLiteral("Datei wählen"));
    connect(btBrowse, &QToolButton::clicked, this, &TMeriloMain::chooseLinkFile);
    eAblage = new DBEdit(Panel1);
    eAblage->setObjectName(QStringLiteral("eAblage"));
    eAblage->hide();
    SpeedButton5 = new QToolButton(Panel1);
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton5->setAutoRaise(true);
    SpeedButton5->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    SpeedButton5->setToolTip(QStringLiteral("Öffnen"));
    connect(SpeedButton5, &QToolButton::clicked, this, &TMeriloMain::openLink);
    SpeedButton6 = new QToolButton(Panel1);
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    SpeedButton6->setAutoRaise(true);
    SpeedButton6->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    SpeedButton6->setToolTip(QStringLiteral("Ordner"));
    connect(SpeedButton6, &QToolButton::clicked, this, &TMeriloMain::openLinkFolder);
    connect(eAblage1, &QLineEdit::textEdited, this, &TMeriloMain::linkEdited);
    connect(eAblage, &QLineEdit::textChanged, this, &TMeriloMain::linkFieldChanged);

    auto *label4 = new QLabel(QStringLiteral("Suchbegriffe"), Panel1);
    DBMemo1 = new DBMemo(Panel1);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBMemo1->setFixedHeight(40);
    label4->setBuddy(DBMemo1);

    g->addWidget(btId, 0, 0);
    g->addWidget(DBText1, 0, 1);
    g->addWidget(label2, 0, 2, Qt::AlignRight);
    g->addWidget(DBEdit1, 0, 3, 1, 4);
    g->addWidget(btOid, 1, 0);
    g->addWidget(eOid, 1, 1);
    g->addWidget(label3, 1, 2, Qt::AlignRight);
    g->addWidget(eAblage1, 1, 3);
    g->addWidget(btBrowse, 1, 4);
    g->addWidget(SpeedButton5, 1, 5);
    g->addWidget(SpeedButton6, 1, 6);
    g->addWidget(label4, 2, 2, Qt::AlignRight | Qt::AlignTop);
    g->addWidget(DBMemo1, 2, 3, 1, 4);
    g->setColumnStretch(3, 1);
}

void TMeriloMain::tick()
{
    const QDateTime now = QDateTime::currentDateTime();
    // German whatever the system's locale, as every text of the window.
    const QLocale loc(QLocale::German, QLocale::Germany);
    // The long time format without the time zone, which the clock does not need.
    QString timeFormat = loc.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    clockPanel->setText(loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                        + loc.toString(now.time(), timeFormat.trimmed()));
}

namespace {

// Engine refusals in the user's words; the engine's own text follows in brackets.
QString inGerman(const QString &message)
{
    struct Known { const char *engine, *german; };
    static const Known known[] = {
        {"UNIQUE constraint failed", "Der Wert ist bereits vergeben."},
        {"NOT NULL constraint failed", "Ein Pflichtfeld ist leer."},
        {"CHECK constraint failed", "Der Wert ist nicht zulässig."},
        {"FOREIGN KEY constraint failed", "Der Eintrag hängt mit anderen Einträgen zusammen."},
        {"database is locked", "Die Datenbank ist gerade gesperrt."},
        {"readonly database", "Die Datenbank ist schreibgeschützt."},
        {"database or disk is full", "Der Datenträger ist voll."},
        {"disk I/O error", "Die Datenbankdatei kann nicht gelesen oder geschrieben werden."},
        {"no such table", "Eine Tabelle fehlt in der Datenbank."},
        {"no such column", "Ein Feld fehlt in der Datenbank."},
    };
    for (const Known &k : known)
        if (message.startsWith(QLatin1String(k.engine), Qt::CaseInsensitive))
            return QString::fromUtf8(k.german) + QStringLiteral("/n(") + message + QLatin1Char(')');
    return message;
}

} // namespace

bool TMeriloMain::guarded(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const RecordError &e) {
        ShowError(inGerman(e.message()));
    } catch (const DbError &e) {
        ShowError(inGerman(e.message()));
    }
    return false;
}

void TMeriloMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Opening the database waits for the event loop, so the window is on screen first.
    QTimer::singleShot(0, this, &TMeriloMain::FormShow);
}

void TMeriloMain::FormShow()
{
    if (Skin)
        Skin->Ini(clDefaultForm);
    if (!dbm)
        return;
    for (DBEdit *e : {DBEdit1, eOid, eAblage})
        e->setDataSource(dbm->dsInfo);
    DBText1->setDataSource(dbm->dsInfo);
    DBMemo1->setDataSource(dbm->dsInfo);
    DBText1->setDataField(QStringLiteral("Id"));
    DBEdit1->setDataField(QStringLiteral("Title"));
    eOid->setDataField(QStringLiteral("Oid"));
    eAblage->setDataField(QStringLiteral("Link"));
    DBMemo1->setDataField(QStringLiteral("Tag"));

    // The entry the form opens with is highlighted in the fresh tree.
    dbm->AfterOpen = [this]() {
        List_Id_0(true);
        selectEntryNode();
    };
    // Nothing is put beside the tree when the store cannot be opened.
    if (!guarded([]() { dbm->DBOpen(); }))
        return;
    if (!dbm->OpenNotice.isEmpty())
        statusBar()->showMessage(dbm->OpenNotice);
    if (TreeForm) {
        EmbedForm(TreeForm, pTree);
        TreeForm->NodeClick = [this](TTreeForm *t, TTreeData *d) { MainNodeClick(t, d); };
        TreeForm->NodeDrop = [this](TTreeForm *, TTreeData *dragged, TTreeData *target) { MainNodeDrop(dragged, target); };
        TreeForm->FetchChildren = [this](TTreeForm *, TTreeNode *node) { guarded([&]() { loadChildren(node); }); };
        QTreeView *tree = TreeForm->Tree();
        tree->setContextMenuPolicy(Qt::ActionsContextMenu);
        const QList<QAction *> own = tree->actions();
        for (QAction *a : own)
            tree->removeAction(a);
        auto *separator = new QAction(tree);
        separator->setSeparator(true);
        tree->addActions({btNeu, btSub, btDupli, btDel, mnRename, separator, mnExpandAll, mnCollapseAll});
        TreeForm->NodeRename = [this](TTreeForm *, TTreeData *d, const QString &title) { renameNode(d, title); };
        // Opening everything loads what is not loaded yet.
        connect(mnExpandAll, &QAction::triggered, TreeForm, &TTreeForm::ExpandAll, Qt::UniqueConnection);
        connect(mnCollapseAll, &QAction::triggered, TreeForm, &TTreeForm::CollapseAll, Qt::UniqueConnection);
    }
    if (!m_hooked) {
        m_hooked = true;
        DataSet *info = dbm->aInfo.get();
        auto after = info->AfterPost;
        info->AfterPost = [this, after](DataSet &ds) {
            if (after)
                after(ds);
            syncTreeAfterPost();
        };
    }
    if (!RtfForm) {
        // The body editor follows the current entry from here on.
        RtfForm = new TDBRtfForm;
        ApplyColour(WindowColour(this), RtfForm);
        RtfForm->setDb(dbm->aInfo.get(), QStringLiteral("Content"));
        RtfForm->setBt(QStringLiteral("int"));
    }
    EmbedForm(RtfForm, pRtf);
    wireKeyboard();
    if (dbSearchForm) {
        TdbSearchForm *f = dbSearchForm;
        f->Name = QStringLiteral("Info");
        f->SQLDialect = ADOLib ? ADOLib->SQLDialect : QString();
        f->SearFields = QStringLiteral("Title->Titel,Tag->Suchbegriffe");
        f->act = &TMeriloMain::MainSearchAct;
        f->setFilter = &TMeriloMain::MainSearchFilter;
        f->setDb(dbm->aInfoList.get(), InfoGridFields);
        f->setFunc(QStringLiteral("sql"));
        f->btOk->setText(QStringLiteral("Ok - übernehmen"));
        f->DBFrame->DBNavi->hide();
    }
    // Opening listed the top level through AfterOpen; a second listing would only repeat it.

    // The maker's info strip, unless the data folder was moved by the environment.
    if (Prog().EnvFlag <= 0) {
        if (!WebInfo) {
            WebInfo = new TWebInfo(this);
            ApplyColour(WindowColour(this), WebInfo);
        }
        WebInfo->exec(this, 0);
    }
    SetUpDrafts(this);
}

void TMeriloMain::closeEvent(QCloseEvent *event)
{
    if (!saveBeforeClose()) {
        event->ignore();
        return;
    }
    // The window still closes; the user learns why its place was not kept.
    ShowErrors([&] {
        FormPlacement(this, true, true);
    });
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

bool TMeriloMain::saveBeforeClose()
{
    if (!dbm || !dbm->aInfo->Active())
        return true;
    DataSet *ds = dbm->aInfo.get();
    if (!ds->Modified() && ds->State() != DataSetState::Edit)
        return true;
    QString refusal;
    try {
        SaveEntry(*dbm->aInfo);
        return true;
    } catch (const DbError &e) {
        refusal = inGerman(e.message());
    }
    const QString msg = refusal
                        + QStringLiteral("/n/nDer Eintrag wurde nicht gespeichert. Zurück zum Eintrag?"
                                         "/n(Nein verwirft die Änderungen.)");
    if (ShowMessageBox(msg, MsgType::Confirmation, mbYes | mbNo) == mrYes)
        return false;
    RecordCommand(ds, QStringLiteral("cancel"), 0);
    return true;
}

void TMeriloMain::List_Id_0(bool show)
{
    if (!dbm || !ADOLib)
        return;
    // Entries whose parent is gone are listed here too, so none is out of reach; each comes
    // with whether it has children, for its expander.
    ADOLib->QueryOpen(dbm->aInfoList.get(), TopLevelListingSql(HasParentIndex(*dbm->ADOConnection1)), QStringLiteral("*"));
    if (show && TreeForm) {
        showSearchResult(false);
        TreeForm->ChildFlagField = QStringLiteral("Children");
        TreeForm->Clear();
        TreeForm->AddDataSet(dbm->aInfoList.get(), QStringLiteral("Title,Id"), true);
    }
}

void TMeriloMain::listTopLevel(const QString &fields)
{
    // Entries whose parent is gone are listed here too, so none is out of reach.
    ADOLib->QueryOpen(dbm->aInfoList.get(), TopLevelListingSql(HasParentIndex(*dbm->ADOConnection1), fields), QStringLiteral("*"));
}

void TMeriloMain::MainNodeClick(TTreeForm *tree, TTreeData *data)
{
    if (!dbm || !data)
        return;
    Q_UNUSED(tree);
    if (dbSearchForm && dbSearchForm->isVisible() && dbSearchForm->parentWidget() == pSearchHost)
        EmbedForm(dbSearchForm, nullptr);
    // Read before saving: the save may move the pending entry's node, and with it the clicked one.
    const qint64 id = data->Value[1].toLongLong();
    TTreeNode *clicked = data->Node;
    guarded([&]() {
        SaveEntry(*dbm->aInfo);
        OpenEntry(*dbm->aInfo, id);
        // Children are listed on the first click; a node without any asks again every time.
        TTreeNode *node = nodeOfEntry(clicked);
        if (!node || node->childCount() > 0)
            return;
        loadChildren(node);
        if (node->childCount() > 0)
            node->setExpanded(true);
    });
    // The highlight shows the entry in the form, whether the click went through or not.
    selectEntryNode(clicked);
}

void TMeriloMain::MainNodeDrop(TTreeData *dragged, TTreeData *target)
{
    if (!dbm || !dragged)
        return;
    const qint64 id = dragged->Value[1].toLongLong();
    const qint64 parent = target ? target->Value[1].toLongLong() : 0;
    TTreeNode *draggedNode = dragged->Node;
    guarded([&]() {
        // What the form holds is saved first; a refused drop leaves the form where it was.
        SaveEntry(*dbm->aInfo);
        if (!MoveEntry(*dbm->ADOConnection1, id, parent))
            return;
        OpenEntry(*dbm->aInfo, id);
        syncTreeAfterPost();
    });
    selectEntryNode(draggedNode);
}

void TMeriloMain::loadChildren(TTreeNode *node)
{
    TTreeData *data = TTreeForm::DataOf(node);
    if (!data || !TreeForm || !dbm)
        return;
    // Straight from the engine: a level of thousands of entries is one pass over the parent
    // index, kept as compact rows; the tree makes a node only for a row that is asked for.
    TTreeRows rows;
    ListChildEntries(*dbm->ADOConnection1, data->Value[1].toLongLong(), true,
                     [&](qint64 id, const char *title, int bytes, bool kids) { rows.add(id, title, bytes, kids); });
    // Nodes put here since the last listing come again with the rest.
    TTreeNode *selected = TreeForm->CurrentNode();
    bool selectedBelow = false;
    for (TTreeNode *p = selected; p; p = p->parent())
        if (p->parent() == node)
            selectedBelow = true;
    TreeForm->SetChildRows(node, std::move(rows));
    if (selectedBelow)
        selectEntryNode();
}

qint64 TMeriloMain::currentId() const
{
    if (!dbm || !dbm->aInfo->Active() || dbm->aInfo->IsEmpty())
        return 0;
    const Field *f = dbm->aInfo->FindField(QStringLiteral("Id"));
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

TTreeNode *TMeriloMain::nodeOfEntry(TTreeNode *preferred) const
{
    if (!TreeForm || !dbm || !dbm->aInfo->Active() || dbm->aInfo->IsEmpty()
        || dbm->aInfo->State() == DataSetState::Insert)
        return nullptr;   // an entry not stored yet has no node
    const qint64 id = currentId();
    const QList<TTreeNode *> nodes = id ? TreeForm->FindNodes(1, id) : QList<TTreeNode *>();
    // Among several nodes of one entry (a search result and its parent opened), the one asked
    // for or the one already highlighted; only compared, never followed, as it may be gone.
    if (preferred && nodes.contains(preferred))
        return preferred;
    if (TTreeNode *current = TreeForm->CurrentNode(); current && nodes.contains(current))
        return current;
    return nodes.value(0);
}

void TMeriloMain::selectEntryNode(TTreeNode *preferred)
{
    if (TreeForm)
        TreeForm->SelectQuietly(nodeOfEntry(preferred));
}

void TMeriloMain::syncTreeAfterPost()
{
    if (!TreeForm || !dbm)
        return;
    DataSet *ds = dbm->aInfo.get();
    const Field *idField = ds->FindField(QStringLiteral("Id"));
    const Field *oidField = ds->FindField(QStringLiteral("Oid"));
    const Field *titleField = ds->FindField(QStringLiteral("Title"));
    if (!idField || !oidField || !titleField)
        return;
    const qint64 id = idField->AsLargeInt();
    const qint64 oid = oidField->IsNull() ? 0 : oidField->AsLargeInt();
    const QString title = titleField->AsString();
    const QList<TTreeNode *> parents = oid ? TreeForm->FindNodes(1, oid) : QList<TTreeNode *>();
    TTreeNode *parentNode = parents.value(0);
    TTreeNode *kept = nullptr;
    for (TTreeNode *node : TreeForm->FindNodes(1, id)) {
        const TTreeData *up = TTreeForm::DataOf(node->parent());
        const bool inPlace = up ? up->Value[1].toLongLong() == oid : (oid == 0 || !parentNode);
        if (inPlace && !kept) {
            kept = node;
            node->setText(0, title);
            if (TTreeData *d = TTreeForm::DataOf(node)) {
                d->Text = title;
                d->Value[0] = title;
            }
        } else {
            TreeForm->RemoveNode(node);
        }
    }
    if (!kept) {
        // Under its parent's node, or at the top level; nowhere when the parent is not shown.
        if (oid != 0 && !parentNode)
            return;
        // A parent whose children are not loaded yet lists them all, this one among them.
        if (parentNode && parentNode->childrenPending() && parentNode->childCount() == 0) {
            loadChildren(parentNode);
            for (TTreeNode *n : TreeForm->FindNodes(1, id))
                if (n->parent() == parentNode)
                    kept = n;
        }
        if (!kept) {
            TTreeData d;
            d.Value[0] = title;
            d.Value[1] = id;
            d.Text = title;
            kept = TreeForm->InsertSorted(d, parentNode, 1);
            // A moved entry takes its children along: its node opens onto them.
            SqlQuery q;
            q.Connection = dbm->ADOConnection1.get();
            q.SetSQL(QStringLiteral("select 1 from Info where Oid=") + QString::number(id) + QStringLiteral(" and Id <> Oid limit 1"));
            q.Open();
            kept->setChildrenPending(!q.IsEmpty());
        }
        if (parentNode)
            parentNode->setExpanded(true);
    }
    TreeForm->SelectQuietly(kept);
}

void TMeriloMain::btRub0Click()
{
    if (!TreeForm) {
        guarded([this]() { List_Id_0(true); });
        return;
    }
    // What was open stays open, where its entries still exist.
    QSet<qlonglong> expanded;
    {
        QList<TTreeNode *> walk;
        for (int i = 0; i < TreeForm->TopLevelCount(); ++i)
            walk << TreeForm->TopLevel(i);
        while (!walk.isEmpty()) {
            TTreeNode *node = walk.takeLast();
            if (!node->isExpanded())
                continue;   // what lies under a closed node is not shown either
            if (TTreeData *d = TTreeForm::DataOf(node))
                expanded.insert(d->Value[1].toLongLong());
            for (int i = 0; i < node->childCount(); ++i)
                walk << node->child(i);
        }
    }
    guarded([&]() {
        List_Id_0(true);
        QList<TTreeNode *> pending;
        for (int i = 0; i < TreeForm->TopLevelCount(); ++i)
            pending << TreeForm->TopLevel(i);
        while (!pending.isEmpty()) {
            TTreeNode *node = pending.takeFirst();
            TTreeData *d = TTreeForm::DataOf(node);
            if (!d || !expanded.contains(d->Value[1].toLongLong()))
                continue;
            expanded.remove(d->Value[1].toLongLong());
            loadChildren(node);
            node->setExpanded(true);
            for (int i = 0; i < node->childCount(); ++i)
                pending << node->child(i);
        }
    });
    selectEntryNode();
}

void TMeriloMain::btSubClick()
{
    if (!dbm)
        return;
    const qint64 parent = currentId();
    DataSet *ds = dbm->aInfo.get();
    if (parent == 0 || ds->State() == DataSetState::Insert || !RecordCommand(ds, QStringLiteral("new"), 0))
        return;
    guarded([&]() { ds->FieldByName(QStringLiteral("Oid"))->SetValue(QVariant(qlonglong(parent))); });
    selectEntryNode();   // the new entry has no node yet
    DBEdit1->setFocus();
}

void TMeriloMain::btNeuClick()
{
    if (dbm && RecordCommand(dbm->aInfo.get(), QStringLiteral("new"), 0))
        DBEdit1->setFocus();
    selectEntryNode();
}

void TMeriloMain::btDupliClick()
{
    if (!dbm)
        return;
    ShowErrors([&] {
        DuplicateRecord(dbm->aInfo.get());
        DBEdit1->setFocus();
    });
    selectEntryNode();
}

void TMeriloMain::btDelClick()
{
    if (!dbm)
        return;
    SqlQuery *ds = dbm->aInfo.get();
    if (!ds->Active())
        return;
    const Field *titleField = ds->FindField(QStringLiteral("Title"));
    const QString typedTitle = titleField ? titleField->AsString().trimmed() : QString();
    if (ds->State() == DataSetState::Insert) {
        // Not stored yet: it is only discarded, no stored entry goes and no node either.
        const QString question = typedTitle.isEmpty()
                                     ? QStringLiteral("Den neuen, noch nicht gespeicherten Eintrag verwerfen?")
                                     : QStringLiteral("Den neuen, noch nicht gespeicherten Eintrag \"%1\" verwerfen?").arg(typedTitle);
        if (ShowMessageBox(question, MsgType::Confirmation, mbYes | mbNo, mbNo) == mrYes)
            ds->Cancel();
        selectEntryNode();
        return;
    }
    if (ds->IsEmpty())
        return;
    // The entry as stored: its Id, and its title unless one is typed.
    const QVariant *stored = ds->ViewValues(ds->CurrentPosition());
    const Field *idField = ds->FindField(QStringLiteral("Id"));
    if (!stored || !idField || !titleField)
        return;
    const qint64 id = stored[idField->Index()].toLongLong();
    const QString title = typedTitle.isEmpty() ? stored[titleField->Index()].toString() : typedTitle;
    int children = 0;
    if (!guarded([&]() {
            SqlQuery q;
            q.Connection = dbm->ADOConnection1.get();
            q.SetSQL(QStringLiteral("select count(*) from Info where Oid=") + QString::number(id) + QStringLiteral(" and Id <> Oid"));
            q.Open();
            children = q.FieldAt(0)->AsInteger();
        }))
        return;
    // The children are not left behind out of reach: they move up to the deleted entry's parent.
    const QString question =
        children == 0   ? QStringLiteral("Den Eintrag \"%1\" löschen?").arg(title)
        : children == 1 ? QStringLiteral("Den Eintrag \"%1\" mit einem Untereintrag löschen?/n"
                                         "Der Untereintrag rückt eine Ebene höher.")
                              .arg(title)
                        : QStringLiteral("Den Eintrag \"%1\" mit %2 Untereinträgen löschen?/n"
                                         "Die Untereinträge rücken eine Ebene höher.")
                              .arg(title)
                              .arg(children);
    if (ShowMessageBox(question, MsgType::Confirmation, mbYes | mbNo, mbNo) != mrYes)
        return;
    // Children not listed yet are listed now, so their nodes can move up with them.
    if (TreeForm && children > 0)
        for (TTreeNode *node : TreeForm->FindNodes(1, id))
            if (node->childCount() == 0 && node->childrenPending())
                guarded([&]() { loadChildren(node); });
    // What was typed into the entry goes with it.
    if (ds->State() == DataSetState::Edit)
        ds->Cancel();
    if (!guarded([&]() { DeleteEntry(*dbm->ADOConnection1, id); })) {
        selectEntryNode();
        return;
    }
    if (TreeForm) {
        // The nodes of the deleted entry go, whichever node happens to be selected; loaded
        // children move to its parent's node.
        for (TTreeNode *node : TreeForm->FindNodes(1, id)) {
            QList<TTreeNode *> moved = node->takeChildren();
            TTreeNode *up = node->parent();
            TreeForm->RemoveNode(node);
            TreeForm->AddChildren(up, moved);
        }
        // The tree has moved its highlight to a neighbour: the form shows that entry, not an
        // empty record beside a highlighted node.
        if (TTreeNode *next = TreeForm->CurrentNode(); next && TTreeForm::DataOf(next)) {
            TreeForm->TreeClick(next);
            return;
        }
    }
    // Nothing left to show: the form is empty.
    guarded([&]() { OpenEntry(*ds, id); });
    selectEntryNode();
}

void TMeriloMain::btCancelClick()
{
    if (dbm)
        RecordCommand(dbm->aInfo.get(), QStringLiteral("cancel"), 0);
    selectEntryNode();
}

bool TMeriloMain::saveEntry()
{
    const bool saved = dbm && guarded([]() { SaveEntry(*dbm->aInfo); });
    selectEntryNode();
    return saved;
}

void TMeriloMain::btOkClick()
{
    saveEntry();
}

void TMeriloMain::brPriviewClick()
{
    if (!dbm || !FPr)
        return;
    if (!saveEntry())
        return;
    FPr->exec(QStringLiteral("Info"), false);
}

void TMeriloMain::btIdClick()
{
    if (!dbm || !dbm->aInfo->Active() || dbm->aInfo->IsEmpty())
        return;
    SqlQuery *ds = dbm->aInfo.get();
    const qint64 old = ds->FieldByName(QStringLiteral("Id"))->AsLargeInt();
    QString answer = QString::number(old);
    if (!Dialogs().inputQuery(QStringLiteral("Info"), QStringLiteral("Neue Id eingeben"), answer))
        return;
    qint64 wanted = 0;
    QString error;
    if (!ParseEntryId(answer, wanted, error)) {
        ShowError(error);
        return;
    }
    if (wanted == old)
        return;
    // Only an entry stored under the old Id has nodes and children that follow it; a new entry
    // or a copy carries an Id that belongs to no stored row of its own (a copy carries its original's).
    const bool stored = ds->State() != DataSetState::Insert;
    // The nodes follow the new Id, so the save finds them.
    const QList<TTreeNode *> nodes = TreeForm && stored ? TreeForm->FindNodes(1, old) : QList<TTreeNode *>();
    auto retarget = [&](qint64 to) {
        for (TTreeNode *n : nodes)
            if (TTreeData *d = TTreeForm::DataOf(n))
                d->Value[1] = to;
    };
    retarget(wanted);
    const bool done = guarded([&]() { ChangeEntryId(*ds, wanted); });
    if (!done)
        retarget(old);
    else
        guarded([&]() { OpenEntry(*ds, currentId()); });   // so that reading it again finds it
    selectEntryNode();
}

void TMeriloMain::linkEdited(const QString &text)
{
    if (!dbm || text == eAblage->text())
        return;
    if (!RecordCommand(dbm->aInfo.get(), QStringLiteral("edit"), 0))
        return;
    if (Field *f = dbm->aInfo->FindField(QStringLiteral("Link")))
        guarded([&]() { f->SetAsString(text); });
}

void TMeriloMain::linkFieldChanged()
{
    if (eAblage->text() != eAblage1->text())
        eAblage1->setText(eAblage->text());
}

void TMeriloMain::chooseLinkFile()
{
    QString start = eAblage1->text();
    const QString name = Dialogs().openFileName(QStringLiteral("Link wählen"), start, QString());
    if (name.isEmpty())
        return;
    eAblage1->setText(name);
    linkEdited(name);
}

namespace {

QString linkTarget(const QString &link)
{
    QString t = link.trimmed();
    if (!t.contains(QLatin1String("://")))
        t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return t;
}

bool isAddress(const QString &t)
{
    return t.contains(QLatin1String("://")) || t.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
           || t.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

} // namespace

void TMeriloMain::openLink()
{
    const QString t = linkTarget(eAblage1->text());
    if (t.isEmpty())
        return;
    if (!isAddress(t) && !QFileInfo::exists(t)) {
        MessageByKind(QStringLiteral("Die Datei oder der Ordner \"%1\" wurde nicht gefunden.").arg(MessagePath(t)), QStringLiteral("w"));
        return;
    }
    if (ShellOpen(t) <= 32)
        MessageByKind(QStringLiteral("\"%1\" kann nicht geöffnet werden.").arg(MessagePath(t)), QStringLiteral("w"));
}

void TMeriloMain::openLinkFolder()
{
    const QString t = linkTarget(eAblage1->text());
    if (t.isEmpty() || isAddress(t))
        return;
    const int slash = t.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? t.left(slash + 1) : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        MessageByKind(QStringLiteral("Der Ordner \"%1\" wurde nicht gefunden.").arg(MessagePath(folder.isEmpty() ? t : folder)),
                      QStringLiteral("w"));
        return;
    }
    if (ShellOpen(folder) <= 32)
        MessageByKind(QStringLiteral("\"%1\" kann nicht geöffnet werden.").arg(MessagePath(folder)), QStringLiteral("w"));
}

void TMeriloMain::compactDatabase()
{
    if (!dbm)
        return;
    // Nothing typed may be lost to the compaction.
    if (!saveEntry())
        return;
    dbm->aInfo->Close();
    dbm->aInfoList->Close();
    dbm->aIni->Close();
    dbm->ADOConnection1->Close();
    guarded([]() { CompactAccessDatabase(dbm->AccDatei, QString(), QStringLiteral("@")); });
    // The database file is intact after a failed compaction too: open it again either way.
    guarded([]() { dbm->DBOpen(); });
}

void TMeriloMain::printerSetup()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Dialogs().pageSetup(*m_printer);
}

void TMeriloMain::btSearchClick()
{
    TdbSearchForm *f = dbSearchForm;
    if (!f)
        return;
    if (f->isVisible()) {
        EmbedForm(f, nullptr);
        return;
    }
    f->btOk->show();
    // The parent choice may have renamed the button; here it takes over the found entries.
    f->btOk->setText(QStringLiteral("Ok - übernehmen"));
    f->TagX = QStringLiteral("list");
    f->setWindowTitle(QStringLiteral("Dokument suchen"));
    pEntry->setCurrentWidget(pSearchHost);
    EmbedForm(f, pSearchHost);
}

void TMeriloMain::btOidClick()
{
    TdbSearchForm *f = dbSearchForm;
    if (!f || !dbm)
        return;
    f->btOk->show();
    f->btOk->setText(QStringLiteral("Vorgänger suchen / wählen"));
    f->setWindowTitle(QStringLiteral("Vorgänger wählen"));
    if (!f->exec())
        return;
    DataSet *list = dbm->aInfoList.get();
    if (!list->Active() || list->IsEmpty())
        return;
    const QString id = list->FieldByName(QStringLiteral("Id"))->AsString();
    // Refused at once, so the buffer never holds a parent the next "Ok" would refuse.
    if (const Field *own = dbm->aInfo->FindField(QStringLiteral("Id")); own && !own->IsNull()) {
        if (!guarded([&]() { CheckEntryParent(*dbm->ADOConnection1, own->AsLargeInt(), id.toLongLong(), true); }))
            return;
    }
    if (!RecordCommand(dbm->aInfo.get(), QStringLiteral("edit"), 0))
        return;
    // Stored with the next post, like a typed value.
    if (Field *oid = dbm->aInfo->FindField(QStringLiteral("Oid")))
        guarded([&]() { oid->SetAsString(id); });
}

void TMeriloMain::showSearchResult(bool shown, int hits, const QString &search)
{
    if (shown) {
        lSearchResult->setText(hits == 1 ? QStringLiteral("Suchergebnis: 1 Eintrag")
                                         : QStringLiteral("Suchergebnis: %1 Einträge").arg(hits));
        lSearchResult->setToolTip(search);
    }
    pSearchResult->setVisible(shown);
}

bool TMeriloMain::renameNode(TTreeData *data, const QString &title)
{
    if (!dbm || !data)
        return false;
    // Read now: saving what the form holds may move nodes, this one among them.
    const qint64 id = data->Value[1].toLongLong();
    TTreeNode *node = data->Node;
    SqlQuery *ds = dbm->aInfo.get();
    const bool done = guarded([&]() {
        SaveEntry(*ds);
        if (currentId() != id)
            OpenEntry(*ds, id);
        if (currentId() != id)
            throw DbError(QStringLiteral("Der Eintrag ist nicht mehr vorhanden."));
        ds->Edit();
        ds->FieldByName(QStringLiteral("Title"))->SetAsString(title);
        try {
            SaveEntry(*ds);
        } catch (...) {
            // The node keeps its title, and the form the one stored.
            ds->Cancel();
            throw;
        }
    });
    selectEntryNode(node);
    return done;
}

void TMeriloMain::wireKeyboard()
{
    // Tab goes from the tree through the fields a person types into, then into the body; the
    // rest of the record panel follows the body (Ctrl+Tab leaves it).
    DBMemo1->setTabChangesFocus(true);
    QWidget *chain[] = {TreeForm ? TreeForm->Tree() : nullptr,
                        DBEdit1,
                        eAblage1,
                        DBMemo1,
                        RtfForm ? RtfForm->Editor : nullptr,
                        btId,
                        btOid,
                        eOid,
                        btBrowse,
                        SpeedButton5,
                        SpeedButton6};
    QWidget *previous = nullptr;
    for (QWidget *w : chain) {
        if (!w)
            continue;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    if (!RtfForm)
        return;
    // The body's own form has keys of its own for the same chords; inside it they would cancel
    // each other out, so the window's commands take them there.
    for (QWidget *w : RtfForm->findChildren<QWidget *>())
        if (w->focusPolicy() != Qt::NoFocus)
            w->installEventFilter(this);
}

namespace {

// The window's command for a chord pressed inside the body, or none.
QAction *windowCommand(const TMeriloMain *main, const QKeyEvent *key)
{
    const QKeySequence pressed(key->keyCombination());
    for (QAction *a : {main->btOk, main->btNeu, main->btSub, main->btSearch})
        if (a && a->shortcut() == pressed)
            return a;
    return nullptr;
}

} // namespace

bool TMeriloMain::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (QAction *a = windowCommand(this, key)) {
        if (type == QEvent::ShortcutOverride) {
            event->accept();   // no shortcut fires: the key press below runs the command
        } else if (a->isEnabled()) {
            a->trigger();
        }
        return true;
    }
    // Ctrl+Tab leaves the body, where Tab is a character.
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (type == QEvent::KeyPress && tab && (key->modifiers() & Qt::ControlModifier) && RtfForm && watched == RtfForm->Editor) {
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        focusNextPrevChild(!back);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMeriloMain::showEntryArea()
{
    pEntry->setCurrentIndex(0);
}

void TMeriloMain::MainSearchAct(TdbSearchForm *window, const QString &command)
{
    if (!MeriloMain || !dbm)
        return;
    DataSet *list = dbm->aInfoList.get();
    if (command == QLatin1String("dbini")) {
        if (!list->Active())
            MeriloMain->List_Id_0(false);
    } else if (command == QLatin1String("show")) {
        // The tree's listing leaves out the keywords; the search builds its condition from the
        // listed fields, so without them it would not look into the keywords at all.
        if (list->Active() && !list->FindField(QStringLiteral("Tag")) && ADOLib)
            MeriloMain->guarded([]() { MeriloMain->listTopLevel(InfoListFields); });
    } else if (command == QLatin1String("ok") && window->TagX == QLatin1String("list")) {
        window->TagX.clear();
        if (TreeForm) {
            // The hit the user chose is opened once the list stands in the tree.
            const Field *idField = list->FindField(QStringLiteral("Id"));
            const QVariant chosen = idField && list->RecordCount() > 0 ? idField->Value() : QVariant();
            TreeForm->Clear();
            const int hits = TreeForm->AddDataSet(list, QStringLiteral("Title,Id"), true);
            MeriloMain->showSearchResult(true, hits, window->FilterCaption);
            if (chosen.isValid()) {
                const qint64 id = chosen.toLongLong();
                const QList<TTreeNode *> nodes = TreeForm->FindNodes(1, chosen);
                MeriloMain->guarded([&]() {
                    SaveEntry(*dbm->aInfo);
                    OpenEntry(*dbm->aInfo, id);
                });
                MeriloMain->selectEntryNode(nodes.value(0));
            }
        }
    } else if (command == QLatin1String("close")) {
        window->TagX.clear();
        MeriloMain->showEntryArea();
    }
}

QString TMeriloMain::MainSearchFilter(TdbSearchForm *, const QString &condition)
{
    if (condition.isEmpty() || !dbm || !ADOLib)
        return QString();
    // The condition quotes its values (FilterCondition); it is the caller's whole WHERE clause.
    ADOLib->QueryOpen(dbm->aInfoList.get(),
                      QStringLiteral("select ") + InfoListFields + QStringLiteral(" from Info where ") + condition
                          + QStringLiteral(" order by ") + InfoOrder,
                      QStringLiteral("*"));
    return QString();
}
