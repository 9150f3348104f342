/*
 * Builds an editor for a list of lines: an entry strip above a bar of tool buttons above a list
 * widget that accepts drags only from itself. The buttons and the Return key in the entry boxes
 * call the edit commands, which act on the row found by selectedRow and set geaendert; clicking a
 * line copies it back into the boxes. Lines move in and out through setLines and lines, to and
 * from text through splitLines and StripTrailingBreaks, and to files as UTF-8 with CRLF endings.
 * The entry boxes are placed by hand in layoutBoxes, which the event filter reruns on every resize
 * of the top strip.
 */
#include "dialogs/textlistframe.h"

#include "common/fileio.h"
#include "common/messages.h"
#include "common/texthelpers.h"
#include "platform/error.h"

#include <QCollator>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The list takes drags that start in itself only; a drop moves the line (see dropLine).
class LineList : public QListWidget
{
public:
    // Drags start in the list itself and are treated as moves.
    LineList(TfTextList *frame, QWidget *parent) : QListWidget(parent), m_frame(frame)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
        setDropIndicatorShown(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (e->source() == this)
            QListWidget::dragEnterEvent(e);
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        if (e->source() == this)
            QListWidget::dragMoveEvent(e);
        else
            e->ignore();
    }
    void dropEvent(QDropEvent *e) override
    {
        // A drop with no current row has no source line to move, so it is refused.
        if (e->source() != this || currentRow() < 0) {
            e->ignore();
            return;
        }
        m_frame->dropLine(currentRow(), e->position().toPoint());
        // Reported as a copy, so the view does not remove the dragged row a second time.
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }

private:
    TfTextList *m_frame;
};

QToolButton *commandButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QStringList splitLines(const QString &text)
{
    // Without this, split would turn an empty text into one empty line.
    if (text.isEmpty())
        return {};
    // At a CR the alternation tries "\r\n" first, so a Windows line end counts as one break, not
    // two.
    QStringList l = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A final line end closes the last line; it does not start an empty one.
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

} // namespace

TfTextList::TfTextList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fTextList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_top = new QWidget(this);
    m_top->setFixedHeight(42);
    lText = new QLabel(QStringLiteral("Eintrag"), m_top);
    eText = new QLineEdit(m_top);
    eText->setObjectName(QStringLiteral("eText"));
    lValue = new QLabel(QStringLiteral("Wert"), m_top);
    eValue = new QLineEdit(m_top);
    eValue->setObjectName(QStringLiteral("eValue"));
    lValue->hide();
    eValue->hide();
    // The boxes in this strip are placed by hand, not by a layout, so every resize must rerun
    // layoutBoxes through the filter.
    m_top->installEventFilter(this);
    outer->addWidget(m_top);

    auto *bar = new QWidget(this);
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(2, 0, 2, 0);
    bl->setSpacing(0);
    btNew = commandButton(bar, "btNew", QStringLiteral("Neu"));
    btOpen = commandButton(bar, "btOpen", QStringLiteral("Öffnen"));
    btSave = commandButton(bar, "btSave", QStringLiteral("Speichern"));
    btInsert = commandButton(bar, "btInsert", QStringLiteral("Einfügen"));
    btChg = commandButton(bar, "btChg", QStringLiteral("Ändern"));
    btDelete = commandButton(bar, "btDelete", QStringLiteral("Entfernen"));
    btSort = commandButton(bar, "btSort", QStringLiteral("Sortieren"));
    btUp = commandButton(bar, "btUp", QStringLiteral("Auf"));
    btDown = commandButton(bar, "btDown", QStringLiteral("Ab"));
    btClose = commandButton(bar, "btClose", QStringLiteral("Schliessen"));
    // Hidden by default; TTextList shows it and connects it to accept.
    btClose->hide();
    for (QToolButton *b : {btNew, btOpen, btSave, btInsert, btChg, btDelete, btSort, btUp, btDown, btClose})
        bl->addWidget(b);
    bl->addStretch(1);
    outer->addWidget(bar);

    // The list is given the frame so that a drop can call dropLine.
    Liste = new LineList(this, this);
    Liste->setObjectName(QStringLiteral("Liste"));
    outer->addWidget(Liste, 1);

    connect(btNew, &QToolButton::clicked, this, &TfTextList::newList);
    connect(btOpen, &QToolButton::clicked, this, &TfTextList::openFile);
    connect(btSave, &QToolButton::clicked, this, &TfTextList::saveFile);
    connect(btInsert, &QToolButton::clicked, this, &TfTextList::insertLine);
    connect(btChg, &QToolButton::clicked, this, &TfTextList::changeLine);
    connect(btDelete, &QToolButton::clicked, this, &TfTextList::deleteLine);
    connect(btSort, &QToolButton::clicked, this, &TfTextList::sortLines);
    connect(btUp, &QToolButton::clicked, this, &TfTextList::moveUp);
    connect(btDown, &QToolButton::clicked, this, &TfTextList::moveDown);
    // Return in either box inserts, the same as the Einfügen button.
    connect(eText, &QLineEdit::returnPressed, this, &TfTextList::insertLine);
    connect(eValue, &QLineEdit::returnPressed, this, &TfTextList::insertLine);
    connect(Liste, &QListWidget::itemClicked, this, &TfTextList::lineClicked);
}

QStringList TfTextList::lines() const
{
    QStringList l;
    l.reserve(Liste->count());
    for (int i = 0; i < Liste->count(); ++i)
        l << Liste->item(i)->text();
    return l;
}

void TfTextList::setLines(const QStringList &lines)
{
    Liste->clear();
    Liste->addItems(lines);
}

QString StripTrailingBreaks(const QString &text)
{
    int end = text.size();
    // Example: "a\n \t" strips to "a"; a text made only of blanks and breaks becomes empty.
    while (end > 0 && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\n')
                       || text.at(end - 1) == QLatin1Char('\r') || text.at(end - 1) == QLatin1Char('\t')))
        --end;
    return text.left(end);
}

QString TfTextList::Text() const
{
    // Trailing empty lines therefore vanish from Text, although lines still returns them.
    return StripTrailingBreaks(lines().join(QLatin1Char('\n')));
}

void TfTextList::setText(const QString &text)
{
    setLines(splitLines(text));
}

void TfTextList::setShowDialog(bool show)
{
    // Only these three buttons change; the others keep their visibility.
    for (QToolButton *b : {btNew, btOpen, btSave})
        b->setVisible(show);
}

void TfTextList::setValueVisible(bool show)
{
    lValue->setVisible(show);
    eValue->setVisible(show);
    layoutBoxes();
}

QString TfTextList::builtLine() const
{
    QString line = eText->text();
    // Example: entry "key", value "v" and delem "=" give "key=v"; an empty value gives just "key",
    // with no delimiter.
    if (eValue->isVisibleTo(const_cast<TfTextList *>(this)) && !eValue->text().isEmpty())
        line += delem + eValue->text();
    return line;
}

int TfTextList::selectedRow() const
{
    QListWidgetItem *item = Liste->currentItem();
    // A current item that is not selected counts as no selection, so commands do nothing after
    // clearSelection.
    return item && item->isSelected() ? Liste->row(item) : -1;
}

void TfTextList::select(int row)
{
    // -1 clears both the selection and the current row, so selectedRow then reports -1.
    if (row < 0) {
        Liste->clearSelection();
        Liste->setCurrentRow(-1);
        return;
    }
    Liste->setCurrentRow(row);
}

// Duplicates are judged without case: an existing "Abc" blocks inserting "abc".
static int indexOfNoCase(const QListWidget *list, const QString &line)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(line, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TfTextList::insertLine()
{
    const QString line = builtLine();
    // An empty entry or a line that is already present inserts nothing, yet the change flag is
    // still set and the matching line is selected.
    if (!eText->text().isEmpty() && indexOfNoCase(Liste, line) < 0) {
        const int sel = selectedRow();
        // With a selection the new line goes directly below it; otherwise it goes at the end.
        if (sel < 0)
            Liste->addItem(line);
        else
            Liste->insertItem(sel + 1, line);
    }
    geaendert = true;
    // When no line matches, select(-1) clears the selection.
    select(indexOfNoCase(Liste, line));
}

void TfTextList::changeLine()
{
    const int sel = selectedRow();
    // Needs both a selected row and a non-empty entry.
    if (eText->text().isEmpty() || sel < 0)
        return;
    Liste->item(sel)->setText(builtLine());
    geaendert = true;
}

void TfTextList::deleteLine()
{
    const int sel = selectedRow();
    // Declining the question leaves both the list and the change flag untouched.
    if (sel < 0 || !AskYesNo(Translate(QStringLiteral("q_del"), QStringLiteral("Löschen?"))))
        return;
    delete Liste->takeItem(sel);
    geaendert = true;
}

void TfTextList::sortLines()
{
    QStringList l = lines();
    QCollator coll;
    coll.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps lines that the collator ranks equal in their current order.
    std::stable_sort(l.begin(), l.end(), [&coll](const QString &a, const QString &b) { return coll.compare(a, b) < 0; });
    setLines(l);
    geaendert = true;
}

void TfTextList::newList()
{
    if (!AskYesNo(Translate(QStringLiteral("q_del_all"), QStringLiteral("Alles löschen?"))))
        return;
    Liste->clear();
    geaendert = true;
}

void TfTextList::moveUp()
{
    const int sel = selectedRow();
    if (sel > 0) {
        // takeItem removes the row and insertItem puts it back one place higher; the selection
        // follows it.
        Liste->insertItem(sel - 1, Liste->takeItem(sel));
        select(sel - 1);
    }
    // The flag is set even when the first row or no row is selected and nothing moved.
    geaendert = true;
}

void TfTextList::moveDown()
{
    const int sel = selectedRow();
    // The last row, or no selection, leaves the list as it is.
    if (sel >= 0 && sel < Liste->count() - 1) {
        Liste->insertItem(sel + 1, Liste->takeItem(sel));
        select(sel + 1);
    }
    geaendert = true;
}

bool TfTextList::loadFromFile(const QString &fileName, QString *error)
{
    try {
        // If reading or decoding throws DbError, setLines is not reached and the list keeps its
        // lines.
        setLines(splitLines(DecodeText(ReadFileBytes(fileName))));
        return true;
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

bool TfTextList::saveToFile(const QString &fileName)
{
    QByteArray bytes;
    // Every line, the last included, ends in CRLF; splitLines drops the final empty piece on
    // reading, so saving and reloading keeps the line count.
    for (const QString &l : lines())
        bytes += l.toUtf8() + "\r\n";
    try {
        WriteFileBytes(fileName, bytes);
        return true;
    } catch (const DbError &) {
        ShowError(Translate(QStringLiteral("e_save_file"), QStringLiteral("Datei kann nicht gesichert werden!"))
                  + QStringLiteral("/n") + MessagePath(QDir::toNativeSeparators(fileName)));
        return false;
    }
}

void TfTextList::openFile()
{
    const QString name = Dialogs().openFileName(QStringLiteral("Datei öffnen"), QString(),
                                                QStringLiteral("Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*"));
    // No error pointer is passed, so a failed read returns here with the list and the flag
    // unchanged.
    if (name.isEmpty() || !loadFromFile(name))
        return;
    geaendert = false;
}

void TfTextList::saveFile()
{
    QString name = Dialogs().saveFileName(QStringLiteral("Datei Speichern"), QString(),
                                          QStringLiteral("Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*"));
    if (name.isEmpty())
        return;
    // A name without a suffix gets ".txt": "notes" is saved as "notes.txt", while "notes.csv" is
    // kept as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".txt");
    if (!saveToFile(name))
        return;
    // Reached only after a successful write.
    geaendert = false;
    gesichert = true;
}

void TfTextList::lineClicked()
{
    const int sel = selectedRow();
    if (sel < 0)
        return;
    const QString line = Liste->item(sel)->text();
    // Without the value box, the whole line goes into the entry box.
    if (!eValue->isVisibleTo(this)) {
        eText->setText(line);
        return;
    }
    // The value is everything after the first delimiter, so a value that holds the delimiter
    // itself comes back whole and is not cut by a later "Ändern".
    const int at = delem.isEmpty() ? -1 : line.indexOf(delem);
    // Example: "a=b=c" with delem "=" gives entry "a" and value "b=c"; with an empty delem the
    // whole line becomes the entry and the value is cleared.
    eText->setText(at < 0 ? line : line.left(at));
    eValue->setText(at < 0 ? QString() : line.mid(at + delem.size()));
}

void TfTextList::dropLine(int from, const QPoint &pos)
{
    // A source row out of range is ignored.
    if (from < 0 || from >= Liste->count())
        return;
    QListWidgetItem *under = Liste->itemAt(pos);
    // Dropping below the last line gives count as the target, which means the end of the list.
    const int target = under ? Liste->row(under) : Liste->count();
    if (target == from)
        return;
    const QString text = Liste->item(from)->text();
    // The copy is inserted before the original is removed: when from < target the original keeps
    // its index, otherwise the insert has pushed it to from + 1.
    Liste->insertItem(target, text);
    delete Liste->takeItem(from < target ? from : from + 1);
    geaendert = true;
    // Example: from 1 to target 3 inserts at 3, deletes row 1 and selects 2, where the line now
    // is; from 3 to target 1 deletes row 4 and selects 1.
    select(from < target ? target - 1 : target);
}

void TfTextList::layoutBoxes()
{
    // delem becomes "=" here, at the first layout, if nothing has set it.
    if (delem.isEmpty())
        delem = QStringLiteral("=");
    const int w = m_top->width();
    const int h = eText->sizeHint().height();
    lText->move(2, 2);
    lText->adjustSize();
    const int boxTop = lText->height() + 3;
    if (eValue->isVisibleTo(this)) {
        // Example: a 300-pixel strip gives half = 148, so the entry sits at x 2 with width 148 and
        // the value at x 152 with width 146.
        const int half = w / 2 - 2;
        eText->setGeometry(2, boxTop, half, h);
        eValue->setGeometry(2 + half + 2, boxTop, half - 2, h);
        lValue->adjustSize();
        lValue->move(eValue->x() + 4, 2);
    } else {
        eText->setGeometry(2, boxTop, w - 4, h);
    }
    // The strip's height is the label height plus the box height plus 6 pixels of gaps.
    m_top->setFixedHeight(boxTop + h + 3);
}

bool TfTextList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_top && event->type() == QEvent::Resize)
        layoutBoxes();
    // The base result is returned, so the resize event still reaches m_top.
    return QWidget::eventFilter(watched, event);
}
