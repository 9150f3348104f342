// Delimited text files from arbitrary bytes, imported as a file of records is: decoded, split
// into records and pasted into a table with a field of each kind. What was imported must come
// back unchanged when exported as record text and imported into an empty table, and its XML
// export must be a well-formed document with one element per value.

#include "platform/db/memdataset.h"
#include "platform/error.h"
#include "common/texthelpers.h"
#include "toolkit/copypaste.h"
#include "toolkit/exportimport.h"
#include "toolkit/recordcommand.h"
#include "toolkit/recordtext.h"

#include <QApplication>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<MemDataSet> makeTable()
{
    auto ds = std::make_unique<MemDataSet>();
    ds->AddFieldDef(QStringLiteral("Id"), ftInteger);
    ds->AddFieldDef(QStringLiteral("Title"), ftString, 40);
    ds->AddFieldDef(QStringLiteral("Betrag"), ftFloat);
    ds->AddFieldDef(QStringLiteral("Aktiv"), ftBoolean);
    ds->AddFieldDef(QStringLiteral("Datum"), ftDateTime);
    ds->AddFieldDef(QStringLiteral("Notiz"), ftMemo);
    ds->CreateDataSet();
    return ds;
}

QStringList rows(DataSet *ds)
{
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QString row;
        for (const Field *f : ds->Fields())
            row += (f->IsNull() ? QStringLiteral("<null>") : f->AsString()) + QChar(0x1F);
        out << row;
    }
    return out;
}

[[noreturn]] void stop(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int appArgc = 1;
    static char *appArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    static QApplication *app = new QApplication(appArgc, appArgv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    RecordErrorLog().clear();
    auto first = makeTable();
    try {
        PasteRecords(RecordTextLines(DecodeText(bytes)), first.get());
    } catch (const DbError &) {
        return 0;   // refused as a whole, with a message
    }
    RecordErrorLog().clear();
    const QStringList imported = rows(first.get());

    QStringList text;
    ExportText(first.get(), text, QString(), 0, QStringLiteral(";"));
    auto second = makeTable();
    PasteRecords(RecordTextLines(text.join(QStringLiteral("\r\n"))), second.get());
    const QStringList again = rows(second.get());
    if (again != imported)
        stop("Export and import changed the records:",
             text.join(u'\n') + QStringLiteral("\nImported:\n") + imported.join(u'\n')
                 + QStringLiteral("\nAgain:\n") + again.join(u'\n'));

    QStringList xml;
    const int count = ExportXml(first.get(), xml, QString());
    QXmlStreamReader reader(EncodeXmlLines(xml));
    int values = 0;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.attributes().value(QLatin1String("class")).startsWith(QLatin1String("td_")))
            ++values;
    if (reader.hasError())
        stop("XML export is not well-formed:", reader.errorString());
    if (count != imported.size() || values != count * first->FieldCount())
        stop("XML export lost values", QString());
    return 0;
}
