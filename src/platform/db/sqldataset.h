#pragma once
// The engine datasets: a query (statement) and a table (by name). Opening runs the statement
// and buffers every row. A select over one table can be changed: posts and deletes become
// insert, update and delete statements with bound values, keyed by the primary key (or by all
// original values when the table has none).

#include "platform/db/dataset.h"
#include "platform/db/sqlconnection.h"

#include <QHash>

// Field type and size from a declared column type ("varchar(50)", "memo", "autoincrement" …).
FieldDef FieldDefFromDeclType(const QString &name, const QString &declType);

class SqlDataSet : public DataSet
{
public:
    SqlConnection *Connection = nullptr;
    QVariantList Params;   // bound to "?" in order

    bool IsEngineDataSet() const override { return true; }
    bool CanModify() const override;
    QString UpdateTable() const { return m_table; }   // empty when the result is read-only
    QStringList KeyFields() const;
    // Runs the statement and calls eachRow while the dataset stands on each row in turn,
    // without buffering the rows: for work that reads every row once. begin runs first, once
    // the fields exist (also for an empty result). The dataset must be closed, is read-only
    // meanwhile and closed again afterwards. Answers the rows read.
    int StreamRows(const std::function<void()> &begin, const std::function<void()> &eachRow);

protected:
    virtual QString SelectText() const = 0;
    void LoadRows(std::vector<FieldDef> &defs, std::vector<RowPtr> &rows) override;
    void ReleaseRows() override;
    void StoreInsert(QVariant *values) override;
    void StoreUpdate(const QVariant *oldValues, const QVariant *newValues) override;
    void StoreDelete(const QVariant *values) override;
    std::vector<int> KeyFieldIndexes() const override { return m_hasPrimaryKey ? m_key : std::vector<int>(); }
    SqlConnection &Conn() const;

private:
    // Throws DbError "Der Eintrag wurde inzwischen von anderer Stelle geändert." when the stored
    // row no longer holds the values read (another program or window changed it meanwhile).
    void RefuseChangedUnderneath(const QVariant *oldValues);
    QString WhereKey(const QVariant *values, QVariantList &params) const;
    void ApplyFieldAttributes();

    QString m_table;
    std::vector<QString> m_origin;    // column of the update table per field, empty for expressions
    std::vector<int> m_key;           // primary key fields, else all updatable fields
    bool m_hasPrimaryKey = false;
    std::vector<bool> m_notNull;
    // The engine may fill a column left empty (default, row number, generated) and triggers
    // may change any: only such columns are read back after an insert.
    std::vector<bool> m_engineFills;
    bool m_hasTriggers = false;
    // Statement texts of inserts, made once per opening for each set of filled columns.
    struct InsertPlan
    {
        QString insertText;
        QString readBackText;          // empty: the row holds just what was posted
        std::vector<int> readBack;     // fields of the read-back columns, in order
    };
    QHash<QByteArray, InsertPlan> m_insertPlans;
    const InsertPlan &PlanInsert(const QByteArray &filled);
};

class SqlQuery : public SqlDataSet
{
public:
    QString ClassName() const override { return QStringLiteral("SqlQuery"); }
    QString SQL() const { return m_sql; }
    void SetSQL(const QString &sql);   // closes the query
    // Runs the statement without a result; answers the rows changed (-1 when none).
    int ExecSQL();

protected:
    QString SelectText() const override { return m_sql; }

private:
    QString m_sql;
};

class SqlTable : public SqlDataSet
{
public:
    QString ClassName() const override { return QStringLiteral("SqlTable"); }
    QString TableName() const { return m_name; }
    void SetTableName(const QString &name);   // closes the table

protected:
    QString SelectText() const override;

private:
    QString m_name;
};
