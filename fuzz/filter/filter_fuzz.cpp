// Filter texts from arbitrary bytes, as typed or pasted into a grid's filter box: parsing either
// gives an expression or refuses with a message; an expression is bound to a table with a field
// of each kind and evaluated on its rows. Besides crashes, stack overflows and hangs it checks
// that the dataset's own filtering agrees with evaluating the expression row by row.

#include "platform/db/filter.h"
#include "platform/db/memdataset.h"
#include "platform/error.h"

#include <QCoreApplication>
#include <QDate>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<MemDataSet> makeTable()
{
    auto ds = std::make_unique<MemDataSet>();
    ds->AddFieldDef(QStringLiteral("Id"), ftInteger, 0, true);
    ds->AddFieldDef(QStringLiteral("Title"), ftString, 40);
    ds->AddFieldDef(QStringLiteral("Betrag"), ftFloat);
    ds->AddFieldDef(QStringLiteral("Aktiv"), ftBoolean);
    ds->AddFieldDef(QStringLiteral("Datum"), ftDate);
    ds->AddFieldDef(QStringLiteral("Notiz"), ftMemo);
    ds->AddFieldDef(QStringLiteral("Gross"), ftLargeint);
    ds->CreateDataSet();
    const char *titles[] = {"Alpha", "b%_c", "", "O'Neil", "C++"};
    for (int i = 0; i < 5; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(i + 1);
        ds->FieldByName(QStringLiteral("Title"))->SetAsString(QString::fromUtf8(titles[i]));
        if (i != 2) {   // one row of nulls
            ds->FieldByName(QStringLiteral("Betrag"))->SetValue(3.5 * (i - 1));
            ds->FieldByName(QStringLiteral("Aktiv"))->SetValue(i % 2 == 0);
            ds->FieldByName(QStringLiteral("Datum"))->SetValue(QDate(2020, 1 + i, 28));
            ds->FieldByName(QStringLiteral("Notiz"))->SetAsString(QStringLiteral("Zeile\nzwei"));
            ds->FieldByName(QStringLiteral("Gross"))->SetValue(qlonglong(1) << (10 * i));
        }
        ds->Post();
    }
    ds->First();
    return ds;
}

MemDataSet *table = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static int appArgc = 1;
    static char *appArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    static QCoreApplication app(appArgc, appArgv);
    table = makeTable().release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    int expected = 0;
    try {
        std::unique_ptr<FilterExpression> expr = FilterExpression::Parse(text);
        if (!expr)
            return 0;
        expr->Bind(*table);
        expected = table->CountMatching(text);
    } catch (const DbError &e) {
        if (e.message().isEmpty())
            std::abort();   // a refusal always says why
        return 0;
    }
    // The same text as the dataset's filter must show exactly the rows it matches.
    table->SetFilter(text);
    table->SetFiltered(true);
    int shown = 0;
    for (table->First(); !table->Eof(); table->Next())
        ++shown;
    table->SetFiltered(false);
    table->SetFilter(QString());
    if (shown != expected)
        std::abort();
    return 0;
}
