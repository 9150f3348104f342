#pragma once
// The dataset every data-handling part of the program works on: a buffered set of rows with a
// cursor, an edit buffer, events, bookmarks and a client-side filter. Subclasses supply the rows
// (an engine query, a table, or memory) and write changes back.

#include "platform/db/field.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class DataSource;
class FilterExpression;
class RowPool;

enum class DataSetState { Inactive, Browse, Edit, Insert };

enum LocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

// One buffered record, with its values in the same allocation (a dataset holds many of them).
// The serial identifies it for bookmarks while the dataset is open.
struct DataRow
{
    quint64 serial = 0;
    int count = 0;
    bool pooled = false;   // memory belongs to the dataset's row pool
    QVariant *values = nullptr;
};
struct DataRowDeleter
{
    void operator()(DataRow *row) const;
};
using RowPtr = std::unique_ptr<DataRow, DataRowDeleter>;

class DataSet
{
public:
    using Event = std::function<void(DataSet &)>;

    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    QString Name;   // the object name; the change-capture helper keys on it

    // The engine datasets answer true; the toolkit treats them differently on refresh.
    virtual bool IsEngineDataSet() const { return false; }
    virtual QString ClassName() const = 0;

    // Life cycle
    void Open();
    void Close();              // a pending edit is discarded
    bool Active() const { return m_state != DataSetState::Inactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    void Refresh();            // re-reads the rows and keeps the current record where possible
    DataSetState State() const { return m_state; }
    bool Modified() const { return m_modified; }

    // Cursor
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    int RecNo() const;         // 1-based, 0 without a record
    void SetRecNo(int recNo);
    int RecordCount() const;   // rows passing the filter
    bool IsEmpty() const { return m_view.empty(); }
    // Read-only access for grids: the stored values of the record at a 0-based view position
    // (without a pending edit), nullptr outside the view. Never moves the cursor.
    const QVariant *ViewValues(int position) const
    {
        return position >= 0 && position < int(m_view.size()) ? m_view[size_t(position)]->values : nullptr;
    }
    // The view position a pending insert stands at, -1 without one.
    int InsertPosition() const { return m_state == DataSetState::Insert ? m_insertAt : -1; }
    // The view position of the current record, -1 without one (a pending insert not counted).
    int CurrentPosition() const { return m_cur; }

    // Editing. Navigation, Append, Insert and Refresh end a pending edit first (post when
    // modified, else cancel).
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    virtual bool CanModify() const;
    bool ReadOnly = false;
    void CheckBrowseMode();    // ends a pending edit as navigation does
    // Bound controls that keep pending changes to themselves write them into the record.
    // Runs before every post and also while controls are disabled: nothing typed is lost.
    void UpdateRecord();
    // Marks the edited record changed before its values are written (a control that writes
    // them only on UpdateRecord). No effect outside Edit and Insert.
    void MarkModified();

    // Fields
    const std::vector<Field *> &Fields() const { return m_fieldPtrs; }
    int FieldCount() const { return int(m_fieldPtrs.size()); }
    Field *FieldAt(int index) const;
    Field *FieldByName(const QString &name) const;   // throws DbError when missing
    Field *FindField(const QString &name) const;     // nullptr when missing; case ignored
    QStringList FieldNames() const;

    // Bookmarks: opaque; GotoBookmark throws when the record is gone.
    QByteArray GetBookmark() const;
    void GotoBookmark(const QByteArray &bookmark);
    bool BookmarkValid(const QByteArray &bookmark) const;

    // Client-side filter. Setting a text that does not parse throws and keeps the old one.
    QString Filter() const { return m_filterText; }
    void SetFilter(const QString &text);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool on);

    // Finds the first record whose fields (";"-separated) equal the values (one value, or a
    // QVariantList with one per field); moves there and answers true, else stays.
    bool Locate(const QString &fieldNames, const QVariant &values, int options = 0);

    // Bound controls: counted; nothing is announced while disabled, one refresh afterwards.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Events. BeforePost, BeforeDelete, BeforeEdit and BeforeInsert abort by throwing.
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforePost, AfterPost, BeforeEdit, AfterEdit, BeforeInsert, AfterInsert, OnNewRecord;
    Event BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    Event AfterRefresh;

    // Used by Field.
    QVariant FieldValue(int index) const;
    void SetFieldValue(int index, const QVariant &value);
    // Used by DataSource.
    void AttachSource(DataSource *source);
    void DetachSource(DataSource *source);

protected:
    // Subclass hooks. LoadRows fills the field definitions (when it owns them) and the rows.
    virtual void LoadRows(std::vector<FieldDef> &defs, std::vector<RowPtr> &rows) = 0;
    virtual void ReleaseRows() {}
    // Write a change back. Insert may fill values the store assigns (keys, defaults).
    virtual void StoreInsert(QVariant *values) { (void)values; }
    virtual void StoreUpdate(const QVariant *oldValues, const QVariant *newValues)
    {
        (void)oldValues;
        (void)newValues;
    }
    virtual void StoreDelete(const QVariant *values) { (void)values; }
    // Fields whose values identify a record across a reopen (for bookmarks); empty: none.
    virtual std::vector<int> KeyFieldIndexes() const { return {}; }
    // Called after a post changed the rows; a subclass that keeps them sorted reorders the
    // storage here and answers true.
    virtual bool ReorderRows() { return false; }
    // False for datasets whose rows live only in memory: Refresh keeps them.
    virtual bool CanReload() const { return true; }

    // Streaming: a closed dataset is opened on one buffer row that the subclass refills for
    // each row of its result, for work that reads every row once (export) and needs no
    // buffer of them all. Nothing is announced to bound controls. BeginStream answers the
    // values of that row; EndStream closes the dataset again.
    QVariant *BeginStream(const std::vector<FieldDef> &defs);
    void EndStream();

    RowPtr NewRow(int fieldCount) const;
    std::vector<RowPtr> &Rows() { return m_rows; }
    void RebuildView(DataRow *keepCurrent);
    DataRow *CurrentRow() const { return m_cur >= 0 ? m_view[size_t(m_cur)] : nullptr; }
    void NotifyDataSetChanged();
    // Builds the field objects from definitions; keeps the old objects when nothing changed.
    void SetupFields(const std::vector<FieldDef> &defs);
    void ResetFields();   // drops the field objects (definitions changed)
    std::vector<std::unique_ptr<Field>> m_fields;

private:
    enum class Change { DataSet, Record, State, Field, RowInserted, RowRemoved };
    void Notify(Change change, Field *field = nullptr, int position = -1);
    void CheckActive() const;
    void SetCursor(int viewIndex, bool bof, bool eof);
    void StartInsert(int viewIndex);
    void Scrolled();
    void ValidateBuffer();
    bool RowPasses(const DataRow *row) const;
    int FindView(quint64 serial) const;
    int FindByKey(const QVariantList &key) const;
    void ApplyFilter(std::unique_ptr<FilterExpression> expr, const QString &text, bool on);
    // What LoadRows read, with the pool its rows live in (declared first, so the rows go first).
    struct Loaded
    {
        std::unique_ptr<RowPool> pool;
        std::vector<RowPtr> rows;
        std::vector<FieldDef> defs;
    };
    Loaded LoadAll();

    std::vector<Field *> m_fieldPtrs;
    std::vector<RowPtr> m_rows;   // storage order
    std::vector<DataRow *> m_view;                  // rows passing the filter, in order
    int m_cur = -1;
    bool m_bof = true, m_eof = true;
    DataSetState m_state = DataSetState::Inactive;
    bool m_modified = false;

    std::unique_ptr<QVariant[]> m_buf;    // edit buffer
    std::vector<bool> m_bad;              // buffer values that do not fit their field
    int m_insertAt = -1;                  // view position of a pending insert
    int m_beforeInsert = -1;              // the record that was current before it

    QString m_filterText;
    bool m_filtered = false;
    std::unique_ptr<FilterExpression> m_filter;

    int m_disableCount = 0;
    bool m_pendingRefresh = false;
    std::vector<DataSource *> m_sources;
    mutable quint64 m_nextSerial = 1;
    // Rows read by LoadRows come from one pool (far fewer allocations for big results); the
    // pool is released with those rows on Close and Refresh.
    std::unique_ptr<RowPool> m_pool;
    RowPool *m_loadPool = nullptr;
};

// Switches a dataset's bound controls off for the lifetime of the guard, also on an early
// return or an exception.
class ControlsOff
{
public:
    explicit ControlsOff(DataSet *ds) : m_ds(ds) { m_ds->DisableControls(); }
    ~ControlsOff() { m_ds->EnableControls(); }
    ControlsOff(const ControlsOff &) = delete;
    ControlsOff &operator=(const ControlsOff &) = delete;

private:
    DataSet *m_ds;
};
