// The grid window over 100,000 entries: opening the dataset alone next to opening it and
// showing the window's first screen (time and heap), and scrolling top to bottom in page
// steps next to a QTableView over a QStandardItemModel holding the same cells.
#include "bars.h"
#include "grid/dbform.h"
#include "grid/dbframe.h"
#include "platform/db/sqldataset.h"
#include "platform/dbwidgets/dbgrid.h"
#include "support/entrydb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <malloc.h>
#include <time.h>

namespace {

constexpr int kRows = 100000;
const QSize kWindow(1024, 768);
const QString kFields = QStringLiteral("Id,Oid,Title,Sort,Date,DateMut,Uid,Status,Cat,Link");

struct Fixture
{
    QTemporaryDir dir;
    SqlConnection conn;
    SqlQuery query;

    Fixture()
    {
        ConnectNewDatabase(conn, dir.filePath(QStringLiteral("bench.mdb")));
        CreateEntryTable(conn);
        conn.Execute(QStringLiteral("begin"));
        for (int i = 1; i <= kRows; ++i)
            conn.Execute(QStringLiteral("insert into Info (Id, Oid, Title, Sort, Date, DateMut, Uid, Status, Cat, Link, Tag) "
                                        "values (?, ?, ?, ?, '2026-01-02 10:00:00', '2026-03-04 11:30:00', 'nina', 'ok', ?, ?, 'a b')"),
                         {i, i / 10, QStringLiteral("Eintrag Nummer %1 mit etwas Text").arg(i), i % 100, i % 9,
                          QStringLiteral("/home/nina/dokumente/datei%1.txt").arg(i)});
        conn.Execute(QStringLiteral("commit"));
        query.Connection = &conn;
        query.SetSQL(QStringLiteral("select * from Info"));
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// CPU time of this thread in ms: what a step costs itself, apart from waiting for a core that
// other programs on the machine hold.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// Closes the query untimed and answers the heap in use from which the timed work counts.
size_t CloseUntimed(benchmark::State &state, SqlQuery &query)
{
    state.PauseTiming();
    query.Close();
    malloc_trim(0);
    const size_t before = HeapInUse();
    state.ResumeTiming();
    return before;
}

void BM_OpenDataSet(benchmark::State &state)
{
    Fixture &f = fixture();
    size_t heap = 0;
    for (auto _ : state) {
        const size_t before = CloseUntimed(state, f.query);
        f.query.Open();
        benchmark::DoNotOptimize(f.query.RecordCount());
        heap = HeapInUse() - before;
    }
    state.counters["heap_MB"] = double(heap) / 1e6;
}
BENCHMARK(BM_OpenDataSet)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenDataSetAndShowGrid(benchmark::State &state)
{
    Fixture &f = fixture();
    size_t heap = 0;
    for (auto _ : state) {
        const size_t before = CloseUntimed(state, f.query);
        f.query.Open();
        auto *form = new TDBForm;
        form->resize(kWindow);
        form->exec(QStringLiteral("Einträge"), &f.query, kFields, false);
        QApplication::processEvents();
        form->DBFrame->Grid->viewport()->repaint();   // the first screen, painted
        heap = HeapInUse() - before;
        state.PauseTiming();
        form->hide();
        delete form;
        state.ResumeTiming();
    }
    state.counters["heap_MB"] = double(heap) / 1e6;
}
BENCHMARK(BM_OpenDataSetAndShowGrid)->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolls a view from top to bottom a page at a time, painting each step; per-step time, the
// slowest step both in wall-clock time and in the CPU time of the painting thread.
void PageSteps(benchmark::State &state, QAbstractItemView *view)
{
    QScrollBar *bar = view->verticalScrollBar();
    double slowest = 0, slowestCpu = 0;
    qint64 steps = 0;
    for (auto _ : state) {
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        QElapsedTimer t;
        t.start();
        const double cpu = ThreadCpuMs();
        view->viewport()->repaint();
        slowestCpu = std::max(slowestCpu, ThreadCpuMs() - cpu);
        slowest = std::max(slowest, t.nsecsElapsed() / 1e6);
        ++steps;
    }
    state.counters["slowest_ms"] = slowest;
    state.counters["slowest_cpu_ms"] = slowestCpu;
    state.counters["steps"] = double(steps);
}

void BM_PageStepGridWindow(benchmark::State &state)
{
    Fixture &f = fixture();
    f.query.Open();
    TDBForm form;
    form.resize(kWindow);
    form.exec(QStringLiteral("Einträge"), &f.query, kFields, false);
    QApplication::processEvents();
    PageSteps(state, form.DBFrame->Grid);
    form.hide();
}
BENCHMARK(BM_PageStepGridWindow)->Unit(benchmark::kMicrosecond);

void BM_PageStepStandardModel(benchmark::State &state)
{
    Fixture &f = fixture();
    f.query.Open();
    // The same cells as text, taken from the grid's own model so both show the same.
    TDBFrame frame;
    frame.exec(&f.query, kFields);
    QAbstractItemModel *src = frame.Grid->model();
    QStandardItemModel model(kRows, src->columnCount());
    for (int c = 0; c < src->columnCount(); ++c)
        model.setHorizontalHeaderItem(c, new QStandardItem(src->headerData(c, Qt::Horizontal).toString()));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < src->columnCount(); ++c)
            model.setItem(r, c, new QStandardItem(src->index(r, c).data().toString()));
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(frame.Grid->verticalHeader()->defaultSectionSize());
    for (int c = 0; c < src->columnCount(); ++c)
        view.setColumnWidth(c, frame.Grid->columnWidth(c));
    view.resize(kWindow.width(), kWindow.height() - 50);
    view.show();
    QApplication::processEvents();
    PageSteps(state, &view);
}
BENCHMARK(BM_PageStepStandardModel)->Unit(benchmark::kMicrosecond);

}   // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fixture();   // the data is made before anything is timed
    benchmark::Initialize(&argc, argv);
    BarReporter reporter(
        {
            {"first screen", "BM_OpenDataSetAndShowGrid", "BM_OpenDataSet", "1.10x", "of opening the dataset alone"},
            {"page step", "BM_PageStepGridWindow", "BM_PageStepStandardModel", "2x", "of QTableView over QStandardItemModel"},
        },
        BarReporter::Clock::Real, [](const BarReporter &r) {
            const double with = r.Counter("BM_OpenDataSetAndShowGrid", "heap_MB");
            const double alone = r.Counter("BM_OpenDataSet", "heap_MB");
            if (with > 0 && alone > 0)
                std::printf("  %-14s %.3fx of the heap of opening the dataset alone (%.1f MB / %.1f MB, bar 1.10x)\n",
                            "first screen", with / alone, with, alone);
            const double slowest = r.Counter("BM_PageStepGridWindow", "slowest_ms");
            if (slowest > 0)
                std::printf("  %-14s slowest step %.2f ms wall-clock, %.2f ms CPU, of %.0f steps (bar 16 ms)\n",
                            "page step", slowest, r.Counter("BM_PageStepGridWindow", "slowest_cpu_ms"),
                            r.Counter("BM_PageStepGridWindow", "steps"));
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
