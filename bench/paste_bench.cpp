// Pasting 1 MB of text into the keyword field of the main window: as one line without any line
// break, next to the same text in lines of 80 characters; the same line also into the body and
// the title. Each paste runs until the window has
// painted it; the entry is cancelled untimed between pastes. Wall-clock time, as the user waits.
#include "app/merilomain.h"
#include "app/startup.h"
#include "bars.h"
#include "data/adolib.h"
#include "data/infostore.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/dbwidgets/dbrichedit.h"
#include "richtext/dbrtfform.h"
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

enum class Field { Keywords, Body, Title };

void paste(benchmark::State &state, bool lines, Field field = Field::Keywords)
{
    window();
    QApplication::clipboard()->setText(keywords(lines));
    QWidget *target = field == Field::Keywords ? static_cast<QWidget *>(MeriloMain->DBMemo1)
                      : field == Field::Body   ? static_cast<QWidget *>(MeriloMain->RtfForm->Editor)
                                               : static_cast<QWidget *>(MeriloMain->DBEdit1);
    target->setFocus();
    qint64 pasted = 0;
    for (auto _ : state) {
        QMetaObject::invokeMethod(target, "paste");
        QApplication::processEvents();
        MeriloMain->repaint();
        state.PauseTiming();
        if (field == Field::Keywords)
            pasted = MeriloMain->DBMemo1->document()->characterCount();
        else if (field == Field::Body)
            pasted = MeriloMain->RtfForm->Editor->document()->characterCount();
        else
            pasted = MeriloMain->DBEdit1->text().size();
        MeriloMain->btCancel->trigger();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (pasted < (field == Field::Title ? 1 : kSize))
        state.SkipWithError("nothing pasted");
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

// The same line into the entry's body and into its title.
void BM_PasteBodyOneLine(benchmark::State &state)
{
    paste(state, false, Field::Body);
}
BENCHMARK(BM_PasteBodyOneLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PasteTitleOneLine(benchmark::State &state)
{
    paste(state, false, Field::Title);
}
BENCHMARK(BM_PasteTitleOneLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BarReporter reporter({{"paste 1 MB", "BM_PasteOneLine", "BM_PasteLines", "-",
                           "of the same text in lines"}},
                         BarReporter::Clock::Real, [](const BarReporter &r) {
                             const struct { const char *name, *what; } cases[] = {
                                 {"BM_PasteOneLine", "into the keywords"},
                                 {"BM_PasteBodyOneLine", "into the body"},
                                 {"BM_PasteTitleOneLine", "into the title"}};
                             for (const auto &c : cases) {
                                 const double ms = r.Time(c.name);
                                 if (ms > 0)
                                     std::printf("  %-14s %.0f ms for one line of 1 MB %s (bar 1000 ms)\n",
                                                 "paste 1 MB", ms, c.what);
                             }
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
