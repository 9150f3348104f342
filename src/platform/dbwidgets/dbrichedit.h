#pragma once
// A rich text edit bound through a DataSource to a blob field that holds RTF. It shows the
// field of the current record and follows the cursor. The first change by the user puts the
// dataset into edit (or appends a record to an empty one) and marks the record modified; the
// body is encoded and written into the field only when the record is posted or left (by the
// record writer it registers at the source), so a keystroke costs the same in a large body as
// in a small one.
// Fields that hold plain text are shown as text.
// A large body is read on a worker thread, so moving to its record never holds up the window:
// until it is ready the editor is empty and read-only, and nothing of it can reach the field.
// Moving on before it is ready calls the reading off.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTextEdit>

#include <memory>

class DataSet;
class ListChains;
class DataSource;
class Field;
class QTextDocument;

class DBRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit DBRichEdit(QWidget *parent = nullptr);
    ~DBRichEdit() override;

    DataSource *dataSource() const;
    void setDataSource(DataSource *source);
    QString dataField() const { return m_fieldName; }
    // Binds to the field of the source's dataset and shows it; an empty name unbinds.
    void setDataField(const QString &fieldName);
    // The bound field of the current dataset, or nullptr.
    Field *field() const;
    DataSet *dataSet() const;

    // With plain set, the field receives the text without formatting.
    void setPlainMode(bool plain) { m_plain = plain; }
    bool plainMode() const { return m_plain; }

    // Shows the field's stored content again, dropping what was typed and not stored.
    void reload();

    // Whether a large body is still being read; the editor shows it and takes input once done.
    bool isLoading() const { return m_load != nullptr; }
    // Bodies of at least this many bytes are read on a worker thread.
    static constexpr qsizetype kBackgroundBytes = 128 * 1024;

    // Whether the editor holds typed text that is not in the field yet.
    bool hasPendingChanges() const { return m_dirty; }
    // What the field would hold now: the encoded document while changes are pending, else
    // the stored bytes (for drafts taken between posts).
    QByteArray currentBytes() const;
    // Writes pending changes into the field (the dataset must be editing); done by the
    // dataset itself before every post. Throws DbError when the field refuses the value.
    void updateRecord();

Q_SIGNALS:
    // The editor shows the content of another record, or the stored content changed.
    void dataChanged();

protected:
    // Draws the numbers of long numbered lists, which Qt leaves to us (see listchain.h).
    void paintEvent(QPaintEvent *event) override;

private:
    void connectSource();
    void onDataSetChanged();
    void onRecordChanged();
    void onStateChanged();
    void onFieldChanged(Field *field);
    void onTextChanged();
    void showField(bool force);
    void setContent(const QByteArray &bytes);
    void showDocument(QTextDocument *doc);
    void followListChains();
    void cancelLoad();
    struct Load;
    void loaded(const std::shared_ptr<Load> &load);
    void updateReadOnly();
    void refuseEdit(const QString &reason);
    bool writable() const;

    QPointer<DataSource> m_source;
    int m_writerId = 0;          // our record writer at the source
    QString m_fieldName;
    QByteArray m_shown;          // the stored bytes the editor shows
    bool m_showingNull = true;
    bool m_busy = false;         // loading, or writing the field ourselves
    bool m_dirty = false;        // typed since the field was last written or shown
    bool m_plain = false;
    bool m_refusing = false;     // an edit was refused; the stored text comes back soon
    std::shared_ptr<Load> m_load;   // the body being read on a worker thread
    QString m_placeholder;          // the placeholder text to restore once it is shown
    QPointer<ListChains> m_chains;  // the numbered list chains of the document shown
};
