// Writes valid backups of a few shapes into the folder given as argument: the fuzzer's
// starting corpus.
#include "platform/db/memdataset.h"

#include <QDateTime>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    // Without a target folder it prints the usage line and exits with code 2, writing nothing.
    if (argc < 2) {
        std::fprintf(stderr, "usage: backup_seeds FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // One field per type, named by FieldTypeName; only ftString is given a size (20), the others
    // pass 0.
    const FieldType types[] = {ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
                               ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
                               ftLargeint, ftWideString, ftTimeStamp, ftFixedChar, ftWideMemo};
    MemDataSet all;
    for (FieldType t : types)
        all.AddFieldDef(FieldTypeName(t), t, t == ftString ? 20 : 0);
    // Index 5 is the sixth type in the array, ftFloat; its precision is set on the definition
    // before CreateDataSet.
    all.FieldDefs()[5].Precision = 2;
    all.CreateDataSet();
    // Records 0 and 1 get differing values (true/false, long text/"x", 1/2); record 2 is appended
    // and posted with every field left null.
    for (int r = 0; r < 3; ++r) {
        all.Append();
        for (Field *f : all.Fields()) {
            if (r == 2)
                break;   // one record of nulls
            const FieldType t = f->DataType();
            // Memo types skip the blob branch and fall through to the text branch.
            if (IsDateType(t))
                f->SetValue(QDateTime(QDate(2011, 12, 31), QTime(14, 5)));
            else if (t == ftBoolean)
                f->SetValue(r == 0);
            else if (IsBlobType(t) && !IsMemoType(t))
                f->SetValue(QByteArray("\x01\xAB\x00z", 4));
            else if (IsStringType(t) || IsMemoType(t))
                f->SetValue(r == 0 ? QStringLiteral("Zeile1\r\nZeile2 äö€") : QStringLiteral("x"));
            else if (f->ReadOnly)
                continue;
            else
                f->SetValue(r + 1);
        }
        all.Post();
    }
    all.SaveToFile(folder + QStringLiteral("/all_types.cds"));

    MemDataSet entries;
    entries.AddFieldDef(QStringLiteral("Id"), ftInteger);
    entries.AddFieldDef(QStringLiteral("Title"), ftString, 255);
    entries.AddFieldDef(QStringLiteral("Content"), ftBlob);
    entries.CreateDataSet();
    entries.Append();
    entries.FieldByName(QStringLiteral("Id"))->SetValue(1);
    entries.FieldByName(QStringLiteral("Title"))->SetValue(QStringLiteral("01 Home"));
    entries.Post();
    entries.SaveToFile(folder + QStringLiteral("/entries.cds"));

    // The same field layout saved again after EmptyDataSet, as the no-record seed.
    entries.EmptyDataSet();
    entries.SaveToFile(folder + QStringLiteral("/empty.cds"));
    return 0;
}
