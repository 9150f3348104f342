#pragma once
// Drafts of the entry being edited: its pending values are written to a side table of the
// store a moment after the last change, so typed text survives a crash or a kill; the next
// start offers them back. A save or cancel removes the draft.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class SqlConnection;

struct EntryDraft
{
    qint64 entryId = 0;    // the entry edited; 0 for a new one
    bool isNew = false;
    QString title, tag, link;
    QByteArray body;       // the body as stored (RTF)
    QDateTime saved;       // when the draft was written
};

class DraftKeeper : public QObject
{
    Q_OBJECT
public:
    explicit DraftKeeper(QObject *parent = nullptr);

    // The store the draft lives in; its table is made on demand.
    std::function<SqlConnection *()> Connection;
    // The pending values, or nothing when no entry is being edited.
    std::function<std::optional<EntryDraft>()> Collect;
    int DelayMs = 2000;

    // A value was changed: the draft is written DelayMs after the last change.
    void changed();
    // Writes the draft now (nothing when Collect gives nothing). Throws DbError.
    void save();
    // Removes the draft (after a save or cancel).
    void discard();
    // The draft a previous run left, if any.
    std::optional<EntryDraft> pending();
    bool waiting() const { return m_timer.isActive(); }

    static void CreateTable(SqlConnection &connection);

private:
    SqlConnection *connection();
    QTimer m_timer;
};

// "Nicht gespeicherte Änderungen vom <Datum Zeit> wiederherstellen?"
QString RestoreDraftQuestion(const EntryDraft &draft);
