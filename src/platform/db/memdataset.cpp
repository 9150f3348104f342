/*
 * Keeps a dataset's rows in memory, built from field definitions that AddFieldDef collects or
 * LoadFromStream reads from a stream. CreateDataSet and LoadFromStream close the dataset, reset
 * its field objects and reopen it; opening calls LoadRows, which hands over the definitions and
 * any rows a load left in m_pending. When m_index names fields, SortRows orders the rows with a
 * stable sort: on load, when the index changes, and whenever the base class asks through
 * ReorderRows. SaveToStream and LoadFromStream write and read the binary format described below,
 * and the file forms turn their failures into DbError.
 */
#include "platform/db/memdataset.h"

#include "platform/error.h"
#include "common/messages.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

// Built once, on the first call. The four bytes open every saved stream, and LoadFromStream
// compares them before it reads anything else.
const QByteArray &MemDataSet::Magic()
{
    // Also how a backup kept in a blob field is recognised.
    static const QByteArray magic("\x96\x19\xE0\xBD", 4);
    return magic;
}

// Only records the definition. It takes effect at the next CreateDataSet, not on a dataset already
// open, and duplicate names are not checked here.
void MemDataSet::AddFieldDef(const QString &name, FieldType type, int size, bool required)
{
    FieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    d.Required = required;
    m_defs.push_back(d);
}

void MemDataSet::CreateDataSet()
{
    // Close runs before the check, so a list with no definitions leaves the dataset closed and
    // then throws.
    Close();
    if (m_defs.empty())
        throw DbError(QStringLiteral("Keine Felddefinitionen vorhanden"));
    // Rows still waiting from an earlier load are dropped, so the new dataset opens empty.
    m_pending.clear();
    ResetFields();   // definitions may have changed: new field objects
    Open();
}

void MemDataSet::EmptyDataSet()
{
    // Does nothing on a closed dataset. Cancel drops an edit in progress before the rows go, and
    // the view is rebuilt with no current row to keep.
    if (!Active())
        return;
    Cancel();
    Rows().clear();
    RebuildView(nullptr);
    NotifyDataSetChanged();
}

// The base class calls this while opening. It gets a copy of the definitions and takes the pending
// rows. SortRows works on Rows(), so the new rows are swapped in, sorted and swapped back out.
// SetupFields runs first with these definitions, because SortRows looks the fields up by name.
void MemDataSet::LoadRows(std::vector<FieldDef> &defs, std::vector<RowPtr> &rows)
{
    if (m_defs.empty())
        throw DbError(QStringLiteral("Keine Felddefinitionen vorhanden"));
    defs = m_defs;
    rows = std::move(m_pending);
    // A moved-from vector has no guaranteed state; clear makes sure it is empty, so a later open
    // starts with no rows.
    m_pending.clear();
    if (!m_index.isEmpty()) {
        std::swap(rows, Rows());
        SetupFields(defs);
        SortRows();
        std::swap(rows, Rows());
    }
}

void MemDataSet::SetIndexFieldNames(const QString &names)
{
    // Empty parts between semicolons are skipped, so "a;;b" names a and b. On a closed dataset the
    // names are stored unchecked, and SortRows later ignores the unknown ones.
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (Active())
            FieldByName(n);   // throws for an unknown field before anything changes
    m_index = names;
    if (!Active())
        return;
    // The current row is taken before the rows move and handed to RebuildView, so the view can
    // stay on the same record after sorting.
    CheckBrowseMode();
    DataRow *cur = CurrentRow();
    SortRows();
    RebuildView(cur);
    NotifyDataSetChanged();
}

// With no index the order is left as it is and the result is false. Otherwise the rows are sorted
// and the result is true.
bool MemDataSet::ReorderRows()
{
    if (m_index.isEmpty())
        return false;
    SortRows();
    return true;
}

// Index names that match no field are skipped, and when none match, the order stays. The
// comparison takes the index fields in turn until one differs. With index "Name;Id", the rows
// ("abc", 2) and ("ABC", 1) tie on Name, because case is ignored, so Id puts ("ABC", 1) first.
// std::stable_sort keeps rows that compare equal in their previous order.
void MemDataSet::SortRows()
{
    std::vector<int> cols;
    for (const QString &n : m_index.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (const Field *f = FindField(n))
            cols.push_back(f->Index());
    if (cols.empty())
        return;
    auto less = [&cols](const RowPtr &a, const RowPtr &b) {
        for (int c : cols) {
            const QVariant &x = a->values[size_t(c)];
            const QVariant &y = b->values[size_t(c)];
            // Two nulls tie, and the next index field decides.
            if (x.isNull() != y.isNull())
                return x.isNull();   // nulls first
            if (x.isNull())
                continue;
            int r = 0;
            if (x.typeId() == QMetaType::QString && y.typeId() == QMetaType::QString)
                r = QString::compare(x.toString(), y.toString(), Qt::CaseInsensitive);
            else {
                // An unordered result, such as values of types that cannot be compared, counts as
                // equal, and the next field decides.
                const auto o = QVariant::compare(x, y);
                r = o == QPartialOrdering::Less ? -1 : o == QPartialOrdering::Greater ? 1 : 0;
            }
            if (r != 0)
                return r < 0;
        }
        return false;
    };
    std::stable_sort(Rows().begin(), Rows().end(), less);
}

// ---------------------------------------------------------------------------------------------
// File format (little endian, QDataStream 6.0 encoding of strings and byte arrays):
//   magic (4 bytes), version (quint16), field count (qint32),
//   per field: name (QString), type (qint32), size (qint32), precision (qint32), required (bool),
//   row count (qint64), per row and field: null flag (bool), then the value by field type.

namespace {

// Writes one value per type group with no tag of its own, so readValue must test the groups in the
// same order. A date is its Julian day, a time its milliseconds since midnight, and a date-time
// both. ftDate and ftTime are tested before IsDateType, so only the other date types take the
// two-part form. Types that fall in no group are written as byte arrays.
void writeValue(QDataStream &s, FieldType type, const QVariant &v)
{
    if (IsStringType(type) || IsMemoType(type))
        s << v.toString();
    else if (IsIntegerType(type))
        s << qint64(v.toLongLong());
    else if (IsFloatType(type))
        s << v.toDouble();
    else if (type == ftBoolean)
        s << v.toBool();
    else if (type == ftDate)
        s << qint64(v.toDate().toJulianDay());
    else if (type == ftTime)
        s << qint32(v.toTime().msecsSinceStartOfDay());
    else if (IsDateType(type))
        s << qint64(v.toDateTime().date().toJulianDay()) << qint32(v.toDateTime().time().msecsSinceStartOfDay());
    else
        s << v.toByteArray();
}

// Mirrors writeValue group by group. Every integer field comes back as qlonglong, whatever its
// declared width. A read past the end leaves the stream status set, and the caller checks it once
// per row.
QVariant readValue(QDataStream &s, FieldType type)
{
    if (IsStringType(type) || IsMemoType(type)) {
        QString t;
        s >> t;
        return t;
    }
    if (IsIntegerType(type)) {
        qint64 n;
        s >> n;
        return qlonglong(n);
    }
    if (IsFloatType(type)) {
        double d;
        s >> d;
        return d;
    }
    if (type == ftBoolean) {
        bool b;
        s >> b;
        return b;
    }
    if (type == ftDate) {
        qint64 jd;
        s >> jd;
        return QDate::fromJulianDay(jd);
    }
    if (type == ftTime) {
        qint32 ms;
        s >> ms;
        return QTime::fromMSecsSinceStartOfDay(ms);
    }
    if (IsDateType(type)) {
        qint64 jd;
        qint32 ms;
        s >> jd >> ms;
        return QDateTime(QDate::fromJulianDay(jd), QTime::fromMSecsSinceStartOfDay(ms));
    }
    QByteArray b;
    s >> b;
    return b;
}

} // namespace

bool MemDataSet::SaveToStream(QIODevice *device, QString &error)
{
    // Fails only when the dataset is closed or when the stream status is not Ok at the end, so a
    // write error partway through is reported only after the whole loop.
    if (!Active()) {
        error = QStringLiteral("Datenmenge ist geschlossen");
        return false;
    }
    CheckBrowseMode();
    // The magic goes straight to the device, ahead of anything the QDataStream writes.
    device->write(Magic());
    QDataStream s(device);
    s.setVersion(QDataStream::Qt_6_0);
    s.setByteOrder(QDataStream::LittleEndian);
    // FormatVersion is a quint16, so it takes two bytes.
    s << FormatVersion << qint32(FieldCount());
    for (const Field *f : Fields())
        s << f->FieldName() << qint32(f->DataType()) << qint32(f->Size()) << qint32(f->Precision()) << f->Required;
    s << qint64(Rows().size());
    for (const auto &r : Rows())
        for (const Field *f : Fields()) {
            const QVariant &v = r->values[size_t(f->Index())];
            // Every value is preceded by its null flag, and a null value writes nothing more.
            s << v.isNull();
            if (!v.isNull())
                writeValue(s, f->DataType(), v);
        }
    if (s.status() != QDataStream::Ok) {
        // The device may give an empty text here; SaveToFile then shows the file's own error.
        error = device->errorString();
        return false;
    }
    return true;
}

// Everything is first read into local vectors. The dataset is closed and replaced only after the
// whole stream has been read without error, so every failure below leaves the open dataset
// untouched.
bool MemDataSet::LoadFromStream(QIODevice *device, QString &error)
{
    if (device->read(4) != Magic()) {
        error = QStringLiteral("keine Datensicherung dieses Programms");
        return false;
    }
    QDataStream s(device);
    s.setVersion(QDataStream::Qt_6_0);
    s.setByteOrder(QDataStream::LittleEndian);
    quint16 version = 0;
    qint32 fieldCount = 0;
    s >> version >> fieldCount;
    if (s.status() != QDataStream::Ok || version != FormatVersion || fieldCount <= 0 || fieldCount > 10000) {
        error = QStringLiteral("unbekannte Version oder beschädigter Kopf");
        return false;
    }
    // A forged or cut file may declare far more than it holds. Every field definition takes at
    // least 17 bytes and every value at least its null flag, so counts beyond the bytes left
    // are refused before any row is built (a sequential device cannot tell its length).
    const auto bytesLeft = [device] { return device->isSequential() ? -1 : device->size() - device->pos(); };
    constexpr qint64 MinFieldDefBytes = 4 + 3 * 4 + 1;
    // With 170 bytes left after the header, at most 170 / 17 = 10 fields pass this test.
    if (bytesLeft() >= 0 && fieldCount > bytesLeft() / MinFieldDefBytes) {
        error = QStringLiteral("die Datei ist kürzer, als ihr Kopf angibt (%1 Felder)").arg(fieldCount);
        return false;
    }
    std::vector<FieldDef> defs;
    for (int i = 0; i < fieldCount; ++i) {
        FieldDef d;
        qint32 type = 0, size = 0, precision = 0;
        s >> d.Name >> type >> size >> precision >> d.Required;
        // Type numbers must lie above ftUnknown and at most ftWideMemo, so FieldType never
        // receives a value outside its range.
        if (type <= ftUnknown || type > ftWideMemo) {
            error = QStringLiteral("unbekannter Feldtyp %1").arg(type);
            return false;
        }
        d.DataType = FieldType(type);
        d.Size = size;
        d.Precision = precision;
        defs.push_back(d);
    }
    qint64 rowCount = 0;
    s >> rowCount;
    if (s.status() != QDataStream::Ok || rowCount < 0) {
        error = QStringLiteral("beschädigte Felddefinitionen");
        return false;
    }
    // Each row needs at least one null-flag byte per field. With 1000 bytes left and 4 fields,
    // more than 250 rows are refused. fieldCount is at least 1 here, so the division is defined.
    if (bytesLeft() >= 0 && rowCount > bytesLeft() / fieldCount) {
        error = QStringLiteral("die Datei ist kürzer, als ihr Kopf angibt (%1 Datensätze mit je %2 Feldern)")
                    .arg(rowCount).arg(fieldCount);
        return false;
    }
    std::vector<RowPtr> rows;
    for (qint64 r = 0; r < rowCount; ++r) {
        auto row = NewRow(fieldCount);
        for (int i = 0; i < fieldCount; ++i) {
            bool isNull = true;
            s >> isNull;
            if (!isNull)
                row->values[size_t(i)] = readValue(s, defs[size_t(i)].DataType);
        }
        // The row number in the message counts from 1.
        if (s.status() != QDataStream::Ok) {
            error = QStringLiteral("Datei endet vorzeitig (Datensatz %1)").arg(r + 1);
            return false;
        }
        rows.push_back(std::move(row));
    }
    // Only now is the dataset replaced: it is closed, gets new definitions and field objects, and
    // Open takes m_pending through LoadRows.
    Close();
    m_defs = defs;
    ResetFields();
    m_pending = std::move(rows);
    Open();
    return true;
}

void MemDataSet::SaveToFile(const QString &fileName)
{
    // QSaveFile writes to a temporary file, and only commit puts it in place. When SaveToStream
    // fails, commit is skipped and the QSaveFile destructor discards the temporary file.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("Datei kann nicht geschrieben werden: %1").arg(MessagePath(fileName)));
    QString error;
    if (!SaveToStream(&f, error) || !f.commit())
        throw DbError(QStringLiteral("Datei kann nicht geschrieben werden: %1 (%2)").arg(MessagePath(fileName), error.isEmpty() ? f.errorString() : error));
}

void MemDataSet::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Datei kann nicht gelesen werden: %1").arg(MessagePath(fileName)));
    QString error;
    // A failed load leaves the dataset as it was before the call.
    if (!LoadFromStream(&f, error))
        throw DbError(QStringLiteral("Datei %1 kann nicht geladen werden: %2").arg(MessagePath(fileName), error));
}
