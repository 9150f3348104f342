#pragma once
// Runs a bulk operation on an engine dataset inside one engine transaction, so thousands of
// posts do not each wait for the disk. Every post stays its own statement: one the engine
// rejects is undone alone and the others are kept. A transaction that is already open (the
// caller's) is left to its owner.

class DataSet;
class SqlConnection;

class BulkTransaction
{
public:
    explicit BulkTransaction(DataSet *ds);
    ~BulkTransaction();   // commits what was posted
    BulkTransaction(const BulkTransaction &) = delete;
    BulkTransaction &operator=(const BulkTransaction &) = delete;

    bool Active() const { return m_connection != nullptr; }

private:
    SqlConnection *m_connection = nullptr;
};
