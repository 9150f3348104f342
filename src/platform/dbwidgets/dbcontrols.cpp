/*
 * Three widgets each show one field through a FieldLink that is given the widget's reload as its
 * callback. reload reads the value through fieldText, and DBEdit and DBMemo write user edits back
 * with the link's write. An empty text is written as a null value, and when write answers false
 * the widget reloads, so it shows the stored value again.
 */
#include "platform/dbwidgets/dbcontrols.h"

#include <QMimeData>
#include <QTextCursor>

#include "platform/db/dataset.h"
#include "platform/dbwidgets/fieldlink.h"


namespace {

QString fieldText(const FieldLink *link, bool display)
{
    Field *f = link->field();
    // Nothing shows for an empty dataset in browse, where there is no current record; an empty
    // dataset being inserted into still shows the values typed.
    if (!f || (f->Owner()->IsEmpty() && f->Owner()->State() == DataSetState::Browse))
        return QString();
    return display ? f->DisplayText() : f->AsString();
}

} // namespace

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent), m_link(new FieldLink(this, [this]() { reload(); }))
{
    // textEdited fires only for typing, not for setText in reload, so showing a value never writes
    // it back.
    connect(this, &QLineEdit::textEdited, this, &DBEdit::userEdited);
}

void DBEdit::setDataSource(DataSource *source)
{
    m_link->setDataSource(source);
}

void DBEdit::setDataField(const QString &name)
{
    m_link->setFieldName(name);
}

QString DBEdit::dataField() const
{
    return m_link->fieldName();
}

Field *DBEdit::field() const
{
    return m_link->field();
}

void DBEdit::reload()
{
    Field *f = m_link->field();
    const QString t = fieldText(m_link, false);
    // The text is replaced only when it differs, and the cursor keeps its column, clamped to the
    // new length, so a reload while typing does not move it.
    if (text() != t) {
        const int pos = cursorPosition();
        setText(t);
        setCursorPosition(qMin(pos, int(t.size())));
    }
    setReadOnly(!f || f->ReadOnly || !f->Owner()->CanModify());
    // A string field's declared size limits typing; other fields get 32767, QLineEdit's own
    // default maximum.
    if (f && IsStringType(f->DataType()) && f->Size() > 0)
        setMaxLength(f->Size());
    else
        setMaxLength(32767);
}

void DBEdit::userEdited(const QString &t)
{
    if (!m_link->write(t.isEmpty() ? QVariant() : QVariant(t)))
        reload(); // the record cannot be changed: show what it holds
}

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent), m_link(new FieldLink(this, [this]() { reload(); }))
{
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::userEdited);
}

void DBMemo::setDataSource(DataSource *source)
{
    m_link->setDataSource(source);
}

void DBMemo::setDataField(const QString &name)
{
    m_link->setFieldName(name);
}

void DBMemo::reload()
{
    Field *f = m_link->field();
    QString t = fieldText(m_link, false);
    // Stored CR LF pairs show as single line breaks; userEdited turns them back, so an unchanged
    // value compares equal to toPlainText.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (toPlainText() != t) {
        // textChanged fires for setPlainText too; m_loading makes userEdited ignore it, so a
        // reload is not written back as an edit.
        m_loading = true;
        setPlainText(t);
        m_loading = false;
    }
    setReadOnly(!f || f->ReadOnly || !f->Owner()->CanModify());
}

// Pasted text goes in as it is. The library's way first builds a document of its own from the
// text and lays it out there too, which for a long paragraph costs as much again.
void DBMemo::insertFromMimeData(const QMimeData *source)
{
    // Non-text data and read-only memos go the library's way.
    if (!source || !source->hasText() || isReadOnly()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.insertText(source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

void DBMemo::userEdited()
{
    if (m_loading)
        return;
    QString t = toPlainText();
    // Memo lines are stored with CR LF, as they always were.
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (!m_link->write(t.isEmpty() ? QVariant() : QVariant(t)))
        reload();
}

DBText::DBText(QWidget *parent) : QLabel(parent), m_link(new FieldLink(this, [this]() { reload(); }))
{
    setTextFormat(Qt::PlainText);
}

void DBText::setDataSource(DataSource *source)
{
    m_link->setDataSource(source);
}

void DBText::setDataField(const QString &name)
{
    m_link->setFieldName(name);
}

void DBText::reload()
{
    // The label shows the field's display text, where the edits show its edit text.
    setText(fieldText(m_link, true));
}
