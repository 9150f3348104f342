#pragma once
// A grid over the dataset behind a data source. The model reads the dataset's rows where they
// are (no copy, the cursor is never moved to paint); the grid's current row follows the
// dataset's cursor and moves it when the user picks another row. Columns name fields; without
// columns every field is shown in its own order.

#include "platform/db/datasource.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTableView>

class DataSet;
class Field;

class DBGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DBGridModel(QObject *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    DataSet *dataSet() const;

    // Columns by field name; an empty list shows all fields.
    void setColumns(const QStringList &fieldNames);
    const QStringList &columns() const { return m_columns; }
    // The field shown in a column, nullptr when the dataset is closed or lacks it.
    Field *fieldAt(int column) const;
    QString fieldNameAt(int column) const;

    // Column headings by field name, in place of the field's display label (the stored names
    // stay what the columns and layouts go by).
    QHash<QString, QString> headings;
    QString headingOf(const QString &fieldName) const;

    bool readOnly = false;
    QColor alternateColor;   // invalid: off; else the background of records 1, 3, 5, ...

    // Grid rows and dataset positions: a pending insert is a row of its own.
    int currentRow() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

Q_SIGNALS:
    void cursorMoved();   // the dataset's cursor or state changed

private:
    void datasetChanged();
    void rowInserted(int position);
    void rowRemoved(int position);
    void fieldChanged(Field *field);
    void resync();
    int liveRowCount() const;
    const QVariant *rowValues(int row, bool &buffered) const;
    QList<Field *> visibleFields() const;

    QPointer<DataSource> m_source;
    QStringList m_columns;
    QList<Field *> m_fields;   // resolved columns; rebuilt when the dataset changes
    int m_count = 0;           // the row count the view knows
    int m_fieldCount = 0;
    DataSet *m_boundTo = nullptr;
};

class DBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_model->dataSource(); }
    DataSet *dataSet() const { return m_model->dataSet(); }
    DBGridModel *gridModel() const { return m_model; }

    // Columns: cleared, added one by one (width <= 0 keeps the natural width), read back in
    // the order the user sees them.
    void clearColumns();
    void addColumn(const QString &fieldName, int width = 0);
    // All columns at once (one rebuild); widths <= 0 or missing keep the natural width.
    void setColumns(const QStringList &fieldNames, const QList<int> &widths = {});
    // Headings by field name; fields without one show their display label.
    void setHeadings(const QHash<QString, QString> &headings);
    int columnCountShown() const;
    QString columnField(int visual) const;
    int columnWidthAt(int visual) const;
    void setColumnWidthAt(int visual, int width);
    // The width a column of the field takes by itself: its title or its display width.
    int naturalWidth(int logical) const;
    // The most a column without a requested width takes when the rows come (again); 0: no limit.
    // Keeps a wide text field from pushing the other columns out of sight after a reopen.
    void setNaturalLimit(int width) { m_naturalLimit = width; }

    // Editable (editing on, cells selected) or read-only (rows selected).
    void setEditable(bool on);
    bool editable() const { return m_editable; }
    void setAlternateColor(const QColor &colour);

    // The field of the current column, nullptr without one.
    Field *selectedField() const;

    int Tag = 0;   // set to 1 when the user moved a column; the owner consumes it

    // Moves the grid to the dataset's current record.
    void followCursor();

Q_SIGNALS:
    void titleClicked(const QString &fieldName);
    void cellDoubleClicked(const QString &fieldName);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void resetWidths();
    bool moveDataSet(int row);
    DBGridModel *m_model;
    QList<int> m_widths;   // requested widths per logical column, 0: natural
    int m_naturalLimit = 0;
    bool m_following = false;
    bool m_editable = true;
};
