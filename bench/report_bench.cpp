// Report engine: preparing and exporting a 100-page "Info" report against Qt printing the same
// body to a PDF on its own, and the preview's first page against laying out that page alone.

#include "bars.h"

#include "platform/report/reportexport.h"
#include "platform/report/reportobject.h"
#include "platform/rtf/rtfreader.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the resource is registered from this
// file-scope function and called from the anonymous namespace below.
static void initResources() { Q_INIT_RESOURCE(merilo); }

namespace {

// Answers only for the set "dbInfo" and returns false for any other set. For any field of "dbInfo"
// it returns true, but it sets v only for Title, Link and Content and leaves v unchanged for other
// fields.
class InfoData : public Report::DataProvider
{
public:
    // RTF bytes that are handed out unchanged as the Content field.
    QByteArray body;
    bool value(const QString &set, const QString &field, QVariant &v) override
    {
        if (set != u"dbInfo")
            return false;
        if (field == u"Title")
            v = QStringLiteral("Ein Eintrag mit langem Inhalt");
        else if (field == u"Link")
            v = QStringLiteral("/home/anna/Dokumente/plan.odt");
        else if (field == u"Content")
            v = body;
        return true;
    }
};

// Builds one RTF group with the given number of paragraphs, numbered from 1 and each ending in
// \par. With 0, only the header and the closing brace remain.
QByteArray Body(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 1; i <= paragraphs; ++i)
        rtf += "Absatz " + QByteArray::number(i) + ": Lorem ipsum dolor sit amet, {\\b consectetur} adipiscing elit, sed do "
               "eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud.\\par ";
    return rtf + "}";
}

// Returns the report template from the resources, or an empty array if the resource cannot be
// opened.
QByteArray InfoTemplate()
{
    // The resource has to be registered before QFile can open a ":/" path.
    initResources();
    QFile f(QStringLiteral(":/reports/INFO_FR3"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Paragraphs that fill about 100 pages of the report (two lines each, 32 to a page), and
// those that fill its first page.
constexpr int HundredPages = 3170;
constexpr int OnePage = 30;

// A function-local static, so one temporary directory is created on first use and serves the whole
// run. Each iteration of the PDF benchmarks overwrites its file there.
QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// Loading the template and the data is setup outside the loop. Each iteration prepares every page
// again and exports all of them.
void BM_ReportPdf(benchmark::State &state)
{
    InfoData data;
    data.body = Body(HundredPages);
    Report::ReportObject report;
    QString error;
    report.LoadFromBytes(InfoTemplate(), error);
    // The report keeps only a pointer, so data is declared before report and is therefore
    // destroyed after it.
    report.Data = &data;
    for (auto _ : state) {
        report.Prepare();
        Report::ExportPdf(report.Pages(), Dir().filePath("r.pdf"), {"Info", "Merilo", "Merilo", "Freeware"}, error);
    }
    // Counts the pages of the last Prepare; the comment above the constants expects about 100.
    state.counters["pages"] = report.Pages().pageCount();
}

// Each iteration also parses the RTF into a new document, so the reference covers reading as well
// as layout and PDF writing.
void BM_QtPrintPdf(benchmark::State &state)
{
    const QByteArray body = Body(HundredPages);
    int pages = 0;
    for (auto _ : state) {
        QTextDocument doc;
        RtfReader::read(body, &doc);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Dir().filePath("q.pdf"));
        // A4 portrait with 15 mm on the left and 10 mm on the other sides.
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 10, 10, 10),
                                          QPageLayout::Millimeter));
        doc.print(&printer);
        // pageCount is taken after print, when the document has been laid out for the printer's
        // page size.
        pages = doc.pageCount();
    }
    state.counters["pages"] = pages;
}

// What the preview does before it shows page 1 of the long report.
void BM_PreviewFirstPage(benchmark::State &state)
{
    InfoData data;
    data.body = Body(HundredPages);
    Report::ReportObject report;
    QString error;
    report.LoadFromBytes(InfoTemplate(), error);
    report.Data = &data;
    for (auto _ : state) {
        // Start followed by a single step lays out only as far as one step goes, not the whole
        // report as Prepare does.
        report.Start();
        report.Pages().step();
        // Page 0 is rendered at 96 dpi. DoNotOptimize keeps the image from being discarded unused.
        benchmark::DoNotOptimize(report.Pages().pageImage(0, 96));
    }
    // finishedCount reports how many pages one step completed, not the report's total.
    state.counters["pages"] = report.Pages().finishedCount();
}

// The same work for a report whose body is only what fits page 1.
void BM_FirstPageAlone(benchmark::State &state)
{
    // The reference for the preview: a full Prepare of a body of 30 paragraphs, which fills only
    // the first page.
    InfoData data;
    data.body = Body(OnePage);
    Report::ReportObject report;
    QString error;
    report.LoadFromBytes(InfoTemplate(), error);
    report.Data = &data;
    for (auto _ : state) {
        report.Prepare();
        benchmark::DoNotOptimize(report.Pages().pageImage(0, 96));
    }
    state.counters["pages"] = report.Pages().pageCount();
}

BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtPrintPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageAlone)->Unit(benchmark::kMillisecond);

} // namespace

// Forces the offscreen platform only when QT_QPA_PLATFORM is unset, so a value set in the
// environment wins.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Each row sets a benchmark against its reference, with a ratio and the wording printed for
    // that comparison. Clock::Real compares wall-clock times.
    BarReporter reporter({{"report to PDF", "BM_ReportPdf", "BM_QtPrintPdf", "2x", "of Qt printing the body to PDF"},
                          {"preview page 1", "BM_PreviewFirstPage", "BM_FirstPageAlone", "2x", "of laying out page 1 alone"}},
                         BarReporter::Clock::Real);
    RunWithBars(argc, argv, reporter);
    return 0;
}
