// A program that posts entries and now and then compacts the store is killed at random moments,
// 50 times, from its very first start (creating the store) on. After every kill the store must
// pass the engine's integrity check, hold every entry the program had reported as committed,
// and open in the program.
#include "data/adolib.h"
#include "data/dbfile.h"
#include "data/folderlock.h"
#include "data/infostore.h"
#include "platform/db/sqldataset.h"
#include "platform/error.h"
#include "support/child.h"
#include "support/scripted.h"
#include "support/storemodules.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void pointProgramAt(const QString &folder)
{
    ProgramValues &p = Prog();
    p.Portable = 1;
    p.EnvFlag = 0;
    p.ExePath = folder + "merilo";
    p.ProgFolder = folder;
    p.SettingsFolder = folder;
    p.DataFolder = folder + "data/";
    QDir().mkpath(p.DataFolder);
}

// The posting program. Prints "R" once the store is open, "C <id>" after each committed entry,
// "K" before and "k" after each compaction.
int poster(const QStringList &args)
{
    ScriptedResponder dialogs;   // the compaction's closing message needs no window
    pointProgramAt(args.value(0));
    DataFolderLock lock;
    if (!lock.acquire(Prog().DataFolder))
        return 3;
    StoreModules modules;
    try {
        dbm->DBOpen();
        say("R\n");
        for (int n = 1;; ++n) {
            dbm->aInfo->Append();
            dbm->aInfo->FieldByName("Title")->SetAsString(QStringLiteral("Eintrag %1").arg(n));
            dbm->aInfo->FieldByName("Text")->SetAsString(QString(200 + n % 500, QLatin1Char('x')));
            dbm->aInfo->Post();
            say(QStringLiteral("C %1\n").arg(dbm->aInfo->FieldByName("Id")->AsLargeInt()).toUtf8().constData());
            if (n % 40 == 0) {
                say("K\n");
                dbm->aInfo->Close();
                dbm->aInfoList->Close();
                dbm->aIni->Close();
                dbm->ADOConnection1->Close();
                CompactAccessDatabase(dbm->AccDatei, QString(), QString());
                dbm->DBOpen();
                say("k\n");
            }
        }
    } catch (const DbError &e) {
        std::fprintf(stdout, "E %s\n", e.what());
        return 4;
    }
}
const ChildRegistration posterChild("poster", poster);

QString integrity(const QString &file, QSet<qint64> &ids)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QString result;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "pragma integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    else
        result = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (sqlite3_prepare_v2(db, "select Id from Info", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.insert(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

TEST(Crash, KilledAtRandomMomentsTheStoreStaysWholeAndKeepsWhatWasCommitted)
{
    ProgramSandbox box;
    const QString folder = box.path() + "run/";
    const QString file = folder + "data/info.mdb";
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> wait(0, 600);
    int killedCreating = 0, killedCompacting = 0, killedPosting = 0, committedTotal = 0, fresh = 0;
    QSet<qint64> committed;
    // Most kills land in start-up or compaction; on a busy machine 50 may miss posting altogether,
    // so the runs go on (at most 100) until one has hit a post.
    int run = 0;
    for (; run < 50 || (killedPosting == 0 && run < 100); ++run) {
        if (run % 5 == 0) {   // every fifth run starts without a store: the kill may hit its creation
            QDir(folder).removeRecursively();
            committed.clear();
            ++fresh;
        }
        auto child = StartChild("poster", {folder});
        ASSERT_TRUE(child->waitForStarted(10000));
        QThread::msleep(wait(random));
        child->kill();
        ASSERT_TRUE(child->waitForFinished(10000));
        const QList<QByteArray> lines = child->readAllStandardOutput().split('\n');
        bool ready = false, compacting = false;
        for (const QByteArray &l : lines) {
            if (l == "R")
                ready = true;
            else if (l == "K")
                compacting = true;
            else if (l == "k")
                compacting = false;
            else if (l.startsWith("C ")) {
                committed.insert(l.mid(2).toLongLong());
                ++committedTotal;
            } else if (l.startsWith("E "))
                ADD_FAILURE() << "run " << run << ": " << l.constData();
        }
        (ready ? (compacting ? killedCompacting : killedPosting) : killedCreating)++;

        SCOPED_TRACE(QStringLiteral("run %1, seed %2").arg(run).arg(seed).toStdString());
        if (ready) {
            ASSERT_TRUE(QFileInfo::exists(file));
        }
        if (QFileInfo::exists(file)) {
            QSet<qint64> ids;
            ASSERT_EQ(integrity(file, ids), "ok");
            for (qint64 id : committed)
                ASSERT_TRUE(ids.contains(id)) << "entry " << id << " was reported committed and is gone";
        }

        // The program starts on what the kill left: the lock is taken over, the store opens.
        ProgramValues saved = Prog();
        pointProgramAt(folder);
        DataFolderLock lock;
        EXPECT_TRUE(lock.acquire(Prog().DataFolder));
        {
            StoreModules modules;
            EXPECT_NO_THROW(dbm->DBOpen());
            EXPECT_GE(ADOLib->getRecCt("Info"), 9 + committed.size());
        }
        lock.release();
        Prog() = saved;
    }
    std::printf("[ crash    ] %d kills (seed %u): %d while creating or starting, %d while compacting, %d while "
                "posting; %d entries reported committed, all present; %d runs began without a store\n",
                run, seed, killedCreating, killedCompacting, killedPosting, committedTotal, fresh);
    EXPECT_GT(killedPosting, 0);
}

} // namespace
