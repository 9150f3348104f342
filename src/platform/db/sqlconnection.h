#pragma once
// A connection to a database. The Access connection texts the program uses select the embedded
// engine (an SQLite file); server connection texts are recognised and refused with a message
// naming the server. Statements are sent in the Access dialect and rewritten for the engine.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QTemporaryDir;
struct sqlite3;
struct sqlite3_stmt;

struct SqliteCloser
{
    void operator()(sqlite3 *db) const;
};
struct StatementFinalizer
{
    void operator()(sqlite3_stmt *stmt) const;
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Used from one thread only (the interface thread), like the datasets on it.
class SqlConnection
{
public:
    SqlConnection();
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    QString ConnectionString;
    QString DefaultDatabase;

    // Throws DbError (missing file, not a database, server engine, engine error).
    void Open(const QString &user = QString(), const QString &password = QString());
    void Close();
    bool Connected() const { return m_db != nullptr; }
    QString FileName() const { return m_file; }
    // The file or its folder is marked read-only (or may not be written): it was opened for
    // reading only.
    bool ReadOnly() const { return m_readOnly; }
    // Opened for reading because the folder (not only the file) may not be written.
    bool ReadOnlyFolder() const { return m_readOnlyFolder; }
    // What became of the write-ahead log of a store opened for reading.
    enum class LogState { None, Read, Unread };
    LogState ReadOnlyLog() const { return m_log; }
    // The file at FileName() is no longer the one this connection opened (replaced, moved or
    // deleted while open). Once so, every commit is refused.
    bool FileReplaced();

    // The file named by an Access connection text ("DBQ=" or "Data Source="), else empty.
    static QString FileOfConnectionString(const QString &connectionString);
    // The server engine a connection text names ("MySQL", "Firebird" …), empty for ours.
    static QString ServerOfConnectionString(const QString &connectionString);

    // Runs one or more statements (";"-separated) with bound parameters ("?" in order).
    // Returns the rows changed by insert, update and delete statements, -1 when none ran.
    int Execute(const QString &sql, const QVariantList &params = QVariantList());

    // Prepares one statement (translated) and binds the parameters; throws DbError.
    StatementPtr Prepare(const QString &sql, const QVariantList &params = QVariantList());
    void ThrowError(int code = 0) const;   // the engine's message as DbError
    // A statement kept prepared by the connection for statements sent again and again (every
    // post of a dataset): reset, parameters bound. Owned by the connection; valid until the
    // next call with the same text or until Close. Throws DbError.
    sqlite3_stmt *Cached(const QString &sql, const QVariantList &params = QVariantList());
    // Runs one statement through the cache; answers the rows changed.
    int ExecuteCached(const QString &sql, const QVariantList &params = QVariantList());
    sqlite3 *Handle() const { return m_db.get(); }
    qint64 LastInsertRowId() const;
    int Changes() const;

    QStringList TableNames() const;                  // user tables, by name
    QStringList FieldNames(const QString &table) const;

    // A new, empty database file (refuses to overwrite an existing file that is not empty).
    static void CreateDatabase(const QString &fileName);
    // The engine's own functions and text comparison; every handle on a store needs them.
    static void RegisterFunctions(sqlite3 *db);
    // Writes a compacted copy of the open database to fileName.
    void CompactInto(const QString &fileName);

private:
    int ExecuteOne(const QString &statement, const QVariantList &params, int &paramOffset);
    void MakePrimaryKey(const QString &table, const QString &name, const QStringList &columns);
    void AddAutoIncrementTriggers(const QString &table);

    static int CommitHook(void *self);
    [[noreturn]] void ThrowReplaced() const;

    std::unique_ptr<sqlite3, SqliteCloser> m_db;
    QString m_file;
    bool m_readOnly = false;
    bool m_readOnlyFolder = false;
    LogState m_log = LogState::None;
    // A store read with its log is read from a private copy, kept here while open.
    std::unique_ptr<QTemporaryDir> m_copy;
    // Device and inode of the file as opened; a commit goes ahead only while the name still
    // leads to them.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    bool m_replaced = false;
    mutable bool m_logSettled = false;
    // Translated statements by their original text: the same few statements are sent again
    // and again (every post of a dataset), and translating them shows in profiles.
    QHash<QString, QString> m_translated;
    QHash<QString, sqlite3_stmt *> m_cached;
    void DropCached();
    QString Translated(const QString &sql);
};

// Binds a value to a statement parameter: dates as ISO text, booleans as 0/1.
void BindValue(sqlite3_stmt *stmt, int index, const QVariant &value);
