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
    ~BulkTransaction();   // commits what was posted, when Commit was not called
    BulkTransaction(const BulkTransaction &) = delete;
    BulkTransaction &operator=(const BulkTransaction &) = delete;

    bool Active() const { return m_connection != nullptr; }
    // Commits what was posted; true when it is stored (or the transaction is the caller's).
    // When the engine refuses (disk full, an error of the disk, the store file replaced)
    // nothing of it is kept: false, the engine's message goes to the record error log and is
    // the last record error, and the dataset is read anew so it shows what the store holds.
    bool Commit();

private:
    DataSet *m_dataSet = nullptr;
    SqlConnection *m_connection = nullptr;
};
