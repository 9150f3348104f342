// The data tools' two speed bars, side by side in one run:
// - the spreadsheet export of 100,000 records x 6 fields against the spreadsheet writer fed the
//   same cells directly (same constant-memory mode), in time and in peak memory;
// - the filter page's live recount per keystroke against the dataset's own filter on the same
//   condition.
#include "bars.h"

#include "common/embed.h"
#include "grid/dbtool.h"
#include "platform/db/memdataset.h"
#include "toolkit/filter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <fstream>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Row count shared by table() and the rows prepared in BM_XlsxDirect, so both sides of the export
// bar write the same number of records.
constexpr int Rows = 100000;

// The cell generators are used by both table() and BM_XlsxDirect, so the export and the reference
// get identical values. tag() yields only 50 distinct values, each on 2,000 of the 100,000 rows,
// and day() repeats every 9,000 days.
QString title(int i) { return QStringLiteral("Eintrag Nummer %1").arg(i); }
QString tag(int i) { return QStringLiteral("tag%1").arg(i % 50); }
double price(int i) { return i * 0.25; }
QDate day(int i) { return QDate(2000, 1, 1).addDays(i % 9000); }
QString note(int i) { return QStringLiteral("Notiz zu %1 mit etwas Text").arg(i); }

// Builds the six-field dataset on first call and hands that one instance to every benchmark here.
// It is never freed, so each caller finds whatever filter or cursor state the previous one left.
MemDataSet &table()
{
    static MemDataSet *ds = [] {
        auto *t = new MemDataSet;
        t->AddFieldDef(QStringLiteral("Id"), ftInteger);
        t->AddFieldDef(QStringLiteral("Title"), ftString, 40);
        t->AddFieldDef(QStringLiteral("Tag"), ftString, 20);
        t->AddFieldDef(QStringLiteral("Price"), ftFloat);
        t->AddFieldDef(QStringLiteral("Day"), ftDate);
        t->AddFieldDef(QStringLiteral("Note"), ftMemo);
        t->CreateDataSet();
        for (int i = 0; i < Rows; ++i) {
            t->Append();
            t->FieldAt(0)->SetAsInteger(i);
            t->FieldAt(1)->SetAsString(title(i));
            t->FieldAt(2)->SetAsString(tag(i));
            t->FieldAt(3)->SetAsFloat(price(i));
            t->FieldAt(4)->SetAsDateTime(QDateTime(day(i), QTime(0, 0)));
            t->FieldAt(5)->SetAsString(note(i));
            t->Post();
        }
        t->First();
        return t;
    }();
    return *ds;
}

// Peak memory of one run: the kernel's high-water mark is reset first, and the resident size
// before the run is subtracted.
long statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = key;
    // Takes the first line starting with the key. For "VmRSS:   51200 kB", the text after the key
    // and its colon goes to stol, which skips the spaces and stops at " kB", giving 51200. It
    // answers 0 when no line matches.
    while (std::getline(in, line))
        if (line.compare(0, k.size(), k) == 0)
            return std::stol(line.substr(k.size() + 1));
    return 0;
}
struct PeakMemory
{
    long before;
    // Built at the start of each timed iteration, so the reset and the baseline read are part of
    // the timed work.
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        before = statusKb("VmRSS");
    }
    // Growth in MB since construction: a baseline of 200,000 kB and a high-water mark of 251,200
    // kB give 51,200 / 1024 = 50 MB.
    double mb() const { return double(statusKb("VmHWM") - before) / 1024.0; }
};

QString outFile()
{
    return QDir::tempPath() + QStringLiteral("/datatools_bench_direct.xlsx");
}

void BM_ExportToExcel(benchmark::State &state)
{
    MemDataSet &ds = table();
    TdbTool tool;
    // Installs an opener that does nothing and reports success, so no exported file is handed to
    // another program should the export ask to open one.
    SetUrlOpener([](const QUrl &) { return true; });
    double peak = 0;
    for (auto _ : state) {
        PeakMemory m;
        // The file lands at tool.ExcelFile and is deleted with the timer paused, so only the
        // export counts. The counter keeps the largest peak of the iterations.
        tool.ExportToExcel(&ds, QString());
        peak = std::max(peak, m.mb());
        state.PauseTiming();
        QFile::remove(tool.ExcelFile);
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
}

// The same cells handed straight to the writer, the values prepared beforehand.
void BM_XlsxDirect(benchmark::State &state)
{
    struct Row
    {
        std::string title, tag, day, note;
        double id, price;
    };
    std::vector<Row> rows;
    // Converted to std::string before the timed loop, so the reference times the writer alone,
    // without Qt string or date formatting.
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i)
        rows.push_back({title(i).toStdString(), tag(i).toStdString(), day(i).toString("MM-dd-yyyy").toStdString(),
                        note(i).toStdString(), double(i), price(i)});
    const QByteArray name = QFile::encodeName(outFile());
    const QByteArray tmp = QFile::encodeName(QDir::tempPath());
    double peak = 0;
    for (auto _ : state) {
        PeakMemory m;
        // Constant-memory mode flushes each row once the next one starts, so rows must come in
        // ascending order, as this loop writes them. tmpdir points into tmp, which lives for the
        // whole function.
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char *>(tmp.constData());
        lxw_workbook *book = workbook_new_opt(name.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, "Table");
        lxw_format *cell = workbook_add_format(book);
        format_set_font_name(cell, "Arial");
        format_set_font_size(cell, 10);
        lxw_format *head = workbook_add_format(book);
        format_set_font_name(head, "Arial");
        format_set_font_size(head, 10);
        format_set_bold(head);
        const char *headings[] = {"Id", "Title", "Tag", "Price", "Day", "Note"};
        for (lxw_col_t c = 0; c < 6; ++c)
            worksheet_set_column(sheet, c, c, 12, cell);
        for (lxw_col_t c = 0; c < 6; ++c)
            worksheet_write_string(sheet, 0, c, headings[c], head);
        lxw_row_t r = 1;
        for (const Row &row : rows) {
            worksheet_write_number(sheet, r, 0, row.id, cell);
            worksheet_write_string(sheet, r, 1, row.title.c_str(), cell);
            worksheet_write_string(sheet, r, 2, row.tag.c_str(), cell);
            worksheet_write_number(sheet, r, 3, row.price, cell);
            worksheet_write_string(sheet, r, 4, row.day.c_str(), cell);
            worksheet_write_string(sheet, r, 5, row.note.c_str(), cell);
            ++r;
        }
        // Closing writes the file and frees the workbook, so each iteration starts from nothing.
        workbook_close(book);
        peak = std::max(peak, m.mb());
    }
    QFile::remove(outFile());
    state.counters["peak_mb"] = peak;
}

// Keystrokes into the first value box of the filter page: each one rebuilds the preview and
// recounts the records.
const QStringList Keystrokes = {"t", "ta", "tag", "tag1", "tag12"};

void BM_FilterPreviewRecount(benchmark::State &state)
{
    MemDataSet &ds = table();
    TdbTool tool;
    // The page filled as Filter() fills it, then closed at once: the boxes stay bound.
    QTimer::singleShot(0, &tool, [&tool] { tool.reject(); });
    // Filter() returns once the zero-delay reject has run. Field and operator are set once, so
    // only the value edits below are timed.
    tool.Filter(&ds, QString(), false, QString());
    tool.edFeld1->setCurrentText("Tag");
    tool.edVer1->setCurrentText("=");
    int i = 0;
    for (auto _ : state)
        tool.edWert1->setCurrentText(Keystrokes.at(i++ % Keystrokes.size()));
    // Reads the first space-separated word of the count label as a number; a word that is not
    // numeric gives 0.
    state.counters["last_count"] = tool.lFilterCount->text().section(' ', 0, 0).toDouble();
}

void BM_DataSetFilter(benchmark::State &state)
{
    MemDataSet &ds = table();
    int i = 0;
    for (auto _ : state) {
        ds.SetFilter(FilterCondition(&ds, "Tag", "=", Keystrokes.at(i++ % Keystrokes.size()), QString()));
        ds.SetFiltered(true);
        benchmark::DoNotOptimize(ds.RecordCount());
        // The filter is switched off untimed, so every timed iteration filters from the full
        // dataset.
        state.PauseTiming();
        ds.SetFiltered(false);
        state.ResumeTiming();
    }
}

// Fixed at three iterations, since each one writes 100,000 rows to a file.
BENCHMARK(BM_ExportToExcel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XlsxDirect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FilterPreviewRecount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetFilter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication exists, so the filter page's widgets run without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The extra line is skipped when BM_XlsxDirect did not run, since Counter then answers 0.
    BarReporter reporter({{"ExportToExcel", "BM_ExportToExcel", "BM_XlsxDirect", "1.5x", "of the writer fed directly"},
                          {"filter recount", "BM_FilterPreviewRecount", "BM_DataSetFilter", "2x", "of the dataset's own filter"}},
                         BarReporter::Clock::Real, [](const BarReporter &r) {
                             const double ours = r.Counter("BM_ExportToExcel", "peak_mb");
                             const double direct = r.Counter("BM_XlsxDirect", "peak_mb");
                             if (direct > 0)
                                 std::printf("  %-14s %.2fx of the writer fed directly (%.1f MB against %.1f MB; bar 2x)\n",
                                             "export memory", ours / direct, ours, direct);
                         });
    // Called directly rather than through RunWithBars, so without arguments each benchmark runs
    // once, with no repetitions or medians.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
