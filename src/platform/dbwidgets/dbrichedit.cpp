#include "platform/dbwidgets/dbrichedit.h"

#include "common/messages.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/error.h"
#include "platform/dbwidgets/richbytes.h"
#include "platform/rtf/listchain.h"

#include <QMutex>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QPointer>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

namespace {

struct BusyGuard
{
    bool &flag;
    bool old;
    explicit BusyGuard(bool &f) : flag(f), old(f) { flag = true; }
    ~BusyGuard() { flag = old; }
};

// A document read on a worker thread belongs to the editor's thread once it is handed over; if
// it is never taken, it is deleted there.
struct DeleteLater
{
    void operator()(QTextDocument *doc) const { doc->deleteLater(); }
};

} // namespace

// One body being read on a worker thread. The editor calls it off by clearing the receiver
// under the mutex, so the worker hands a document only to an editor that still waits for it.
struct DBRichEdit::Load
{
    QByteArray bytes;
    QFont font;
    QThread *home = nullptr;
    std::atomic<bool> stop{false};
    QMutex mutex;
    DBRichEdit *receiver = nullptr;
    std::unique_ptr<QTextDocument, DeleteLater> result;
};

DBRichEdit::DBRichEdit(QWidget *parent) : QTextEdit(parent)
{
    connect(this, &QTextEdit::textChanged, this, &DBRichEdit::onTextChanged);
}

DBRichEdit::~DBRichEdit()
{
    cancelLoad();
    if (m_source)
        m_source->removeRecordWriter(m_writerId);
}

DataSource *DBRichEdit::dataSource() const
{
    return m_source;
}

void DBRichEdit::setDataSource(DataSource *source)
{
    if (m_source == source)
        return;
    if (m_source) {
        disconnect(m_source, nullptr, this, nullptr);
        m_source->removeRecordWriter(m_writerId);
    }
    m_writerId = 0;
    m_source = source;
    connectSource();
    showField(true);
}

void DBRichEdit::connectSource()
{
    if (!m_source)
        return;
    connect(m_source, &DataSource::dataSetChanged, this, &DBRichEdit::onDataSetChanged);
    connect(m_source, &DataSource::recordChanged, this, &DBRichEdit::onRecordChanged);
    connect(m_source, &DataSource::stateChanged, this, &DBRichEdit::onStateChanged);
    connect(m_source, &DataSource::fieldChanged, this, &DBRichEdit::onFieldChanged);
    // Called by the dataset itself: a refused value stops its post as an ordinary exception.
    m_writerId = m_source->addRecordWriter([this] { updateRecord(); });
    connect(m_source, &QObject::destroyed, this, [this] { showField(true); });
}

void DBRichEdit::setDataField(const QString &fieldName)
{
    m_fieldName = fieldName;
    showField(true);
}

DataSet *DBRichEdit::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

Field *DBRichEdit::field() const
{
    DataSet *ds = dataSet();
    if (!ds || m_fieldName.isEmpty() || !ds->Active())
        return nullptr;
    return ds->FindField(m_fieldName);
}

void DBRichEdit::reload()
{
    showField(true);
}

void DBRichEdit::onDataSetChanged()
{
    if (!m_busy)
        showField(false);
}

void DBRichEdit::onRecordChanged()
{
    if (!m_busy)
        showField(false);
}

void DBRichEdit::onStateChanged()
{
    if (!m_busy)
        updateReadOnly();
}

void DBRichEdit::onFieldChanged(Field *f)
{
    // Another writer of the field wins over what was typed and not written yet.
    if (!m_busy && f && f == field()) {
        m_dirty = false;
        showField(false);
    }
}

void DBRichEdit::showField(bool force)
{
    Field *f = field();
    // While the record is still being edited, a refresh of the dataset (its controls switched
    // back on, say) must not take back what was typed: the edit can only have ended through
    // a post, which wrote it, or a cancel, which drops it.
    if (!force && m_dirty && f && (f->Owner()->State() == DataSetState::Edit || f->Owner()->State() == DataSetState::Insert)) {
        updateReadOnly();
        return;
    }
    const bool isNull = !f || f->IsNull();
    const QByteArray bytes = isNull ? QByteArray() : f->AsBytes();
    updateReadOnly();
    // Posting, or moving between records with the same content, changes nothing on screen:
    // the cursor and the undo history stay. Typed text that never reached the field (the
    // edit was cancelled) is dropped.
    if (force || m_dirty || isNull != m_showingNull || bytes != m_shown)
        setContent(bytes);
    m_dirty = false;
    m_showingNull = isNull;
    document()->setModified(false);
    Q_EMIT dataChanged();
}

void DBRichEdit::setContent(const QByteArray &bytes)
{
    cancelLoad();
    BusyGuard busy(m_busy);
    m_shown = bytes;
    if (bytes.size() < kBackgroundBytes) {
        // Reading into a fresh document is much faster than into the one on screen, whose
        // layout would follow every insertion.
        auto *doc = new QTextDocument(this);
        doc->setDefaultFont(font());
        doc->setUndoRedoEnabled(false);
        if (!bytes.isEmpty())
            SetDocumentBytes(doc, bytes);
        doc->setUndoRedoEnabled(true);
        doc->setModified(false);
        showDocument(doc);
        updateReadOnly();   // a reading called off no longer holds the editor
        return;
    }
    // Until the body is ready the editor shows nothing and takes no input, so neither a
    // keystroke nor a post can store a part of it.
    auto *empty = new QTextDocument(this);
    empty->setDefaultFont(font());
    showDocument(empty);
    auto load = std::make_shared<Load>();
    load->bytes = bytes;
    load->font = font();
    load->home = thread();
    load->receiver = this;
    m_load = load;
    m_placeholder = placeholderText();
    setPlaceholderText(QStringLiteral("Wird geladen …"));
    updateReadOnly();
    QThreadPool::globalInstance()->start([load] {
        auto doc = std::make_unique<QTextDocument>();
        doc->setDefaultFont(load->font);
        doc->setUndoRedoEnabled(false);
        if (!SetDocumentBytes(doc.get(), load->bytes, load->stop))
            return;
        doc->setUndoRedoEnabled(true);
        doc->setModified(false);
        QMutexLocker lock(&load->mutex);
        if (!load->receiver)
            return;
        doc->moveToThread(load->home);
        load->result.reset(doc.release());
        // Runs only while the receiver lives: its queued calls go with it.
        QMetaObject::invokeMethod(load->receiver, [receiver = load->receiver, load] { receiver->loaded(load); },
                                  Qt::QueuedConnection);
    });
}

void DBRichEdit::loaded(const std::shared_ptr<Load> &load)
{
    if (load != m_load)
        return;   // called off; the document goes with the load
    QTextDocument *doc = nullptr;
    {
        QMutexLocker lock(&load->mutex);
        doc = load->result.release();
    }
    m_load.reset();
    setPlaceholderText(m_placeholder);
    if (!doc)
        return;
    {
        BusyGuard busy(m_busy);
        doc->setParent(this);
        showDocument(doc);
    }
    updateReadOnly();
    document()->setModified(false);
    Q_EMIT dataChanged();
}

void DBRichEdit::cancelLoad()
{
    if (!m_load)
        return;
    {
        QMutexLocker lock(&m_load->mutex);
        m_load->receiver = nullptr;
        m_load->stop = true;
    }
    m_load.reset();
    setPlaceholderText(m_placeholder);
}

void DBRichEdit::showDocument(QTextDocument *doc)
{
    // The editor deletes a document of its own itself; ours go when replaced.
    QPointer<QTextDocument> old = document();
    setDocument(doc);
    if (old && old->parent() == this)
        delete old;
    followListChains();
}

void DBRichEdit::followListChains()
{
    if (m_chains && m_chains->parent() == document())
        return;
    m_chains = ListChains::of(document());
    // Qt repaints what an edit changed; numbers of chained lists change further down too.
    if (m_chains)
        connect(m_chains, &ListChains::numbersChanged, viewport(), qOverload<>(&QWidget::update));
}

void DBRichEdit::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    followListChains();   // a document set from outside
    if (!m_chains || m_chains->isEmpty())
        return;
    QPainter p(viewport());
    // The offsets QTextEdit paints the document with.
    const QScrollBar *h = horizontalScrollBar();
    const QPoint offset(isRightToLeft() ? h->maximum() - h->value() : h->value(), verticalScrollBar()->value());
    p.translate(-offset);
    // The selection as the editor paints it: highlighted in the window's colours, paler without focus.
    QList<QAbstractTextDocumentLayout::Selection> selections;
    if (textCursor().hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = textCursor();
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        sel.format.setBackground(palette().brush(group, QPalette::Highlight));
        sel.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        selections << sel;
    }
    DrawListChainLabels(&p, document(), QRectF(event->rect().translated(offset)), palette().text().color(), selections);
}

bool DBRichEdit::writable() const
{
    DataSet *ds = dataSet();
    if (!ds || m_fieldName.isEmpty())
        return true;   // unbound: a free editor
    const Field *f = field();
    return f && !f->ReadOnly && ds->CanModify();
}

void DBRichEdit::updateReadOnly()
{
    setReadOnly(m_load || m_refusing || !writable());
}

void DBRichEdit::onTextChanged()
{
    if (m_busy || m_dirty || m_load || m_refusing)
        return;   // later keystrokes only change the document; a body being read takes none
    Field *f = field();
    if (!f)
        return;
    DataSet *ds = f->Owner();
    BusyGuard busy(m_busy);
    try {
        // Edit appends a record to an empty dataset; the editor keeps what was typed.
        if (ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert)
            ds->Edit();
        if (!field())
            return;
        ds->MarkModified();
        m_dirty = true;
    } catch (const DbError &e) {
        refuseEdit(e.message());
    }
}

void DBRichEdit::refuseEdit(const QString &reason)
{
    // The dataset refused the change: show what is stored, and why. Not now: this runs inside
    // the document's own change, and showing the stored text replaces (and deletes) that
    // document, which the edit still works on when we return. A message box here would also
    // run an event loop inside that change. Until then the editor takes no more keys.
    m_refusing = true;
    updateReadOnly();
    QMetaObject::invokeMethod(this, [this, reason] {
        m_refusing = false;
        showField(true);
        ShowError(reason);
    }, Qt::QueuedConnection);
}

QByteArray DBRichEdit::currentBytes() const
{
    return m_dirty ? DocumentBytes(document(), m_plain) : m_shown;
}

void DBRichEdit::updateRecord()
{
    if (!m_dirty || m_busy)
        return;
    Field *f = field();
    if (!f)
        return;
    DataSet *ds = f->Owner();
    if (ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert)
        return;
    BusyGuard busy(m_busy);
    // A refused value (too long, read-only) throws here and stops the post: the text stays
    // on screen and pending. An emptied body is stored as null, as that of a record that never
    // had one, not as an empty document.
    if (document()->isEmpty())
        f->Clear();
    else
        f->SetAsBytes(DocumentBytes(document(), m_plain));
    m_shown = f->AsBytes();
    m_showingNull = f->IsNull();
    m_dirty = false;
}
