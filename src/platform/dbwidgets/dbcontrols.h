#pragma once
// Data-aware controls: an edit, a memo and a read-only text, each showing one field of the
// current record of a data source. Typing puts the dataset into edit and writes the field.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

class DataSource;
class Field;
class FieldLink;

class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);
    void setDataSource(DataSource *source);
    void setDataField(const QString &name);
    QString dataField() const;
    // The bound field; nullptr when the dataset is closed or has no such field.
    Field *field() const;
    // Shows the field's value again, dropping what was typed.
    void reload();

private:
    void userEdited(const QString &text);
    FieldLink *m_link;
};

class DBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    void setDataSource(DataSource *source);
    void setDataField(const QString &name);
    void reload();

protected:
    void insertFromMimeData(const QMimeData *source) override;

private:
    void userEdited();
    FieldLink *m_link;
    bool m_loading = false;
};

class DBText : public QLabel
{
    Q_OBJECT
public:
    explicit DBText(QWidget *parent = nullptr);
    void setDataSource(DataSource *source);
    void setDataField(const QString &name);
    void reload();

private:
    FieldLink *m_link;
};
