// Start-up in process, from before the main window is made to the filled tree painted, with
// stores of 5,000, 50,000 and 500,000 entries (50 at the top level, the top-level entries
// with 100 KB bodies). The larger stores are stated as ratios to the smallest: start-up should
// not grow with the store. The stores are in the page cache (each is opened once before
// timing, which also adds the parent index to them).
#include "app/merilomain.h"
#include "app/startup.h"
#include "common/embed.h"
#include "data/adolib.h"
#include "data/infostore.h"
#include "tree/treeform.h"

#include "bars.h"
#include "support/entrydb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTopLevel = 50;

QTemporaryDir &work()
{
    static QTemporaryDir dir;
    return dir;
}

// The program's folder for a store of this many entries, made once.
QString storeFolder(int entries)
{
    const QString folder = work().filePath(QStringLiteral("store%1/").arg(entries));
    if (QFile::exists(folder + QStringLiteral("data/info.mdb")))
        return folder;
    QDir().mkpath(folder + QStringLiteral("data"));
    SqlConnection con;
    ConnectNewDatabase(con, folder + QStringLiteral("data/info.mdb"));
    CreateEntryTable(con);
    con.Execute(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"
        " insert into Info (Id, Oid, Title, Content, Date, DateMut, Link, Tag)"
        " select i, case when i <= %2 then 0 else 1 + i % %2 end, 'Eintrag Nummer ' || i,"
        " case when i between 2 and %2 then zeroblob(100000)"
        " else cast('{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Text des Eintrags ' || i || '\\par}' as blob) end,"
        " '2011-12-31 14:05:00', '2012-01-02 08:00:00', '/home/user/datei' || i || '.txt', 'a b c' from n")
                    .arg(entries)
                    .arg(kTopLevel));
    return folder;
}

void useFolder(const QString &folder)
{
    ProgramValues &p = Prog();
    p.Portable = 1;
    p.EnvFlag = 0;
    p.ProgFolder = folder;
    p.ExePath = folder + QStringLiteral("merilo");
    p.DataFolder = folder + QStringLiteral("data/");
    p.SettingsFolder = folder;
}

// The modules and windows as main() makes them, shown, until the tree is painted.
void startProgram(QImage &canvas)
{
    MeriloMain = new TMeriloMain;
    dbm = new Tdbm;
    TreeForm = new TTreeForm;
    VarForm = new TVarForm;
    ADOLib = new TADOLib;
    MeriloMain->show();
    for (int i = 0; i < 100 && TreeForm->TopLevelCount() < kTopLevel; ++i)
        QApplication::processEvents();
    QPainter p(&canvas);
    TreeForm->Tree()->viewport()->render(&p);
}

void endProgram()
{
    MeriloMain->hide();
    delete MeriloMain;
    delete TreeForm;
    delete dbm;
    dbm = nullptr;
    delete ADOLib;
    ADOLib = nullptr;
    delete VarForm;
    VarForm = nullptr;
    SetMainWidget(nullptr);
}

void startUp(benchmark::State &state, int entries)
{
    useFolder(storeFolder(entries));
    QImage canvas(400, 600, QImage::Format_RGB32);
    int listed = 0;
    for (auto _ : state) {
        startProgram(canvas);
        state.PauseTiming();
        listed = TreeForm->TopLevelCount();
        endProgram();
        state.ResumeTiming();
    }
    if (listed != kTopLevel)
        state.SkipWithError("the tree was not filled");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int n : {5000, 50000, 500000}) {
        const std::string name = "BM_StartUp" + std::to_string(n);
        benchmark::RegisterBenchmark(name.c_str(), [n](benchmark::State &s) { startUp(s, n); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(2.0);
    }
    BarReporter reporter({{"50k/5k", "BM_StartUp50000", "BM_StartUp5000", "1.2x", "start-up with 5,000 entries"},
                          {"500k/5k", "BM_StartUp500000", "BM_StartUp5000", "1.2x", "start-up with 5,000 entries"}},
                         BarReporter::Clock::Real);
    RunWithBars(argc, argv, reporter, [] {
        // The stores are made and opened once before anything is timed.
        QImage canvas(400, 600, QImage::Format_RGB32);
        for (int n : {5000, 50000, 500000}) {
            useFolder(storeFolder(n));
            startProgram(canvas);
            endProgram();
        }
    });
    return 0;
}
