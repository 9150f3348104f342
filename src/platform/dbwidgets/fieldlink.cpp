/*
 * Relays the signals of a data source to one control through a reload callback, and puts the
 * dataset into edit or writes a field value on the control's behalf. Setting the source or the
 * field name reloads the control at once. Every dataset, record and state change also reloads it,
 * and a field change does so only when it concerns the bound field or all fields. While edit or
 * write runs, m_writing is set, so the echo of these changes does not reload the control in the
 * middle of its own write.
 */
#include "platform/dbwidgets/fieldlink.h"

#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/error.h"

FieldLink::FieldLink(QObject *parent, std::function<void()> reload) : QObject(parent), m_reload(std::move(reload)) {}

void FieldLink::setDataSource(DataSource *source)
{
    // Setting the same source again does nothing, so it causes no extra reload.
    if (m_source == source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &DataSource::dataSetChanged, this, &FieldLink::changed);
        connect(m_source, &DataSource::recordChanged, this, &FieldLink::changed);
        connect(m_source, &DataSource::stateChanged, this, &FieldLink::changed);
        connect(m_source, &DataSource::fieldChanged, this, &FieldLink::fieldChanged);
        // When the source is destroyed, the link forgets it and the control reloads with no field,
        // so no dangling pointer is kept.
        connect(m_source, &QObject::destroyed, this, [this]() { m_source = nullptr; changed(); });
    }
    changed();
}

void FieldLink::setFieldName(const QString &name)
{
    m_fieldName = name;
    changed();
}

DataSet *FieldLink::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

Field *FieldLink::field() const
{
    DataSet *ds = dataSet();
    if (!ds || !ds->Active() || m_fieldName.isEmpty())
        return nullptr;
    return ds->FindField(m_fieldName);
}

bool FieldLink::editing() const
{
    DataSet *ds = dataSet();
    return ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert);
}

bool FieldLink::canModify() const
{
    DataSet *ds = dataSet();
    Field *f = field();
    return ds && f && !f->ReadOnly && ds->CanModify();
}

bool FieldLink::edit()
{
    if (editing())
        return true;
    DataSet *ds = dataSet();
    // An empty dataset has no record to edit, so false is returned and the caller decides what to
    // do instead.
    if (!canModify() || ds->IsEmpty())
        return false;
    m_writing = true;
    try {
        ds->Edit();
    } catch (const DbError &) {
        m_writing = false;
        return false;
    }
    m_writing = false;
    // Edit may return without reaching an editing state, so the result is read back from the
    // state.
    return editing();
}

bool FieldLink::write(const QVariant &value)
{
    if (!edit())
        return false;
    Field *f = field();
    if (!f)
        return false;
    m_writing = true;
    try {
        f->SetValue(value);
    } catch (const DbError &) {
        m_writing = false;
        return false;
    }
    m_writing = false;
    return true;
}

void FieldLink::changed()
{
    if (!m_writing && m_reload)
        m_reload();
}

void FieldLink::fieldChanged(Field *f)
{
    if (m_writing)
        return;
    // A null field stands for a change to all fields. Names are compared without regard to case.
    if (!f || f->FieldName().compare(m_fieldName, Qt::CaseInsensitive) == 0)
        changed();
}
