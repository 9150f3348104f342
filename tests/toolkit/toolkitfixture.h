#pragma once
// Shared test data for the toolkit: a memory table with one field of every kind the toolkit
// tells apart, and a fresh embedded database holding the entry table.

#include "data/adolib.h"
#include "data/infostore.h"
#include "platform/db/memdataset.h"
#include "platform/db/sqldataset.h"
#include "toolkit/recordcommand.h"

#include "support/entrydb.h"
#include "support/tempdir.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

inline std::unique_ptr<MemDataSet> KindsTable()
{
    auto ds = std::make_unique<MemDataSet>();
    ds->Name = QStringLiteral("aKinds");
    ds->AddFieldDef(QStringLiteral("Id"), ftInteger);
    ds->AddFieldDef(QStringLiteral("Title"), ftString, 50);
    ds->AddFieldDef(QStringLiteral("Note"), ftMemo);
    ds->AddFieldDef(QStringLiteral("Amount"), ftFloat);
    ds->AddFieldDef(QStringLiteral("Price"), ftCurrency);
    ds->AddFieldDef(QStringLiteral("Done"), ftBoolean);
    ds->AddFieldDef(QStringLiteral("Day"), ftDateTime);
    ds->AddFieldDef(QStringLiteral("Data"), ftBlob);
    ds->CreateDataSet();
    return ds;
}

// Appends and posts one record; values by field name.
inline void AddRow(DataSet &ds, std::initializer_list<std::pair<const char *, QVariant>> values)
{
    ds.Append();
    for (const auto &[name, value] : values)
        ds.FieldByName(QLatin1String(name))->SetValue(value);
    ds.Post();
}

// The entry table as the info store creates it, in a database of its own.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("info.mdb"));
        ConnectNewDatabase(con, file);
        CreateEntryTable(con);
        RecordErrorLog().clear();
    }

    std::unique_ptr<SqlQuery> open(const QString &sql)
    {
        auto q = std::make_unique<SqlQuery>();
        q->Name = QStringLiteral("aInfo");
        q->Connection = &con;
        q->SetSQL(sql);
        q->Open();
        return q;
    }
    int count(const QString &table = QStringLiteral("Info"))
    {
        return open(QStringLiteral("select * from ") + table)->RecordCount();
    }

    QTemporaryDir dir;
    QString file;
    SqlConnection con;
};

// The info store opened on a fresh "info.mdb" in a sandboxed data folder: the nine seed
// entries, and the entry rules run before every post of aInfo.
class InfoStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ADOLib = new TADOLib;
        VarForm = new TVarForm;
        dbm = new Tdbm;
        dbm->DBOpen();
        RecordErrorLog().clear();
    }
    void TearDown() override
    {
        delete dbm;
        dbm = nullptr;
        delete VarForm;
        VarForm = nullptr;
        delete ADOLib;
        ADOLib = nullptr;
    }
    int entries()
    {
        return ADOLib->getRecCt(QStringLiteral("Info"));
    }

    ProgramSandbox sandbox;
};
