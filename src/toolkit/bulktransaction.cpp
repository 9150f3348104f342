#include "toolkit/bulktransaction.h"

#include "platform/db/sqldataset.h"
#include "platform/error.h"

BulkTransaction::BulkTransaction(DataSet *ds)
{
    auto *sql = dynamic_cast<SqlDataSet *>(ds);
    if (!sql || !sql->Connection || !sql->Connection->Connected())
        return;
    try {
        sql->Connection->Execute(QStringLiteral("begin"));
        m_connection = sql->Connection;
    } catch (const DbError &) {
        // Already inside a transaction: its owner commits.
    }
}

BulkTransaction::~BulkTransaction()
{
    if (!m_connection || !m_connection->Connected())
        return;
    try {
        m_connection->Execute(QStringLiteral("commit"));
    } catch (const DbError &) {
        // The engine ended the transaction itself (a severe error rolls it back).
    }
}
