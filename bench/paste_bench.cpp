// Pasting 1 MB of text into the keyword field of the main window: as one line without any line
// break, next to the same text in lines of 80 characters. Each paste runs until the window has
// painted it; the entry is cancelled untimed between pastes. Wall-clock time, as the user waits.
#include "app/merilomain.h"
#include "app/startup.h"
#include "bars.h"
#include "data/adolib.h"
#include "data/infostore.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "support/storemodules.h"
#include "tree/treeform.h"

#include <memory>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>

namespace {

constexpr int kSize = 1024 * 1024;

// Words of keywords, one space between them, a line break every 80 characters when asked.
QString keywords(bool lines)
{
    QString text;
    text.reserve(kSize + 100);
    int column = 0;
    for (int i = 0; text.size() < kSize; ++i) {
        const QString word = QStringLiteral("Begriff%1").arg(i % 5000);
        if (lines && column + word.size() > 80) {
            text += QLatin1Char('\n');
            column = 0;
        } else if (!text.isEmpty()) {
            text += QLatin1Char(' ');
            ++column;
        }
        text += word;
        column += int(word.size());
    }
    return text;
}

struct Window
{
    QTemporaryDir dir;
    std::unique_ptr<StoreModules> modules;

    Window()
    {
        Prog() = ProgramValues();
        Prog().Portable = 1;
        Prog().EnvFlag = 0;
        Prog().ExePath = dir.filePath(QStringLiteral("merilo"));
        StartUp(true);
        MeriloMain = new TMeriloMain;
        modules = std::make_unique<StoreModules>();
        TreeForm = new TTreeForm;
        MeriloMain->resize(900, 650);
        MeriloMain->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
};

// Made on first use, torn down in main() while the application still exists.
std::unique_ptr<Window> &windowSlot()
{
    static std::unique_ptr<Window> w;
    return w;
}

Window &window()
{
    if (!windowSlot())
        windowSlot() = std::make_unique<Window>();
    return *windowSlot();
}

void paste(benchmark::State &state, bool lines)
{
    window();
    QApplication::clipboard()->setText(keywords(lines));
    DBMemo *memo = MeriloMain->DBMemo1;
    memo->setFocus();
    qint64 pasted = 0;
    for (auto _ : state) {
        memo->paste();
        QApplication::processEvents();
        MeriloMain->repaint();
        state.PauseTiming();
        pasted = memo->document()->characterCount();
        MeriloMain->btCancel->trigger();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["chars"] = double(pasted);
}

void BM_PasteOneLine(benchmark::State &state)
{
    paste(state, false);
}
BENCHMARK(BM_PasteOneLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PasteLines(benchmark::State &state)
{
    paste(state, true);
}
BENCHMARK(BM_PasteLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BarReporter reporter({{"paste 1 MB", "BM_PasteOneLine", "BM_PasteLines", "-",
                           "of the same text in lines"}},
                         BarReporter::Clock::Real, [](const BarReporter &r) {
                             const double oneLine = r.Time("BM_PasteOneLine");
                             if (oneLine > 0)
                                 std::printf("  %-14s %.0f ms for one line of 1 MB (bar 1000 ms)\n", "paste 1 MB",
                                             oneLine);
                         });
    RunWithBars(argc, argv, reporter);
    if (windowSlot()) {
        delete MeriloMain;
        MeriloMain = nullptr;
        delete TreeForm;
        TreeForm = nullptr;
        windowSlot().reset();
    }
    return 0;
}
