/*
 * Keeps at most one draft row, in slot 1 of a side table of the open store, written through the
 * raw SQLite handle rather than the dialect translation. changed() restarts a single-shot timer
 * whose timeout calls save(), so a burst of edits gives one write. save() and discard() stop the
 * timer first, so a queued write cannot follow them. Connection and Collect are callbacks set by
 * the owner, and pending() reads the row back on the next start.
 */
#include "data/drafts.h"

#include "platform/db/sqlconnection.h"
#include "platform/error.h"

#include <sqlite3.h>

DraftKeeper::DraftKeeper(QObject *parent) : QObject(parent)
{
    // Single-shot and restarted on each change: e.g. changes at 0 s and 1.5 s with DelayMs 2000
    // give one write, at 3.5 s.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        // A draft that cannot be written must not interrupt typing; the next change tries again.
        try {
            save();
        } catch (const DbError &) {
        }
    });
}

namespace {

// The draft table is ours alone: its statements go to the engine as written, not through the
// translation of the Access dialect.
void run(SqlConnection &c, const char *sql, const QVariantList &params = {})
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(c.Handle(), sql, -1, &raw, nullptr) != SQLITE_OK)
        c.ThrowError();
    // StatementPtr finalizes the statement on every way out, including the throws below.
    StatementPtr st(raw);
    for (int i = 0; i < params.size(); ++i)
        BindValue(raw, i + 1, params.at(i));
    // One step is enough, since nothing here reads rows; a row result also counts as success.
    const int rc = sqlite3_step(raw);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        c.ThrowError(rc);
}

} // namespace

void DraftKeeper::CreateTable(SqlConnection &c)
{
    run(c, "create table if not exists MeriloDraft (Slot integer primary key, EntryId integer, "
           "IsNew integer, Title text, Tag text, Link text, Body blob, Saved text)");
}

SqlConnection *DraftKeeper::connection()
{
    SqlConnection *c = Connection ? Connection() : nullptr;
    // Only a connected, writable store takes drafts; otherwise save and discard do nothing.
    return c && c->Connected() && !c->ReadOnly() ? c : nullptr;
}

void DraftKeeper::changed()
{
    m_timer.start(DelayMs);
}

void DraftKeeper::save()
{
    m_timer.stop();
    SqlConnection *c = connection();
    const std::optional<EntryDraft> d = Collect ? Collect() : std::nullopt;
    if (!c || !d)
        return;
    // The table is made on the first write, so a store that is never edited gets none.
    CreateTable(*c);
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
    // The fixed slot 1 with insert-or-replace keeps a single row: each write overwrites the last
    // one.
    run(*c, "insert or replace into MeriloDraft (Slot, EntryId, IsNew, Title, Tag, Link, Body, Saved) "
            "values (1, ?, ?, ?, ?, ?, ?, ?)",
        {d->entryId, d->isNew ? 1 : 0, d->title, d->tag, d->link, d->body, now});
}

void DraftKeeper::discard()
{
    m_timer.stop();
    // The table is checked for first, so discarding never creates it.
    if (SqlConnection *c = connection(); c && c->TableNames().contains(QStringLiteral("MeriloDraft")))
        run(*c, "delete from MeriloDraft");
}

std::optional<EntryDraft> DraftKeeper::pending()
{
    // Unlike writing, reading a draft also works on a read-only store.
    SqlConnection *c = Connection ? Connection() : nullptr;
    if (!c || !c->Connected() || !c->TableNames().contains(QStringLiteral("MeriloDraft")))
        return std::nullopt;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(c->Handle(), "select EntryId, IsNew, Title, Tag, Link, Body, Saved from MeriloDraft where Slot = 1",
                           -1, &raw, nullptr) != SQLITE_OK)
        c->ThrowError();
    StatementPtr st(raw);
    // No row, or a failed step, means there is no draft.
    if (sqlite3_step(raw) != SQLITE_ROW)
        return std::nullopt;
    auto text = [&](int col) {
        // A null column gives a null pointer with zero length, which yields an empty string.
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), col)),
                                 sqlite3_column_bytes(st.get(), col));
    };
    EntryDraft d;
    d.entryId = sqlite3_column_int64(st.get(), 0);
    d.isNew = sqlite3_column_int(st.get(), 1) != 0;
    d.title = text(2);
    d.tag = text(3);
    d.link = text(4);
    d.body = QByteArray(static_cast<const char *>(sqlite3_column_blob(st.get(), 5)), sqlite3_column_bytes(st.get(), 5));
    // A text that does not parse leaves saved invalid.
    d.saved = QDateTime::fromString(text(6), Qt::ISODate);
    return d;
}

QString RestoreDraftQuestion(const EntryDraft &draft)
{
    return QStringLiteral("Nicht gespeicherte Änderungen vom %1 wiederherstellen?")
        .arg(draft.saved.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}
