#pragma once
// The program's main window: the info tree on the left, the entry toolbar, the record panel
// and the rich text host on the right, the menu and a clock in the status bar.

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class DBEdit;
class DataSet;
class DBMemo;
class DBText;
class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QPrinter;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QPushButton;
class TDBRtfForm;
class TdbSearchForm;
class TTreeData;
class TTreeForm;
class TTreeNode;

// Columns of child and search queries, columns the search window shows, order of every list.
extern const QString InfoListFields;
extern const QString InfoGridFields;
extern const QString InfoOrder;
// Columns of the tree's listings (top level, children): what the tree shows and carries. They
// stand before the body in the table, so a listing never walks over a stored body.
extern const QString InfoTreeFields;

class TMeriloMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMeriloMain(QWidget *parent = nullptr);
    ~TMeriloMain() override;

Q_SIGNALS:
    // The window was closed (the user agreed or nothing was pending): the program ends with it.
    void closed();

public:

    void List_Id_0(bool show);
    void MainNodeClick(TTreeForm *tree, TTreeData *data);
    // The search window's hooks act and setFilter, for entries.
    static void MainSearchAct(TdbSearchForm *window, const QString &command);
    static QString MainSearchFilter(TdbSearchForm *window, const QString &condition);
    // A node dropped onto another becomes its child; onto the empty area, a top-level entry.
    void MainNodeDrop(TTreeData *dragged, TTreeData *target);

    // Entry commands, as the toolbar buttons run them.
    void btRub0Click();
    void btNeuClick();
    void btSubClick();      // a new entry under the current one
    void btDupliClick();
    void btDelClick();
    void btCancelClick();
    void btOkClick();
    void brPriviewClick();
    void btIdClick();
    void btSearchClick();   // embeds the search window over the entry area, or hides it
    void btOidClick();      // chooses the parent through the search window
    void openLink();
    void openLinkFolder();
    void chooseLinkFile();
    void compactDatabase();
    void printerSetup();
    void showAbout();

    // Controls, public for the windows and tests that drive them.
    QToolBar *ToolBar1 = nullptr;
    QToolBar *ToolBar2 = nullptr;   // the entry commands
    QToolBar *ToolBar3 = nullptr;   // "Abbrechen" and "Ok", always in view
    QWidget *Panelx = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *pTree = nullptr;
    QWidget *Panel = nullptr;
    QWidget *Panel1 = nullptr;
    QWidget *pRtf = nullptr;
    QStackedWidget *pEntry = nullptr;   // the entry area or the search window's host
    QWidget *pSearchHost = nullptr;
    TDBRtfForm *RtfForm = nullptr;   // the entry body, embedded in pRtf
    QLabel *lVersion = nullptr;
    QLabel *clockPanel = nullptr;
    QPushButton *btId = nullptr;
    QPushButton *btOid = nullptr;
    DBText *DBText1 = nullptr;
    DBEdit *DBEdit1 = nullptr;
    DBEdit *eOid = nullptr;
    QLineEdit *eAblage1 = nullptr;
    DBEdit *eAblage = nullptr;
    QToolButton *btBrowse = nullptr;
    QToolButton *SpeedButton5 = nullptr;
    QToolButton *SpeedButton6 = nullptr;
    DBMemo *DBMemo1 = nullptr;
    QAction *btSub = nullptr, *mnExpandAll = nullptr, *mnCollapseAll = nullptr;
    QMenu *mnEntry = nullptr;   // every entry command, reachable however narrow the window
    QAction *btRub0 = nullptr, *btSearch = nullptr, *btNeu = nullptr, *btDupli = nullptr, *btDel = nullptr,
            *brPriview = nullptr, *btCancel = nullptr, *btOk = nullptr;
    QAction *btInfo = nullptr, *btClose = nullptr;
    QAction *mnRename = nullptr;   // the highlighted node's title, edited in the tree (F2)
    // Above the tree while it lists the hits of the extended search instead of the top level.
    QWidget *pSearchResult = nullptr;
    QLabel *lSearchResult = nullptr;
    QPushButton *btSearchBack = nullptr;
    QAction *mnColor = nullptr, *mnPrinter = nullptr, *mnCompact = nullptr, *mnExit = nullptr,
            *mnHomepage = nullptr, *mnSupport = nullptr, *mnShop = nullptr, *mnUpdate = nullptr,
            *mnDonate = nullptr, *mnInfo = nullptr;

    // A node's title typed in the tree: saved as a change of that entry's title.
    bool renameNode(TTreeData *data, const QString &title);
    // The tree lists search hits (true) or the entries from the top level (false).
    void showSearchResult(bool shown, int hits = 0, const QString &search = QString());

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fitScreen();
    void buildMenu();
    void buildToolBars();
    void buildRecordPanel();
    void FormShow();
    void tick();
    void showEntryArea();
    void linkEdited(const QString &text);
    void linkFieldChanged();
    // Keyboard order of the entry's fields, and the keys the body must not keep for itself.
    void wireKeyboard();
    // Runs a command; a failure is shown to the user. Returns false on failure.
    bool guarded(const std::function<void()> &work);
    // Saves a pending edit before the window closes; false when the user goes back to it.
    bool saveBeforeClose();
    // The tree follows the store: after a post, the entry's node shows it under its parent.
    void syncTreeAfterPost();
    // Lists a node's children under it (once, until the node is listed again).
    void loadChildren(TTreeNode *node);
    // Saves the form's pending edit; a refusal is shown. False when it was refused.
    bool saveEntry();
    // The node of the entry the form shows (preferred among several), none for an entry not
    // stored yet or not in the tree.
    TTreeNode *nodeOfEntry(TTreeNode *preferred = nullptr) const;
    // Highlights the node of the entry the form shows, and nothing when it has none, without
    // loading it again.
    void selectEntryNode(TTreeNode *preferred = nullptr);
    // Lists the top-level entries into the entry list with these fields.
    void listTopLevel(const QString &fields);
    qint64 currentId() const;

    bool m_shown = false;
    bool m_hooked = false;
    QTimer *m_clock = nullptr;
    std::unique_ptr<QPrinter> m_printer;
};

extern TMeriloMain *MeriloMain;
