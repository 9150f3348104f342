#include "platform/db/datasource.h"

#include "platform/db/dataset.h"

#include <algorithm>

DataSource::DataSource(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<Field *>();
}

DataSource::~DataSource()
{
    if (m_dataSet)
        m_dataSet->DetachSource(this);
}

void DataSource::setDataSet(DataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->DetachSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AttachSource(this);
    Q_EMIT dataSetChanged();
}

int DataSource::addRecordWriter(RecordWriter writer)
{
    const int id = m_nextWriter++;
    m_writers.push_back({id, std::move(writer)});
    return id;
}

void DataSource::removeRecordWriter(int id)
{
    std::erase_if(m_writers, [id](const Writer &w) { return w.id == id; });
}

void DataSource::announceUpdateRecord()
{
    // A writer may remove itself or another one while it runs: call those of the moment by id.
    std::vector<int> ids;
    ids.reserve(m_writers.size());
    for (const Writer &w : m_writers)
        ids.push_back(w.id);
    for (const int id : ids) {
        const auto it = std::find_if(m_writers.begin(), m_writers.end(), [id](const Writer &w) { return w.id == id; });
        if (it == m_writers.end())
            continue;
        const RecordWriter write = it->write;   // a copy: the list may change under the call
        write();
    }
}
