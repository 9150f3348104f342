#include "data/infostore.h"

#include "data/adolib.h"
#include "data/dbfile.h"
#include "platform/db/sqldataset.h"
#include "platform/error.h"
#include "support/scripted.h"
#include "support/storemodules.h"
#include "support/tempdir.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class InfoStore : public ::testing::Test
{
protected:
    QString scalar(const QString &sql)
    {
        SqlQuery q;
        q.Connection = dbm->ADOConnection1.get();
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QString() : q.FieldAt(0)->AsString();
    }
    // Appends an entry through aInfo and posts it; answers the Id it got.
    int post(int id, const QString &title, bool setOid = true)
    {
        dbm->aInfo->Append();
        if (id >= 0)
            dbm->aInfo->FieldByName("Id")->SetAsInteger(id);
        if (!setOid)
            dbm->aInfo->FieldByName("Oid")->Clear();
        dbm->aInfo->FieldByName("Title")->SetAsString(title);
        dbm->aInfo->Post();
        return dbm->aInfo->FieldByName("Id")->AsInteger();
    }

    ProgramSandbox box;
    ScriptedResponder dialogs;
    StoreModules modules;
};

TEST_F(InfoStore, SchemaTextHasItsFiftyTwoLines)
{
    ASSERT_EQ(VarForm->DBCom.size(), 52);
    EXPECT_EQ(VarForm->DBCom.at(0), "[DBVersion]");
    EXPECT_EQ(VarForm->DBCom.at(10), "Id,integer,,not null");
    EXPECT_EQ(VarForm->DBCom.at(50), "idx_Ini,p,Name");
    EXPECT_EQ(VarForm->DBCom.at(51), "");
}

TEST_F(InfoStore, FirstOpenCreatesSeedsAndStandsOnEntryOne)
{
    int listed = 0;
    dbm->AfterOpen = [&]() { ++listed; };
    dbm->DBOpen();
    EXPECT_EQ(dbm->AccDatei, box.path() + "data/info.mdb");
    EXPECT_TRUE(QFileInfo::exists(dbm->AccDatei));
    EXPECT_EQ(ADOLib->SQLDialect, "Acc");
    EXPECT_EQ(ADOLib->GetTableNames().toLower(), "info,infocat,inforel,ini,");
    EXPECT_EQ(scalar("select Value from Ini where Name='DBVersion'"), "1");
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
    EXPECT_EQ(scalar("select Title from Info where Id=6"), QStringLiteral("06 Geschäft"));
    EXPECT_EQ(scalar("select count(*) from Info where Oid=0 and Date is not null and DateMut is not null"), "9");
    EXPECT_EQ(dbm->aInfo->FieldByName("Id")->AsInteger(), 1);
    EXPECT_EQ(listed, 1);

    // Opening again changes nothing.
    dbm->DBOpen();
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
    EXPECT_EQ(scalar("select count(*) from Ini"), "1");
}

TEST_F(InfoStore, ExistingDatabaseWithoutEntryOneAndMissingTable)
{
    dbm->DBOpen();
    ADOLib->ADOExec("delete from Info where Id=1", "");
    ADOLib->ADOExec("drop table InfoRel", "");
    ADOLib->ADOExec("update Ini set Value='7'", "");
    dbm->DBOpen();
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
    EXPECT_EQ(scalar("select Title from Info where Id=1"), "01 Home");
    EXPECT_EQ(scalar("select Value from Ini"), "1");
    EXPECT_TRUE(ADOLib->GetTableNames().toLower().contains("inforel,"));
    // the key of the recreated table is there
    ADOLib->ADOExec("insert into InfoRel (Oid, Mid) values (1, 2)", "");
    EXPECT_THROW(ADOLib->ADOExec("insert into InfoRel (Oid, Mid) values (1, 2)", ""), DbError);
}

// Listing a level must not read the whole table: stores made before the parent index get it
// on open, and both kinds of level listing search it instead of scanning.
TEST_F(InfoStore, OpenAddsTheParentIndexThatLevelListingsUse)
{
    dbm->DBOpen();
    EXPECT_EQ(scalar("select count(*) from sqlite_master where type='index' and name='idx_Info_Oid'"), "1");
    ADOLib->ADOExec("drop index idx_Info_Oid", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (10, 3, 'Kind')", "");
    dbm->DBOpen();
    EXPECT_EQ(scalar("select count(*) from sqlite_master where type='index' and name='idx_Info_Oid'"), "1");
    EXPECT_EQ(scalar("select count(*) from Info"), "10");   // rows untouched

    for (const QString &level : {QStringLiteral("Oid=3"), QStringLiteral("Oid is null or Oid = 0")}) {
        SqlQuery plan;
        plan.Connection = dbm->ADOConnection1.get();
        plan.SetSQL("explain query plan select Id,Title from Info where " + level + " order by Id");
        plan.Open();
        QStringList steps;
        for (plan.First(); !plan.Eof(); plan.Next())
            steps << plan.FieldByName("detail")->AsString();
        const QString text = steps.join(" | ");
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.contains("idx_Info_Oid"));
        EXPECT_FALSE(text.contains("SCAN"));
    }
}

// A level's children flags come from a walk over the parent index beside the level; the
// levels here put other entries' children between the level's Ids (the walk steps over them),
// spread a level over the store (the walk gives up and looks per entry), and put children under
// the level's first and last entries.
TEST_F(InfoStore, LevelListingFlagsExactlyTheEntriesWithChildren)
{
    dbm->DBOpen();
    const auto exec = [](const QString &sql) { ADOLib->ADOExec(sql, ""); };
    // Level 1000: even Ids 2000..2198; level 1001: the odd Ids between, every other one with a
    // child of its own (entries 3000..). Every third entry of level 1000 has two children.
    exec("with recursive n(i) as (select 2000 union all select i + 1 from n where i < 2199)"
         " insert into Info (Id, Oid, Title) select i, 1000 + i % 2, 'E' || i from n");
    exec("with recursive n(i) as (select 2001 union all select i + 4 from n where i < 2195)"
         " insert into Info (Id, Oid, Title) select 1000 + i, i, 'K' || i from n");
    exec("with recursive n(i) as (select 2000 union all select i + 6 from n where i < 2198)"
         " insert into Info (Id, Oid, Title) select 4000 + i, i, 'K' || i from n");
    exec("insert into Info (Id, Oid, Title) select 7000 + Id, Oid, 'L' || Id from Info where Id between 6000 and 6198");
    // Level 1002: entries 8990..9000 and 90000 with 300 other entries' children between 9000
    // and 90000; 8995 and the last have a child.
    exec("with recursive n(i) as (select 8990 union all select i + 1 from n where i < 9000)"
         " insert into Info (Id, Oid, Title) select i, 1002, 'E' || i from n");
    exec("insert into Info (Id, Oid, Title) values (90000, 1002, 'letzter'), (90001, 90000, 'k'), (90002, 8995, 'k')");
    exec("with recursive n(i) as (select 10000 union all select i + 1 from n where i < 10299)"
         " insert into Info (Id, Oid, Title) select i, 9001 + i % 7, 'x' from n");
    // Level 1003: one entry that is its own parent besides the level's parent (never listed).
    exec("insert into Info (Id, Oid, Title) values (1003, 1003, 'selbst'), (95000, 1003, 'einzig')");

    SqlConnection &con = *dbm->ADOConnection1;
    for (const qint64 parent : {1000, 1001, 1002, 1003, 1004}) {
        SCOPED_TRACE(parent);
        QStringList listed, expected;
        int flagged = 0;
        const int n = ListChildEntries(con, parent, true, [&](qint64 id, const char *title, int bytes, bool kids) {
            listed << QString::number(id) + ":" + QString::fromUtf8(title, bytes) + (kids ? "+" : "");
            flagged += kids ? 1 : 0;
        });
        SqlQuery q;
        q.Connection = &con;
        q.SetSQL("select Id, Title, exists (select 1 from Info c where c.Oid = i.Id) from Info i"
                 " where i.Oid = " + QString::number(parent) + " and i.Id <> i.Oid order by i.Id");
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            expected << q.FieldAt(0)->AsString() + ":" + q.FieldAt(1)->AsString() + (q.FieldAt(2)->AsInteger() ? "+" : "");
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(n, expected.size());
        const int wantFlagged = parent == 1000 ? 34 : parent == 1001 ? 50 : parent == 1002 ? 2 : 0;
        EXPECT_EQ(flagged, wantFlagged);
    }
}

TEST_F(InfoStore, IdRulesOnInsertAndEdit)
{
    dbm->DBOpen();
    ADOLib->QueryOpen(dbm->aInfo.get(), "select * from Info", "*");
    struct Row { int given; int expected; };
    const Row rows[] = {{0, 10}, {500, 500}, {3, 501}, {-1, 502}};   // -1: Id left empty
    for (const Row &r : rows)
        EXPECT_EQ(post(r.given, "neu"), r.expected) << r.given;
    EXPECT_EQ(post(-1, "ohne Vorgänger", false), 503);
    EXPECT_EQ(scalar("select Oid from Info where Id=503"), "0");

    // Edit: the Id stays; Date stays, DateMut moves on.
    ADOLib->QueryOpen(dbm->aInfo.get(), "select * from Info where Id=500", "*");
    ADOLib->ADOExec("update Info set Date='2000-01-01 00:00:00', DateMut='2000-01-01 00:00:00' where Id=500", "");
    dbm->aInfo->Close();
    dbm->aInfo->Open();
    dbm->aInfo->Edit();
    dbm->aInfo->FieldByName("Title")->SetAsString("geändert");
    dbm->aInfo->Post();
    EXPECT_EQ(scalar("select Id from Info where Title='geändert'"), "500");
    EXPECT_EQ(scalar("select Date || '' from Info where Id=500"), "2000-01-01 00:00:00");
    EXPECT_NE(scalar("select DateMut || '' from Info where Id=500"), "2000-01-01 00:00:00");

    // Edit to a taken Id: the key refuses it and the record stays in edit.
    dbm->aInfo->Edit();
    dbm->aInfo->FieldByName("Id")->SetAsInteger(2);
    EXPECT_THROW(dbm->aInfo->Post(), DbError);
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Edit);
    dbm->aInfo->Cancel();
}

TEST_F(InfoStore, TitleIsRequired)
{
    dbm->DBOpen();
    for (const char *title : {"", "   "}) {
        dbm->aInfo->Append();
        dbm->aInfo->FieldByName("Title")->SetAsString(title);
        try {
            dbm->aInfo->Post();
            FAIL() << "posted";
        } catch (const DbError &e) {
            EXPECT_EQ(e.message(), "Titel fehlt!");
        }
        EXPECT_EQ(dbm->aInfo->State(), DataSetState::Insert);
        dbm->aInfo->Cancel();
    }
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
}

TEST_F(InfoStore, StoreKeyValue)
{
    dbm->DBOpen();
    SqlTable *ini = dbm->aIni.get();
    struct Row { const char *key, *value; bool del; const char *count, *stored; };
    const Row rows[] = {
        {"Farbe", "rot", false, "2", "rot"},
        {"FARBE", "blau", false, "2", "blau"},     // found ignoring case
        {"Farbe", "", false, "2", ""},             // empty kept without delete flag
        {"farbe", "", true, "1", nullptr},         // deleted
        {"Leer", "", true, "1", nullptr},          // nothing to add
    };
    for (const Row &r : rows) {
        EXPECT_TRUE(StoreKeyValue(ini, r.key, r.value, r.del));
        EXPECT_EQ(scalar("select count(*) from Ini"), r.count) << r.key;
        if (r.stored) {
            EXPECT_EQ(scalar("select Value from Ini where Name='Farbe'"), r.stored) << r.key;
        }
    }
    EXPECT_FALSE(StoreKeyValue(nullptr, "a", "b", false));
}

TEST_F(InfoStore, ForeignFileIsNeverTouched)
{
    QDir().mkpath(box.path() + "data");
    const QByteArray access("\x00\x01\x00\x00Standard Jet DB\x00garbage", 27);
    const QString file = box.path() + "data/info.mdb";
    for (const QByteArray &bytes : {access, QByteArray("\x13\x37 random bytes \xff\xfe")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        try {
            dbm->DBOpen();
            FAIL() << "opened";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains("info.mdb")) << e.message().toStdString();
        }
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), bytes);
    }
}

TEST_F(InfoStore, UnwritableDataFolderLeavesNothingBehind)
{
    // A plain file where the data folder should be.
    QDir(box.path() + "data").removeRecursively();
    QFile blocker(box.path() + "data");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(dbm->DBOpen(), DbError);
    EXPECT_TRUE(QFileInfo(box.path() + "data").isFile());
}

} // namespace
