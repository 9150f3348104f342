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
#include "toolkit/copypaste.h"
#include "toolkit/recordcommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>

namespace {

// Each test gets a fresh sandbox, dialog responder and store modules as members, built before and
// torn down after the test body; the tests reach the store through the global dbm and ADOLib
// objects.
class StoreSafety : public ::testing::Test
{
protected:
    // box.path() ends in a separator, since file names are appended to it directly.
    QString file() const { return box.path() + "data/info.mdb"; }
    // Answers the first column of the first row as text, or an empty string when the query gives
    // no row, so counts and values are compared as strings such as "9".
    QString scalar(const QString &sql)
    {
        SqlQuery q;
        q.Connection = dbm->ADOConnection1.get();
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QString() : q.FieldAt(0)->AsString();
    }
    // Closes the three datasets before the shared connection, so that afterwards nothing of this
    // process holds the file while a test copies, truncates, re-permissions or reopens it.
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
        // create table ... as select copies columns and rows but no primary key, so after the drop
        // and rename keyColumns("Info") answers 0.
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
    // DBOpen must treat the empty file as a creation that never finished and put a fully seeded
    // store in its place, so the checks below expect exactly what a first open gives: 9 entries,
    // Id as the single key column and DBVersion 1.
    writeFile(file(), "");                                   // a creation killed right after the file appeared
    writeFile(box.path() + "data/~temp~info.mdb", "half a compaction");
    writeFile(box.path() + "data/~new~info.mdb", "half a creation");
    // This one open also has to delete both side files; their own contents are never read, so any
    // leftover by these names counts as stale.
    dbm->DBOpen();
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
    EXPECT_EQ(keyColumns("Info"), 1);
    EXPECT_EQ(scalar("select Value from Ini where Name='DBVersion'"), "1");
    EXPECT_FALSE(QFileInfo::exists(box.path() + "data/~temp~info.mdb"));
    EXPECT_FALSE(QFileInfo::exists(box.path() + "data/~new~info.mdb"));
}

TEST_F(StoreSafety, FailedCreationLeavesNoStoreAndContentIsNeverReplaced)
{
    // The filler throws before the store is complete, so nothing may reach the real path and no
    // half-built file may stay in the folder either.
    EXPECT_THROW(CreateStoreAtomically(file(), [](const QString &) { throw DbError("kaputt"); }), DbError);
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_TRUE(QDir(box.path() + "data").entryList(QDir::Files).isEmpty());

    // Content that appears while the new store is filled stays; the new store is dropped.
    EXPECT_THROW(CreateStoreAtomically(file(), [this](const QString &) { writeFile(file(), "precious"); }), DbError);
    // The filler itself writes the target path, so when the new store would be put in place the
    // path is already taken; the call must throw instead of overwriting, and drop its own side
    // file.
    EXPECT_EQ(readFile(file()), "precious");
    EXPECT_FALSE(QFileInfo::exists(box.path() + "data/~new~info.mdb"));
}

TEST_F(StoreSafety, MissingKeyIsAddedOrTheUserIsToldWhy)
{
    dbm->DBOpen();
    // Without duplicate Ids, the next open must rebuild the key without telling the user anything.
    dropInfoKey();
    ASSERT_EQ(keyColumns("Info"), 0);
    dbm->DBOpen();
    EXPECT_EQ(keyColumns("Info"), 1);
    EXPECT_TRUE(dialogs.messages.isEmpty());

    dropInfoKey();
    // Id 3 already exists among the seeds, so a key can no longer be built; the open must keep the
    // table as it is and show exactly one message.
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (3, 0, 'Doppelt')", "");
    dbm->DBOpen();
    EXPECT_EQ(keyColumns("Info"), 0);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.at(0).text.contains("Tabelle \"Info\" fehlt ihr Schlüssel")) << dialogs.messages.at(0).text.toStdString();
    // The 9 seeds plus the duplicate: giving up on the key deletes no row.
    EXPECT_EQ(scalar("select count(*) from Info"), "10");      // nothing lost
}

TEST_F(StoreSafety, IdsBeyondTheHighestTakeTheLowestFreeOne)
{
    dbm->DBOpen();
    // getMaxId answers the highest Id plus one, here 2147483647 + 1 = 2147483648, which lies
    // beyond the 32-bit range for new entries.
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (2147483647, 0, 'Letzte')", "");
    ADOLib->ADOExec("delete from Info where Id = 4", "");
    EXPECT_EQ(ADOLib->getMaxId("Info", "Id", 1), Q_INT64_C(2147483648));
    // With max + 1 out of range, each new entry takes the lowest free Id instead: first 4, freed
    // just above, then 10 and 11, the gaps after seeds 1..9.
    for (int expected : {4, 10, 11}) {
        dbm->aInfo->Append();
        dbm->aInfo->FieldByName("Title")->SetAsString("neu");
        dbm->aInfo->Post();
        EXPECT_EQ(dbm->aInfo->FieldByName("Id")->AsLargeInt(), expected);
    }

    struct Row { const char *typed; qint64 id; };
    // ParseEntryId trims spaces and accepts only 1..2147483647; zero, negatives, 2^31, overlong
    // digits, words and empty text all fail with the same message. An id of 0 in a row marks an
    // expected refusal.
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
    // A second connection changes entry 2 after aInfo has read it, so Post must find that the
    // stored row no longer matches what was read.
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
    // After the refusal the user's typing is kept in edit state, and the store keeps the other
    // change.
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Edit);
    EXPECT_EQ(dbm->aInfo->FieldByName("Title")->AsString(), "meine Fassung");
    EXPECT_EQ(scalar("select Title from Info where Id = 2"), "von anderer Stelle");

    // Read again, the same edit goes through, and a second one right after it too.
    dbm->aInfo->Cancel();
    // Reopening reads the row again, so the edit starts from its current state; the second pass
    // shows that a successful post also renews that starting point.
    dbm->aInfo->Close();
    dbm->aInfo->Open();
    for (const char *title : {"meine Fassung", "noch einmal"}) {
        dbm->aInfo->Edit();
        dbm->aInfo->FieldByName("Title")->SetAsString(title);
        dbm->aInfo->Post();
        EXPECT_EQ(scalar("select Title from Info where Id = 2"), title);
    }
}

TEST(EngineMessages, EveryRefusalIsGermanNamesTheFileAndLeavesTheEngineTextOut)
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
    // Each refusal, given as engine code and engine text, must come out in German, name the file
    // in quotes and leave out the engine's English wording.
    for (const Row &r : rows) {
        const QString m = EngineMessage(r.code, r.engine, "/daten/info.mdb");
        EXPECT_TRUE(m.contains(r.german)) << m.toStdString();
        EXPECT_TRUE(m.contains("\"/daten/info.mdb\"")) << m.toStdString();
        EXPECT_FALSE(m.contains(QString::fromUtf8(r.engine))) << "the German text says it all: " << m.toStdString();
    }
    // What the user cannot act on stays as the engine said it.
    EXPECT_EQ(EngineMessage(SQLITE_ERROR, "near \"selct\": syntax error", "/daten/info.mdb"), "near \"selct\": syntax error");
}

TEST_F(StoreSafety, RealRefusalsReachTheUserInGerman)
{
    dbm->DBOpen();
    try {
        // A misspelled column must reach the caller as the German message with the store's full
        // path in front.
        ADOLib->ADOExec("select Tagg from Info", "");
        FAIL() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().startsWith("In der Datenbank \"" + file() + "\" fehlt die Spalte \"Tagg\"")) << e.message().toStdString();
    }
    closeStore();
    // A store cut off after its first pages.
    const QByteArray whole = readFile(file());
    ASSERT_GT(whole.size(), 8192);
    // Keeps the first 4096-byte page and fills the next with 0xff bytes; the header survives, so
    // the damage may show at open or only at the first query, and both calls sit inside the try.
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
    // With the file not writable for anyone, DBOpen is expected to fall back to read-only and say
    // so in OpenNotice instead of failing.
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
    // After a read-only session the folder holds only the store: no -wal or -shm file was created
    // beside it.
    EXPECT_EQ(QDir(box.path() + "data").entryList(QDir::Files), QStringList{"info.mdb"});

    // With write access back, the next open is writable and the notice from before is cleared.
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    dbm->DBOpen();
    EXPECT_FALSE(dbm->ReadOnly);
    EXPECT_TRUE(dbm->OpenNotice.isEmpty());
    ADOLib->ADOExec("update Info set Title = 'wieder schreibbar' where Id = 2", "");
    EXPECT_EQ(scalar("select Title from Info where Id = 2"), "wieder schreibbar");
}

// What a crash would leave of the store at this moment: its file and log, opened on their own.
// Answers the integrity check and fills titles with Id -> Title.
QString leftByACrash(const QString &file, std::map<qint64, QString> &titles)
{
    // Copies the store and its -wal, but not -shm, into a private folder and opens the copy, so
    // the check sees only what is on disk, as after a crash; the test's own connection takes no
    // part.
    QTemporaryDir dir;
    const QString copy = dir.path() + "/info.mdb";
    EXPECT_TRUE(QFile::copy(file, copy));
    if (QFileInfo::exists(file + "-wal")) {
        EXPECT_TRUE(QFile::copy(file + "-wal", copy + "-wal"));
    }
    sqlite3 *db = nullptr;
    sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QString result;
    sqlite3_stmt *st = nullptr;
    // A sound store gives "ok" as the first row; when prepare or step fails, the engine's error
    // text is answered instead, so a failing comparison shows the reason.
    if (sqlite3_prepare_v2(db, "pragma integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    else
        result = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    // If Info cannot be read, titles keeps whatever it held before the call.
    if (sqlite3_prepare_v2(db, "select Id, Title from Info", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            titles[sqlite3_column_int64(st, 0)] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

void rawExec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    // ASSERT_EQ inside a void helper ends only this helper on failure; the calling test carries
    // on.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
}

TEST_F(StoreSafety, StoreReplacedWhileOpenIsNeverWrittenInto)
{
    dbm->DBOpen();
    for (int i = 0; i < 40; ++i) {   // saves still in the log when the file is replaced
        dbm->aInfo->Append();
        dbm->aInfo->FieldByName("Title")->SetAsString(QStringLiteral("Vorher %1").arg(i));
        dbm->aInfo->FieldByName("Text")->SetAsString(QString(3000, QLatin1Char('v')));
        dbm->aInfo->Post();
    }
    // Another copy of the store, as a sync tool or a restore by hand brings it: older, then
    // changed elsewhere (other pages, other content), put in place with one rename.
    const QString other = box.path() + "other.mdb";
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        // vacuum into writes a compact copy through a read-only connection, so the copy holds the
        // saves the log already contains.
        rawExec(db, ("vacuum into '" + other.toUtf8() + "'").constData());
        sqlite3_close(db);
        ASSERT_EQ(sqlite3_open_v2(other.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // The copy is then changed and vacuumed again, so its pages and content differ from the
        // open store's.
        rawExec(db, "delete from Info where Title like 'Vorher 1%'; update Info set Title = 'Ersatz' where Id = 3;"
                    " insert into Info (Id, Oid, Title) values (900, 0, 'Nur im Ersatz'); vacuum;");
        sqlite3_close(db);
    }
    const QByteArray replacement = readFile(other);
    // rename swaps the directory entry while dbm's connection still holds the old file open; every
    // later write must be refused, because the file at this path is no longer the one that was
    // opened.
    ASSERT_EQ(::rename(other.toUtf8().constData(), file().toUtf8().constData()), 0);

    ADOLib->QueryOpen(dbm->aInfo.get(), "select * from Info where Id = 2", "*");
    dbm->aInfo->Edit();
    dbm->aInfo->FieldByName("Title")->SetAsString("nach dem Tausch");
    try {
        dbm->aInfo->Post();
        FAIL() << "saved into a store that was replaced";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("nicht mehr die Datei")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(file())) << e.message().toStdString();
    }
    dbm->aInfo->Cancel();
    // Statements are refused the same way, and bulk work reports nothing stored.
    EXPECT_THROW(ADOLib->ADOExec("update Info set Title = 'auch nicht' where Id = 4", ""), DbError);
    ADOLib->QueryOpen(dbm->aInfoList.get(), "select * from Info where Id = 0", "*");
    // Bulk paste reports 0 records stored, and LastRecordError carries the same German reason as
    // the refused post.
    EXPECT_EQ(PasteRecords({"Title", "eingefügt 1", "eingefügt 2"}, dbm->aInfoList.get()), 0);
    EXPECT_TRUE(LastRecordError().contains("nicht mehr die Datei")) << LastRecordError().toStdString();
    EXPECT_TRUE(dbm->aInfoList->IsEmpty());

    // The replacement is as it came, even as a crash now would leave it (file and log).
    EXPECT_EQ(readFile(file()), replacement);
    std::map<qint64, QString> titles;
    // Entries 2 and 4 keep their seed titles, since the replacement changed only entry 3 and added
    // 900; this shows the old connection wrote nothing into the new file or its log.
    EXPECT_EQ(leftByACrash(file(), titles), "ok");
    EXPECT_EQ(titles[3], "Ersatz");
    EXPECT_EQ(titles[900], "Nur im Ersatz");
    EXPECT_EQ(titles[2], "02 ToDo");
    EXPECT_EQ(titles[4], "04 Diverses");

    // Opened anew, the program reads and writes the new file.
    closeStore();
    // The fresh open follows the path to the new file, so reads and writes now go to the
    // replacement.
    dbm->DBOpen();
    EXPECT_EQ(scalar("select Title from Info where Id = 900"), "Nur im Ersatz");
    ADOLib->ADOExec("update Info set Title = 'jetzt' where Id = 4", "");
    EXPECT_EQ(scalar("select Title from Info where Id = 4"), "jetzt");
}

TEST_F(StoreSafety, StoreInReadOnlyFolderOpensForReadingAndSaysWhy)
{
    dbm->DBOpen();
    closeStore();
    const QString folder = box.path() + "data/";
    const auto writable = QFile::permissions(folder);
    // Owner and group may still read and enter the folder but not write in it, so the lock file
    // cannot be created.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    DataFolderLock lock;
    // tryAcquire reports the folder as read-only instead of as taken, and holds nothing.
    EXPECT_EQ(lock.tryAcquire(folder), DataFolderLock::Result::FolderReadOnly);
    EXPECT_FALSE(lock.held());

    // The store still opens, read-only, and the notice names the folder, not the file.
    dbm->DBOpen();
    EXPECT_TRUE(dbm->ReadOnly);
    EXPECT_TRUE(dbm->OpenNotice.startsWith("Der Datenordner \"" + box.path() + "data\" ist schreibgeschützt"))
        << dbm->OpenNotice.toStdString();
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
    closeStore();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"info.mdb"});
    QFile::setPermissions(folder, writable);
    EXPECT_EQ(lock.tryAcquire(folder), DataFolderLock::Result::Taken);
}

TEST_F(StoreSafety, ReadOnlyStoreShowsTheEntriesStillInItsLog)
{
    dbm->DBOpen();
    closeStore();
    // A program cut off before it moved its last saves from the log into the file.
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // With checkpoints turned off on close and automatic checkpoints disabled, the 25 inserts
        // remain only in the -wal file.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        rawExec(db, "pragma wal_autocheckpoint=0");
        for (int i = 0; i < 25; ++i)
            rawExec(db, QStringLiteral("insert into Info (Id, Oid, Title) values (%1, 0, 'Aus dem Protokoll')").arg(100 + i).toUtf8().constData());
        sqlite3_close(db);
    }
    ASSERT_GT(QFileInfo(file() + "-wal").size(), 0);
    // Without -shm, a reader has to rebuild the log index, which a read-only file or folder does
    // not allow in place.
    QFile::remove(file() + "-shm");
    const QString folder = box.path() + "data/";
    const auto writable = QFile::permissions(folder);
    const QStringList before = QDir(folder).entryList(QDir::Files);
    // The file read-only, then its folder too.
    for (bool wholeFolder : {false, true}) {
        SCOPED_TRACE(wholeFolder ? "folder read-only" : "file read-only");
        QFile::setPermissions(file(), QFile::ReadOwner | QFile::ReadGroup);
        if (wholeFolder)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        dbm->DBOpen();
        EXPECT_TRUE(dbm->ReadOnly);
        // 9 seeds plus the 25 logged rows make 34, so even a read-only open must show what the log
        // holds.
        EXPECT_EQ(scalar("select count(*) from Info"), "34");
        EXPECT_TRUE(dbm->OpenNotice.contains("im Protokoll")) << dbm->OpenNotice.toStdString();
        closeStore();
        QFile::setPermissions(folder, writable);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);   // nothing added or taken beside it
    }
    // Where no private copy can be made, the user is told what is missing and what to do.
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::ReadGroup);
    // TMPDIR is pointed at a plain file, so no private copy can be made; the old value is restored
    // right after DBOpen so that later code sees the real temporary folder.
    const bool tmpSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    writeFile(box.path() + "kein-ordner", "");   // a temporary folder that cannot hold anything
    qputenv("TMPDIR", QString(box.path() + "kein-ordner").toUtf8());
    dbm->DBOpen();
    if (tmpSet)
        qputenv("TMPDIR", tmp);
    else
        qunsetenv("TMPDIR");
    EXPECT_TRUE(dbm->ReadOnly);
    // Without the copy only the 9 rows in the file are shown, and the user is told once, with
    // exactly the text kept in OpenNotice.
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages.at(0).text, dbm->OpenNotice);
    EXPECT_TRUE(dbm->OpenNotice.contains("sie fehlen hier")) << dbm->OpenNotice.toStdString();
    EXPECT_TRUE(dbm->OpenNotice.contains("starten Sie Merilo neu")) << dbm->OpenNotice.toStdString();
    closeStore();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);

    // Writable again, the store takes its log up for good.
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    // Writable again, the open takes the log into the store for good, and the 34 rows stay.
    dbm->DBOpen();
    EXPECT_FALSE(dbm->ReadOnly);
    EXPECT_EQ(scalar("select count(*) from Info"), "34");
}

TEST_F(StoreSafety, ColumnsTheSchemaDeclaresAreAddedToAnOlderStore)
{
    dbm->DBOpen();
    // An Info without Tag and Link (and so without its key, rebuilt as a plain table).
    ADOLib->ADOExec("create table InfoCopy as select Id, Oid, Title, Sort, Content, Text, Note, Date, DateMut, Uid, Status, Cat, Img from Info", "");
    ADOLib->ADOExec("drop table Info", "");
    ADOLib->ADOExec("alter table InfoCopy rename to Info", "");
    closeStore();
    // One open must add both missing columns and the key, without any message, and keep all 9
    // rows.
    dbm->DBOpen();
    const QStringList fields = dbm->ADOConnection1->FieldNames("Info");
    EXPECT_TRUE(fields.contains("Tag") && fields.contains("Link")) << fields.join(",").toStdString();
    EXPECT_EQ(keyColumns("Info"), 1);
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // Keywords typed now are kept, and compare without regard to letter case as the schema's do.
    ADOLib->QueryOpen(dbm->aInfo.get(), "select * from Info where Id = 5", "*");
    dbm->aInfo->Edit();
    dbm->aInfo->FieldByName("Tag")->SetAsString("Rechnung Steuer");
    dbm->aInfo->FieldByName("Link")->SetAsString("/home/belege");
    dbm->aInfo->Post();
    closeStore();
    dbm->DBOpen();
    EXPECT_EQ(scalar("select Tag from Info where Id = 5"), "Rechnung Steuer");
    EXPECT_EQ(scalar("select Link from Info where Id = 5"), "/home/belege");
    // The lower-case comparison finds the entry, so the added Tag column compares without regard
    // to case.
    EXPECT_EQ(scalar("select count(*) from Info where Tag = 'rechnung steuer'"), "1");
}

TEST_F(StoreSafety, CompactionRefusesWhileAnotherConnectionIsOpen)
{
    dbm->DBOpen();
    const QByteArray before = readFile(file());
    // dbm's own connection stands for the other program here.
    EXPECT_THROW(
        {
            try {
                // dbm's open connection must make compaction refuse; the inner catch checks the
                // wording and rethrows so that EXPECT_THROW still sees the DbError.
                CompactAccessDatabase(file(), "", "");
            } catch (const DbError &e) {
                EXPECT_TRUE(e.message().contains("wird noch von einem anderen Programm benutzt")) << e.message().toStdString();
                throw;
            }
        },
        DbError);
    // The refusal comes before any work: no backup and no temporary copy are left.
    EXPECT_TRUE(QDir(box.path() + "data/backup").entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(box.path() + "data/~temp~info.mdb"));
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
    closeStore();
    // Once the store is closed, compaction succeeds and the reopened store still holds its 9
    // entries.
    EXPECT_TRUE(CompactAccessDatabase(file(), "", ""));
    dbm->DBOpen();
    EXPECT_EQ(scalar("select count(*) from Info"), "9");
}

TEST_F(StoreSafety, DraftIsWrittenAfterTheLastChangeAndSurvivesAReopen)
{
    dbm->DBOpen();
    std::optional<EntryDraft> typed;
    DraftKeeper keeper;
    // The draft is written 50 ms after the latest change; Connection and Collect are read each
    // time a save happens.
    keeper.DelayMs = 50;
    keeper.Connection = []() { return dbm->ADOConnection1.get(); };
    keeper.Collect = [&]() { return typed; };
    EXPECT_FALSE(keeper.pending());

    typed = EntryDraft{7, false, "Titel", "a b", "/tmp/x", QByteArray("{\\rtf1 Text}"), {}};
    keeper.changed();
    keeper.changed();
    // Two changes in a row only restart the pause, so nothing has been written yet.
    EXPECT_FALSE(keeper.pending());             // not before the pause after the last change
    // Waits up to 100 × 10 ms = 1 s while the keeper is waiting; qWait runs the event loop, so the
    // keeper's timer can fire.
    for (int i = 0; i < 100 && keeper.waiting(); ++i)
        QTest::qWait(10);
    // Closing and reopening stands for a kill and a restart: pending() must read the draft back
    // from the store.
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
    // The saved time must lie within 5 s of now, so it was set when the draft was written.
    EXPECT_LE(qAbs(left->saved.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(RestoreDraftQuestion(*left),
              "Nicht gespeicherte Änderungen vom " + left->saved.toString("dd.MM.yyyy HH:mm:ss") + " wiederherstellen?");

    // discard removes the stored draft, so no restore question would be asked on the next start.
    keeper.discard();
    EXPECT_FALSE(keeper.pending());
    // Nothing being edited: nothing is written.
    typed.reset();
    // Collect now answers no draft, so save writes nothing.
    keeper.save();
    EXPECT_FALSE(keeper.pending());
}

// Another program on the same data folder: holds the lock until its input closes.
int holdLock(const QStringList &args)
{
    // Runs in a separate process and exits with 2 when the lock is refused.
    DataFolderLock lock;
    if (!lock.acquire(args.value(0)))
        return 2;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    // Printing "locked" only once the lock is held lets the parent wait until it is truly taken.
    out.write("locked\n");
    out.flush();
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    // Blocks until the parent closes its write channel or kills the process; only then is the lock
    // given up.
    in.readAll();
    return 0;
}
// Registers holdLock under "hold-lock", so that StartChild can run it in its own process.
const ChildRegistration holdLockChild("hold-lock", holdLock);

TEST(FolderLock, SecondProgramIsRefusedUntilTheFirstEndsOrDies)
{
    ProgramSandbox box;
    const QString folder = box.path() + "data/";
    // Both a normal end and a kill must free the folder, so a lock file left by a dead process may
    // not block the second program.
    for (bool killed : {false, true}) {
        auto first = StartChild("hold-lock", {folder});
        // Waits up to 10 s for the child's first line before checking it.
        ASSERT_TRUE(first->waitForReadyRead(10000));
        ASSERT_EQ(first->readLine().trimmed(), "locked");
        DataFolderLock second;
        // While the child holds the lock, a second acquire in this process is refused.
        EXPECT_FALSE(second.acquire(folder));
        EXPECT_TRUE(DataFolderLock::alreadyRunningMessage(folder).startsWith("Merilo läuft bereits mit dem Datenordner \"" + folder + "\""));
        if (killed)
            first->kill();                 // a crash leaves the lock file behind
        else
            first->closeWriteChannel();    // the first program ends
        ASSERT_TRUE(first->waitForFinished(10000));
        EXPECT_TRUE(second.acquire(folder)) << killed;
        // Released so that the next round's child can take the lock.
        second.release();
    }
}

} // namespace
