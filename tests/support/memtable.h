/*
 * Memory table with Ids 1..rows and titles T1, T2, …, positioned on the first record; rows of 0 or
 * less gives an empty table.
 */
#pragma once
// A small in-memory table for tests: Id (integer), Title (string 40), optionally filled.

#include "platform/db/memdataset.h"

#include <memory>

inline std::unique_ptr<MemDataSet> MakeMemTable(int rows)
{
    auto ds = std::make_unique<MemDataSet>();
    ds->AddFieldDef(QStringLiteral("Id"), ftInteger, 0, true);
    ds->AddFieldDef(QStringLiteral("Title"), ftString, 40);
    ds->CreateDataSet();
    for (int i = 1; i <= rows; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(i);
        ds->FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("T%1").arg(i));
        ds->Post();
    }
    ds->First();
    return ds;
}
