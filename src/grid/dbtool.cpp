// The data tools dialog: the window, its page mechanics and the helpers the pages share.
#include "grid/dbtool.h"

#include "grid/dbtool_p.h"

#include "common/embed.h"
#include "common/showerrors.h"
#include "common/fileio.h"
#include "common/messages.h"
#include "common/picture.h"
#include "common/program.h"
#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/error.h"
#include "toolkit/exportimport.h"
#include "toolkit/fieldlist.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

// Null until start-up code assigns the one instance; the rest of this file reaches the dialog
// through `this`, never through this pointer.
TdbTool *dbTool = nullptr;

namespace {

// The window size each page asks for.
QHash<const QWidget *, QSize> &pageSizes()
{
    // A function-local static, so it is built on first use. It is keyed by page address, which is
    // why the destructor removes its own pages: a later dialog could reuse a freed address.
    static QHash<const QWidget *, QSize> sizes;
    return sizes;
}

} // namespace

namespace dbtool {

// The page is parented to the tab widget and becomes the next tab. The size recorded here is what
// showPage gives the window, falling back to 400 x 300 for a page never registered.
QWidget *newPage(QTabWidget *pages, const QString &caption, int width, int height)
{
    auto *page = new QWidget(pages);
    pages->addTab(page, caption);
    pageSizes().insert(page, QSize(width, height));
    return page;
}

// With autoDefault off, a focused button does not take over Return; only a button passed to
// markDefault acts on it. The object name lets tests and findChildren reach the button.
QPushButton *button(const QString &caption, QWidget *parent, const QString &name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// The property is what pageDefaultButton searches for. The setDefault call is repeated by showPage
// for the page being shown, so the default follows the visible page.
void markDefault(QPushButton *button)
{
    button->setProperty("pageDefault", true);
    button->setDefault(true);
}

// NoInsert keeps Return from appending the typed text to the items; history is added only through
// addHistory. The minimum contents length widens the box to about 12 characters.
QComboBox *valueBox(QWidget *parent, const QString &name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(12);
    return box;
}

// The stretch goes before the buttons to push them right, or after them to keep them left. The
// layout comes back unparented, and the caller must add it to a page layout.
QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons, bool alignRight)
{
    auto *row = new QHBoxLayout;
    if (alignRight)
        row->addStretch(1);
    for (QPushButton *b : buttons)
        row->addWidget(b);
    if (!alignRight)
        row->addStretch(1);
    return row;
}

// A fixed list, not editable, with the items in the order given.
QComboBox *choiceBox(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

// The match is exact and case-sensitive, and only its first occurrence is moved. For example,
// items [b, a] with value a give at 1, and the result is [a, b]. A value not found, even an empty
// one, is inserted at the top. The count is never capped. The typed text is restored because
// inserting and removing items can change it.
void addHistory(QComboBox *box, const QString &value)
{
    const QString keep = box->currentText();
    const int at = box->findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at == 0) {
        box->setCurrentText(keep);
        return;
    }
    if (at > 0)
        box->removeItem(at);
    box->insertItem(0, value);
    box->setCurrentText(keep);
}

// The six operators in the order the comparison boxes list them; "<>" is not-equal.
QStringList comparisons()
{
    return {QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">="),
            QStringLiteral("<>")};
}

// Quote characters inside the text are left as they are.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace dbtool

TdbTool::TdbTool(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      DBx(new DataSource(this)), m_picture(std::make_unique<Picture>())
{
    setObjectName(QStringLiteral("dbTool"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages);

    // Every page is built up front, in this order, which is also the tab order. showPage later
    // hides all tabs but the one or two in use.
    buildSearchPages();
    buildFilterPage();
    buildValuePages();
    buildFieldPages();
    buildEditorPages();
    buildDocumentPages();
    // An editable box keeps Return to itself, so Return typed into a value never reached the
    // page's default button: the boxes hand it on.
    for (QComboBox *box : findChildren<QComboBox *>())
        if (box->lineEdit())
            box->lineEdit()->installEventFilter(this);
}

// Only Return or Enter, alone or with Shift or the keypad flag, is taken; Ctrl or Alt combinations
// pass on. When the page has no usable default button, the key goes on to the box unchanged.
bool TdbTool::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
            if (QPushButton *b = pageDefaultButton()) {
                b->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The first button in findChildren order wins. A button hidden on its page or disabled is skipped,
// so a page can switch its default off.
QPushButton *TdbTool::pageDefaultButton() const
{
    QWidget *page = Pages->currentWidget();
    if (!page)
        return nullptr;
    for (QPushButton *b : page->findChildren<QPushButton *>())
        if (b->property("pageDefault").toBool() && b->isVisibleTo(page) && b->isEnabled())
            return b;
    return nullptr;
}

TdbTool::~TdbTool()
{
    for (int i = 0; i < Pages->count(); ++i)
        pageSizes().remove(Pages->widget(i));
}

void TdbTool::bind(DataSet *ds)
{
    DBx->setDataSet(ds);
}

DataSet *TdbTool::data() const
{
    return DBx->dataSet();
}

// Shows the page, plus a companion page when one is given, as the only tabs. It clears Resu, sizes
// and centres the window, and focuses the first input control.
void TdbTool::showPage(QWidget *page, bool sizeable, QWidget *second)
{
    setWindowTitle(Prog().AppTitle.isEmpty() ? QApplication::applicationName() : Prog().AppTitle);
    for (int i = 0; i < Pages->count(); ++i) {
        QWidget *w = Pages->widget(i);
        Pages->setTabVisible(i, w == page || w == second);
    }
    Pages->setCurrentWidget(page);
    Resu = false;

    // A sizeable page gets a 200 x 120 minimum and no maximum. Resetting the maximum is needed
    // because an earlier setFixedSize left the minimum equal to the maximum.
    const QSize size = pageSizes().value(page, QSize(400, 300));
    if (sizeable) {
        setMinimumSize(200, 120);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(size);
    } else {
        setFixedSize(size);
    }
    // Centred on the main window (or the screen without one).
    QRect around;
    // Centres on the main window's frame when it is visible, else on the primary screen's free
    // area. Without either, the window stays where it was.
    if (QWidget *main = MainWidget(); main && main->isVisible())
        around = main->frameGeometry();
    else if (QScreen *screen = QApplication::primaryScreen())
        around = screen->availableGeometry();
    if (around.isValid())
        move(around.center() - QPoint(width() / 2, height() / 2));
    if (QPushButton *b = pageDefaultButton())
        b->setDefault(true);
    // The page opens with its first control focused. (A Tab posted to the page would move on
    // from whatever control of an earlier page last had the focus.)
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page)
            && !w->property("readOnly").toBool()) {   // the filter page's preview is no input
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

// Blocks until the page closes and returns exec's result code. The operations read their outcome
// from Resu, Ok and the other fields instead.
int TdbTool::runPage()
{
    return exec();
}

// With kinds "*" every listed field is taken; otherwise only fields whose FieldKind is in kinds.
// Without a bound dataset the box ends up empty. Only an editable box keeps its typed text; a
// fixed box lands on its first item.
void TdbTool::fillFieldBox(QComboBox *box, const QString &fieldList, const QString &kinds)
{
    QStringList items;
    if (DataSet *ds = data())
        ExpandFieldList(ds, items, fieldList);
    QStringList names;
    for (const QString &item : items) {
        const QString name = ItemFieldName(item);
        if (kinds == QLatin1String("*") || InList(FieldKind(data(), name), kinds))
            names << name;
    }
    const QString keep = box->currentText();
    box->clear();
    box->addItems(names);
    if (box->isEditable())
        box->setCurrentText(keep);
}

namespace dbtool {

// Caption and pattern alternate, separated by "|", as the dialog seam's file choosers take them.
const QString TextFilter = QStringLiteral("Textdatei (*.txt)|*.txt|alle Dateien (*.*)|*.*");
const QString AnyFilter = QStringLiteral("alle Dateien (*.*)|*.*");

// Returns an empty string both on cancel and, after an error message, for a name that does not
// exist. Callers only test for empty.
QString chooseOpenFile(const QString &caption, const QString &filter)
{
    const QString name = Dialogs().openFileName(caption, QString(), filter);
    if (name.isEmpty())
        return QString();
    if (!QFileInfo::exists(name)) {
        ShowError(QStringLiteral("Datei nicht gefunden: ") + MessagePath(name));
        return QString();
    }
    return name;
}

// The default extension is appended only when the name has no suffix at all. Declining the
// overwrite question returns empty, which callers treat like a cancel.
QString chooseSaveFile(const QString &caption, const QString &filter, const QString &defaultExt, const QString &preset)
{
    QString name = Dialogs().saveFileName(caption, preset, filter);
    if (name.isEmpty())
        return QString();
    if (!defaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + defaultExt;
    if (QFileInfo::exists(name) && !AskYesNo(MessagePath(name) + QStringLiteral(" existiert bereits./nErsetzen?")))
        return QString();
    return name;
}

// The success message comes after the write, so a write that throws never reports "gesichert".
void saveLines(const QStringList &lines, const QString &fileName)
{
    ShowErrors([&] {
        WriteFileBytes(fileName, EncodeTextLines(lines));
        MessageByKind(quoted(MessagePath(fileName)) + QLatin1Char(' ') + Translate(QStringLiteral("i_save"), QStringLiteral("gesichert")),
                      QStringLiteral("i"));
    });
}

// Only the part after the last dot, without the dot: "a.tar.gz" gives "gz", and a name without a
// dot gives an empty string.
QString extensionOf(const QString &fileName)
{
    return QFileInfo(fileName).suffix();
}

} // namespace dbtool
