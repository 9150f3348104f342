#pragma once
// The info store: owns the program's database "info.mdb", its connection and the three datasets
// every window reads and changes entries through, and enforces the rules of a saved entry.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class DataSet;
class DataSource;
class SqlConnection;
class SqlQuery;
class SqlTable;

// The hidden holder of the schema text.
class TVarForm
{
public:
    TVarForm();
    QStringList DBCom;   // the schema text, line by line
};

class Tdbm : public QObject
{
    Q_OBJECT
public:
    explicit Tdbm(QObject *parent = nullptr);
    ~Tdbm() override;

    QString AccDatei;                              // full name of info.mdb
    std::unique_ptr<SqlConnection> ADOConnection1;
    std::unique_ptr<SqlQuery> aInfo;
    std::unique_ptr<SqlQuery> aInfoList;
    std::unique_ptr<SqlTable> aIni;
    DataSource *dsInfo;

    // Called at the end of DBOpen to list the top level (the main window's List_Id_0).
    std::function<void()> AfterOpen;

    // The store (or its folder) was found read-only and opened for reading only; OpenNotice
    // says so in words for the status bar (empty otherwise).
    bool ReadOnly = false;
    QString OpenNotice;

    // Opens (or reopens) the database, creating and seeding it when needed. Throws DbError.
    void DBOpen();
    void AddSeedEntry(int id, const QString &name);
    void aInfoNewRecord(DataSet &ds);
    void aInfoBeforePost(DataSet &ds);

private:
    // Opens file, adds missing tables and keys, the version and the seed entries.
    void prepareStore(const QString &file);
    void closeStore();
    // Gives every table of the schema its declared key where it lacks it and the rows allow;
    // tells the user which table keeps going without one, and why.
    void ensureDeclaredKeys();
    // Gives every table of the schema the columns it declares and the table lacks (a store
    // made by an older or foreign program); tells the user which column cannot be added.
    void ensureDeclaredColumns();
};

// Indexes of our own beside the schema's keys, created when missing: the parent index lets a
// level (top or children) be listed in order without reading the table.
void AddInfoIndexes(SqlConnection &con);

// The statement listing the entries under one parent (bound to "?"), in Id order: Id and
// Title, and with withChildFlag a third column telling whether the entry has children.
QString ChildListingSql(bool withChildFlag);
// The parent index's Oids from one Id to another ("?" ... "?"), in order: walked beside a level's
// listing it tells which of the level's entries have children.
QString ParentsInRangeSql();
// The highest Id under a parent ("?").
QString LastChildSql();
// The entries under a parent ("?") after an Id ("?"), with the children flag looked up per entry.
QString ChildListingAfterSql();
// The statement listing the top level: Id, Oid, Title and Children (whether it has any);
// parentIndex: the store has the parent index (a store opened read-only may lack it).
// fields: other columns of the entry table instead ("Id,Oid,Title,Tag"; names of the program's
// own, never outside input).
QString TopLevelListingSql(bool parentIndex, const QString &fields = QString());
bool HasParentIndex(SqlConnection &con);
// Reads the entries under parent straight from the engine (no dataset), row by row; the title
// is the engine's UTF-8 text, valid during the call. Answers how many were read. Throws DbError.
int ListChildEntries(SqlConnection &con, qint64 parent, bool withChildFlag,
                     const std::function<void(qint64 id, const char *title, int titleBytes, bool hasChildren)> &row);

// The highest Id an entry can have (the key is a 32-bit column in every engine the program serves).
constexpr qint64 kMaxEntryId = 2147483647;
// Reads an Id typed by the user: a whole number from 1 to kMaxEntryId, else false with a message.
bool ParseEntryId(const QString &text, qint64 &id, QString &error);

// What the status bar says of a store opened for reading only: why (the file or its folder
// may not be written) and whether its latest entries, still in the write-ahead log, are shown.
QString ReadOnlyNotice(const SqlConnection &con);

// Key/value rows in a table whose first column is the key and second the value.
bool StoreKeyValue(DataSet *table, const QString &key, const QString &value, bool deleteIfEmpty);

extern Tdbm *dbm;
extern TVarForm *VarForm;
