#include "platform/db/datasource.h"

#include "platform/db/dataset.h"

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
