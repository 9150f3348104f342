#pragma once
// The database library: one connection for the whole program, statements and queries with
// optional logging and translation, and the schema text turned into create statements for four
// engines ("Acc", "SQL", "FBD", "MySQL"). Engine errors travel to the caller as DbError.

#include "platform/db/sqlconnection.h"
#include "platform/db/sqldataset.h"

#include <QString>
#include <QStringList>
#include <memory>

class DataSet;

// Copies the lines of the section "[name]" of source to target (the header itself not).
// Answers whether the header was found.
bool ReadSection(const QStringList &source, QStringList &target, const QString &name, bool clear, bool keepBlank);

class TADOLib
{
public:
    TADOLib();
    ~TADOLib();
    TADOLib(const TADOLib &) = delete;
    TADOLib &operator=(const TADOLib &) = delete;

    int Log = 0;                        // 0 off, 1 show every statement, 2 append it to log.txt
    SqlConnection *ADOCon = nullptr;    // the connection in use (not owned)
    QString ConStr;                     // connection text last given to ADOOpen, completed
    QString SQLDialect;                 // "Acc", "SQL", "FBD", "MySQL"
    QString FieldStart;                 // identifier quotes of the dialect
    QString FieldEnd;
    bool Exclusive = false;
    QStringList DBCom;                  // the schema text
    QStringList EngMap;                 // name=value lines
    QStringList SqlChg;                 // statement translations, name=value lines
    QStringList sTemp;                  // lines of one schema section
    std::unique_ptr<SqlQuery> ADOQuery; // used by getMaxId, getRecCt and QueryOpen(sql, Eng)

    bool ADOOpen(SqlConnection *ADO, const QString &conStr, const QString &DB, const QString &Usr, const QString &Pw);
    int ADOExec(const QString &sql, const QString &Eng);
    int ADOExec(const QStringList &sql, const QString &Eng);
    int ADOExec(SqlConnection *ADO, const QString &sql, const QString &Eng);
    bool QueryOpen(const QString &sql, const QString &Eng);
    bool QueryOpen(SqlQuery *query, const QString &sql, const QString &Eng);
    qint64 getMaxId(const QString &Tab, const QString &Field, int inc);
    // The lowest whole number from 1 up to limit that no row has in Field; 0 when all are taken.
    qint64 getFreeId(const QString &Tab, const QString &Field, qint64 limit);
    int getRecCt(const QString &Tab);
    QString GetTableNames();
    QString GetFieldNames(const QString &Tab);
    bool CreateAllTables(const QString &Tabs);
    QString getCreateTable(const QString &tab, const QStringList &fl);
    QString getCreateIndex(const QString &tab, const QString &idx);
    void CreaEngMap(const QString &Eng);
    QString getSql(const QString &sql);

    // Engine map lookups, name ignoring case; empty when there is no entry.
    QString EngValue(const QString &name) const;
    bool HasEngValue(const QString &name) const;

private:
    void SetEngValue(const QString &name, const QString &value);
    QString Prepare(QString sql, const QString &Eng);   // translation and logging
    QString ScalarQuery(const QString &sql);
};

// The one database library of the program, created in main.
extern TADOLib *ADOLib;

// Change-capture helper: remembers per dataset name whether the last change was an edit ("0")
// or an insert ("1"), and reopens a dataset after an insert was posted, staying on the record.
class TMyAdo
{
public:
    QStringList Data;   // dataset name=state lines

    // Hooks AfterEdit, AfterInsert, AfterPost and AfterRefresh where the dataset has none.
    void Assign(DataSet *ds);
    void AfterEdit(DataSet &ds);
    void AfterInsert(DataSet &ds);
    void AfterPost(DataSet &ds);
    void AfterRefresh(DataSet &ds);

    QString State(const QString &name) const;

private:
    void SetState(const QString &name, const QString &value);
};

// Created when the program loads, released when it ends.
extern TMyAdo *MyAdo;
