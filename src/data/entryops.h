#pragma once
// The operations that change entries: open one by Id, save it, delete it (its children move up),
// give it another Id (its children follow), put it under another parent. Each runs in one
// transaction, all or nothing, and keeps the entry rules (a parent that exists, never below
// itself) whichever dataset or window calls it.
//
// Tables kept beside the entries hook in here as observers: they hear every change inside the
// operation's transaction, with the entry's stored row before and after, and write their own
// rows through the same connection; an observer that throws refuses the whole operation.

#include <QString>
#include <QVariantMap>

class DataSet;
class SqlConnection;
class SqlDataSet;
class SqlQuery;

// An entry's stored row, column by column; empty when there is no such entry.
using EntryRow = QVariantMap;

struct EntryChange
{
    enum Kind { Saved, Deleted, Renumbered, Moved };
    Kind kind = Saved;
    qint64 id = 0;       // the entry's Id after the change (the deleted entry's for Deleted)
    EntryRow before;     // empty for a new entry
    EntryRow after;      // empty for a deleted entry
};

class EntryObserver
{
public:
    virtual ~EntryObserver() = default;
    // Called inside the transaction after the operation's own statements for this entry ran.
    // Throwing (DbError) rolls the whole operation back.
    virtual void entryChanged(SqlConnection &con, const EntryChange &change) = 0;
};

// Observers are not owned; each is heard until it is removed.
void AddEntryObserver(EntryObserver *observer);
void RemoveEntryObserver(EntryObserver *observer);

// The stored row of entry id (empty when none).
EntryRow ReadEntry(SqlConnection &con, qint64 id);

// Opens query on the entry with this Id; empty when there is none.
void OpenEntry(SqlQuery &query, qint64 id);

// Saves the pending edit of the entry ds stands on. Answers false when nothing was pending.
// A refusal throws DbError and leaves the edit pending with what was typed.
bool SaveEntry(SqlDataSet &ds);

// Gives the entry ds stands on the Id newId and saves it with whatever else is pending; the
// entries under it follow it. A new entry (not stored yet) just takes the Id. A refusal throws
// DbError and leaves the edit pending under the old Id.
void ChangeEntryId(SqlDataSet &ds, qint64 newId);

// Deletes entry id; the entries under it move up to its parent. Answers how many moved, -1 when
// there is no such entry.
int DeleteEntry(SqlConnection &con, qint64 id);

// Puts entry id under parent (0: the top level). Answers false when it stood there already.
// Throws DbError for a parent the rules refuse and for an entry that is gone.
bool MoveEntry(SqlConnection &con, qint64 id, qint64 parent);

// The parent rules: an entry never stands below itself, and a parent it is given must exist.
// requireExisting is false where the parent is the one already stored (an entry whose parent
// was deleted by another program can still be saved as it is). Throws DbError.
void CheckEntryParent(SqlConnection &con, qint64 id, qint64 parent, bool requireExisting);
// The same for the record ds is about to post, parent stored before compared with the new one.
// Every post of an entry keeps an entry from standing below itself; a parent that does not exist
// is refused where requireExisting says so: in the operations above, where a person chose the
// parent. Bulk paths (import, restore, paste) may bring a child before its parent.
void CheckEntryRules(DataSet &ds, SqlConnection &con, bool requireExisting);
// Whether parent is entry id itself or lies below it.
bool EntryBelowItself(SqlConnection &con, qint64 id, qint64 parent);
