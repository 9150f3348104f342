// The spreadsheet export: a BIFF worksheet stream of BOF, label and number cells and EOF.
#include "toolkit/exportimport.h"
#include "toolkit/biffstream.h"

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

// Row and column numbers are 16-bit.
constexpr int MaxRows = 65536;
// Columns past this count are cut from the field list before any cell is written.
constexpr int MaxColumns = 256;

} // namespace

// Writes a heading row at row 0, then one row per record from the first on. count is set to the
// record count capped at MaxRows - 1 before the rows are written. Returns false for a closed
// dataset or when a flush of the stream fails.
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
    // Each column's kind is looked up once, before the loop, so the cells of each record need no
    // further kind checks.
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
                // Integer fields become numbers truncated toward zero, for example 3.9 becomes 3.
                // Fractional fields are written as they are, and every other field as a text
                // label.
                if (c.integer) {
                    out.number(r, j, std::trunc(FieldValue(ds, c.name).toDouble()));
                } else if (c.fractional) {
                    out.number(r, j, FieldValue(ds, c.name).toDouble());
                } else {
                    out.label(r, j, FieldText(ds, c.name));
                }
            }
            // Flushing after each row lets a failed write stop the loop at that row.
            ok = out.flush();
            ds->Next();
        }
    } catch (const DbError &) {
    }
    // Controls are re-enabled and EOF is written even after a platform error ended the rows.
    ds->EnableControls();
    out.eof();
    return out.flush(true) && ok;
}

int ExportXls(DataSet *ds, const QString &fileName, const QString &fieldList)
{
    if (!ds || !ds->Active() || fileName.isEmpty())
        return 0;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("Datei kann nicht geschrieben werden: %1 (%2)").arg(MessagePath(fileName), file.errorString()));
    int count = 0;
    // A failed write or commit is raised as a platform error carrying the path and the device's
    // error text, so callers handle it like any other data error.
    if (!WriteXls(ds, &file, fieldList, count) || !file.commit())
        throw DbError(QStringLiteral("Datei kann nicht geschrieben werden: %1 (%2)").arg(MessagePath(fileName), file.errorString()));
    return count;
}
