/*
 * Changes entries of the Info table, which form a tree through Oid holding the parent's Id, with 0
 * for the top level. Each operation runs inside a savepoint that rolls back unless it is
 * committed, and it refuses to hang an entry below itself. While observers are registered, rows
 * are read before and after the change, and every observer is told before the savepoint is
 * released, so an observer that throws undoes the whole operation. Operations on a dataset post
 * through it; when a later step fails, the dataset is put back into the edit it had.
 */
#include "data/entryops.h"

#include "data/adolib.h"
#include "platform/db/sqldataset.h"
#include "platform/error.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <sqlite3.h>
#include <vector>

namespace {

std::vector<EntryObserver *> &observers()
{
    // A function-local static: one list for the whole program, made on first use. Observers are
    // not owned.
    static std::vector<EntryObserver *> list;
    return list;
}

bool observed()
{
    return !observers().empty();
}

void notify(SqlConnection &con, const EntryChange &change)
{
    // A copy: an observer may remove itself while it is told.
    const std::vector<EntryObserver *> now = observers();
    for (EntryObserver *o : now)
        o->entryChanged(con, change);
}

// One operation's transaction. A savepoint, so an operation inside a larger piece of work (an
// import that holds its own transaction) is part of that work and still undoes itself alone.
class EntryTransaction
{
public:
    explicit EntryTransaction(SqlConnection &con) : m_con(con)
    {
        m_con.Execute(QStringLiteral("savepoint entry_op"));
    }
    // Leaving scope without commit rolls back, so any exception between construction and commit
    // undoes the operation.
    ~EntryTransaction() { rollback(); }
    EntryTransaction(const EntryTransaction &) = delete;
    EntryTransaction &operator=(const EntryTransaction &) = delete;

    void commit()
    {
        // If the release throws, m_open stays true and the destructor still rolls back.
        m_con.Execute(QStringLiteral("release entry_op"));
        m_open = false;
    }
    void rollback()
    {
        // Does nothing after a commit or an earlier rollback, or once the connection's handle is
        // gone.
        if (!m_open || !m_con.Handle())
            return;
        m_open = false;
        // "rollback to" alone leaves the savepoint open, so the release ends it. Errors are
        // ignored, because this runs from the destructor.
        sqlite3_exec(m_con.Handle(), "rollback to entry_op; release entry_op", nullptr, nullptr, nullptr);
    }

private:
    SqlConnection &m_con;
    bool m_open = true;
};

QVariant columnValue(sqlite3_stmt *st, int i)
{
    // Maps the engine's storage class to a QVariant: integers as 64-bit, text decoded as UTF-8 by
    // byte length, null as an invalid QVariant.
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                          sqlite3_column_bytes(st, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default: return QVariant();
    }
}

std::vector<EntryRow> readRows(SqlConnection &con, const QString &sql, const QVariantList &params)
{
    std::vector<EntryRow> rows;
    StatementPtr st = con.Prepare(sql, params);
    int rc;
    // Steps until no row is left; any result other than done afterwards is an engine error and is
    // thrown.
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        EntryRow row;
        for (int i = 0; i < sqlite3_column_count(st.get()); ++i)
            row.insert(QString::fromUtf8(sqlite3_column_name(st.get(), i)), columnValue(st.get(), i));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        con.ThrowError(rc);
    return rows;
}

bool entryExists(SqlConnection &con, qint64 id)
{
    sqlite3_stmt *st = con.Cached(QStringLiteral("select 1 from Info where Id=?"), {QVariant(qlonglong(id))});
    const int rc = sqlite3_step(st);
    // The cached statement is reset before rc is checked, so it stays reusable even when an error
    // is thrown.
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        con.ThrowError(rc);
    return rc == SQLITE_ROW;
}

qint64 rowId(const EntryRow &row, const char *column)
{
    // A missing or null column gives 0.
    return row.value(QString::fromLatin1(column)).toLongLong();
}

SqlConnection &connectionOf(SqlDataSet &ds)
{
    if (!ds.Connection || !ds.Connection->Connected())
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank"));
    return *ds.Connection;
}

// The value a field of the current record has in the store (not the pending edit); null
// without a stored record.
QVariant storedValue(const DataSet &ds, const QString &field)
{
    const Field *f = ds.FindField(field);
    const QVariant *values = ds.ViewValues(ds.CurrentPosition());
    // In Insert state the record has no stored version yet, so the answer is null.
    if (!f || !values || ds.State() == DataSetState::Insert)
        return QVariant();
    return values[f->Index()];
}

qint64 asId(const QVariant &v)
{
    // A null Id counts as 0, the top-level value.
    return v.isNull() ? 0 : v.toLongLong();
}

// After a refusal that came once the dataset had posted: the store is rolled back, so the
// dataset reads it again and takes up the edit once more with the values it had posted.
void restorePending(SqlDataSet &ds, bool inserting, qint64 storedId)
{
    // Values are captured by field position before Refresh discards the pending edit.
    std::vector<QVariant> values;
    for (const Field *f : ds.Fields())
        values.push_back(f->Value());
    ds.Refresh();
    if (inserting) {
        ds.Append();
    } else {
        if (!ds.Locate(QStringLiteral("Id"), QVariant(qlonglong(storedId))))
            return;   // gone meanwhile: nothing to take the edit up on
        ds.Edit();
    }
    // Values are copied back by position, up to the shorter of the two lists. Read-only fields
    // keep what the refreshed record holds.
    for (size_t i = 0; i < values.size() && i < ds.Fields().size(); ++i) {
        Field *f = ds.Fields()[i];
        if (!f->ReadOnly)
            f->SetValue(values[i]);
    }
}

const char *const kBelowItself = "Ein Eintrag kann nicht unter sich selbst stehen.";

QDateTime nowInSeconds()
{
    // whole seconds, as the store keeps them
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
}

} // namespace

void AddEntryObserver(EntryObserver *observer)
{
    // Null and repeated registrations are ignored, so each observer is told once per change.
    if (observer && std::find(observers().begin(), observers().end(), observer) == observers().end())
        observers().push_back(observer);
}

void RemoveEntryObserver(EntryObserver *observer)
{
    auto &list = observers();
    // Removes every occurrence; an unknown observer changes nothing.
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

EntryRow ReadEntry(SqlConnection &con, qint64 id)
{
    std::vector<EntryRow> rows = readRows(con, QStringLiteral("select * from Info where Id=?"), {QVariant(qlonglong(id))});
    // An Id with no row gives an empty row, which callers test with isEmpty.
    return rows.empty() ? EntryRow() : std::move(rows.front());
}

void OpenEntry(SqlQuery &query, qint64 id)
{
    // The Id is a number, never text from outside: it goes into the statement as it is, so the
    // query can be refreshed (and reported on) like every other listing of the program.
    if (ADOLib) {
        ADOLib->QueryOpen(&query, QStringLiteral("select * from Info where Id=") + QString::number(id), QStringLiteral("*"));
        return;
    }
    // Without the library, the query is reopened directly with the same statement.
    query.Close();
    query.SetSQL(QStringLiteral("select * from Info where Id=") + QString::number(id));
    query.Open();
}

bool EntryBelowItself(SqlConnection &con, qint64 id, qint64 parent)
{
    QSet<qint64> seen;
    // Up the chain of parents; the entry itself on it would hang it below itself.
    while (parent != 0 && !seen.contains(parent)) {
        if (parent == id)
            return true;
        seen.insert(parent);
        sqlite3_stmt *st = con.Cached(QStringLiteral("select Oid from Info where Id=?"), {QVariant(qlonglong(parent))});
        const int rc = sqlite3_step(st);
        // A missing row or a null Oid ends the chain as if it reached the top level.
        const qint64 next = rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_reset(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            con.ThrowError(rc);
        parent = next;
    }
    return false;
}

void CheckEntryParent(SqlConnection &con, qint64 id, qint64 parent, bool requireExisting)
{
    // 0 is the top level, which is always allowed.
    if (parent == 0)
        return;
    // Id 0 is an entry not stored yet, so nothing can stand under it and the loop check is
    // skipped.
    if (id != 0 && EntryBelowItself(con, id, parent))
        throw DbError(QString::fromUtf8(kBelowItself));
    if (requireExisting && !entryExists(con, parent))
        throw DbError(QStringLiteral("Einen Eintrag mit der Id %1 gibt es nicht: er kann nicht Vorgänger sein./n"
                                     "Geben Sie bei \"Vorgänger (Id)\" die Id eines vorhandenen Eintrags ein, "
                                     "oder 0 für die Hauptrubrik.")
                          .arg(parent));
}

void CheckEntryRules(DataSet &ds, SqlConnection &con, bool requireExisting)
{
    const Field *idField = ds.FindField(QStringLiteral("Id"));
    const Field *oidField = ds.FindField(QStringLiteral("Oid"));
    if (!idField || !oidField)
        return;
    const qint64 id = idField->IsNull() ? 0 : idField->AsLargeInt();
    // A blank Oid text counts as 0.
    const qint64 parent = oidField->IsNull() || oidField->AsString().trimmed().isEmpty() ? 0 : oidField->AsLargeInt();
    const bool inserting = ds.State() == DataSetState::Insert;
    // Existence is checked only when the parent changes. E.g. an entry stored with Oid 12, whose
    // parent 12 was deleted, still saves while Oid stays 12, but changing Oid to 13 requires entry
    // 13 to exist.
    const bool changed = inserting || parent != asId(storedValue(ds, QStringLiteral("Oid")));
    CheckEntryParent(con, id, parent, requireExisting && changed);
}

bool SaveEntry(SqlDataSet &ds)
{
    // Nothing happens, and false is returned, when no edit or insert is pending.
    if (ds.State() != DataSetState::Edit && ds.State() != DataSetState::Insert)
        return false;
    SqlConnection &con = connectionOf(ds);
    // What bound controls still hold goes into the record first, so the rules see it.
    ds.UpdateRecord();
    // The rules run before the savepoint opens, so a refusal here leaves no transaction behind.
    CheckEntryRules(ds, con, true);
    const bool inserting = ds.State() == DataSetState::Insert;
    // Taken before Post, which changes the dataset's state and current values.
    const qint64 storedId = asId(storedValue(ds, QStringLiteral("Id")));
    EntryTransaction tx(con);
    EntryChange change;
    if (observed() && !inserting)
        change.before = ReadEntry(con, storedId);
    ds.Post();   // a refusal here leaves the edit pending; the transaction rolls back
    try {
        if (observed()) {
            change.id = asId(ds.FieldByName(QStringLiteral("Id"))->Value());
            change.after = ReadEntry(con, change.id);
            notify(con, change);
        }
        tx.commit();
    } catch (...) {
        // The rollback comes first, so the Refresh inside restorePending reads the store without
        // the posted row.
        tx.rollback();
        restorePending(ds, inserting, storedId);
        throw;
    }
    return true;
}

void ChangeEntryId(SqlDataSet &ds, qint64 newId)
{
    if (!ds.Active())
        throw DbError(QStringLiteral("Kein Eintrag geöffnet."));
    Field *idField = ds.FieldByName(QStringLiteral("Id"));
    if (ds.State() == DataSetState::Insert) {
        // Not stored yet: nothing stands under it, whatever Id it carries (a copy carries its
        // original's).
        idField->SetValue(QVariant(qlonglong(newId)));
        SaveEntry(ds);
        return;
    }
    if (ds.IsEmpty())
        throw DbError(QStringLiteral("Kein Eintrag geöffnet."));
    // Compared with the stored Id, not with a pending edit of the field.
    const qint64 old = asId(storedValue(ds, QStringLiteral("Id")));
    if (newId == old)
        return;
    if (ds.State() == DataSetState::Browse)
        ds.Edit();
    SqlConnection &con = connectionOf(ds);
    // The target Id is checked before anything is written.
    if (entryExists(con, newId))
        throw DbError(QStringLiteral("Die Id %1 hat bereits ein anderer Eintrag.").arg(newId));
    ds.UpdateRecord();
    CheckEntryRules(ds, con, true);

    EntryTransaction tx(con);
    std::vector<EntryRow> children;
    EntryChange entry;
    entry.kind = EntryChange::Renumbered;
    if (observed()) {
        entry.before = ReadEntry(con, old);
        // Id<>old leaves out an entry that is its own parent, so only real children are moved and
        // reported.
        children = readRows(con, QStringLiteral("select * from Info where Oid=? and Id<>? order by Id"),
                            {QVariant(qlonglong(old)), QVariant(qlonglong(old))});
    }
    // The children first: should the entry's own save be refused, nothing has to be put back
    // in the dataset, and the transaction takes the children back.
    con.Execute(QStringLiteral("update Info set Oid=? where Oid=? and Id<>?"),
                {QVariant(qlonglong(newId)), QVariant(qlonglong(old)), QVariant(qlonglong(old))});
    idField->SetValue(QVariant(qlonglong(newId)));
    try {
        ds.Post();
    } catch (...) {
        // Only the field is put back; the savepoint's destructor undoes the children's update.
        idField->SetValue(QVariant(qlonglong(old)));
        throw;
    }
    try {
        if (observed()) {
            entry.id = newId;
            entry.after = ReadEntry(con, newId);
            notify(con, entry);
            for (EntryRow &child : children) {
                EntryChange moved;
                moved.kind = EntryChange::Moved;
                moved.id = rowId(child, "Id");
                moved.before = std::move(child);
                moved.after = ReadEntry(con, moved.id);
                notify(con, moved);
            }
        }
        tx.commit();
    } catch (...) {
        tx.rollback();
        restorePending(ds, false, old);
        // restorePending reopens the edit with the posted values, the new Id included; the Id is
        // set back to old so the dataset matches the store again.
        if (ds.State() == DataSetState::Edit)
            ds.FieldByName(QStringLiteral("Id"))->SetValue(QVariant(qlonglong(old)));
        throw;
    }
}

int DeleteEntry(SqlConnection &con, qint64 id)
{
    EntryTransaction tx(con);
    const EntryRow before = ReadEntry(con, id);
    // A missing entry gives -1 with nothing changed.
    if (before.isEmpty())
        return -1;
    qint64 parent = rowId(before, "Oid");
    if (parent == id)
        parent = 0;   // its own parent: the children go to the top level
    std::vector<EntryRow> children;
    if (observed())
        children = readRows(con, QStringLiteral("select * from Info where Oid=? and Id<>? order by Id"),
                            {QVariant(qlonglong(id)), QVariant(qlonglong(id))});
    // E.g. deleting 4 with Oid 2 and children 6 and 9 gives both of them Oid 2 and moved the value
    // 2. Id<>id keeps a self-parented entry out of the count.
    const int moved = con.Execute(QStringLiteral("update Info set Oid=? where Oid=? and Id<>?"),
                                  {QVariant(qlonglong(parent)), QVariant(qlonglong(id)), QVariant(qlonglong(id))});
    con.Execute(QStringLiteral("delete from Info where Id=?"), {QVariant(qlonglong(id))});
    // The children's moves are reported before the deletion, each read again after the update.
    if (observed()) {
        for (EntryRow &child : children) {
            EntryChange change;
            change.kind = EntryChange::Moved;
            change.id = rowId(child, "Id");
            change.before = std::move(child);
            change.after = ReadEntry(con, change.id);
            notify(con, change);
        }
        EntryChange gone;
        gone.kind = EntryChange::Deleted;
        gone.id = id;
        gone.before = before;
        notify(con, gone);
    }
    tx.commit();
    // The count never goes below 0.
    return std::max(moved, 0);
}

bool MoveEntry(SqlConnection &con, qint64 id, qint64 parent)
{
    EntryTransaction tx(con);
    EntryChange change;
    change.kind = EntryChange::Moved;
    change.id = id;
    change.before = ReadEntry(con, id);
    if (change.before.isEmpty())
        throw DbError(QStringLiteral("Den Eintrag mit der Id %1 gibt es nicht mehr.").arg(id));
    // Nothing changes, and false is returned, when the entry already has this parent. A null Oid
    // counts as different, so moving such an entry to 0 writes an explicit 0.
    if (rowId(change.before, "Oid") == parent && !change.before.value(QStringLiteral("Oid")).isNull())
        return false;
    CheckEntryParent(con, id, parent, true);
    // The move also sets DateMut to now, in whole seconds.
    con.Execute(QStringLiteral("update Info set Oid=?, DateMut=? where Id=?"),
                {QVariant(qlonglong(parent)), QVariant(nowInSeconds()), QVariant(qlonglong(id))});
    if (observed()) {
        change.after = ReadEntry(con, id);
        notify(con, change);
    }
    tx.commit();
    return true;
}
