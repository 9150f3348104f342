// Saves the store reported as done survive a power cut at any moment: the store is written
// through a file layer that loses every write not yet synced when the power goes.
#include "data/adolib.h"
#include "data/infostore.h"
#include "platform/db/sqldataset.h"
#include "platform/error.h"
#include "support/powercut.h"
#include "support/scripted.h"
#include "support/storemodules.h"
#include "support/tempdir.h"
#include "toolkit/copypaste.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sqlite3.h>

namespace {

using Reported = std::map<qint64, QString>;   // Id -> title, as the store reported them saved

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

// New entries with bodies of many lengths, edits of earlier ones and now and then a paste of
// many records, as a person works; stops at the first save that is refused (the power is gone).
Reported work(unsigned seed, int steps)
{
    std::mt19937 random(seed);
    Reported reported;
    try {
        for (int n = 0; n < steps; ++n) {
            const unsigned kind = random() % 10;
            if (kind < 6 || reported.empty()) {
                const QString title = QStringLiteral("Eintrag %1").arg(n);
                dbm->aInfo->Append();
                dbm->aInfo->FieldByName("Title")->SetAsString(title);
                dbm->aInfo->FieldByName("Text")->SetAsString(QString(int(50 + random() % 6000), QLatin1Char('a' + n % 26)));
                dbm->aInfo->Post();
                reported[dbm->aInfo->FieldByName("Id")->AsLargeInt()] = title;
            } else if (kind < 9) {
                auto it = reported.begin();
                std::advance(it, random() % reported.size());
                const QString title = it->second + QStringLiteral(" / %1").arg(n);
                ADOLib->QueryOpen(dbm->aInfo.get(), QStringLiteral("select * from Info where Id=%1").arg(it->first), "*");
                dbm->aInfo->Edit();
                dbm->aInfo->FieldByName("Title")->SetAsString(title);
                dbm->aInfo->Post();
                it->second = title;
            } else {
                QStringList lines{"Title;Text"};
                for (int k = 0; k < 12; ++k)
                    lines << QStringLiteral("Eingefügt %1.%2;%3").arg(n).arg(k).arg(QString(int(random() % 800), QLatin1Char('p')));
                ADOLib->QueryOpen(dbm->aInfoList.get(), "select * from Info where Id = 0", "*");
                const int pasted = PasteRecords(lines, dbm->aInfoList.get());
                if (pasted != 12)
                    throw DbError("paste refused");
                dbm->aInfoList->First();
                while (!dbm->aInfoList->Eof()) {
                    reported[dbm->aInfoList->FieldByName("Id")->AsLargeInt()] = dbm->aInfoList->FieldByName("Title")->AsString();
                    dbm->aInfoList->Next();
                }
            }
        }
    } catch (const DbError &) {
        // the save the power cut met: never reported
    }
    return reported;
}

// One run on a fresh store: the power goes at the cutAt-th write or sync of the work (0: never).
// Answers the number of such operations the run made.
std::int64_t run(PowerCutVfs &disk, unsigned seed, int steps, std::int64_t cutAt, bool &checked)
{
    ProgramSandbox box;
    ScriptedResponder dialogs;
    StoreModules modules;
    dbm->DBOpen();
    // Checkpoints (log into file, log started anew) come often, so cuts fall among them too.
    sqlite3_wal_autocheckpoint(dbm->ADOConnection1->Handle(), 16);
    disk.forget();
    disk.cutAt(cutAt);
    const Reported reported = work(seed, steps);
    const std::int64_t operations = disk.operations();
    const bool lost = disk.powerLost();
    closeStore();
    disk.cut();
    disk.cutAt(0);

    SCOPED_TRACE(QStringLiteral("seed %1, cut at %2 of the writes and syncs").arg(seed).arg(cutAt).toStdString());
    EXPECT_EQ(lost, cutAt > 0);
    dbm->DBOpen();
    EXPECT_EQ(scalar("pragma integrity_check"), "ok");
    int missing = 0;
    for (const auto &[id, title] : reported) {
        const QString stored = scalar(QStringLiteral("select Title from Info where Id=%1").arg(id));
        if (stored != title && ++missing <= 3)
            ADD_FAILURE() << "entry " << id << " was reported saved as \"" << title.toStdString() << "\", the store holds \""
                          << stored.toStdString() << "\"";
    }
    EXPECT_EQ(missing, 0) << "of " << reported.size() << " saves reported";
    closeStore();
    checked = !reported.empty();
    return operations;
}

TEST(PowerCut, EverySaveReportedBeforeTheCutIsThereAfterIt)
{
    PowerCutVfs disk;
    const unsigned seed = 20261215;
    const int steps = 60;
    bool checked = false;
    const std::int64_t operations = run(disk, seed, steps, 0, checked);
    ASSERT_GT(operations, 100);
    std::mt19937_64 cuts(seed);
    int withSaves = 0;
    for (int round = 0; round < 30 && !::testing::Test::HasFailure(); ++round) {
        run(disk, seed, steps, std::int64_t(1 + cuts() % std::uint64_t(operations)), checked);
        withSaves += checked;
    }
    EXPECT_GT(withSaves, 20);   // most cuts fall after some saves were reported
}

} // namespace
