// A click on a node with 10,000 children in a store of 500,000 entries: the listing query plus
// the tree panel's AddDataSet, side by side with
//   - the engine alone stepping the same statement and reading the same columns, and
//   - the fastest fill of the same captions the tree control offers (one batched insert).
#include "app/merilomain.h"
#include "data/adolib.h"
#include "data/infostore.h"
#include "platform/db/sqldataset.h"
#include "tree/treeform.h"

#include "bars.h"
#include "support/entrydb.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kEntries = 500000;
constexpr int kTopLevel = 50;
constexpr int kChildren = 10000;   // all under entry 1

QString childListing()
{
    // The statement the main window sends for a click on entry 1.
    return QStringLiteral("select ") + InfoTreeFields + QStringLiteral(" from Info where Oid=1 order by ") + InfoOrder;
}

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
        ConnectNewDatabase(conn, file);
        CreateEntryTable(conn);
        AddInfoIndexes(conn);
        // 50 top-level entries; entry 1 holds 10,000 children, the rest spread over the others.
        conn.Execute(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"
            " insert into Info (Id, Oid, Title, Content, Date, DateMut, Link, Tag)"
            " select i, case when i <= %2 then 0 when i <= %2 + %3 then 1 else 2 + i % %4 end,"
            " 'Eintrag Nummer ' || i || ' mit etwas Text',"
            " cast('{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Text des Eintrags ' || i || '\\par}' as blob),"
            " '2011-12-31 14:05:00', '2012-01-02 08:00:00', '', 'a b c' from n")
                         .arg(kEntries)
                         .arg(kTopLevel)
                         .arg(kChildren)
                         .arg(kTopLevel - 1));
        lib.ADOOpen(&conn, file, QString(), QString(), QString());
        list.Connection = &conn;
        lib.QueryOpen(&list, childListing(), "*");
        for (list.First(); !list.Eof(); list.Next())
            captions << list.FieldByName("Title")->AsString();
        list.Close();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// What the main window does for a click on a node whose children are not loaded yet.
void BM_ClickBigNode(benchmark::State &state)
{
    Fixture &f = fixture();
    TTreeForm form;
    QTreeWidgetItem *parent = form.Add(QStringLiteral("Eltern"), false);
    int n = 0;
    for (auto _ : state) {
        form.Tree()->setCurrentItem(parent);
        f.lib.QueryOpen(&f.list, childListing(), "*");
        n = form.AddDataSet(&f.list, "Title,Id", true);
        state.PauseTiming();
        qDeleteAll(parent->takeChildren());
        state.ResumeTiming();
    }
    if (n != kChildren)
        state.SkipWithError("wrong number of children");
    state.counters["rows"] = n;
}
BENCHMARK(BM_ClickBigNode)->Unit(benchmark::kMillisecond);

// The engine alone: the same statement stepped, every column read as the listing reads it.
void BM_EngineQuery(benchmark::State &state)
{
    Fixture &f = fixture();
    const QByteArray sql = childListing().toUtf8();
    sqlite3 *db = f.conn.Handle();
    int rows = 0;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
        rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
            ++rows;
        }
        sqlite3_finalize(st);
    }
    if (rows != kChildren)
        state.SkipWithError("wrong number of rows");
}
BENCHMARK(BM_EngineQuery)->Unit(benchmark::kMillisecond);

// The tree control's own fastest fill: all items made first, then one batched insert.
void BM_BatchedDirectFill(benchmark::State &state)
{
    Fixture &f = fixture();
    QTreeWidget tree;
    QTreeWidgetItem *parent = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Eltern")});
    for (auto _ : state) {
        QList<QTreeWidgetItem *> items;
        items.reserve(f.captions.size());
        for (const QString &c : f.captions)
            items.append(new QTreeWidgetItem(QStringList{c}));
        parent->insertChildren(0, items);
        state.PauseTiming();
        qDeleteAll(parent->takeChildren());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BatchedDirectFill)->Unit(benchmark::kMillisecond);

// Where the click's time goes: the listing query alone, and AddDataSet over an open query.
void BM_ListingQueryOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        f.lib.QueryOpen(&f.list, childListing(), "*");
        benchmark::DoNotOptimize(f.list.RecordCount());
    }
}
BENCHMARK(BM_ListingQueryOnly)->Unit(benchmark::kMillisecond);

void BM_AddDataSetOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    TTreeForm form;
    QTreeWidgetItem *parent = form.Add(QStringLiteral("Eltern"), false);
    f.lib.QueryOpen(&f.list, childListing(), "*");
    for (auto _ : state) {
        form.Tree()->setCurrentItem(parent);
        benchmark::DoNotOptimize(form.AddDataSet(&f.list, "Title,Id", true));
        state.PauseTiming();
        qDeleteAll(parent->takeChildren());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddDataSetOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BarReporter reporter({{"click/engine", "BM_ClickBigNode", "BM_EngineQuery", "1.5x", "the engine's query for the same rows (500,000-entry store)"},
                          {"click/fill", "BM_ClickBigNode", "BM_BatchedDirectFill", "2x", "a batched direct fill of the same captions"}},
                         BarReporter::Clock::Real);
    RunWithBars(argc, argv, reporter, [] { fixture(); });   // the store is built before anything is timed
    return 0;
}
