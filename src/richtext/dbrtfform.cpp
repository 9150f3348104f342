/*
 * Builds the rich-text editor window around a BodyEdit that a DataSource binds to a dataset field,
 * with ruler, toolbars, menus and status bar. Formatting actions take the editor's cursor, apply a
 * richformat helper and write the cursor back; updateToolbar does the reverse after each cursor or
 * selection change, and FUpdating makes the handlers ignore what it sets. exec binds a field with
 * setDb, shows the window application-modal and runs a local event loop until closeEvent emits
 * closed, then stores null for an emptied text and posts the record. Opening, dropping and saving
 * go through the field's blob when one is bound, otherwise through the document.
 */
#include "richtext/dbrtfform.h"

#include "common/program.h"
#include "common/messages.h"
#include "common/showerrors.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/dbwidgets/dbrichedit.h"
#include "platform/error.h"
#include "richtext/bodyedit.h"
#include "richtext/findreplace.h"
#include "richtext/richfile.h"
#include "richtext/richformat.h"
#include "richtext/ruler.h"
#include "toolkit/blob.h"
#include "toolkit/recordcommand.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QPainter>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The name of a text not yet saved; fileSave compares against it to decide whether to ask for a
// name.
const QString kUntitled = QStringLiteral("Unbenannt");
// Pairs of description and pattern separated by "|", as the Dialogs() file dialogs take them.
const QString kFileFilter = QStringLiteral("Rich Text Files (*.rtf)|*.rtf|Text Files (*.txt)|*.txt");

// The size box: any size can be shown and typed, the arrows step between 6 and 48.
class SizeBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;
    void stepBy(int steps) override
    {
        // Only arrow and wheel steps are clamped; typed values may use the whole range. E.g. from
        // 72 one step down gives 48, and from 3 one step up gives 6.
        setValue(std::clamp(value() + steps, 6, 48));
    }
};

// Clears a flag when a scope ends, also by an exception.
// A toolbar icon: the letter A over a bar of the colour (a highlighter's bar behind it).
QIcon colourIcon(bool highlight, const QColor &colour)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // A highlight fills the top 12 rows behind the letter; a text colour is a 4-pixel bar below
    // it.
    if (highlight)
        p.fillRect(QRect(0, 0, 16, 12), colour);
    else
        p.fillRect(QRect(0, 12, 16, 4), colour);
    QFont f = p.font();
    f.setBold(true);
    // A pixel size, so the letter fits the 12-pixel band at any screen resolution.
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
    return QIcon(pm);
}

// A toolbar icon for inserting a picture: a framed landscape.
QIcon pictureIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(1, 2, 14, 12), QColor(200, 225, 255));
    p.setPen(QColor(60, 60, 60));
    // With a one-pixel pen a 13×11 rectangle covers 14×12 pixels, the same area as the fill.
    p.drawRect(QRect(1, 2, 13, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 140, 60));
    p.drawPolygon(QPolygon({QPoint(2, 13), QPoint(6, 7), QPoint(9, 11), QPoint(11, 9), QPoint(14, 13)}));
    p.setBrush(QColor(240, 190, 40));
    p.drawEllipse(QPoint(11, 5), 2, 2);
    return QIcon(pm);
}

// A toolbar icon for tables: a grid of three by three cells.
QIcon tableIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // A light header band across the top row of cells.
    p.fillRect(QRect(1, 2, 14, 4), QColor(170, 200, 240));
    p.setPen(QColor(60, 60, 60));
    p.drawRect(QRect(1, 2, 13, 11));
    // Two vertical and two horizontal lines split the frame into three by three cells.
    for (int x : {5, 10})
        p.drawLine(x, 2, x, 13);
    for (int y : {6, 10})
        p.drawLine(1, y, 14, y);
    return QIcon(pm);
}

// Sets the flag for its own lifetime and clears it in the destructor. It clears rather than
// restores, so a guard nested inside another on the same flag clears it for the outer one too.
struct FlagGuard
{
    bool &flag;
    explicit FlagGuard(bool &f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

} // namespace

TDBRtfForm *DBRtfForm = nullptr;

TDBRtfForm::TDBRtfForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("DBRtfForm"));
    resize(640, 480);

    // The default font is set on both the widget and the document, so an empty text and new
    // paragraphs use it; defaultCharFormat derives from it as well.
    dfFont = QFont(QStringLiteral("Arial"));
    dfFont.setPixelSize(13);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    RulerBar = new Ruler(central);
    // The form owns the DataSource; setDb later points it at a dataset.
    DBx = new DataSource(this);
    auto *body = new BodyEdit(central);
    Editor = body;
    Editor->setDataSource(DBx);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setFont(dfFont);
    Editor->document()->setDefaultFont(dfFont);
    // An always visible scroll bar keeps the text width from changing when the text grows past one
    // screen.
    Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab inserts a tab character instead of moving the focus.
    Editor->setTabChangesFocus(false);
    // The context menu is PopupEdit, opened by the handler at 684.
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(RulerBar);
    layout->addWidget(Editor, 1);
    setCentralWidget(central);

    StatusPos = new QLabel(this);
    StatusPos->setFixedWidth(120);
    StatusModified = new QLabel(this);
    StatusModified->setFixedWidth(60);
    StatusModified->setAlignment(Qt::AlignCenter);
    StatusSpare = new QLabel(this);
    StatusSpare->setFixedWidth(50);
    statusBar()->addWidget(StatusPos);
    statusBar()->addWidget(StatusModified);
    statusBar()->addWidget(StatusSpare);

    // The actions must exist before the toolbar and menus add them and before the connects below;
    // createToolBar creates TableMenu, which createMenus uses.
    createActions();
    createToolBar();
    createMenus();

    // Both dialogs work on the same editor; the second argument selects replace mode.
    FindDialog = new FindReplaceDialog(Editor, false, this);
    ReplaceDialog = new FindReplaceDialog(Editor, true, this);

    connect(Editor, &QTextEdit::cursorPositionChanged, this, [this] {
        // Typing right after a link continues the text around it, not the link.
        if (const auto f = FormatAfterLink(Editor->textCursor()))
            Editor->setCurrentCharFormat(*f);
        updateToolbar();
    });
    // Queued: the drop (and any question it asks) is handled after the drag has ended.
    connect(body, &BodyEdit::filesDropped, this, &TDBRtfForm::dropFiles, Qt::QueuedConnection);
    // A change of selection alone, e.g. extending it over bold text, refreshes the toolbar too.
    connect(Editor, &QTextEdit::selectionChanged, this, [this] { updateToolbar(); });
    connect(Editor, &QTextEdit::textChanged, this, &TDBRtfForm::onTextChanged);
    // dataChanged comes with a newly loaded field value; onDataChanged treats it as unchanged
    // text.
    connect(Editor, &DBRichEdit::dataChanged, this, &TDBRtfForm::onDataChanged);
    // Cut and Copy follow whether a selection exists, Undo whether undo is available;
    // createActions starts them disabled.
    connect(Editor, &QTextEdit::copyAvailable, btCut, &QAction::setEnabled);
    connect(Editor, &QTextEdit::copyAvailable, btCopy, &QAction::setEnabled);
    connect(Editor, &QTextEdit::undoAvailable, btUndo, &QAction::setEnabled);
    connect(Editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupEdit->popup(Editor->mapToGlobal(pos)); });
    connect(RulerBar, &Ruler::indentsDropped, this, &TDBRtfForm::onIndentsDropped);

    // Creation
    AutoFile = true;
    // A new window starts untitled until a file is opened or saved.
    FFileName = kUntitled;
    updateCaption();
    // The font box lists the installed families, sorted without regard to case and without
    // duplicates.
    QStringList families = QFontDatabase::families();
    families.removeDuplicates();
    families.sort(Qt::CaseInsensitive);
    FontName->addItems(families);
    updateToolbar(true);
}

TDBRtfForm::~TDBRtfForm() = default;

void TDBRtfForm::createActions()
{
    // Each action gets an object name, a tooltip when one is given, and a key with
    // WidgetWithChildrenShortcut context, so the key works from any widget inside the form. It is
    // also added to the window.
    auto make = [this](const char *name, const QString &text, const QString &hint,
                       const QKeySequence &key = QKeySequence()) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!hint.isEmpty())
            a->setToolTip(hint);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);   // shortcuts work while the menu bar is hidden
        return a;
    };
    btNew = make("btNew", QStringLiteral("&Neu"), QStringLiteral("Neu"), QKeySequence(Qt::CTRL | Qt::Key_N));
    btOpen = make("btOpen", QStringLiteral("&Öffnen..."), QStringLiteral("Öffnen"), QKeySequence(Qt::CTRL | Qt::Key_O));
    btSave = make("btSave", QStringLiteral("Speichern &als..."), QStringLiteral("Speichern unter"));
    btPrint = make("btPrint", QStringLiteral("&Drucken"), QStringLiteral("Drucken"), QKeySequence(Qt::CTRL | Qt::Key_P));
    // Cut, copy, paste and undo keys reach the editor directly; the actions serve buttons and menus.
    btCut = make("btCut", QStringLiteral("&Ausschneiden"), QStringLiteral("Ausschneiden"));
    btCopy = make("btCopy", QStringLiteral("&Kopieren"), QStringLiteral("Kopieren"));
    btPaste = make("btPaste", QStringLiteral("&Einfügen"), QStringLiteral("Einfügen"));
    btUndo = make("btUndo", QStringLiteral("&Rückgängig"), QStringLiteral("Rückgängig"));
    // The keys are assigned after make so that the menus show them. With WidgetShortcut context on
    // the window they fire only when the window itself has focus, so inside the editor QTextEdit's
    // own handling, including BodyEdit's paste, takes the keys.
    btCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    btCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    btPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    btUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    for (QAction *a : {btCut, btCopy, btPaste, btUndo})
        a->setShortcutContext(Qt::WidgetShortcut);   // shown in the menu; the editor handles the keys
    btFont = make("btFont", QStringLiteral("Schriftart"), QStringLiteral("Font"));
    btBold = make("btBold", QStringLiteral("F"), QStringLiteral("Fett"));
    btItalic = make("btItalic", QStringLiteral("K"), QStringLiteral("Kursiv"));
    btUnder = make("btUnder", QStringLiteral("U"), QStringLiteral("Unterstrichen"));
    LeftAlign = make("LeftAlign", QStringLiteral("Links"), QStringLiteral("Links"));
    CenterAlign = make("CenterAlign", QStringLiteral("Zentriert"), QStringLiteral("Zentriert"));
    RightAlign = make("RightAlign", QStringLiteral("Rechts"), QStringLiteral("Rechts"));
    btBullets = make("btBullets", QStringLiteral("•"), QString());
    btNumbers = make("btNumbers", QStringLiteral("1."), QStringLiteral("Nummerierung"));
    btTable = make("btTable", QStringLiteral("Tabelle einfügen..."), QStringLiteral("Tabelle einfügen"));
    mnRowAdd = make("mnRowAdd", QStringLiteral("Zeile einfügen"), QString());
    mnRowDel = make("mnRowDel", QStringLiteral("Zeile löschen"), QString());
    mnColAdd = make("mnColAdd", QStringLiteral("Spalte einfügen"), QString());
    mnColDel = make("mnColDel", QStringLiteral("Spalte löschen"), QString());
    btTable->setIcon(tableIcon());
    btDbCancel = make("dbCancel", QStringLiteral("✗"), QString());
    btDbPost = make("dbPost", QStringLiteral("✓"), QString());
    btClose = make("btClose", QStringLiteral("Be&enden"), QStringLiteral("Schliessen"), QKeySequence(Qt::ALT | Qt::Key_X));
    mnSave = make("mnSave", QStringLiteral("&Speichern"), QString(), QKeySequence(Qt::CTRL | Qt::Key_S));
    mnSelectAll = make("mnSelectAll", QStringLiteral("Alles &markieren"), QString());
    // Select All follows the same pattern as Cut and Copy: the key is shown in the menu and
    // handled by the editor.
    mnSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    mnSelectAll->setShortcutContext(Qt::WidgetShortcut);
    mnFind = make("mnFind", QStringLiteral("Su&chen..."), QString(), QKeySequence(Qt::CTRL | Qt::Key_F));
    mnReplace = make("mnReplace", QStringLiteral("Erset&zen..."), QString());
    mnAttrCopy = make("mnAttrCopy", QStringLiteral("Format kopieren"), QString());
    mnAttrPaste = make("mnAttrPaste", QStringLiteral("Format einfügen"), QString());
    mnPicture = make("mnPicture", QStringLiteral("Bild einfügen..."), QStringLiteral("Bild einfügen"));
    btColor = make("btColor", QStringLiteral("Textfarbe..."), QStringLiteral("Textfarbe"));
    btHighlight = make("btHighlight", QStringLiteral("Hervorheben..."), QStringLiteral("Hervorhebungsfarbe"));
    btColor->setIcon(colourIcon(false, QColor(200, 0, 0)));
    mnPicture->setIcon(pictureIcon());
    btHighlight->setIcon(colourIcon(true, QColor(255, 255, 0)));
    mnPlain = make("mnPlain", QStringLiteral("Ohne Format"), QString());
    mnRich = make("mnRich", QStringLiteral("Mit Format"), QString());
    // The plain and rich mode actions are hidden, including in the context menu; their handlers
    // call setPlainMode.
    mnPlain->setVisible(false);
    mnRich->setVisible(false);

    QFont bold = font();
    bold.setBold(true);
    btBold->setFont(bold);
    QFont italic = font();
    italic.setItalic(true);
    btItalic->setFont(italic);
    QFont under = font();
    under.setUnderline(true);
    btUnder->setFont(under);
    // These are checkable so that updateToolbar can show the state at the cursor.
    for (QAction *a : {btBold, btItalic, btUnder, LeftAlign, CenterAlign, RightAlign, btBullets, btNumbers})
        a->setCheckable(true);
    m_alignGroup = new QActionGroup(this);
    // ExclusiveOptional lets updateToolbar leave all three unchecked when the selection mixes
    // alignments.
    m_alignGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // The data is the alignment code passed to SetAlignment and compared in updateToolbar: 0 left,
    // 1 right, 2 centre, which is not the button order.
    LeftAlign->setData(0);
    CenterAlign->setData(2);
    RightAlign->setData(1);
    for (QAction *a : {LeftAlign, CenterAlign, RightAlign})
        m_alignGroup->addAction(a);

    connect(btNew, &QAction::triggered, this, &TDBRtfForm::fileNew);
    connect(btOpen, &QAction::triggered, this, &TDBRtfForm::fileOpen);
    connect(btSave, &QAction::triggered, this, &TDBRtfForm::fileSaveAs);
    connect(mnSave, &QAction::triggered, this, &TDBRtfForm::fileSave);
    connect(btPrint, &QAction::triggered, this, &TDBRtfForm::filePrint);
    connect(btCut, &QAction::triggered, Editor, &QTextEdit::cut);
    connect(btCopy, &QAction::triggered, Editor, &QTextEdit::copy);
    connect(btPaste, &QAction::triggered, Editor, &QTextEdit::paste);
    connect(btUndo, &QAction::triggered, Editor, &QTextEdit::undo);
    connect(mnSelectAll, &QAction::triggered, Editor, &QTextEdit::selectAll);
    connect(btFont, &QAction::triggered, this, &TDBRtfForm::editFont);
    // triggered carries the new checked state, so the whole selection is set on or off rather than
    // toggled piece by piece.
    connect(btBold, &QAction::triggered, this, [this](bool on) { applyCharFormat(&SetBold, on); });
    connect(btItalic, &QAction::triggered, this, [this](bool on) { applyCharFormat(&SetItalic, on); });
    connect(btUnder, &QAction::triggered, this, [this](bool on) { applyCharFormat(&SetUnderline, on); });
    connect(m_alignGroup, &QActionGroup::triggered, this, &TDBRtfForm::onAlign);
    connect(btBullets, &QAction::triggered, this, &TDBRtfForm::onBullets);
    connect(btNumbers, &QAction::triggered, this, &TDBRtfForm::onNumbers);
    connect(btTable, &QAction::triggered, this, &TDBRtfForm::insertTable);
    // Each table command is one function that takes and moves a cursor; tableCommand runs it on
    // the editor's cursor.
    connect(mnRowAdd, &QAction::triggered, this, [this] { tableCommand(&TableInsertRow); });
    connect(mnRowDel, &QAction::triggered, this, [this] { tableCommand(&TableRemoveRow); });
    connect(mnColAdd, &QAction::triggered, this, [this] { tableCommand(&TableInsertColumn); });
    connect(mnColDel, &QAction::triggered, this, [this] { tableCommand(&TableRemoveColumn); });
    connect(btClose, &QAction::triggered, this, &QWidget::close);
    // dbPost runs inside ShowErrors<RecordError>; dbCancel wraps its own record command the same
    // way.
    connect(btDbPost, &QAction::triggered, this, [this] { ShowErrors<RecordError>([this] { dbPost(); }); });
    connect(btDbCancel, &QAction::triggered, this, &TDBRtfForm::dbCancel);
    connect(mnFind, &QAction::triggered, this, &TDBRtfForm::showFind);
    connect(mnReplace, &QAction::triggered, this, &TDBRtfForm::showReplace);
    connect(mnAttrCopy, &QAction::triggered, this, &TDBRtfForm::attrCopy);
    connect(mnAttrPaste, &QAction::triggered, this, &TDBRtfForm::attrPaste);
    connect(mnPicture, &QAction::triggered, this, &TDBRtfForm::insertPicture);
    connect(btColor, &QAction::triggered, this, &TDBRtfForm::textColour);
    connect(btHighlight, &QAction::triggered, this, &TDBRtfForm::highlightColour);
    connect(mnPlain, &QAction::triggered, this, [this] { setPlainMode(true); });
    connect(mnRich, &QAction::triggered, this, [this] { setPlainMode(false); });
    // Disabled until the editor's copyAvailable and undoAvailable signals say otherwise.
    btCut->setEnabled(false);
    btCopy->setEnabled(false);
    btUndo->setEnabled(false);
}

void TDBRtfForm::createToolBar()
{
    ToolBar = addToolBar(QStringLiteral("Werkzeuge"));
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->addActions({btNew, btOpen, btSave, btPrint});
    ToolBar->addSeparator();
    ToolBar->addActions({btCut, btCopy, btPaste, btUndo});
    // The formatting controls get a second row, so that nothing hides behind an overflow button
    // in a narrow content panel.
    addToolBarBreak();
    FormatBar = addToolBar(QStringLiteral("Format"));
    FormatBar->setObjectName(QStringLiteral("FormatBar"));
    FormatBar->setMovable(false);

    FontName = new QComboBox(FormatBar);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->setToolTip(QStringLiteral("Font"));
    FontName->setEditable(true);   // shows faces that are not installed, too
    FontName->setInsertPolicy(QComboBox::NoInsert);
    // A fixed width keeps the toolbar from shifting when a long family name is shown.
    FontName->setFixedWidth(141);
    FontName->setMaxVisibleItems(10);
    FormatBar->addWidget(FontName);
    FontSize = new SizeBox(FormatBar);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setToolTip(QStringLiteral("Size"));
    // Typed sizes may range from 1 to 1638; SizeBox limits only the arrow steps.
    FontSize->setRange(1, 1638);
    // 10 is only the start value; updateToolbar sets the size at the cursor.
    FontSize->setValue(10);
    FontSize->setKeyboardTracking(false);   // a typed size applies on Enter, not per digit
    FormatBar->addWidget(FontSize);
    FormatBar->addAction(btFont);
    FormatBar->addSeparator();
    FormatBar->addActions({btBold, btItalic, btUnder, btColor, btHighlight});
    FormatBar->addSeparator();
    FormatBar->addActions({LeftAlign, CenterAlign, RightAlign});
    FormatBar->addSeparator();
    FormatBar->addActions({btBullets, btNumbers});
    FormatBar->addAction(mnPicture);
    // The table commands sit behind one button: the menu bar is hidden while embedded.
    TableMenu = new QMenu(QStringLiteral("&Tabelle"), this);
    TableMenu->setObjectName(QStringLiteral("TableMenu"));
    TableMenu->addAction(btTable);
    TableMenu->addSeparator();
    TableMenu->addActions({mnRowAdd, mnRowDel, mnColAdd, mnColDel});
    TableMenu->menuAction()->setIcon(tableIcon());
    TableMenu->menuAction()->setToolTip(QStringLiteral("Tabelle"));
    FormatBar->addAction(TableMenu->menuAction());
    // InstantPopup opens the menu on a plain click, since the menu action has no handler of its
    // own.
    if (auto *button = qobject_cast<QToolButton *>(FormatBar->widgetForAction(TableMenu->menuAction())))
        button->setPopupMode(QToolButton::InstantPopup);
    FormatBar->addActions({btDbCancel, btDbPost});
    FormatBar->addSeparator();
    FormatBar->addAction(btClose);

    // textActivated fires when an entry is chosen or Enter is pressed, not for each typed
    // character.
    connect(FontName, &QComboBox::textActivated, this, &TDBRtfForm::onFontName);
    connect(FontSize, &QSpinBox::valueChanged, this, &TDBRtfForm::onFontSize);
}

void TDBRtfForm::createMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Datei"));
    file->addActions({btNew, btOpen, mnSave, btSave, btPrint});
    file->addSeparator();
    file->addAction(btClose);
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    edit->addActions({btUndo, mnSelectAll, mnFind, mnReplace, btFont, btColor, btHighlight, mnPicture});
    edit->addSeparator();
    edit->addActions({btCut, btCopy, btPaste});
    // The same TableMenu object serves the menu bar, the toolbar button and the context menu.
    menuBar()->addMenu(TableMenu);

    PopupEdit = new QMenu(this);
    PopupEdit->setObjectName(QStringLiteral("PopupEdit"));
    PopupEdit->addActions({mnFind, mnReplace});
    PopupEdit->addSeparator();
    PopupEdit->addActions({btCut, btCopy, btPaste});
    PopupEdit->addSeparator();
    PopupEdit->addActions({btFont, mnAttrCopy, mnAttrPaste, mnPlain, mnRich});
    PopupEdit->addSeparator();
    PopupEdit->addAction(mnPicture);
    PopupEdit->addMenu(TableMenu);
}

void TDBRtfForm::setBt(const QString &buttonSet)
{
    // The record buttons are hidden for every value; "int" also hides Open, Save As and Close,
    // "ext" shows them, and any other value (case-insensitive) leaves those three as they are.
    btDbCancel->setVisible(false);
    btDbPost->setVisible(false);
    const QString s = buttonSet.toLower();
    if (s == QLatin1String("int") || s == QLatin1String("ext")) {
        const bool show = s == QLatin1String("ext");
        btOpen->setVisible(show);
        btSave->setVisible(show);
        btClose->setVisible(show);
    }
}

QString TDBRtfForm::dialogFolder() const
{
    // The file dialogs start in the program's folder.
    return Prog().ProgFolder;
}

void TDBRtfForm::updateCaption()
{
    // Only the file name without its folder is shown, e.g. "/x/brief.rtf" becomes "brief.rtf - "
    // and the application name.
    setWindowTitle(QStringLiteral("%1 - %2").arg(QFileInfo(FFileName).fileName(), QApplication::applicationName()));
}

bool TDBRtfForm::isModifiedMarked() const
{
    return Editor->document()->isModified();
}

void TDBRtfForm::refreshModifiedMark()
{
    // "geändert" (changed) is shown while the document's modified flag is set.
    StatusModified->setText(isModifiedMarked() ? QStringLiteral("geändert") : QString());
}

DataSet *TDBRtfForm::boundDataSet() const
{
    return DBx->dataSet();
}

bool TDBRtfForm::fieldBound() const
{
    // Whether a field is bound decides between the blob path and the document path in opening,
    // saving and exec.
    return Editor->field() != nullptr;
}

void TDBRtfForm::onTextChanged()
{
    // A change while the dataset is not editing came from moving to another record.
    if (DataSet *ds = boundDataSet(); ds && isModifiedMarked() && ds->State() != DataSetState::Edit
                                      && ds->State() != DataSetState::Insert)
        Editor->document()->setModified(false);
    // The mark is refreshed after any text change, including one that was just reset.
    refreshModifiedMark();
}

void TDBRtfForm::onDataChanged()
{
    // An empty body starts in the default font, not in whatever was shown before.
    if (Editor->document()->isEmpty())
        Editor->setCurrentCharFormat(defaultCharFormat());
    // Loading a value can change the undo history, so the Undo button is read anew.
    btUndo->setEnabled(Editor->document()->isUndoAvailable());
    // A freshly loaded value counts as unchanged.
    Editor->document()->setModified(false);
    refreshModifiedMark();
    // Skipped while FUpdating is set, e.g. while updateToolbar itself is writing the controls.
    if (!FUpdating)
        updateToolbar();
}

void TDBRtfForm::setDb(DataSet *dataSet, const QString &fieldName)
{
    // The selection is cleared first, so no range from the old text stays selected in the new one.
    QTextCursor c = Editor->textCursor();
    c.clearSelection();
    Editor->setTextCursor(c);
    // The field is unbound before the dataset changes and bound again after it, so the editor
    // never pairs the old field with the new dataset.
    Editor->setDataField(QString());
    DBx->setDataSet(dataSet);
    Editor->setDataField(fieldName);
    // The text loaded for the new record does not count as a change.
    Editor->document()->setModified(false);
    refreshModifiedMark();
}

void TDBRtfForm::exec(DataSet *dataSet, const QString &fieldName)
{
    setDb(dataSet, fieldName);
    // characterCount includes the final paragraph separator, so before is 0 for an empty text and
    // 3 for "abc".
    const qsizetype before = Editor->document()->characterCount() - 1;
    // With a bound field the text is stored in the record, so Save is hidden; it is shown again
    // after the loop.
    if (fieldBound()) {
        AutoFile = true;
        mnSave->setVisible(false);
    }
    FUpdating = true;
    QEventLoop loop;
    // exec blocks here until closeEvent emits closed, which ends the local loop.
    connect(this, &TDBRtfForm::closed, &loop, &QEventLoop::quit);
    // Application-modal: other windows take no input while the text is edited.
    setWindowModality(Qt::ApplicationModal);
    show();
    // The loop starts only if the window is really shown; otherwise it could never be closed, and
    // closed would never end the loop.
    if (isVisible())
        loop.exec();
    setWindowModality(Qt::NonModal);
    FUpdating = false;

    // An emptied text stores null, not an empty document.
    DataSet *ds = boundDataSet();
    // Only whitespace left, and either the text had content on entry or it was changed; an empty
    // record left untouched is not put into edit.
    if (ds && fieldBound() && Editor->toPlainText().trimmed().isEmpty()
        && (before > 0 || isModifiedMarked())) {
        // The field is cleared only when putting the record into edit succeeded.
        if (RecordCommand(ds, QStringLiteral("edit"), 0))
            Editor->field()->Clear();
    }
    RecordCommand(ds, QStringLiteral("post"), 1);
    // New, Open, Save As and Save become visible again, whatever the bound case or setBt hid.
    for (QAction *a : {btNew, btOpen, btSave, mnSave})
        a->setVisible(true);
}

void TDBRtfForm::dbPost()
{
    DataSet *ds = boundDataSet();
    // A text with content is posted as it is.
    if (!Editor->toPlainText().trimmed().isEmpty()) {
        RecordCommand(ds, QStringLiteral("post"), 2);
    } else {
        // Text that was emptied and is marked changed is cleared to null before posting, the same
        // rule exec applies on closing.
        if (isModifiedMarked() && RecordCommand(ds, QStringLiteral("edit"), 0))
            if (Field *f = Editor->field())
                f->Clear();
        RecordCommand(ds, QStringLiteral("post"), 2);
    }
    // After posting, the text counts as stored.
    Editor->document()->setModified(false);
    refreshModifiedMark();
}

void TDBRtfForm::dbCancel()
{
    ShowErrors<RecordError>([this] { RecordCommand(boundDataSet(), QStringLiteral("cancel"), 2); });
    // After cancelling, the text counts as unchanged.
    Editor->document()->setModified(false);
    refreshModifiedMark();
}

void TDBRtfForm::updateToolbar(bool full)
{
    // The guard holds FUpdating while the controls are set, so the signals they fire, such as
    // FontSize's valueChanged, reach handlers that return at once instead of writing formats back
    // into the text.
    FlagGuard guard(FUpdating);
    const QTextCursor c = Editor->textCursor();
    const QFont def = Editor->document()->defaultFont();
    // The ruler shows the indents of the paragraph at the cursor.
    RulerBar->showIndents(ParagraphIndents(c.blockFormat()));
    const SelectionState s = CurrentState(c, def);
    btBold->setChecked(s.bold);
    btItalic->setChecked(s.italic);
    btUnder->setChecked(s.underline);
    btBullets->setChecked(s.bullets);
    btNumbers->setChecked(s.numbered);
    for (QAction *a : {mnRowAdd, mnRowDel, mnColAdd, mnColDel})
        a->setEnabled(s.inTable);
    FontSize->setValue(s.pointSize);
    FontName->setCurrentText(s.family);
    LeftAlign->setChecked(s.alignment == 0);
    RightAlign->setChecked(s.alignment == 1);
    CenterAlign->setChecked(s.alignment == 2);
    // A negative alignment means the selection has no single alignment, so all three buttons are
    // unchecked.
    if (s.alignment < 0)
        for (QAction *a : m_alignGroup->actions())
            a->setChecked(false);
    // Only the full refresh enables Cut and Copy for an existing selection; later changes come
    // through copyAvailable.
    if (full && c.hasSelection()) {
        btCut->setEnabled(true);
        btCopy->setEnabled(true);
    }
    // Shows line and column, e.g. " 3 / 12 ".
    StatusPos->setText(QStringLiteral(" %1 / %2 ").arg(s.line).arg(s.column));
    refreshModifiedMark();
}

void TDBRtfForm::applyCharFormat(void (*apply)(QTextCursor &, bool), bool on)
{
    // Ignores the triggers that updateToolbar causes while it writes the buttons.
    if (FUpdating)
        return;
    QTextCursor c = Editor->textCursor();
    apply(c, on);
    // The changed cursor is written back, so its format and selection take effect in the editor.
    Editor->setTextCursor(c);
}

void TDBRtfForm::onAlign(QAction *action)
{
    if (FUpdating)
        return;
    QTextCursor c = Editor->textCursor();
    // The action's data holds the alignment code set in createActions.
    SetAlignment(c, action->data().toInt());
    Editor->setTextCursor(c);
    updateToolbar();
}

void TDBRtfForm::onBullets(bool on)
{
    if (FUpdating)
        return;
    QTextCursor c = Editor->textCursor();
    SetBullets(c, on);
    Editor->setTextCursor(c);
    updateToolbar();
}

void TDBRtfForm::onNumbers(bool on)
{
    if (FUpdating)
        return;
    QTextCursor c = Editor->textCursor();
    SetNumbering(c, on);
    Editor->setTextCursor(c);
    updateToolbar();
}

void TDBRtfForm::insertTable()
{
    if (Editor->isReadOnly())
        return;
    // The query starts with "3 x 3", which the user edits.
    QString text = QStringLiteral("3 x 3");
    if (!Dialogs().inputQuery(QStringLiteral("Tabelle einfügen"), QStringLiteral("Zeilen x Spalten:"), text))
        return;
    const std::optional<TableSize> size = ParseTableSize(text);
    // ParseTableSize gives nothing for text it cannot read; the message names the accepted range,
    // 1 to kMaxTableSide on each side.
    if (!size) {
        ShowError(QStringLiteral("„%1“ ist keine Tabellengröße. Bitte Zeilen x Spalten eingeben, "
                                 "z. B. 3 x 4 (je 1 bis %2).")
                      .arg(text.trimmed())
                      .arg(kMaxTableSide));
        return;
    }
    QTextCursor c = Editor->textCursor();
    InsertTable(c, *size);
    Editor->setTextCursor(c);
    // The toolbar is refreshed, so the table commands follow where the cursor now stands.
    updateToolbar();
    Editor->setFocus();
}

void TDBRtfForm::tableCommand(bool (*command)(QTextCursor &))
{
    if (Editor->isReadOnly())
        return;
    QTextCursor c = Editor->textCursor();
    // The cursor is written back only when the command reports success; the toolbar is refreshed
    // either way.
    if (command(c))
        Editor->setTextCursor(c);
    updateToolbar();
    Editor->setFocus();
}

void TDBRtfForm::onFontName(const QString &family)
{
    // An empty family, e.g. a cleared box, is ignored.
    if (FUpdating || family.isEmpty())
        return;
    QTextCursor c = Editor->textCursor();
    SetFontFamily(c, family);
    Editor->setTextCursor(c);
}

void TDBRtfForm::onFontSize()
{
    if (FUpdating)
        return;
    QTextCursor c = Editor->textCursor();
    // The box's text is passed rather than its value; when SetFontSize returns false the editor's
    // cursor is left untouched.
    if (SetFontSize(c, FontSize->text()))
        Editor->setTextCursor(c);
}

void TDBRtfForm::onIndentsDropped(const ParaIndents &indents, int mask)
{
    QTextCursor c = Editor->textCursor();
    // mask selects which of the indents are applied.
    SetParagraphIndents(c, indents, mask);
    Editor->setTextCursor(c);
    // A full refresh, so the ruler shows the indents as they were actually set.
    updateToolbar(true);
}

void TDBRtfForm::editFont()
{
    QTextCursor c = Editor->textCursor();
    // The dialog starts on what the toolbar shows. A face that is not installed (a text from
    // elsewhere, or the default Arial) is shown there by name but drawn in a substitute; the
    // dialog can only list installed faces, so it starts on the one that draws the text rather
    // than on the first of its list.
    QFont f = SelectionFont(c, Editor->document()->defaultFont());
    const QString shown = FontName->currentText().trimmed();
    if (!shown.isEmpty())
        f.setFamilies({shown});
    // A family that is not installed is replaced by the one QFontInfo resolves it to.
    if (!QFontDatabase::families().contains(f.family(), Qt::CaseInsensitive))
        f.setFamilies({QFontInfo(f).family()});
    // The dialog starts from the size and styles the toolbar shows.
    f.setPointSize(FontSize->value());
    f.setBold(btBold->isChecked());
    f.setItalic(btItalic->isChecked());
    f.setUnderline(btUnder->isChecked());
    if (Dialogs().chooseFont(f)) {
        SetCharFont(c, f);
        Editor->setTextCursor(c);
    }
    // Refreshed even when the dialog was cancelled.
    updateToolbar(true);
    Editor->setFocus();
}

void TDBRtfForm::attrCopy()
{
    // Stores the attributes at the cursor, with the document's default font for those not set,
    // until attrPaste applies them.
    cFont = CopyAttributes(Editor->textCursor(), Editor->document()->defaultFont());
}

void TDBRtfForm::attrPaste()
{
    QTextCursor c = Editor->textCursor();
    PasteAttributes(c, cFont);
    Editor->setTextCursor(c);
    updateToolbar();
}

void TDBRtfForm::setPlainMode(bool plain)
{
    // m_plain is passed to SaveDocumentFile when the document itself is saved.
    m_plain = plain;
    // Without rich text accepted, BodyEdit also skips its RTF and picture paste, which check
    // acceptRichText.
    Editor->setAcceptRichText(!plain);
    Editor->setPlainMode(plain);
}

void TDBRtfForm::showFind()
{
    // prepare runs before each showing; raise brings a dialog that is already open to the front.
    FindDialog->prepare();
    FindDialog->show();
    FindDialog->raise();
}

void TDBRtfForm::showReplace()
{
    ReplaceDialog->prepare();
    ReplaceDialog->show();
    ReplaceDialog->raise();
}

void TDBRtfForm::fileNew()
{
    // A Yes/No question as AskYesNo asks it, but Enter keeps the text.
    if (ShowMessageBox(Translate(QStringLiteral("q_del_all"), QStringLiteral("Alles löschen?")),
                       MsgType::Confirmation, mbYes | mbNo, mbNo) != mrYes)
        return;
    // The name is reset even when the text cannot be changed.
    FFileName = kUntitled;
    updateCaption();
    if (Editor->isReadOnly())   // a record that cannot be changed keeps its text
        return;
    // An ordinary edit of the text, as if all of it were selected and deleted: "Rückgängig"
    // brings it back, it marks the text changed, and a bound record goes into edit, so
    // cancelling the record restores the body. Posted empty, the field holds null.
    QTextCursor c(Editor->document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    // After everything is deleted, the one remaining paragraph can still belong to a list; it is
    // removed from the list and given plain block and character formats.
    if (QTextList *list = c.currentList())
        list->remove(c.block());
    c.setBlockFormat(QTextBlockFormat());
    c.setBlockCharFormat(defaultCharFormat());
    c.endEditBlock();
    Editor->setTextCursor(c);
    // Typing starts in the default font, not in the format of the deleted text.
    Editor->setCurrentCharFormat(defaultCharFormat());
}

QTextCharFormat TDBRtfForm::defaultCharFormat() const
{
    QTextCharFormat f;
    f.setFontFamilies({dfFont.family()});
    // dfFont is given in pixels, so the point size comes from FontPointSize.
    f.setFontPointSize(FontPointSize(dfFont));
    // Black is set explicitly, so the default does not take over a colour from the text that was
    // there.
    f.setForeground(Qt::black);
    return f;
}

void TDBRtfForm::textColour()
{
    applyChosenColour(Editor->textCursor().charFormat().foreground().color(), &SetTextColour);
}

void TDBRtfForm::highlightColour()
{
    const QBrush current = Editor->textCursor().charFormat().background();
    // Without a highlight the dialog starts on yellow, the colour of the toolbar icon.
    applyChosenColour(current.style() == Qt::NoBrush ? QColor(255, 255, 0) : current.color(), &SetHighlight);
}

void TDBRtfForm::applyChosenColour(QColor colour, void (*apply)(QTextCursor &, const QColor &))
{
    // Cancelling the dialog applies nothing.
    if (!Dialogs().chooseColor(colour))
        return;
    QTextCursor c = Editor->textCursor();
    apply(c, colour);
    Editor->setTextCursor(c);
    Editor->setFocus();
}

void TDBRtfForm::insertPicture()
{
    if (Editor->isReadOnly())
        return;
    const QString name = Dialogs().openFileName(
        QStringLiteral("Bild einfügen"), dialogFolder(),
        QStringLiteral("Bilder (*.png *.jpg *.jpeg *.gif *.bmp)|*.png;*.jpg;*.jpeg;*.gif;*.bmp|Alle Dateien (*.*)|*"));
    if (name.isEmpty())
        return;
    QImageReader reader(name);
    // Applies the orientation stored in the file, e.g. a rotated camera photo.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // An unreadable or non-image file gives a null image and an error message naming the path.
    if (image.isNull()) {
        ShowError(QStringLiteral("„%1“ ist kein Bild, das Merilo lesen kann.").arg(MessagePath(name)));
        return;
    }
    QTextCursor c = Editor->textCursor();
    InsertPicture(c, image);
    Editor->setTextCursor(c);
    Editor->setFocus();
}

void TDBRtfForm::fileOpen()
{
    const QString name = Dialogs().openFileName(QStringLiteral("Öffnen"), dialogFolder(), kFileFilter);
    if (!name.isEmpty())
        openFile(name);
}

void TDBRtfForm::openFile(const QString &fileName)
{
    ShowErrors<RecordError>([&] {
        // A name that does not exist loads nothing but still becomes the current file name, so a
        // later Save writes to it.
        if (QFileInfo::exists(fileName)) {
            if (fieldBound()) {
                // The file's bytes go into the field as they are; the editor shows them from there.
                LoadBlobFromFile(boundDataSet(), Editor->dataField(), fileName);
            } else {
                LoadDocumentFile(Editor->document(), fileName);
                // Undo cannot go back to the text before the file was loaded.
                Editor->document()->clearUndoRedoStacks();
            }
            // The loaded text counts as changed, since it is not yet stored where it is edited.
            Editor->document()->setModified(true);
        }
        FFileName = fileName;
        updateCaption();
        refreshModifiedMark();
        // openFile can run before the window is shown, when the editor cannot take the focus.
        if (Editor->isVisible())
            Editor->setFocus();
    });
}

void TDBRtfForm::dropFiles(const QStringList &fileNames)
{
    if (fileNames.isEmpty() || Editor->isReadOnly())
        return;
    // One text or RTF file replaces the whole text only when asked to: an empty text, or a yes.
    if (fileNames.size() == 1) {
        const QString &name = fileNames.first();
        const InsertKind kind = InsertKindOf(name);
        // Other kinds, such as pictures, are always inserted.
        if (kind == InsertKind::Rich || kind == InsertKind::Text) {
            if (Editor->document()->isEmpty()) {
                openFile(name);
                return;
            }
            MessageTexts texts;
            texts.yes = QStringLiteral("Ersetzen");
            texts.no = QStringLiteral("Einfügen");
            texts.defaultButton = mbNo;   // Enter inserts; replacing takes a deliberate choice
            const int answer = Dialogs().messageBox(
                QStringLiteral("Den ganzen Text durch „%1“ ersetzen?\n"
                               "„Einfügen“ fügt die Datei dort ein, wo sie abgelegt wurde.")
                    .arg(MessagePath(QFileInfo(name).fileName())),
                MsgType::Confirmation, mbYes | mbNo | mbCancel, texts);
            if (answer == mrYes) {
                openFile(name);
                return;
            }
            // Cancel, or closing the box, inserts nothing.
            if (answer != mrNo)
                return;
        }
    }
    ShowErrors<RecordError>([&] {
        QTextCursor c = Editor->textCursor();
        // All files go in as one edit block, so one Undo removes them all.
        c.beginEditBlock();
        for (const QString &name : fileNames)
            InsertFile(c, name);
        c.endEditBlock();
        Editor->setTextCursor(c);
    });
    if (Editor->isVisible())
        Editor->setFocus();
}

void TDBRtfForm::fileSave()
{
    // An untitled text has no file yet, so it asks for a name.
    if (FFileName == kUntitled) {
        fileSaveAs();
        return;
    }
    ShowErrors<RecordError>([&] {
        SaveDocumentFile(Editor->document(), FFileName, m_plain);
        Editor->document()->setModified(false);
        refreshModifiedMark();
    });
}

void TDBRtfForm::fileSaveAs()
{
    QString name = Dialogs().saveFileName(QStringLiteral("Speichern unter"), dialogFolder(), kFileFilter);
    if (name.isEmpty())
        return;
    // A name without a suffix gets ".rtf", e.g. "brief" becomes "brief.rtf", while "brief.txt" is
    // kept.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".rtf");
    // An existing file is overwritten only on Yes; No and Cancel both stop.
    if (QFileInfo::exists(name)
        && ShowMessageBox(QStringLiteral("Ueberschreiben %1").arg(MessagePath(name)), MsgType::Confirmation,
                          mbYes | mbNo | mbCancel) != mrYes)
        return;
    ShowErrors<RecordError>([&] {
        // A bound field is written as stored; a null field writes no file.
        if (fieldBound())
            SaveBlobToFile(boundDataSet(), Editor->dataField(), name);
        else
            SaveDocumentFile(Editor->document(), name, m_plain);
        // The new name is taken only when the save inside ShowErrors did not throw.
        FFileName = name;
        updateCaption();
    });
}

void TDBRtfForm::filePrint()
{
    // High resolution, so text prints at the printer's own resolution.
    QPrinter printer(QPrinter::HighResolution);
    // Printing happens only when the dialog is accepted.
    if (Dialogs().printDialog(printer))
        PrintDocument(Editor->document(), printer, FFileName);
}

void TDBRtfForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Restoring a minimised window is no new showing: the text and its cursor stay as they are.
    if (event->spontaneous())
        return;
    menuBar()->setVisible(!parentWidget());   // no menu bar while embedded
    // The window accepts drops of local files (see dragEnterEvent); the editor handles drops on
    // itself.
    setAcceptDrops(true);
    // Each new showing starts unmodified and without a selection.
    Editor->document()->setModified(false);
    QTextCursor c = Editor->textCursor();
    c.clearSelection();
    Editor->setTextCursor(c);
    updateToolbar(true);
    // At least 40 pixels wide, wider if the box needs it.
    FontSize->setFixedWidth(std::max(40, FontSize->sizeHint().width()));
    // An embedded form bound to a dataset reloads the field when it is shown.
    if (parentWidget() && DBx->dataSet())
        Editor->reload();
    if (Editor->isVisible())
        Editor->setFocus();
}

void TDBRtfForm::closeEvent(QCloseEvent *event)
{
    event->accept();   // closing never asks about unsaved changes
    // The find and replace dialogs close with the form.
    FindDialog->close();
    ReplaceDialog->close();
    // closed ends the local loop that exec runs.
    Q_EMIT closed();
}

void TDBRtfForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry local files are accepted on the window; anything else is refused.
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TDBRtfForm::dropEvent(QDropEvent *event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // dropFiles decides whether the files replace the text or are inserted at the cursor.
    dropFiles(files);
}
