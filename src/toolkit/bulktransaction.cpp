/*
 * Opens an engine transaction with "begin" on a connected SqlDataSet's connection and ends it with
 * "commit" on Commit or in the destructor. m_connection is set only after a successful begin and
 * is cleared by Commit, so a second Commit, or the destructor after one, does nothing and answers
 * true.
 */
#include "toolkit/bulktransaction.h"

#include "platform/db/sqldataset.h"
#include "platform/error.h"
#include "toolkit/recordcommand.h"

#include <sqlite3.h>

BulkTransaction::BulkTransaction(DataSet *ds)
{
    auto *sql = dynamic_cast<SqlDataSet *>(ds);
    if (!sql || !sql->Connection || !sql->Connection->Connected())
        return;
    try {
        sql->Connection->Execute(QStringLiteral("begin"));
        m_connection = sql->Connection;
        m_dataSet = ds;
    } catch (const DbError &) {
        // Already inside a transaction: its owner commits.
    }
}

BulkTransaction::~BulkTransaction()
{
    Commit();
}

bool BulkTransaction::Commit()
{
    SqlConnection *con = m_connection;
    m_connection = nullptr;
    if (!con || !con->Connected())
        return true;
    try {
        con->Execute(QStringLiteral("commit"));
        return true;
    } catch (const DbError &e) {
        // A refused commit may leave the transaction open: nothing of it may be kept later.
        if (!sqlite3_get_autocommit(con->Handle()))
            sqlite3_exec(con->Handle(), "rollback", nullptr, nullptr, nullptr);
        LastRecordError() = e.message();
        RecordErrorLog().append(e.message());
    }
    try {
        m_dataSet->Refresh();
    } catch (const DbError &) {
    }
    return false;
}
