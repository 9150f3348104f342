#pragma once
// Links bound controls to a dataset. Controls connect to the signals; the dataset announces
// nothing while its controls are disabled and one dataSetChanged() when they are enabled again.

#include <QObject>

#include <functional>
#include <vector>

class DataSet;
class Field;
Q_DECLARE_OPAQUE_POINTER(Field *)

class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(DataSet *dataSet);

    // Controls that hold changes of their own (a large body, say) register a writer here. The
    // dataset calls every writer before a post and whenever it reads the edited record as a
    // whole; a writer puts its changes into the fields then. A writer may refuse by throwing
    // DbError, which stops the post and reaches whoever asked for it. The writers are called
    // directly from the dataset's own call, never through Qt's signals, so a refusal is an
    // ordinary exception. The id returned removes the writer again.
    using RecordWriter = std::function<void()>;
    int addRecordWriter(RecordWriter writer);
    void removeRecordWriter(int id);

    // Called by the dataset.
    void announceDataSet() { Q_EMIT dataSetChanged(); }
    void announceRecord() { Q_EMIT recordChanged(); }
    void announceState() { Q_EMIT stateChanged(); }
    void announceField(Field *field) { Q_EMIT fieldChanged(field); }
    void announceUpdateRecord();
    void announceRowInserted(int position) { Q_EMIT rowInserted(position); }
    void announceRowRemoved(int position) { Q_EMIT rowRemoved(position); }
    void forgetDataSet() { m_dataSet = nullptr; }

Q_SIGNALS:
    void dataSetChanged();          // opened, closed, refreshed, filtered, posted, deleted
    void recordChanged();           // the cursor moved to another record
    void stateChanged();            // browse, edit, insert, inactive
    void fieldChanged(Field *field); // a value of the edited record changed
    // One row came or went at a view position (a pending insert counts as a row); sent before
    // the dataSetChanged() of the same operation, so a grid can skip its full reset.
    void rowInserted(int position);
    void rowRemoved(int position);

private:
    DataSet *m_dataSet = nullptr;
    struct Writer
    {
        int id;
        RecordWriter write;
    };
    std::vector<Writer> m_writers;
    int m_nextWriter = 1;
};
