// Start-up of the program (folders, settings, main window, opening the store) with a settings
// file of 1 MB next to one with only the keys the program writes itself. Compared in CPU time:
// on the shared build machine wall-clock times of a start scatter by a factor of two.
#include "app/merilomain.h"
#include "app/startup.h"
#include "bars.h"
#include "data/adolib.h"
#include "data/infostore.h"
#include "support/storemodules.h"
#include "tree/treeform.h"

#include <memory>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray smallIni()
{
    return "[merilo]\r\nMeriloMain.top=60\r\nMeriloMain.left=40\r\nMeriloMain.Height=600\r\n"
           "MeriloMain.Width=900\r\n";
}

// The small file's keys at the end, behind 1 MB of other sections (grids, lists of recent files).
QByteArray largeIni()
{
    QByteArray text;
    for (int s = 0; text.size() < 1024 * 1024; ++s) {
        text += "[Merilo\\Grid" + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < 20; ++k)
            text += "Spalte" + QByteArray::number(k) + "=Id:40,Title:200,Link:120,Date:80,Tag:300\r\n";
    }
    return text + smallIni();
}

struct Folder
{
    QTemporaryDir dir;
    explicit Folder(const QByteArray &ini)
    {
        QFile f(dir.filePath(QStringLiteral("merilo.ini")));
        if (f.open(QIODevice::WriteOnly))
            f.write(ini);
    }
};

void start(benchmark::State &state, Folder &folder)
{
    ForgetSettings();
    for (auto _ : state) {
        Prog() = ProgramValues();
        Prog().Portable = 1;
        Prog().EnvFlag = 0;
        Prog().ExePath = folder.dir.filePath(QStringLiteral("merilo"));
        StartUp(true);
        MeriloMain = new TMeriloMain;
        auto modules = std::make_unique<StoreModules>();
        TreeForm = new TTreeForm;
        MeriloMain->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        state.PauseTiming();
        MeriloMain->hide();
        delete MeriloMain;
        MeriloMain = nullptr;
        delete TreeForm;
        modules.reset();
        ForgetSettings();   // the next start reads the file afresh; freeing it is no part of a start
        state.ResumeTiming();
    }
}

void BM_StartSmallIni(benchmark::State &state)
{
    static Folder folder(smallIni());
    start(state, folder);
}
BENCHMARK(BM_StartSmallIni)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_StartLargeIni(benchmark::State &state)
{
    static Folder folder(largeIni());
    start(state, folder);
}
BENCHMARK(BM_StartLargeIni)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BarReporter reporter({{"start, 1 MB INI", "BM_StartLargeIni", "BM_StartSmallIni", "1.2x",
                           "of the start with a small INI"}},
                         BarReporter::Clock::Cpu);
    RunWithBars(argc, argv, reporter);
    return 0;
}
