// Quick search for a word over Title and Tag of 100,000 entries: from the search window's
// search to the filled, painted result grid, next to the engine running the same statement.
#include "bars.h"
#include "data/adolib.h"
#include "grid/dbframe.h"
#include "grid/dbsearchform.h"
#include "platform/db/datasource.h"
#include "platform/db/sqldataset.h"
#include "platform/dbwidgets/dbgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

namespace {

constexpr int kEntries = 100000;
// Content is left out, so no select reads the 2,000-byte blobs.
const char *const kFields = "Id,Oid,Title,Link,Date,Tag";

struct Fixture
{
    QTemporaryDir dir;
    SqlConnection conn;
    TADOLib lib;
    SqlQuery list;
    QString statement;

    Fixture()
    {
        const QString file = dir.filePath("bench.mdb");
        SqlConnection::CreateDatabase(file);
        lib.ADOOpen(&conn, file, QString(), QString(), QString());
        conn.Execute("create table Info ([Id] integer not null, [Oid] integer, [Title] varchar(255) not null, "
                     "[Link] varchar(255), [Date] datetime, [Tag] memo, [Content] image)");
        conn.Execute("create index idx_Info on [Info] ([Id]) with primary");
        // All 100,000 inserts go into one transaction rather than one each.
        conn.Execute("begin");
        for (int i = 1; i <= kEntries; ++i) {
            // One entry in 200 carries the word, half of them in the title, half in the tags.
            const bool hit = i % 200 == 0;
            // For example, i = 200 is a hit with 200 % 400 = 200, so its title gets "Zielwort". i
            // = 400 is a hit with remainder 0, so its tag gets "zielwort". That makes 500 hits in
            // all, 250 of each.
            const QString title = QStringLiteral("Eintrag %1 %2").arg(i).arg(hit && i % 400 ? "Zielwort" : "Text");
            const QString tag = QStringLiteral("alpha beta %1").arg(hit && !(i % 400) ? "zielwort" : "gamma");
            conn.Execute("insert into Info (Id, Oid, Title, Tag, Content) values (?, ?, ?, ?, ?)",
                         {i, i % 50, title, tag, QByteArray(2000, 'x')});
        }
        conn.Execute("commit");
        list.Connection = &conn;
        // The form copies this dialect in BM_QuickSearchToGrid.
        lib.SQLDialect = QStringLiteral("Acc");
    }
};

Fixture &fixture()
{
    // Built once, on first use. main hands RunWithBars a call to it.
    static Fixture f;
    return f;
}

// The main window's hook, over the benchmark's own query.
QString requery(TdbSearchForm *, const QString &condition)
{
    Fixture &f = fixture();
    f.statement = QStringLiteral("select ") + kFields + QStringLiteral(" from Info where ") + condition
                  + QStringLiteral(" order by Id");
    f.lib.QueryOpen(&f.list, f.statement, "*");
    return QString();
}

void BM_QuickSearchToGrid(benchmark::State &state)
{
    Fixture &f = fixture();
    // A small first result of nine rows, so the form opens with a filled grid.
    f.lib.QueryOpen(&f.list, "select Id,Oid,Title,Link,Date,Tag from Info where Id < 10 order by Id", "*");
    TdbSearchForm form;
    form.SQLDialect = f.lib.SQLDialect;
    form.SearFields = QStringLiteral("Title,Tag");
    form.setFilter = requery;
    form.setDb(&f.list, QStringLiteral("Id,Oid,Title,Link,Date"));
    form.setFunc(QStringLiteral("sql"));
    form.resize(800, 600);
    form.show();
    // Lets the show and the first layout finish before timing starts.
    QApplication::processEvents();
    int rows = 0;
    for (auto _ : state) {
        form.eSearch->setEditText(QStringLiteral("zielwort"));
        // quickFilter reaches requery through setFilter. The repaint then paints the grid
        // synchronously within the timed iteration.
        form.quickFilter();
        form.DBFrame->Grid->viewport()->repaint();
        rows = form.DBFrame->Grid->model()->rowCount();
    }
    // 500 rows are expected. Titles hold "Zielwort" with a capital, so the search must match
    // regardless of case to find all of them.
    if (rows != kEntries / 200)
        state.SkipWithError("wrong number of rows found");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_QuickSearchToGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same statement through the engine alone.
void BM_StatementAlone(benchmark::State &state)
{
    Fixture &f = fixture();
    // BM_QuickSearchToGrid is registered first and normally leaves its statement here. The
    // condition below is used only if it did not run.
    if (f.statement.isEmpty())
        requery(nullptr, QStringLiteral("[Title] like '%zielwort%'  or [Tag] like '%zielwort%' "));
    SqlQuery q;
    q.Connection = &f.conn;
    for (auto _ : state) {
        f.lib.QueryOpen(&q, f.statement, "*");
        benchmark::DoNotOptimize(q.RecordCount());
    }
}
BENCHMARK(BM_StatementAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Unlike the other benchmarks, this sets offscreen unconditionally.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BarReporter reporter({{"quick search", "BM_QuickSearchToGrid", "BM_StatementAlone", "1.5x",
                           "the statement alone"}},
                         BarReporter::Clock::Real, [](const BarReporter &r) {
                             std::printf("  quick search to filled grid: %.1f ms (bar 200 ms)\n",
                                         r.Time("BM_QuickSearchToGrid"));
                         });
    RunWithBars(argc, argv, reporter, [] { fixture(); });
    return 0;
}
