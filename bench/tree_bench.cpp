// Listing the 10,000 children of one node: the query plus the tree panel's AddDataSet, next to
// filling the same tree control directly with the same captions.
#include "data/adolib.h"
#include "platform/db/sqldataset.h"
#include "tree/treeform.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kChildren = 10000;

struct Fixture
{
    QTemporaryDir dir;
    SqlConnection conn;
    TADOLib lib;
    SqlQuery list;
    QStringList captions;

    Fixture()
    {
        const QString file = dir.filePath("bench.mdb");
        SqlConnection::CreateDatabase(file);
        lib.ADOOpen(&conn, file, QString(), QString(), QString());
        conn.Execute("create table Info ([Id] integer not null, [Oid] integer, [Title] varchar(255) not null, "
                     "[Link] varchar(255), [Date] datetime, [Tag] memo)");
        conn.Execute("create index idx_Info on [Info] ([Id]) with primary");
        conn.Execute("begin");
        conn.Execute("insert into Info (Id, Oid, Title) values (1, 0, 'Eltern')");
        for (int i = 0; i < kChildren; ++i) {
            const QString title = QStringLiteral("Eintrag Nummer %1 mit etwas Text").arg(i);
            conn.Execute("insert into Info (Id, Oid, Title, Tag) values (?, 1, ?, 'a b c')", {i + 2, title});
            captions.append(title);
        }
        conn.Execute("commit");
        list.Connection = &conn;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_QueryAndAddDataSet(benchmark::State &state)
{
    Fixture &f = fixture();
    TTreeForm form;
    QTreeWidgetItem *parent = form.Add(QStringLiteral("Eltern"), false);
    for (auto _ : state) {
        form.Tree()->setCurrentItem(parent);
        f.lib.QueryOpen(&f.list, "select Id,Oid,Title,Link,Date,Tag from Info where Oid=1 order by Id", "*");
        const int n = form.AddDataSet(&f.list, "Title,Id", true);
        benchmark::DoNotOptimize(n);
        state.PauseTiming();
        qDeleteAll(parent->takeChildren());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QueryAndAddDataSet)->Unit(benchmark::kMillisecond);

// The tree part alone, over a query opened once.
void BM_AddDataSetOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    TTreeForm form;
    QTreeWidgetItem *parent = form.Add(QStringLiteral("Eltern"), false);
    f.lib.QueryOpen(&f.list, "select Id,Oid,Title,Link,Date,Tag from Info where Oid=1 order by Id", "*");
    for (auto _ : state) {
        form.Tree()->setCurrentItem(parent);
        benchmark::DoNotOptimize(form.AddDataSet(&f.list, "Title,Id", true));
        state.PauseTiming();
        qDeleteAll(parent->takeChildren());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddDataSetOnly)->Unit(benchmark::kMillisecond);

// The query alone, to tell where the time of the first goes.
void BM_QueryOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        f.lib.QueryOpen(&f.list, "select Id,Oid,Title,Link,Date,Tag from Info where Oid=1 order by Id", "*");
        benchmark::DoNotOptimize(f.list.RecordCount());
    }
}
BENCHMARK(BM_QueryOnly)->Unit(benchmark::kMillisecond);

void BM_FillTreeDirectly(benchmark::State &state)
{
    Fixture &f = fixture();
    QTreeWidget tree;
    QTreeWidgetItem *parent = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Eltern")});
    for (auto _ : state) {
        for (const QString &c : f.captions)
            new QTreeWidgetItem(parent, QStringList{c});
        state.PauseTiming();
        qDeleteAll(parent->takeChildren());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillTreeDirectly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fixture(); // build the data before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
