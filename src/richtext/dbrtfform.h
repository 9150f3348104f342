#pragma once
// The rich text editor window: a formatted text bound to a blob field of the current record,
// shown inside the main window or modally over any dataset. The work behind its commands
// lives in richformat, richfile and findreplace; this class wires the controls to it.

#include <QMainWindow>
#include <QPointer>
#include <QTextCharFormat>

class DataSet;
class DataSource;
class DBRichEdit;
class FindReplaceDialog;
class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QSpinBox;
class QTextEdit;
class QToolBar;
class Ruler;
struct ParaIndents;

class TDBRtfForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TDBRtfForm(QWidget *parent = nullptr);
    ~TDBRtfForm() override;

    // "Unbenannt" until a file is opened or saved.
    QString FFileName;
    // Set while the toolbar is brought in line with the selection; its handlers then do nothing.
    bool FUpdating = false;
    // Closing the window is never held up while set.
    bool AutoFile = true;

    // Binds the editor to a field of the dataset (an empty name unbinds it).
    void setDb(DataSet *dataSet, const QString &fieldName);
    // Edits one field modally; afterwards the record is posted (an emptied text stores null).
    void exec(DataSet *dataSet, const QString &fieldName);
    // Post or cancel the bound record. A failed post of dbPost is raised as RecordError.
    void dbPost();
    void dbCancel();

    // "int" hides Open, Save as and Close (embedded use), "ext" shows them again; the record
    // buttons are always hidden.
    void setBt(const QString &buttonSet);

    // Commands. A drop inserts every file at the text cursor (see InsertFile); one RTF or text
    // file replaces a text that is not empty only when the user says so.
    void fileNew();
    void fileOpen();
    void fileSave();
    void fileSaveAs();
    void filePrint();
    void openFile(const QString &fileName);   // Open and a dropped file
    void dropFiles(const QStringList &fileNames);
    void editFont();
    void attrCopy();
    void attrPaste();
    void textColour();        // colour chooser for the selection's text
    void highlightColour();   // colour chooser for the selection's background
    void insertPicture();     // "Bild einfügen...": a picture file at the cursor
    void insertTable();       // "Tabelle einfügen...": asks for rows x columns
    void setPlainMode(bool plain);            // "Ohne Format" / "Mit Format"
    bool plainMode() const { return m_plain; }
    void showFind();
    void showReplace();

    // Brings toolbar, ruler and status bar in line with the selection; full also enables Cut
    // and Copy for a selection (after creation, showing, the font dialog and a ruler drop).
    void updateToolbar(bool full = false);
    bool isModifiedMarked() const;

    // Controls, named as the commands and texts refer to them.
    DBRichEdit *Editor;
    DataSource *DBx;
    Ruler *RulerBar;
    QToolBar *ToolBar;
    QToolBar *FormatBar;
    QComboBox *FontName;
    QSpinBox *FontSize;
    QLabel *StatusPos;
    QLabel *StatusModified;
    QLabel *StatusSpare;
    QMenu *PopupEdit;
    QFont dfFont;              // default character format of a new text
    QTextCharFormat cFont;     // clipboard of "Attr. Copy"
    FindReplaceDialog *FindDialog = nullptr;
    FindReplaceDialog *ReplaceDialog = nullptr;

    QAction *btNew, *btOpen, *btSave, *btPrint, *btCut, *btCopy, *btPaste, *btUndo, *btFont;
    QAction *btBold, *btItalic, *btUnder, *LeftAlign, *CenterAlign, *RightAlign, *btBullets;
    QAction *btDbCancel, *btDbPost, *btClose;
    QAction *mnSave, *mnSelectAll, *mnFind, *mnReplace, *mnAttrCopy, *mnAttrPaste, *mnPlain, *mnRich;
    QAction *btColor, *btHighlight, *mnPicture;
    QAction *btNumbers, *btTable, *mnRowAdd, *mnRowDel, *mnColAdd, *mnColDel;
    QMenu *TableMenu;          // "Tabelle": insert a table, add and remove rows and columns

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createActions();
    void createToolBar();
    void createMenus();
    void updateCaption();
    void refreshModifiedMark();
    void onTextChanged();
    void onDataChanged();
    DataSet *boundDataSet() const;
    bool fieldBound() const;
    void applyCharFormat(void (*apply)(QTextCursor &, bool), bool on);
    // The colour chooser starts with colour; a chosen colour is applied to the selection.
    void applyChosenColour(QColor colour, void (*apply)(QTextCursor &, const QColor &));
    void onAlign(QAction *action);
    void onBullets(bool on);
    void onNumbers(bool on);
    void tableCommand(bool (*command)(QTextCursor &));
    void onFontName(const QString &family);
    void onFontSize();
    void onIndentsDropped(const ParaIndents &indents, int mask);
    QString dialogFolder() const;
    // The character format of a new text: the default font, black.
    QTextCharFormat defaultCharFormat() const;

    QActionGroup *m_alignGroup;
    bool m_plain = false;
};

// The editor for modal use, created once at start-up.
extern TDBRtfForm *DBRtfForm;
