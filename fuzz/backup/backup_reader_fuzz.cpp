// Feeds arbitrary bytes to the backup reader: the file is loaded, its records restored into a
// table, and the loaded records written out as text and as a listing, so every field type
// and value a damaged file can declare passes the toolkit's conversions.
#include "platform/db/memdataset.h"
#include "platform/error.h"
#include "toolkit/backup.h"
#include "toolkit/exportimport.h"

#include <QBuffer>
#include <QLocale>
#include <cstdint>

namespace {

std::unique_ptr<MemDataSet> target()
{
    auto ds = std::make_unique<MemDataSet>();
    ds->AddFieldDef(QStringLiteral("Id"), ftInteger);
    ds->AddFieldDef(QStringLiteral("Title"), ftString, 20, true);
    ds->AddFieldDef(QStringLiteral("Note"), ftMemo);
    ds->AddFieldDef(QStringLiteral("Day"), ftDateTime);
    ds->AddFieldDef(QStringLiteral("Price"), ftCurrency);
    ds->AddFieldDef(QStringLiteral("Done"), ftBoolean);
    ds->AddFieldDef(QStringLiteral("Data"), ftBlob);
    ds->CreateDataSet();
    return ds;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        auto table = target();
        try {
            RestoreDataSet(&buffer, table.get());
        } catch (const DbError &) {
        }
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    MemDataSet loaded;
    QString error;
    if (loaded.LoadFromStream(&buffer, error)) {
        QStringList lines;
        ExportText(&loaded, lines, QString(), 0, QStringLiteral("\t"));
        ListRecords(&loaded, lines, QString(), 90);
        DescribeFields(&loaded, lines, QStringLiteral("crea"));
    }
    return 0;
}
