/*
 * Find and replace for a QTextEdit: the free functions FindNext, ReplaceNext and ReplaceEvery work
 * on a QTextCursor or document, and FindReplaceDialog gathers text and options and calls them on
 * its editor's cursor. FindNext moves the cursor to select the next hit. ReplaceNext first
 * replaces the current selection if it already equals the search text, then finds on. The dialog
 * is non-modal and is kept when closed, so it can be shown again with prepare().
 */
#include "richtext/findreplace.h"

#include "common/messages.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QTextDocument::FindFlags flags(const FindOptions &o)
{
    QTextDocument::FindFlags f;
    if (o.matchCase)
        f |= QTextDocument::FindCaseSensitively;
    if (o.wholeWord)
        f |= QTextDocument::FindWholeWords;
    if (o.backward)
        f |= QTextDocument::FindBackward;
    return f;
}

// Case is ignored unless matchCase is set; wholeWord is not checked here, so the selection must
// equal the whole search text.
bool selectionIs(const QTextCursor &cursor, const QString &text, const FindOptions &o)
{
    if (!cursor.hasSelection())
        return false;
    return QString::compare(cursor.selectedText(), text,
                            o.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

} // namespace

bool FindNext(QTextCursor &cursor, const QString &text, const FindOptions &options)
{
    // On failure the cursor is left as it was.
    if (text.isEmpty() || cursor.isNull())
        return false;
    QTextCursor from(cursor);
    // Searching forward starts after the selection, backward before it.
    from.setPosition(options.backward ? cursor.selectionStart() : cursor.selectionEnd());
    const QTextCursor hit = cursor.document()->find(text, from, flags(options));
    if (hit.isNull())
        return false;
    // The cursor now selects the hit, so the next call starts beyond it.
    cursor = hit;
    return true;
}

bool ReplaceNext(QTextCursor &cursor, const QString &text, const QString &replacement,
                 const FindOptions &options)
{
    // Only a selection left by an earlier find is replaced; otherwise this is just a find.
    if (selectionIs(cursor, text, options)) {
        cursor.insertText(replacement);
        // Backward, the cursor is moved back to the start of the new text. Example: "ab" at 10..12
        // replaced by "xyz" leaves the cursor at 13, which is set back to 10, so the search goes
        // on before the replacement.
        if (options.backward)
            cursor.setPosition(cursor.position() - int(replacement.size()));
    }
    return FindNext(cursor, text, options);
}

int ReplaceEvery(QTextDocument *doc, const QString &text, const QString &replacement,
                 const FindOptions &options)
{
    if (!doc || text.isEmpty())
        return 0;
    // Runs forward from the document start whatever direction was asked for, so each hit is seen
    // once.
    FindOptions forward = options;
    forward.backward = false;
    int count = 0;
    QTextCursor edit(doc);
    // The separate edit cursor makes all replacements one undo step.
    edit.beginEditBlock();
    QTextCursor c(doc);
    while (FindNext(c, text, forward)) {
        // Returns the number of replacements; 0 for a null document, empty text or no hit.
        c.insertText(replacement);   // leaves c after the replacement, so no hit is seen twice
        ++count;
    }
    edit.endEditBlock();
    return count;
}

QString TextNotFoundMessage(const QString &text)
{
    return Translate(QStringLiteral("e_not_found"), QStringLiteral("Text nicht gefunden: \"%1\"")).arg(text);
}

FindReplaceDialog::FindReplaceDialog(QTextEdit *editor, bool replace, QWidget *parent)
    : QDialog(parent, Qt::Dialog), m_editor(editor)
{
    setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    setWindowTitle(replace ? QStringLiteral("Ersetzen") : QStringLiteral("Suchen"));
    setModal(false);
    // Closing only hides the dialog, so the owner can keep reusing it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *form = new QFormLayout;
    m_find = new QLineEdit(this);
    form->addRow(QStringLiteral("Suchen &nach:"), m_find);
    if (replace) {
        m_replace = new QLineEdit(this);
        form->addRow(QStringLiteral("Ersetzen &durch:"), m_replace);
    }
    m_case = new QCheckBox(QStringLiteral("&Groß-/Kleinschreibung"), this);
    m_word = new QCheckBox(QStringLiteral("Nur &ganzes Wort"), this);
    auto *dir = new QGroupBox(QStringLiteral("Richtung"), this);
    m_up = new QRadioButton(QStringLiteral("&Aufwärts"), dir);
    m_down = new QRadioButton(QStringLiteral("A&bwärts"), dir);
    m_down->setChecked(true);
    auto *dirLayout = new QHBoxLayout(dir);
    dirLayout->addWidget(m_up);
    dirLayout->addWidget(m_down);
    // options() never searches backward when there is a replacement field, so the direction box is
    // hidden.
    if (replace)
        dir->hide();   // replacing runs forward

    auto *buttons = new QVBoxLayout;
    m_next = new QPushButton(QStringLiteral("&Weitersuchen"), this);
    m_next->setDefault(true);
    buttons->addWidget(m_next);
    if (replace) {
        m_replaceOne = new QPushButton(QStringLiteral("&Ersetzen"), this);
        m_replaceAll = new QPushButton(QStringLiteral("&Alle ersetzen"), this);
        buttons->addWidget(m_replaceOne);
        buttons->addWidget(m_replaceAll);
    }
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(m_case);
    left->addWidget(m_word);
    left->addWidget(dir);
    left->addStretch();
    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(buttons);

    connect(m_next, &QPushButton::clicked, this, &FindReplaceDialog::findNext);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(m_find, &QLineEdit::textChanged, this, &FindReplaceDialog::updateButtons);
    if (replace) {
        connect(m_replaceOne, &QPushButton::clicked, this, &FindReplaceDialog::replaceOne);
        connect(m_replaceAll, &QPushButton::clicked, this, &FindReplaceDialog::replaceAll);
    }
    // With an empty search field the buttons start disabled.
    updateButtons();
}

void FindReplaceDialog::prepare()
{
    if (!m_editor)
        return;
    const QString sel = m_editor->textCursor().selectedText();
    // A selection over more than one paragraph (reported with paragraph separators) does not
    // become the search text.
    if (!sel.isEmpty() && !sel.contains(QChar::ParagraphSeparator))
        m_find->setText(sel);
    m_find->selectAll();
    m_find->setFocus();
}

FindOptions FindReplaceDialog::options() const
{
    FindOptions o;
    o.matchCase = m_case->isChecked();
    o.wholeWord = m_word->isChecked();
    // The Up radio button has effect only in the find dialog.
    o.backward = m_up->isChecked() && !m_replace;
    return o;
}

void FindReplaceDialog::updateButtons()
{
    const bool any = !m_find->text().isEmpty();
    m_next->setEnabled(any);
    // The replace buttons exist only in the replace dialog.
    if (m_replaceOne) {
        m_replaceOne->setEnabled(any);
        m_replaceAll->setEnabled(any);
    }
}

void FindReplaceDialog::findNext()
{
    if (!m_editor)
        return;
    QTextCursor c = m_editor->textCursor();
    if (FindNext(c, m_find->text(), options()))
        m_editor->setTextCursor(c);
    else
        ShowMessageBox(TextNotFoundMessage(m_find->text()), MsgType::Information, mbOK);
}

void FindReplaceDialog::replaceOne()
{
    if (!m_editor || m_editor->isReadOnly())
        return;
    QTextCursor c = m_editor->textCursor();
    const bool found = ReplaceNext(c, m_find->text(), m_replace->text(), options());
    // The cursor is set even when no further hit is found, so a replacement already made stays
    // visible.
    m_editor->setTextCursor(c);
    if (!found)
        ShowMessageBox(TextNotFoundMessage(m_find->text()), MsgType::Information, mbOK);
}

void FindReplaceDialog::replaceAll()
{
    if (!m_editor || m_editor->isReadOnly())
        return;
    // Works on the whole document, not from the cursor; the editor's cursor is not moved.
    if (ReplaceEvery(m_editor->document(), m_find->text(), m_replace->text(), options()) == 0)
        ShowMessageBox(TextNotFoundMessage(m_find->text()), MsgType::Information, mbOK);
}
