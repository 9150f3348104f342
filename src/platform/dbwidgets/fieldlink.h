#pragma once
// Connects one control to one field of the dataset behind a data source: tells the control when
// to show the field again, and puts the dataset into edit when the user starts typing.

#include <QObject>
#include <QString>
#include <functional>

class DataSet;
class DataSource;
class Field;

class FieldLink : public QObject
{
    Q_OBJECT
public:
    explicit FieldLink(QObject *parent, std::function<void()> reload);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    void setFieldName(const QString &name);
    const QString &fieldName() const { return m_fieldName; }

    DataSet *dataSet() const;
    // The bound field, or nullptr when the dataset is closed or has no such field.
    Field *field() const;
    // True when the dataset is in edit or insert state.
    bool editing() const;
    // Puts the dataset into edit (or leaves it in insert); false when it cannot be changed.
    bool edit();
    // Writes a value typed by the user; false when the field cannot take it now.
    bool write(const QVariant &value);
    bool canModify() const;
    // True while the link itself writes, so the control ignores the echo of its own change.
    bool writing() const { return m_writing; }

private:
    void changed();
    void fieldChanged(Field *f);

    DataSource *m_source = nullptr;
    QString m_fieldName;
    std::function<void()> m_reload;
    bool m_writing = false;
};
