// Export and import of entry rows, side by side with the sqlite3 command-line tool doing the
// same work on the same database file:
//   Export: 100,000 entry rows to ".csv" (statement run and file written) vs "sqlite3 -csv";
//           the export of an already open dataset is shown beside it.
//   Import: a 10,000-line file into the entry table through the info store's rules vs
//           "sqlite3 .import" into a plain table.
// The command-line runs are skipped when sqlite3 is not installed.
#include "app/startup.h"
#include "data/adolib.h"
#include "data/infostore.h"
#include "platform/db/sqldataset.h"
#include "toolkit/exportimport.h"
#include "toolkit/recordcommand.h"

#include "bars.h"
#include "support/entrydb.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

constexpr int ExportRows = 100000;
constexpr int ImportLines = 10000;

// CPU seconds used by finished child processes so far. The machine may be shared, so the
// tool's CPU time is reported beside the wall-clock time ("child_cpu_ms" per run).
double childCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QTemporaryDir &work()
{
    static QTemporaryDir dir;
    return dir;
}

QString workFile(const char *name)
{
    return work().filePath(QLatin1String(name));
}

// The entry database with 100,000 rows, made once.
QString exportDatabase()
{
    static QString file;
    if (!file.isEmpty())
        return file;
    file = workFile("export.mdb");
    SqlConnection con;
    ConnectNewDatabase(con, file);
    CreateEntryTable(con);
    con.Execute(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"
        " insert into Info (Id, Oid, Title, Content, Note, Date, DateMut, Status, Cat, Link, Tag)"
        " select i, i / 10, 'Eintrag Nummer ' || i,"
        " cast('{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Text des Eintrags ' || i || '\\par}' as blob),"
        " 'Zeile eins' || char(13, 10) || 'Zeile zwei', '2011-12-31 14:05:00', '2012-01-02 08:00:00', 'ok', i % 7,"
        " '/home/user/Dokumente/datei' || i || '.txt', 'rechnung; kunde ' || (i % 100) from n").arg(ExportRows));
    return file;
}

// ExportToFile on a dataset that is already open, as the grid's dataset is when the user
// exports it.
void BM_ExportToFileCsv(benchmark::State &state)
{
    const QString db = exportDatabase();
    SqlConnection con;
    con.ConnectionString = QStringLiteral("DRIVER=Microsoft Access Driver (*.mdb); DBQ=") + db + QStringLiteral(";");
    con.Open();
    SqlQuery q;
    q.Name = QStringLiteral("aInfo");
    q.Connection = &con;
    q.SetSQL(QStringLiteral("select * from Info"));
    q.Open();
    int written = 0;
    for (auto _ : state)
        written = ExportToFile(&q, workFile("export.csv"), QString(), QString());
    state.counters["rows"] = written;
    state.counters["rows/s"] = benchmark::Counter(double(written) * state.iterations(), benchmark::Counter::kIsRate);
}

// The headline: the statement run and its rows written as they are read (ExportQueryToFile
// streams a closed query), all inside the timing, as sqlite3 does it.
void BM_OpenAndExportToFileCsv(benchmark::State &state)
{
    const QString db = exportDatabase();
    SqlConnection con;
    con.ConnectionString = QStringLiteral("DRIVER=Microsoft Access Driver (*.mdb); DBQ=") + db + QStringLiteral(";");
    con.Open();
    int written = 0;
    for (auto _ : state) {
        SqlQuery q;
        q.Name = QStringLiteral("aInfo");
        q.Connection = &con;
        q.SetSQL(QStringLiteral("select * from Info"));
        written = ExportQueryToFile(&q, workFile("export.csv"), QString(), QString());
    }
    if (written != ExportRows)
        state.SkipWithError("not every row was written");
    state.counters["rows/s"] = benchmark::Counter(double(written) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Sqlite3Csv(benchmark::State &state)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 not installed");
        return;
    }
    const QString db = exportDatabase();
    const double cpuBefore = childCpuSeconds();
    for (auto _ : state) {
        QProcess p;
        p.start(sqlite3, {QStringLiteral("-csv"), QStringLiteral("-header"), db, QStringLiteral(".once ") + workFile("sqlite3.csv"),
                          QStringLiteral("select * from Info;")});
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            state.SkipWithError("sqlite3 failed");
    }
    state.counters["rows/s"] = benchmark::Counter(double(ExportRows) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["child_cpu_ms"] = (childCpuSeconds() - cpuBefore) * 1000.0 / double(state.iterations());
}

// 10,000 entries as the data tools' import reads them: headings, then title, keywords, note.
QString importFile()
{
    static QString file;
    if (!file.isEmpty())
        return file;
    file = workFile("import.txt");
    QByteArray text = "Title;Tag;Note;Link\r\n";
    for (int i = 1; i <= ImportLines; ++i)
        text += "Importierter Eintrag " + QByteArray::number(i) + ";kunde " + QByteArray::number(i % 100)
                + ";Zeile eins|Zeile zwei;/home/user/datei" + QByteArray::number(i) + ".txt\r\n";
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return file;
}

void BM_ImportFromFileThroughRules(benchmark::State &state)
{
    const QString file = importFile();
    Prog().DataFolder = work().path() + QStringLiteral("/");
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(workFile("info.mdb"));
        ADOLib = new TADOLib;
        VarForm = new TVarForm;
        dbm = new Tdbm;
        dbm->DBOpen();
        RecordErrorLog().clear();
        state.ResumeTiming();

        added = ImportFromFile(dbm->aInfo.get(), file);

        state.PauseTiming();
        if (added != ImportLines)
            state.SkipWithError("not every line was imported");
        delete dbm;
        dbm = nullptr;
        delete VarForm;
        VarForm = nullptr;
        delete ADOLib;
        ADOLib = nullptr;
        state.ResumeTiming();
    }
    state.counters["lines/s"] = benchmark::Counter(double(added) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Sqlite3Import(benchmark::State &state)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 not installed");
        return;
    }
    const QString file = importFile();
    const double cpuBefore = childCpuSeconds();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(workFile("plain.db"));
        state.ResumeTiming();
        QProcess p;
        p.start(sqlite3, {workFile("plain.db"), QStringLiteral(".mode csv"), QStringLiteral(".separator ;"),
                          QStringLiteral(".import ") + file + QStringLiteral(" Plain")});
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            state.SkipWithError("sqlite3 failed");
    }
    state.counters["lines/s"] = benchmark::Counter(double(ImportLines) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["child_cpu_ms"] = (childCpuSeconds() - cpuBefore) * 1000.0 / double(state.iterations());
}

BENCHMARK(BM_ExportToFileCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenAndExportToFileCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Sqlite3Csv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ImportFromFileThroughRules)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Sqlite3Import)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The command-line tool runs in a child process: wall-clock times are compared.
    BarReporter reporter({{"open + export", "BM_OpenAndExportToFileCsv", "BM_Sqlite3Csv", "1.5x", "sqlite3 running the query and writing the CSV"},
                          {"export (open)", "BM_ExportToFileCsv", "BM_Sqlite3Csv", "1.5x", "sqlite3 running the query and writing the CSV"},
                          {"import", "BM_ImportFromFileThroughRules", "BM_Sqlite3Import", "3x", "sqlite3 .import"}},
                         BarReporter::Clock::Real);
    RunWithBars(argc, argv, reporter, [] {
        exportDatabase();   // made before any timing
        importFile();
    });
    return 0;
}
