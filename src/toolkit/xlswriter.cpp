// The spreadsheet export: a BIFF worksheet stream of BOF, label and number cells and EOF.
#include "toolkit/exportimport.h"

#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/error.h"
#include "toolkit/fieldlist.h"
#include "common/messages.h"

#include <QSaveFile>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

// Row and column numbers are 16-bit, and a label's length must fit its record's length.
constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;
constexpr int MaxLabelBytes = 0xFFFF - 8;

class BiffStream
{
public:
    explicit BiffStream(QIODevice *device) : m_device(device) {}

    void bof() { record(0x0809, {0x0000, 0x0010, 0x0000, 0x0000}); }
    void eof()
    {
        put16(0x000A);
        put16(0x0000);
    }

    void label(int row, int col, const QString &text)
    {
        QByteArray bytes = EncodeCp1252(ReplaceAll(text, QStringLiteral("\r\n"), QStringLiteral("\n")));
        if (bytes.size() > MaxLabelBytes)
            bytes.truncate(MaxLabelBytes);
        put16(0x0204);
        put16(quint16(8 + bytes.size()));
        put16(quint16(row));
        put16(quint16(col));
        put16(0);
        put16(quint16(bytes.size()));
        m_out += bytes;
    }

    void number(int row, int col, double value)
    {
        put16(0x0203);
        put16(0x000E);
        put16(quint16(row));
        put16(quint16(col));
        put16(0);
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        char le[8];
        qToLittleEndian(bits, le);
        m_out.append(le, 8);
    }

    // Hands the collected bytes to the device now and then, so memory stays small.
    bool flush(bool force = false)
    {
        if (!force && m_out.size() < (1 << 20))
            return true;
        const bool ok = m_device->write(m_out) == m_out.size();
        m_out.clear();
        return ok;
    }

private:
    void put16(quint16 v)
    {
        char le[2];
        qToLittleEndian(v, le);
        m_out.append(le, 2);
    }
    void record(quint16 type, std::initializer_list<quint16> words)
    {
        put16(type);
        put16(quint16(words.size() * 2));
        for (quint16 w : words)
            put16(w);
    }

    QIODevice *m_device;
    QByteArray m_out;
};

} // namespace

bool WriteXls(DataSet *ds, QIODevice *device, const QString &fieldList, int &count)
{
    count = 0;
    if (!ds || !ds->Active())
        return false;
    BiffStream out(device);
    out.bof();

    QStringList items;
    ExpandFieldList(ds, items, fieldList);
    if (items.size() > MaxColumns)
        items = items.mid(0, MaxColumns);
    struct Column { const Field *field; QString name; bool integer, fractional; };
    std::vector<Column> columns;
    for (const QString &item : items) {
        const QString name = ItemFieldName(item);
        const Field *f = LookupField(ds, name);
        columns.push_back({f, name, FieldIsKind(f, u'i'), FieldIsKind(f, u'f')});
    }

    bool ok = true;
    ds->DisableControls();
    try {
        ds->First();
        // Rows beyond the sheet's last row would wrap around onto the first ones.
        count = std::min(ds->RecordCount(), MaxRows - 1);
        for (int j = 0; j < int(items.size()); ++j)
            out.label(0, j, ItemHeading(items.at(j)));
        for (int r = 1; r <= count && ok; ++r) {
            for (int j = 0; j < int(columns.size()); ++j) {
                const Column &c = columns[size_t(j)];
                if (c.integer) {
                    out.number(r, j, std::trunc(FieldValue(ds, c.name).toDouble()));
                } else if (c.fractional) {
                    out.number(r, j, FieldValue(ds, c.name).toDouble());
                } else {
                    out.label(r, j, FieldText(ds, c.name));
                }
            }
            ok = out.flush();
            ds->Next();
        }
    } catch (const DbError &) {
    }
    ds->EnableControls();
    out.eof();
    return out.flush(true) && ok;
}

int ExportXls(DataSet *ds, const QString &fileName, const QString &fieldList)
{
    if (!ds || !ds->Active() || fileName.isEmpty())
        return 0;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("Datei kann nicht geschrieben werden: %1 (%2)").arg(MessagePath(fileName), file.errorString()));
    int count = 0;
    if (!WriteXls(ds, &file, fieldList, count) || !file.commit())
        throw DbError(QStringLiteral("Datei kann nicht geschrieben werden: %1 (%2)").arg(MessagePath(fileName), file.errorString()));
    return count;
}
