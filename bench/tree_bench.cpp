// A click on a node with 10,000 children in a store of 500,000 entries: the children's listing
// straight from the engine into light tree nodes, each knowing whether it has children of its
// own (its expander), side by side with
//   - the engine alone stepping the same statement and reading the same columns,
//   - the fastest fill of the same captions the tree control offers (one batched insert), and
//   - the same listing without the expanders (the children's children not asked for).
#include "data/adolib.h"
#include "data/infostore.h"
#include "platform/db/sqldataset.h"
#include "tree/treeform.h"

#include "bars.h"
#include "support/entrydb.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kEntries = 500000;
constexpr int kTopLevel = 50;
constexpr int kChildren = 10000;   // all under entry 1

struct Fixture
{
    QTemporaryDir dir;
    SqlConnection conn;
    TADOLib lib;
    QStringList captions;

    Fixture()
    {
        const QString file = dir.filePath("bench.mdb");
        ConnectNewDatabase(conn, file);
        CreateEntryTable(conn);
        AddInfoIndexes(conn);
        // 50 top-level entries; entry 1 holds 10,000 children (every tenth with children of its
        // own), the rest spread over the other top-level entries.
        conn.Execute(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"
            " insert into Info (Id, Oid, Title, Content, Date, DateMut, Link, Tag)"
            " select i, case when i <= %2 then 0 when i <= %2 + %3 then 1"
            " when i <= %2 + %3 + 1000 then %2 + 10 * (i - %2 - %3) else 2 + i % %4 end,"
            " 'Eintrag Nummer ' || i || ' mit etwas Text',"
            " cast('{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Text des Eintrags ' || i || '\\par}' as blob),"
            " '2011-12-31 14:05:00', '2012-01-02 08:00:00', '', 'a b c' from n")
                         .arg(kEntries)
                         .arg(kTopLevel)
                         .arg(kChildren)
                         .arg(kTopLevel - 1));
        lib.ADOOpen(&conn, file, QString(), QString(), QString());
        ListChildEntries(conn, 1, false, [&](qint64, const char *title, int bytes, bool) { captions << QString::fromUtf8(title, bytes); });
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// What the main window does for a click on a node whose children are not loaded yet.
void clickBigNode(benchmark::State &state, bool expanders)
{
    Fixture &f = fixture();
    TTreeForm form;
    TTreeNode *parent = TTreeForm::MakeNode(QStringLiteral("Eltern"), QStringLiteral("Eltern"), 1, true);
    form.AddChildren(nullptr, {parent});
    int n = 0, withChildren = 0, checked = 0;
    for (auto _ : state) {
        TTreeRows rows;
        n = ListChildEntries(f.conn, 1, expanders,
                             [&](qint64 id, const char *title, int bytes, bool kids) { rows.add(id, title, bytes, kids); });
        form.SetChildRows(parent, std::move(rows));
        state.PauseTiming();
        if (checked < 1) {
            // The expanders as the view sees them, counted once.
            ++checked;
            withChildren = 0;
            const QAbstractItemModel *model = form.Tree()->model();
            const QModelIndex up = form.IndexOf(parent);
            for (int i = 0; i < model->rowCount(up); ++i)
                withChildren += model->hasChildren(model->index(i, 0, up)) ? 1 : 0;
        }
        form.SetChildRows(parent, TTreeRows());
        state.ResumeTiming();
    }
    if (n != kChildren || withChildren != (expanders ? 1000 : 0))
        state.SkipWithError("wrong children or expanders");
    state.counters["rows"] = n;
    state.counters["expanders"] = withChildren;
}

void BM_ClickBigNode(benchmark::State &state)
{
    clickBigNode(state, true);
}
BENCHMARK(BM_ClickBigNode)->Unit(benchmark::kMillisecond);

void BM_ClickBigNodeNoExpanders(benchmark::State &state)
{
    clickBigNode(state, false);
}
BENCHMARK(BM_ClickBigNodeNoExpanders)->Unit(benchmark::kMillisecond);

// The engine alone, prepared once: the statements of the big node's listing stepped and their
// columns read, with or without the children flag (with it: the level, then the parents named
// in the parent index over the level's Ids).
void engineListing(benchmark::State &state, bool withFlag)
{
    Fixture &f = fixture();
    const auto prepare = [&](const QString &text) {
        const QByteArray sql = text.toUtf8();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(f.conn.Handle(), sql.constData(), int(sql.size()), &st, nullptr);
        return st;
    };
    sqlite3_stmt *st = prepare(ChildListingSql(false));
    sqlite3_stmt *parents = prepare(ParentsInRangeSql());
    int rows = 0, named = 0;
    for (auto _ : state) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, 1);
        rows = 0;
        qint64 first = 0, last = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            last = sqlite3_column_int64(st, 0);
            first = rows == 0 ? last : first;
            benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
            ++rows;
        }
        if (withFlag) {
            sqlite3_reset(parents);
            sqlite3_bind_int64(parents, 1, first);
            sqlite3_bind_int64(parents, 2, last);
            named = 0;
            while (sqlite3_step(parents) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_int64(parents, 0));
                ++named;
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_finalize(parents);
    if (rows != kChildren || (withFlag && named != 1000))
        state.SkipWithError("wrong number of rows");
}

void BM_EngineQuery(benchmark::State &state)
{
    engineListing(state, true);
}
BENCHMARK(BM_EngineQuery)->Unit(benchmark::kMillisecond);

// The engine alone for the listing without expanders (where the flag's own cost shows).
void BM_EngineQueryNoExpanders(benchmark::State &state)
{
    engineListing(state, false);
}
BENCHMARK(BM_EngineQueryNoExpanders)->Unit(benchmark::kMillisecond);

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
    if (f.captions.size() != kChildren)
        state.SkipWithError("wrong number of captions");
}
BENCHMARK(BM_BatchedDirectFill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BarReporter reporter({{"click/engine", "BM_ClickBigNode", "BM_EngineQuery", "1.5x", "the engine's query for the same rows (500,000-entry store)"},
                          {"click/fill", "BM_ClickBigNode", "BM_BatchedDirectFill", "2x", "a batched direct fill of the same captions"},
                          {"expanders", "BM_ClickBigNode", "BM_ClickBigNodeNoExpanders", "1.5x", "the same listing without expanders"},
                          {"engine flag", "BM_EngineQuery", "BM_EngineQueryNoExpanders", "-", "the engine's listing without the children flag"}},
                         BarReporter::Clock::Real);
    RunWithBars(argc, argv, reporter, [] { fixture(); });   // the store is built before anything is timed
    return 0;
}
