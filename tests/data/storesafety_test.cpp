// The store under kills, doubled programs, full keys and refusals of the engine.
#include "data/adolib.h"
#include "data/dbfile.h"
#include "data/drafts.h"
#include "data/folderlock.h"
#include "data/infostore.h"
#include "platform/db/enginemessage.h"
#include "platform/db/sqldataset.h"
#include "platform/error.h"
#include "support/child.h"
#include "support/scripted.h"
#include "support/storemodules.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class StoreSafety : public ::testing::Test
{
protected:
    QString file() const { return box.path() + "data/info.mdb"; }
    QString scalar(const QString &sql)
    {
        SqlQuery q;
        q.Connection = dbm->ADOConnection1.get();
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QString() : q.FieldAt(0)->AsString();
    }
    void closeStore()
    {
        dbm->aInfo->Close();
        dbm->aInfoList->Close();
        dbm->aIni->Close();
        dbm->ADOConnection1->Close();
    }
    // Rebuilds Info as a plain table without its key, as a creation cut short could leave it.
    void dropInfoKey()
    {
        ADOLib->ADOExec("create table InfoCopy as select * from Info", "");
        ADOLib->ADOExec("drop table Info", "");
        ADOLib->ADOExec("alter table InfoCopy rename to Info", "");
    }
    int keyColumns(const QString &table)
    {
        return scalar("select count(*) from pragma_table_info('" + table + "') where pk > 0").toInt();
    }

    ProgramSandbox box;
    ScriptedResponder dialogs;
    StoreModules modules;
};

TEST_F(StoreSafety, EmptyFileAndLeftoversOfCutShortRunsAreReplaced)
{
    writeFile(file(), "");                                   // a creation killed right after the file appeared
    writeFile(box.path() + "data/~temp~info.mdb", "half a compaction");
    writeFile(box.path() + "data/~new~info.mdb", "half a creation");
    dbm->DBOpen();
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
    EXPECT_EQ(keyColumns("Info"), 1);
    EXPECT_EQ(scalar("select Value from Ini where Name='DBVersion'"), "1");
    EXPECT_FALSE(QFileInfo::exists(box.path() + "data/~temp~info.mdb"));
    EXPECT_FALSE(QFileInfo::exists(box.path() + "data/~new~info.mdb"));
}

TEST_F(StoreSafety, FailedCreationLeavesNoStoreAndContentIsNeverReplaced)
{
    EXPECT_THROW(CreateStoreAtomically(file(), [](const QString &) { throw DbError("kaputt"); }), DbError);
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_TRUE(QDir(box.path() + "data").entryList(QDir::Files).isEmpty());

    // Content that appears while the new store is filled stays; the new store is dropped.
    EXPECT_THROW(CreateStoreAtomically(file(), [this](const QString &) { writeFile(file(), "precious"); }), DbError);
    EXPECT_EQ(readFile(file()), "precious");
    EXPECT_FALSE(QFileInfo::exists(box.path() + "data/~new~info.mdb"));
}

TEST_F(StoreSafety, MissingKeyIsAddedOrTheUserIsToldWhy)
{
    dbm->DBOpen();
    dropInfoKey();
    ASSERT_EQ(keyColumns("Info"), 0);
    dbm->DBOpen();
    EXPECT_EQ(keyColumns("Info"), 1);
    EXPECT_TRUE(dialogs.messages.isEmpty());

    dropInfoKey();
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (3, 0, 'Doppelt')", "");
    dbm->DBOpen();
    EXPECT_EQ(keyColumns("Info"), 0);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.at(0).text.contains("Tabelle \"Info\" fehlt ihr Schlüssel")) << dialogs.messages.at(0).text.toStdString();
    EXPECT_EQ(scalar("select count(*) from Info"), "10");      // nothing lost
}

TEST_F(StoreSafety, IdsBeyondTheHighestTakeTheLowestFreeOne)
{
    dbm->DBOpen();
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (2147483647, 0, 'Letzte')", "");
    ADOLib->ADOExec("delete from Info where Id = 4", "");
    EXPECT_EQ(ADOLib->getMaxId("Info", "Id", 1), Q_INT64_C(2147483648));
    for (int expected : {4, 10, 11}) {
        dbm->aInfo->Append();
        dbm->aInfo->FieldByName("Title")->SetAsString("neu");
        dbm->aInfo->Post();
        EXPECT_EQ(dbm->aInfo->FieldByName("Id")->AsLargeInt(), expected);
    }

    struct Row { const char *typed; qint64 id; };
    const Row rows[] = {{"1", 1}, {" 2147483647 ", 2147483647}, {"0", 0}, {"-5", 0},
                        {"2147483648", 0}, {"99999999999999999999", 0}, {"zwölf", 0}, {"", 0}};
    for (const Row &r : rows) {
        qint64 id = 0;
        QString error;
        EXPECT_EQ(ParseEntryId(r.typed, id, error), r.id != 0) << r.typed;
        if (r.id)
            EXPECT_EQ(id, r.id) << r.typed;
        else
            EXPECT_EQ(error, "Die Id muss eine ganze Zahl von 1 bis 2147483647 sein.") << r.typed;
    }
}

TEST_F(StoreSafety, ChangeMadeElsewhereIsNotOverwritten)
{
    dbm->DBOpen();
    ADOLib->QueryOpen(dbm->aInfo.get(), "select * from Info where Id = 2", "*");
    SqlConnection other;
    other.ConnectionString = ProviderConnectionText(file(), "");
    other.Open();
    other.Execute("update Info set Title = 'von anderer Stelle' where Id = 2");

    dbm->aInfo->Edit();
    dbm->aInfo->FieldByName("Title")->SetAsString("meine Fassung");
    try {
        dbm->aInfo->Post();
        FAIL() << "posted over the other change";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), "Der Eintrag wurde inzwischen von anderer Stelle geändert.");
    }
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Edit);
    EXPECT_EQ(dbm->aInfo->FieldByName("Title")->AsString(), "meine Fassung");
    EXPECT_EQ(scalar("select Title from Info where Id = 2"), "von anderer Stelle");

    // Read again, the same edit goes through, and a second one right after it too.
    dbm->aInfo->Cancel();
    dbm->aInfo->Close();
    dbm->aInfo->Open();
    for (const char *title : {"meine Fassung", "noch einmal"}) {
        dbm->aInfo->Edit();
        dbm->aInfo->FieldByName("Title")->SetAsString(title);
        dbm->aInfo->Post();
        EXPECT_EQ(scalar("select Title from Info where Id = 2"), title);
    }
}

TEST(EngineMessages, EveryRefusalIsGermanNamesTheFileAndKeepsTheEngineText)
{
    struct Row { int code; const char *engine; const char *german; };
    const Row rows[] = {
        {SQLITE_CORRUPT, "database disk image is malformed", "ist beschädigt oder unvollständig"},
        {SQLITE_NOTADB, "file is not a database", "ist beschädigt oder unvollständig"},
        {SQLITE_ERROR, "no such column: Tag", "fehlt die Spalte \"Tag\""},
        {SQLITE_ERROR, "no such table: InfoRel", "fehlt die Tabelle \"InfoRel\""},
        {SQLITE_READONLY, "attempt to write a readonly database", "ist schreibgeschützt"},
        {SQLITE_READONLY_DBMOVED, "attempt to write a readonly database", "ist schreibgeschützt"},
        {SQLITE_FULL, "database or disk is full", "ist voll"},
        {SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: Info.Id", "bereits einen Eintrag mit diesem Schlüssel"},
        {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: Ini.Name", "bereits einen Eintrag mit diesem Schlüssel"},
        {SQLITE_BUSY, "database is locked", "von einem anderen Programm benutzt"},
        {SQLITE_IOERR_WRITE, "disk I/O error", "Fehler des Datenträgers"},
    };
    for (const Row &r : rows) {
        const QString m = EngineMessage(r.code, r.engine, "/daten/info.mdb");
        EXPECT_TRUE(m.contains(r.german)) << m.toStdString();
        EXPECT_TRUE(m.contains("\"/daten/info.mdb\"")) << m.toStdString();
        EXPECT_TRUE(m.endsWith(QStringLiteral("(%1)").arg(r.engine))) << m.toStdString();
    }
    // What the user cannot act on stays as the engine said it.
    EXPECT_EQ(EngineMessage(SQLITE_ERROR, "near \"selct\": syntax error", "/daten/info.mdb"), "near \"selct\": syntax error");
}

TEST_F(StoreSafety, RealRefusalsReachTheUserInGerman)
{
    dbm->DBOpen();
    try {
        ADOLib->ADOExec("select Tagg from Info", "");
        FAIL() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().startsWith("In der Datenbank \"" + file() + "\" fehlt die Spalte \"Tagg\"")) << e.message().toStdString();
    }
    closeStore();
    // A store cut off after its first pages.
    const QByteArray whole = readFile(file());
    ASSERT_GT(whole.size(), 8192);
    writeFile(file(), whole.left(4096) + QByteArray(4096, '\xff'));
    try {
        dbm->DBOpen();
        ADOLib->ADOExec("select count(*) from Info", "");
        FAIL() << "opened a damaged store";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("ist beschädigt")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(file())) << e.message().toStdString();
    }
}

TEST_F(StoreSafety, ReadOnlyStoreOpensForReadingAndLeavesNoSideFiles)
{
    dbm->DBOpen();
    closeStore();
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    dbm->DBOpen();
    EXPECT_TRUE(dbm->ReadOnly);
    EXPECT_TRUE(dbm->OpenNotice.contains("schreibgeschützt")) << dbm->OpenNotice.toStdString();
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
    ADOLib->QueryOpen(dbm->aInfo.get(), "select * from Info where Id = 2", "*");
    dbm->aInfo->Edit();
    dbm->aInfo->FieldByName("Title")->SetAsString("geht nicht");
    try {
        dbm->aInfo->Post();
        FAIL() << "posted into a read-only store";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("ist schreibgeschützt")) << e.message().toStdString();
    }
    dbm->aInfo->Cancel();
    closeStore();
    EXPECT_EQ(QDir(box.path() + "data").entryList(QDir::Files), QStringList{"info.mdb"});

    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    dbm->DBOpen();
    EXPECT_FALSE(dbm->ReadOnly);
    EXPECT_TRUE(dbm->OpenNotice.isEmpty());
    ADOLib->ADOExec("update Info set Title = 'wieder schreibbar' where Id = 2", "");
    EXPECT_EQ(scalar("select Title from Info where Id = 2"), "wieder schreibbar");
}

TEST_F(StoreSafety, CompactionRefusesWhileAnotherConnectionIsOpen)
{
    dbm->DBOpen();
    const QByteArray before = readFile(file());
    // dbm's own connection stands for the other program here.
    EXPECT_THROW(
        {
            try {
                CompactAccessDatabase(file(), "", "");
            } catch (const DbError &e) {
                EXPECT_TRUE(e.message().contains("wird noch von einem anderen Programm benutzt")) << e.message().toStdString();
                throw;
            }
        },
        DbError);
    EXPECT_TRUE(QDir(box.path() + "data/backup").entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(box.path() + "data/~temp~info.mdb"));
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
    closeStore();
    EXPECT_TRUE(CompactAccessDatabase(file(), "", ""));
    dbm->DBOpen();
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
}

TEST_F(StoreSafety, DraftIsWrittenAfterTheLastChangeAndSurvivesAReopen)
{
    dbm->DBOpen();
    std::optional<EntryDraft> typed;
    DraftKeeper keeper;
    keeper.DelayMs = 50;
    keeper.Connection = []() { return dbm->ADOConnection1.get(); };
    keeper.Collect = [&]() { return typed; };
    EXPECT_FALSE(keeper.pending());

    typed = EntryDraft{7, false, "Titel", "a b", "/tmp/x", QByteArray("{\\rtf1 Text}"), {}};
    keeper.changed();
    keeper.changed();
    EXPECT_FALSE(keeper.pending());             // not before the pause after the last change
    for (int i = 0; i < 100 && keeper.waiting(); ++i)
        QTest::qWait(10);
    closeStore();                                // as after a kill: the next start reads it
    dbm->DBOpen();
    const std::optional<EntryDraft> left = keeper.pending();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->entryId, 7);
    EXPECT_FALSE(left->isNew);
    EXPECT_EQ(left->title, "Titel");
    EXPECT_EQ(left->tag, "a b");
    EXPECT_EQ(left->link, "/tmp/x");
    EXPECT_EQ(left->body, QByteArray("{\\rtf1 Text}"));
    EXPECT_LE(qAbs(left->saved.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(RestoreDraftQuestion(*left),
              "Nicht gespeicherte Änderungen vom " + left->saved.toString("dd.MM.yyyy HH:mm:ss") + " wiederherstellen?");

    keeper.discard();
    EXPECT_FALSE(keeper.pending());
    // Nothing being edited: nothing is written.
    typed.reset();
    keeper.save();
    EXPECT_FALSE(keeper.pending());
}

// Another program on the same data folder: holds the lock until its input closes.
int holdLock(const QStringList &args)
{
    DataFolderLock lock;
    if (!lock.acquire(args.value(0)))
        return 2;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write("locked\n");
    out.flush();
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll();
    return 0;
}
const ChildRegistration holdLockChild("hold-lock", holdLock);

TEST(FolderLock, SecondProgramIsRefusedUntilTheFirstEndsOrDies)
{
    ProgramSandbox box;
    const QString folder = box.path() + "data/";
    for (bool killed : {false, true}) {
        auto first = StartChild("hold-lock", {folder});
        ASSERT_TRUE(first->waitForReadyRead(10000));
        ASSERT_EQ(first->readLine().trimmed(), "locked");
        DataFolderLock second;
        EXPECT_FALSE(second.acquire(folder));
        EXPECT_TRUE(DataFolderLock::alreadyRunningMessage(folder).startsWith("Merilo läuft bereits mit dem Datenordner \"" + folder + "\""));
        if (killed)
            first->kill();                 // a crash leaves the lock file behind
        else
            first->closeWriteChannel();    // the first program ends
        ASSERT_TRUE(first->waitForFinished(10000));
        EXPECT_TRUE(second.acquire(folder)) << killed;
        second.release();
    }
}

} // namespace
