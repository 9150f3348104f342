/*
 * An in-memory dataset with a cursor. LoadAll fills rows through LoadRows into a bump pool; Open
 * and Refresh install them with their field objects. A view vector holds, in storage order, the
 * rows that pass the filter, and m_cur indexes into it, with m_bof and m_eof marking the ends.
 * Edits go to a separate buffer, m_buf, with a bad flag per field; Post validates it, hands it to
 * StoreInsert or StoreUpdate, then moves it into a row. Changes reach attached DataSources through
 * Notify. Bookmarks pair a row serial with the key values, so they survive a reload.
 */
#include "platform/db/dataset.h"

#include "common/texthelpers.h"
#include "platform/db/datasource.h"
#include "platform/db/filter.h"
#include "platform/error.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>

// A bump allocator for row blocks: memory is handed out from large chunks and returned only
// all at once, when the pool is destroyed.
class RowPool
{
public:
    void *allocate(size_t size)
    {
        // Sizes are rounded up to a multiple of 16, for example 40 to 48, so every block starts 16
        // bytes after the previous one within a chunk.
        size = (size + 15) & ~size_t(15);
        if (m_chunks.empty() || m_used + size > m_chunkSize) {
            // A block larger than a chunk gets a chunk of its own size. The unused rest of the
            // previous chunk is abandoned.
            const size_t chunk = std::max(m_chunkSize, size);
            m_chunks.push_back(std::unique_ptr<char[]>(new char[chunk]));   // no zeroing: every row is constructed
            m_used = 0;
        }
        void *p = m_chunks.back().get() + m_used;
        m_used += size;
        return p;
    }

private:
    static constexpr size_t m_chunkSize = 64 << 10;   // below the C library's mmap threshold: reused, not faulted in anew
    std::vector<std::unique_ptr<char[]>> m_chunks;
    size_t m_used = 0;
};

DataSet::DataSet() = default;

// Sources are told to forget the dataset before it goes. The view holds raw pointers into m_rows,
// so it is cleared first.
DataSet::~DataSet()
{
    for (DataSource *s : m_sources)
        s->forgetDataSet();
    m_view.clear();
    m_rows.clear();   // before the pool they live in
}

RowPtr DataSet::NewRow(int fieldCount) const
{
    // Every row gets at least one value slot, even for a dataset without fields.
    const size_t n = size_t(std::max(fieldCount, 1));
    // The values array is placed directly after the DataRow header, so the header size must keep
    // it aligned for QVariant.
    static_assert(sizeof(DataRow) % alignof(QVariant) == 0);
    const size_t bytes = sizeof(DataRow) + n * sizeof(QVariant);
    // Rows made during LoadAll come from that load's pool; others come from the heap. The pooled
    // flag tells the deleter which one applies.
    void *block = m_loadPool ? m_loadPool->allocate(bytes) : ::operator new(bytes);
    auto *r = new (block) DataRow;
    r->pooled = m_loadPool != nullptr;
    // Each row gets the next serial, which is never reused within this dataset; bookmarks find
    // rows by it.
    r->serial = m_nextSerial++;
    r->count = int(n);
    r->values = reinterpret_cast<QVariant *>(static_cast<char *>(block) + sizeof(DataRow));
    for (size_t i = 0; i < n; ++i)
        new (r->values + i) QVariant;
    return RowPtr(r);
}

// Values and header are destroyed, but pooled memory is returned only with its pool, so rows must
// be destroyed before their pool (see Close and Refresh).
void DataRowDeleter::operator()(DataRow *row) const
{
    for (int i = 0; i < row->count; ++i)
        row->values[i].~QVariant();
    const bool pooled = row->pooled;
    row->~DataRow();
    if (!pooled)
        ::operator delete(row);
}

void DataSet::CheckActive() const
{
    if (!Active())
        throw DbError(QStringLiteral("Operation bei geschlossener Datenmenge nicht möglich: %1").arg(Name.isEmpty() ? ClassName() : Name));
}

// ---------------------------------------------------------------------------------------------
// Fields

void DataSet::SetupFields(const std::vector<FieldDef> &defs)
{
    // The fields count as the same only when all names, types and sizes match pair by pair in
    // order.
    bool same = defs.size() == m_fields.size();
    for (size_t i = 0; same && i < defs.size(); ++i) {
        const Field &f = *m_fields[i];
        same = f.FieldName() == defs[i].Name && f.DataType() == defs[i].DataType && f.Size() == defs[i].Size;
    }
    if (same)
        return;   // keep the objects (and pointers held by controls)
    m_fields.clear();
    m_fieldPtrs.clear();
    for (size_t i = 0; i < defs.size(); ++i) {
        m_fields.push_back(std::make_unique<Field>(this, defs[i], int(i)));
        m_fieldPtrs.push_back(m_fields.back().get());
    }
}

void DataSet::ResetFields()
{
    m_fieldPtrs.clear();
    m_fields.clear();
}

Field *DataSet::FieldAt(int index) const
{
    return index >= 0 && index < FieldCount() ? m_fieldPtrs[size_t(index)] : nullptr;
}

Field *DataSet::FindField(const QString &name) const
{
    // An exact match is tried before a case-insensitive one; among fields differing only in case,
    // the first in order wins.
    const QString n = name.trimmed();
    // Names are nearly always written as declared: that test is a length check and a memcmp.
    for (Field *f : m_fieldPtrs)
        if (f->FieldName() == n)
            return f;
    for (Field *f : m_fieldPtrs)
        if (f->FieldName().compare(n, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field *DataSet::FieldByName(const QString &name) const
{
    Field *f = FindField(name);
    if (!f)
        throw DbError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    return f;
}

QStringList DataSet::FieldNames() const
{
    QStringList names;
    for (const Field *f : m_fieldPtrs)
        names << f->FieldName();
    return names;
}

QVariant DataSet::FieldValue(int index) const
{
    // During Edit and Insert, reads come from the buffer, so controls show the pending values; an
    // index out of range gives a null QVariant.
    if (index < 0 || index >= FieldCount())
        return QVariant();
    if (m_buf && (m_state == DataSetState::Edit || m_state == DataSetState::Insert))
        return m_buf[size_t(index)];
    const DataRow *r = CurrentRow();
    return r ? r->values[size_t(index)] : QVariant();
}

void DataSet::SetFieldValue(int index, const QVariant &value)
{
    CheckActive();
    Field *f = FieldAt(index);
    if (!f)
        return;
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DbError(QStringLiteral("Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus (Feld '%1')").arg(f->FieldName()));
    if (f->ReadOnly)
        throw DbError(QStringLiteral("Feld '%1' kann nicht geändert werden").arg(f->FieldName()));
    QVariant out;
    bool fits = ConvertToFieldType(value, f->DataType(), out);
    // A Size of 0 sets no length limit; with Size 10, a 12-character text is flagged bad.
    if (fits && IsStringType(f->DataType()) && f->Size() > 0 && out.toString().size() > f->Size())
        fits = false;
    // A value that does not fit is kept as given, so the user sees it; Post refuses it.
    m_buf[size_t(index)] = fits ? out : value;
    m_bad[size_t(index)] = !fits;
    m_modified = true;
    Notify(Change::Field, f);
}

// Throws for the first field in order that is flagged bad or that is Required and null; ftAutoInc
// fields are exempt from the Required check.
void DataSet::ValidateBuffer()
{
    for (Field *f : m_fieldPtrs) {
        const QVariant &v = m_buf[size_t(f->Index())];
        if (m_bad[size_t(f->Index())]) {
            if (IsStringType(f->DataType()))
                throw DbError(QStringLiteral("Feld '%1': Text zu lang (%2 Zeichen, höchstens %3)")
                                  .arg(f->FieldName()).arg(v.toString().size()).arg(f->Size()));
            throw DbError(QStringLiteral("Feld '%1': '%2' ist kein gültiger Wert für den Typ %3")
                              .arg(f->FieldName(), VariantToText(v), FieldTypeName(f->DataType())));
        }
        if (f->Required && v.isNull() && f->DataType() != ftAutoInc)
            throw DbError(QStringLiteral("Feld '%1' muss einen Wert haben").arg(f->FieldName()));
    }
}

// ---------------------------------------------------------------------------------------------
// Data sources

void DataSet::AttachSource(DataSource *source)
{
    // Attaching the same source twice keeps a single entry, so it is notified once per change.
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
        m_sources.push_back(source);
}

void DataSet::DetachSource(DataSource *source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

void DataSet::Notify(Change change, Field *field, int position)
{
    // While controls are disabled, nothing is delivered; EnableControls sends one DataSet change
    // in its place.
    if (m_disableCount > 0) {
        m_pendingRefresh = true;
        return;
    }
    if (m_sources.empty())
        return;
    const std::vector<DataSource *> sources = m_sources;   // a listener may detach itself
    for (DataSource *s : sources) {
        switch (change) {
        case Change::DataSet: s->announceDataSet(); break;
        case Change::Record: s->announceRecord(); break;
        case Change::State: s->announceState(); break;
        case Change::Field: s->announceField(field); break;
        case Change::RowInserted: s->announceRowInserted(position); break;
        case Change::RowRemoved: s->announceRowRemoved(position); break;
        }
    }
}

void DataSet::NotifyDataSetChanged()
{
    Notify(Change::DataSet);
}

void DataSet::DisableControls()
{
    ++m_disableCount;
}

void DataSet::EnableControls()
{
    // Surplus EnableControls calls are ignored, so the count never goes below zero.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        m_pendingRefresh = false;
        Notify(Change::DataSet);
    }
}

// ---------------------------------------------------------------------------------------------
// Open, close, refresh

DataSet::Loaded DataSet::LoadAll()
{
    Loaded loaded;
    loaded.pool = std::make_unique<RowPool>();
    // NewRow, called from LoadRows, draws on m_loadPool. It is cleared on both paths so that later
    // rows come from the heap again.
    m_loadPool = loaded.pool.get();
    try {
        LoadRows(loaded.defs, loaded.rows);
    } catch (...) {
        m_loadPool = nullptr;
        throw;
    }
    m_loadPool = nullptr;
    return loaded;
}

void DataSet::Open()
{
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(*this);
    // Loading happens before any state changes, so a failing load leaves the dataset closed and
    // unchanged.
    Loaded loaded = LoadAll();
    SetupFields(loaded.defs);
    m_rows = std::move(loaded.rows);
    m_pool = std::move(loaded.pool);
    m_state = DataSetState::Browse;
    m_modified = false;
    // The filter is bound to the new field objects. If that throws, the loaded rows are released
    // (rows before their pool) and the dataset stays inactive.
    if (m_filter && m_filtered) {
        try {
            m_filter->Bind(*this);
        } catch (...) {
            m_rows.clear();
            m_pool.reset();
            ReleaseRows();
            m_state = DataSetState::Inactive;
            throw;
        }
    }
    RebuildView(nullptr);
    Notify(Change::State);
    Notify(Change::DataSet);
    if (AfterOpen)
        AfterOpen(*this);
    // AfterScroll fires only when there is a current record.
    if (AfterScroll && !m_view.empty())
        AfterScroll(*this);
}

void DataSet::Close()
{
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(*this);
    // Rows are released before the pool that holds their memory.
    m_buf.reset();
    m_bad.clear();
    m_modified = false;
    m_view.clear();
    m_rows.clear();
    m_pool.reset();
    ReleaseRows();
    m_cur = -1;
    m_bof = m_eof = true;
    m_state = DataSetState::Inactive;
    Notify(Change::State);
    Notify(Change::DataSet);
    if (AfterClose)
        AfterClose(*this);
}

// Opens a dataset of one heap row, made while no load pool is set. The returned pointer addresses
// that row's values, is valid until EndStream, and no sources are notified.
QVariant *DataSet::BeginStream(const std::vector<FieldDef> &defs)
{
    if (Active())
        throw DbError(QStringLiteral("Datenmenge ist bereits geöffnet"));
    SetupFields(defs);
    m_rows.clear();
    m_rows.push_back(NewRow(int(defs.size())));
    m_view.assign(1, m_rows.front().get());
    m_state = DataSetState::Browse;
    m_modified = false;
    SetCursor(0, true, false);
    return m_rows.front()->values;
}

void DataSet::EndStream()
{
    m_view.clear();
    m_rows.clear();
    ReleaseRows();
    m_cur = -1;
    m_bof = m_eof = true;
    m_state = DataSetState::Inactive;
}

bool DataSet::RowPasses(const DataRow *row) const
{
    return !m_filtered || !m_filter || m_filter->Matches(row->values);
}

// The cursor stays on keepCurrent if it still passes the filter; otherwise it goes to the first
// row with BOF set.
void DataSet::RebuildView(DataRow *keepCurrent)
{
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (const auto &r : m_rows)
        if (RowPasses(r.get()))
            m_view.push_back(r.get());
    int at = -1;
    if (keepCurrent)
        for (size_t i = 0; i < m_view.size(); ++i)
            if (m_view[i] == keepCurrent) {
                at = int(i);
                break;
            }
    if (at >= 0)
        SetCursor(at, false, false);
    else
        SetCursor(m_view.empty() ? -1 : 0, true, m_view.empty());
}

void DataSet::SetCursor(int viewIndex, bool bof, bool eof)
{
    m_cur = viewIndex;
    // An empty view always forces m_cur to -1 with both BOF and EOF set, whatever the arguments
    // say.
    if (m_view.empty()) {
        m_cur = -1;
        bof = eof = true;
    }
    m_bof = bof;
    m_eof = eof;
}

void DataSet::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    if (CanReload()) {
        // The current row's key values and record number are saved so the cursor can be put back
        // after the reload.
        const std::vector<int> keys = KeyFieldIndexes();
        QVariantList key;
        if (const DataRow *r = CurrentRow())
            for (int k : keys)
                key << r->values[size_t(k)];
        const int recNo = RecNo();
        Loaded loaded = LoadAll();
        m_view.clear();
        m_rows = std::move(loaded.rows);   // the old rows go before their pool
        m_pool = std::move(loaded.pool);
        // Field objects survive when the definitions are unchanged, keeping pointers held by
        // controls valid.
        SetupFields(loaded.defs);
        if (m_filter && m_filtered)
            m_filter->Bind(*this);
        RebuildView(nullptr);
        int at = key.isEmpty() ? -1 : FindByKey(key);
        // Without a key match, the same record number is used, clamped to the new size: RecNo 7
        // with 5 rows left gives index 4.
        if (at < 0 && !m_view.empty() && recNo > 0)
            at = std::min(recNo, int(m_view.size())) - 1;
        // BOF stays set only when the cursor is back on the first row and was at BOF before.
        if (at >= 0)
            SetCursor(at, at == 0 && m_bof, false);
    }
    Notify(Change::DataSet);
    if (AfterRefresh)
        AfterRefresh(*this);
}

// ---------------------------------------------------------------------------------------------
// Cursor

int DataSet::RecNo() const
{
    // During an insert, the record number is the position the new record will take.
    if (m_state == DataSetState::Insert)
        return m_insertAt + 1;
    return m_cur + 1;
}

int DataSet::RecordCount() const
{
    return int(m_view.size());
}

void DataSet::Scrolled()
{
    Notify(Change::Record);
    if (AfterScroll)
        AfterScroll(*this);
}

// Asks the sources to write pending control edits into the buffer before it is posted or judged
// unmodified.
void DataSet::UpdateRecord()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    const std::vector<DataSource *> sources = m_sources;   // a listener may detach itself
    for (DataSource *s : sources)
        s->announceUpdateRecord();
}

void DataSet::MarkModified()
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        m_modified = true;
}

// Every navigation starts here, so moving the cursor ends an edit: changes are posted, otherwise
// cancelled. A failing Post throws and the move does not happen.
void DataSet::CheckBrowseMode()
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void DataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(*this);
    SetCursor(0, true, false);
    Scrolled();
}

void DataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(*this);
    // On an empty view this becomes -1 with both flags set, through SetCursor.
    SetCursor(int(m_view.size()) - 1, false, true);
    Scrolled();
}

void DataSet::Next()
{
    CheckActive();
    CheckBrowseMode();
    // At the last row, Next only sets EOF and fires no scroll events.
    if (m_view.empty() || m_cur >= int(m_view.size()) - 1) {
        SetCursor(m_cur, m_view.empty(), true);
        return;
    }
    if (BeforeScroll)
        BeforeScroll(*this);
    SetCursor(m_cur + 1, false, false);
    Scrolled();
}

void DataSet::Prior()
{
    CheckActive();
    CheckBrowseMode();
    if (m_view.empty() || m_cur <= 0) {
        SetCursor(m_cur, true, m_view.empty());
        return;
    }
    if (BeforeScroll)
        BeforeScroll(*this);
    SetCursor(m_cur - 1, false, false);
    Scrolled();
}

// Counts only real moves. From index 3 of 5, MoveBy(5) moves once to 4; the next Next only sets
// EOF, the loop stops, and the result is 1.
int DataSet::MoveBy(int distance)
{
    int moved = 0;
    while (distance > 0 && !Eof()) {
        const int before = m_cur;
        Next();
        if (m_cur != before)
            ++moved;
        --distance;
    }
    while (distance < 0 && !Bof()) {
        const int before = m_cur;
        Prior();
        if (m_cur != before)
            --moved;
        ++distance;
    }
    return moved;
}

void DataSet::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    if (m_view.empty())
        return;
    // Out-of-range numbers are clamped: 0 goes to the first record, 99 of 5 to the fifth; the same
    // record fires no events.
    const int at = std::clamp(recNo, 1, int(m_view.size())) - 1;
    if (at == m_cur)
        return;
    if (BeforeScroll)
        BeforeScroll(*this);
    SetCursor(at, false, false);
    Scrolled();
}

// ---------------------------------------------------------------------------------------------
// Editing

bool DataSet::CanModify() const
{
    return !ReadOnly;
}

void DataSet::StartInsert(int viewIndex)
{
    if (BeforeInsert)
        BeforeInsert(*this);
    if (BeforeScroll)
        BeforeScroll(*this);
    // The prior cursor is kept so that Cancel or a filtered-out Post can return to it.
    m_beforeInsert = m_cur;
    m_insertAt = viewIndex;
    // The new record lives only in this buffer of nulls until Post; m_rows and the view are
    // unchanged.
    m_buf.reset(new QVariant[size_t(std::max(FieldCount(), 1))]);
    m_bad.assign(size_t(FieldCount()), false);
    m_state = DataSetState::Insert;
    try {
        // If OnNewRecord throws, the insert is cancelled before the error is passed on.
        if (OnNewRecord)
            OnNewRecord(*this);
    } catch (...) {
        Cancel();
        throw;
    }
    m_modified = false;   // defaults set on a new record do not count as a change
    // Sources are told a row appears at m_insertAt; Cancel or a filtered-out Post retracts it with
    // RowRemoved.
    Notify(Change::RowInserted, nullptr, m_insertAt);
    Notify(Change::State);
    Notify(Change::Record);
    if (AfterInsert)
        AfterInsert(*this);
    if (AfterScroll)
        AfterScroll(*this);
}

void DataSet::Append()
{
    CheckActive();
    CheckBrowseMode();
    if (!CanModify())
        throw DbError(QStringLiteral("Datenmenge kann nicht geändert werden"));
    StartInsert(int(m_view.size()));
}

void DataSet::Insert()
{
    CheckActive();
    CheckBrowseMode();
    if (!CanModify())
        throw DbError(QStringLiteral("Datenmenge kann nicht geändert werden"));
    // Insert places the new record at the current position, or at 0 when there is none; Append
    // places it after the last.
    StartInsert(m_cur < 0 ? 0 : m_cur);
}

void DataSet::Edit()
{
    CheckActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (!CanModify())
        throw DbError(QStringLiteral("Datenmenge kann nicht geändert werden"));
    // Edit on an empty view becomes an Append.
    if (m_view.empty()) {
        Append();
        return;
    }
    if (BeforeEdit)
        BeforeEdit(*this);
    const DataRow *r = CurrentRow();
    // The current row is copied into the buffer; the row itself changes only when Post succeeds.
    m_buf.reset(new QVariant[size_t(std::max(FieldCount(), 1))]);
    for (int i = 0; i < FieldCount(); ++i)
        m_buf[size_t(i)] = r->values[size_t(i)];
    m_bad.assign(size_t(FieldCount()), false);
    m_state = DataSetState::Edit;
    m_modified = false;
    Notify(Change::State);
    if (AfterEdit)
        AfterEdit(*this);
}

void DataSet::Post()
{
    CheckActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    UpdateRecord();
    if (BeforePost)
        BeforePost(*this);
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;   // the handler ended the edit itself
    // Validation, StoreInsert or StoreUpdate may throw; the state and buffer then stay as they
    // were, so the user can correct them.
    ValidateBuffer();
    const int n = FieldCount();
    DataRow *posted = nullptr;
    if (m_state == DataSetState::Insert) {
        StoreInsert(m_buf.get());
        auto row = NewRow(n);
        for (int i = 0; i < n; ++i)
            row->values[size_t(i)] = std::move(m_buf[size_t(i)]);
        posted = row.get();
        // Storage order: before the record the insert stood in front of, else at the end.
        auto where = m_rows.end();
        if (m_insertAt >= 0 && m_insertAt < int(m_view.size())) {
            const DataRow *before = m_view[size_t(m_insertAt)];
            where = std::find_if(m_rows.begin(), m_rows.end(), [before](const auto &r) { return r.get() == before; });
        }
        m_rows.insert(where, std::move(row));
        m_buf.reset();
        m_state = DataSetState::Browse;
        m_modified = false;
        // When ReorderRows says the order changed, the view is rebuilt around the posted row.
        // Otherwise a passing row is placed at its insert position. A filtered-out row stays
        // stored, but the cursor returns and the announced row is retracted.
        if (ReorderRows()) {
            RebuildView(posted);
        } else if (RowPasses(posted)) {
            const int at = std::clamp(m_insertAt, 0, int(m_view.size()));
            m_view.insert(m_view.begin() + at, posted);
            SetCursor(at, false, false);
        } else {
            SetCursor(std::max(0, std::min(m_beforeInsert, int(m_view.size()) - 1)), false, false);
            Notify(Change::RowRemoved, nullptr, m_insertAt);
        }
    } else {
        DataRow *r = CurrentRow();
        StoreUpdate(r->values, m_buf.get());
        for (int i = 0; i < n; ++i)
            r->values[size_t(i)] = std::move(m_buf[size_t(i)]);
        posted = r;
        m_buf.reset();
        m_state = DataSetState::Browse;
        m_modified = false;
        if (ReorderRows()) {
            RebuildView(posted);
        } else if (!RowPasses(posted)) {
            // An edited row that no longer passes leaves the view, though it stays in m_rows. The
            // cursor keeps its index, now on the next row, or moves to the last.
            const int gone = m_cur;
            m_view.erase(m_view.begin() + m_cur);
            SetCursor(std::min(m_cur, int(m_view.size()) - 1), false, false);
            Notify(Change::RowRemoved, nullptr, gone);
        } else {
            SetCursor(m_cur, false, false);
        }
    }
    Notify(Change::State);
    Notify(Change::DataSet);
    if (AfterPost)
        AfterPost(*this);
}

void DataSet::Cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    if (BeforeCancel)
        BeforeCancel(*this);
    const bool wasInsert = m_state == DataSetState::Insert;
    m_buf.reset();
    m_bad.clear();
    m_state = DataSetState::Browse;
    m_modified = false;
    if (wasInsert) {
        // The cursor returns to the row before the insert, clamped to the view. With
        // m_beforeInsert -1 on an empty view this becomes max(0, -1), and SetCursor then turns it
        // into -1.
        SetCursor(std::max(0, std::min(m_beforeInsert, int(m_view.size()) - 1)), m_bof && m_beforeInsert <= 0, false);
        Notify(Change::RowRemoved, nullptr, m_insertAt);
    }
    Notify(Change::State);
    Notify(Change::DataSet);
    if (AfterCancel)
        AfterCancel(*this);
}

void DataSet::Delete()
{
    CheckActive();
    // Deleting a record still being inserted just cancels it, since it was never stored.
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (!CanModify())
        throw DbError(QStringLiteral("Datenmenge kann nicht geändert werden"));
    if (m_view.empty())
        throw DbError(QStringLiteral("Datenmenge ist leer: kein Datensatz zum Löschen"));
    // Pending changes of the record to delete are dropped.
    m_buf.reset();
    m_bad.clear();
    m_modified = false;
    m_state = DataSetState::Browse;
    if (BeforeDelete)
        BeforeDelete(*this);
    if (BeforeScroll)
        BeforeScroll(*this);
    DataRow *r = CurrentRow();
    // StoreDelete comes first; if it throws, nothing has been removed from the view or the rows.
    StoreDelete(r->values);
    const int gone = m_cur;
    m_view.erase(m_view.begin() + m_cur);
    // Erasing from m_rows destroys the row, so no other pointer to it may remain; the view entry
    // is removed just before.
    m_rows.erase(std::find_if(m_rows.begin(), m_rows.end(), [r](const auto &x) { return x.get() == r; }));
    // The cursor stays on the same index, now the following record; after the last record it moves
    // back one and sets EOF.
    if (m_cur < int(m_view.size()))
        SetCursor(m_cur, false, false);
    else
        SetCursor(int(m_view.size()) - 1, false, true);
    Notify(Change::RowRemoved, nullptr, gone);
    Notify(Change::State);
    Notify(Change::DataSet);
    if (AfterDelete)
        AfterDelete(*this);
    if (AfterScroll)
        AfterScroll(*this);
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

QByteArray DataSet::GetBookmark() const
{
    const DataRow *r = CurrentRow();
    if (!r || !Active())
        return QByteArray();
    QVariantList key;
    for (int k : KeyFieldIndexes())
        key << r->values[size_t(k)];
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // A fixed stream version keeps bookmarks written and read in the same format.
    s.setVersion(QDataStream::Qt_6_0);
    s << r->serial << key;
    return out;
}

int DataSet::FindView(quint64 serial) const
{
    for (size_t i = 0; i < m_view.size(); ++i)
        if (m_view[i]->serial == serial)
            return int(i);
    return -1;
}

int DataSet::FindByKey(const QVariantList &key) const
{
    const std::vector<int> keys = KeyFieldIndexes();
    // Without key fields, or with a key of another length, nothing is found; otherwise the first
    // view row whose key values compare equal wins.
    if (keys.empty() || int(keys.size()) != key.size())
        return -1;
    for (size_t i = 0; i < m_view.size(); ++i) {
        bool same = true;
        for (size_t k = 0; same && k < keys.size(); ++k)
            same = m_view[i]->values[size_t(keys[k])] == key[int(k)];
        if (same)
            return int(i);
    }
    return -1;
}

static bool readBookmark(const QByteArray &bookmark, quint64 &serial, QVariantList &key)
{
    if (bookmark.isEmpty())
        return false;
    QDataStream s(bookmark);
    s.setVersion(QDataStream::Qt_6_0);
    s >> serial >> key;
    // An empty, truncated or garbled bookmark leaves the stream in a failed state and counts as
    // unreadable.
    return s.status() == QDataStream::Ok;
}

bool DataSet::BookmarkValid(const QByteArray &bookmark) const
{
    quint64 serial = 0;
    QVariantList key;
    if (!Active() || !readBookmark(bookmark, serial, key))
        return false;
    // A bookmark is valid while its row is still in the view, or while some row has the same key
    // values.
    return FindView(serial) >= 0 || FindByKey(key) >= 0;
}

void DataSet::GotoBookmark(const QByteArray &bookmark)
{
    CheckActive();
    CheckBrowseMode();
    quint64 serial = 0;
    QVariantList key;
    // The serial finds the very row within this load; the key is tried only when the serial no
    // longer matches.
    int at = readBookmark(bookmark, serial, key) ? FindView(serial) : -1;
    if (at < 0 && !key.isEmpty())
        at = FindByKey(key);   // after a reopen: the same record by its key
    if (at < 0)
        throw DbError(QStringLiteral("Datensatz nicht gefunden (Lesezeichen ungültig)"));
    if (BeforeScroll)
        BeforeScroll(*this);
    SetCursor(at, false, false);
    Scrolled();
}

// ---------------------------------------------------------------------------------------------
// Filter and locate

void DataSet::ApplyFilter(std::unique_ptr<FilterExpression> expr, const QString &text, bool on)
{
    if (Active() && on && expr)
        expr->Bind(*this);   // throws before anything changes
    // Pending edits are ended before the view changes under them.
    if (Active())
        CheckBrowseMode();
    m_filter = std::move(expr);
    m_filterText = text;
    m_filtered = on;
    // On an inactive dataset the filter is only stored; Open binds it.
    if (!Active())
        return;
    // The current row stays current when it passes the new filter; otherwise the cursor goes to
    // the first row.
    RebuildView(CurrentRow());
    Notify(Change::DataSet);
}

void DataSet::SetFilter(const QString &text)
{
    if (text == m_filterText)
        return;
    // A new filter text keeps the current on or off setting.
    ApplyFilter(FilterExpression::Parse(text), text, m_filtered);
}

void DataSet::SetFiltered(bool on)
{
    if (on == m_filtered)
        return;
    // Re-parse: the expression was bound to the fields of the last activation.
    ApplyFilter(FilterExpression::Parse(m_filterText), m_filterText, on);
}

bool DataSet::Locate(const QString &fieldNames, const QVariant &values, int options)
{
    CheckActive();
    CheckBrowseMode();
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return false;
    // With one field, the value is taken as is; with several, it must be a list with one value per
    // field.
    QVariantList wanted = names.size() == 1 ? QVariantList{values} : values.toList();
    if (wanted.size() != names.size())
        throw DbError(QStringLiteral("Suche: %1 Felder, aber %2 Werte").arg(names.size()).arg(wanted.size()));
    struct Key { int index; FieldType type; QVariant value; QString text; };
    std::vector<Key> keys;
    for (int i = 0; i < names.size(); ++i) {
        const Field *f = FieldByName(names[i]);
        Key k{f->Index(), f->DataType(), QVariant(), QString()};
        const bool textual = IsStringType(k.type) || IsMemoType(k.type);
        // Text and memo fields, and any field under loPartialKey, compare by text; other fields
        // compare by the value converted to the field's type.
        if (textual || (options & loPartialKey))
            k.text = VariantToText(wanted[i]);
        // A value that cannot be converted to the field's type cannot match any record, so the
        // search ends without moving.
        if (!textual && !ConvertToFieldType(wanted[i], k.type, k.value))
            return false;
        if (wanted[i].isNull())
            k.value = QVariant();
        keys.push_back(k);
    }
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t i = 0; i < m_view.size(); ++i) {
        bool all = true;
        for (const Key &k : keys) {
            const QVariant &v = m_view[i]->values[size_t(k.index)];
            const bool textual = IsStringType(k.type) || IsMemoType(k.type);
            if (!textual && !(options & loPartialKey)) {
                // A null search value matches only null field values in an exact, non-text
                // comparison.
                all = k.value.isNull() ? v.isNull() : (!v.isNull() && v == k.value);
            } else {
                const QString t = VariantToText(v);
                // an empty text matches null and empty values alike
                all = (options & loPartialKey) ? t.startsWith(k.text, cs) : t.compare(k.text, cs) == 0;
            }
            if (!all)
                break;
        }
        // The first matching row in view order becomes current with the scroll events; without a
        // match the cursor stays where it was.
        if (all) {
            if (BeforeScroll)
                BeforeScroll(*this);
            SetCursor(int(i), false, false);
            Scrolled();
            return true;
        }
    }
    return false;
}
