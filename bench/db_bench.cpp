// The three performance bars of the dataset layer, each beside its reference in one run:
//   open + walk of 100,000 rows        vs. a plain engine step loop reading the same columns
//   heap taken by that open dataset    (reported as the counter "MB")
//   client-side filter over the rows   vs. the engine running the same condition as SQL
#include "platform/db/sqldataset.h"

#include "bars.h"
#include "support/entrydb.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/resource.h>
#include <map>
#include <sqlite3.h>

namespace {

// BM_OpenWalk_SqlQuery fails the run when the open dataset reports a different count.
constexpr int kRows = 100000;
const char *const kSelect = "select Id,Oid,Title,Link,Date,Tag from Info";
// The same condition twice: kCondition in the dataset's filter syntax, and kSqlCondition as a
// where clause on kSelect, so both filter benchmarks select the same columns.
const char *const kCondition = "[Title] like '%abc%'";
const char *const kSqlCondition = "select Id,Oid,Title,Link,Date,Tag from Info where Title like '%abc%'";

// Fills a temporary database with 100,000 Info rows through the dataset layer's connection. The
// directory and its file go when the static instance is destroyed at exit.
struct Fixture
{
    QTemporaryDir dir;
    QString file;
    SqlConnection con;

    Fixture()
    {
        file = dir.filePath(QStringLiteral("info.mdb"));
        ConnectNewDatabase(con, file);
        CreateEntryTable(con);
        sqlite3 *db = con.Handle();
        // All inserts run in one transaction, committed after the last row.
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *ins = nullptr;
        sqlite3_prepare_v2(db, "insert into Info (Id, Oid, Title, Link, Date, Tag) values (?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
        static const char *const words[] = {"Rechnung", "Notiz", "Projekt", "Kabcl", "Übersicht", "Termin", "Liste", "Idee"};
        // With a fixed seed the generator yields the same rows on every run, so timings and match
        // counts compare between runs.
        quint32 seed = 12345;
        auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
        for (int i = 1; i <= kRows; ++i) {
            // Each title gets two of the eight words, and only Kabcl contains abc. A title misses
            // the condition with chance (7/8)^2 ≈ 0.77, so roughly 23,000 rows match.
            const QByteArray title = QByteArray("Eintrag ") + QByteArray::number(i) + ' ' + words[next() % 8] + ' ' + words[next() % 8];
            const QByteArray link = "/home/nutzer/Dokumente/Ordner" + QByteArray::number(next() % 100) + "/datei" + QByteArray::number(i) + ".pdf";
            const QByteArray date = QDateTime(QDate(2015, 1, 1).addDays(next() % 3000), QTime(next() % 24, next() % 60, 0))
                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
            const QByteArray tag = QByteArray(words[next() % 8]) + ' ' + words[next() % 8];
            sqlite3_bind_int(ins, 1, i);
            // Oid is 0 for the first nine rows; otherwise it is a number below the row's own Id.
            sqlite3_bind_int(ins, 2, i < 10 ? 0 : int(next() % i));
            // SQLITE_TRANSIENT makes the engine copy each value, as the byte arrays die at the end
            // of the loop body.
            sqlite3_bind_text(ins, 3, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            // Only every third row gets a link; the rest store NULL, so the walk meets null
            // values.
            if (i % 3 == 0)
                sqlite3_bind_text(ins, 4, link.constData(), int(link.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(ins, 4);
            sqlite3_bind_text(ins, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 6, tag.constData(), int(tag.size()), SQLITE_TRANSIENT);
            sqlite3_step(ins);
            // Reset lets the prepared statement be stepped again with the next row's bindings.
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// A plain engine connection of its own, without our functions: the reference.
sqlite3 *plainDb()
{
    // Opened once, read-only, on first use, and kept for the whole process. main() builds the
    // fixture first, so the file exists by then.
    static sqlite3 *db = [] {
        sqlite3 *d = nullptr;
        sqlite3_open_v2(QFile::encodeName(fixture().file).constData(), &d, SQLITE_OPEN_READONLY, nullptr);
        return d;
    }();
    return db;
}

// Steps every row and reads every column: the two ids as integers, the four text columns as text
// plus byte length. The sum goes through DoNotOptimize so no read is dropped. Text is fetched
// before its length, so the length is that of the returned text.
void stepLoop(sqlite3 *db, const char *sql, benchmark::State &state)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    qint64 sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        sum += sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 1);
        for (int c = 2; c < 6; ++c) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            sum += sqlite3_column_bytes(st, c);
        }
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = double(kRows);
}

// Frees a dataset and lets the allocator merge the freed blocks now: otherwise it does that
// in the next large allocation, which would bill this release to the next open.
void releaseOutsideTiming(std::unique_ptr<SqlQuery> &q)
{
    q.reset();
    void *large = std::malloc(64 * 1024);
    std::free(large);
}

void BM_OpenWalk_PlainEngineLoop(benchmark::State &state)
{
    for (auto _ : state)
        stepLoop(plainDb(), kSelect, state);
}

// Process-wide count of minor faults since start; callers take the difference around one
// iteration.
long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

void BM_OpenWalk_SqlQuery(benchmark::State &state)
{
    long faults = 0;
    for (auto _ : state) {
        const long faultsBefore = minorFaults();
        auto q = std::make_unique<SqlQuery>();
        q->Connection = &fixture().con;
        q->SetSQL(QString::fromLatin1(kSelect));
        q->Open();
        qint64 sum = 0;
        const int n = q->FieldCount();
        for (q->First(); !q->Eof(); q->Next())
            for (int i = 0; i < n; ++i) {
                // Every field of every row is read as a QVariant, matching the reference's reading
                // of all six columns.
                const QVariant v = q->FieldAt(i)->Value();
                benchmark::DoNotOptimize(v);
                sum += v.isNull() ? 0 : 1;
            }
        benchmark::DoNotOptimize(sum);
        if (q->RecordCount() != kRows)
            state.SkipWithError("wrong row count");
        // Counted from before the open to after the walk, leaving the untimed release out.
        faults += minorFaults() - faultsBefore;
        // Open and walk are measured; releasing the rows afterwards is not part of the bar.
        state.PauseTiming();
        releaseOutsideTiming(q);
        state.ResumeTiming();
    }
    // Page faults weigh heavily on a shared virtual machine; shown to explain outliers.
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

// Open alone, to tell reading the rows from walking them.
void BM_OpenOnly_SqlQuery(benchmark::State &state)
{
    // Same open as BM_OpenWalk_SqlQuery without the walk; the gap between the two is the cost of
    // walking.
    for (auto _ : state) {
        auto q = std::make_unique<SqlQuery>();
        q->Connection = &fixture().con;
        q->SetSQL(QString::fromLatin1(kSelect));
        q->Open();
        state.PauseTiming();
        releaseOutsideTiming(q);
        state.ResumeTiming();
    }
}

void BM_OpenMemory_SqlQuery(benchmark::State &state)
{
    for (auto _ : state) {
        // Heap in use plus mapped blocks. The difference is taken while the dataset is still open:
        // 12 MB before and 52 MB after reports 40 MB.
        const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;   // heap and mapped blocks
        SqlQuery q;
        q.Connection = &fixture().con;
        q.SetSQL(QString::fromLatin1(kSelect));
        q.Open();
        const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
        state.counters["MB"] = double(after - before) / (1024.0 * 1024.0);
    }
}

void BM_Filter_EngineSql(benchmark::State &state)
{
    for (auto _ : state)
        stepLoop(plainDb(), kSqlCondition, state);
}

// Same SQL on the fixture's own connection instead of the plain one. It is shown beside it but is
// not among the bars.
void BM_Filter_EngineSqlOurLike(benchmark::State &state)
{
    for (auto _ : state)
        stepLoop(fixture().con.Handle(), kSqlCondition, state);
}

void BM_Filter_ClientSide(benchmark::State &state)
{
    // Opened once before the loop. Each timed iteration only switches the filter on and counts,
    // and switching it off is untimed.
    SqlQuery q;
    q.Connection = &fixture().con;
    q.SetSQL(QString::fromLatin1(kSelect));
    q.Open();
    q.SetFilter(QString::fromLatin1(kCondition));
    int count = 0;
    for (auto _ : state) {
        q.SetFiltered(true);
        count = q.RecordCount();
        state.PauseTiming();
        q.SetFiltered(false);
        state.ResumeTiming();
    }
    // Match count of the last iteration, to check against the engine's row count.
    state.counters["matches"] = count;
}

} // namespace

BENCHMARK(BM_OpenWalk_PlainEngineLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWalk_SqlQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOnly_SqlQuery)->Unit(benchmark::kMillisecond);
// A single iteration: the MB counter comes from that one open.
BENCHMARK(BM_OpenMemory_SqlQuery)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Filter_EngineSql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_EngineSqlOurLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_ClientSide)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The bars use CPU time. The memory line appears only when BM_OpenMemory_SqlQuery has a time,
    // that is, when it was not filtered out.
    BarReporter reporter({{"open + walk", "BM_OpenWalk_SqlQuery", "BM_OpenWalk_PlainEngineLoop", "3x", "the plain engine loop"},
                          {"filter", "BM_Filter_ClientSide", "BM_Filter_EngineSql", "2x", "the engine running the condition"}},
                         BarReporter::Clock::Cpu, [](const BarReporter &r) {
                             if (r.Time("BM_OpenMemory_SqlQuery") > 0)
                                 std::printf("  %-14s %.1f MB for the open dataset (bar 60 MB)\n", "memory",
                                             r.Counter("BM_OpenMemory_SqlQuery", "MB"));
                         });
    RunWithBars(argc, argv, reporter, [] { fixture(); });   // the database is built before any timing
    return 0;
}
