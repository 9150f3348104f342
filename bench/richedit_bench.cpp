// The bound rich text editor with large bodies: typing one character into a 1 MB body next to
// an empty one (the body is encoded into the field only when the record is posted), and
// switching to a record with a 1 MB body: until the window answers, and until the body is shown
// and takes a keystroke.

#include "platform/db/datasource.h"
#include "platform/db/memdataset.h"
#include "platform/dbwidgets/dbrichedit.h"

#include "bars.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QImage>
#include <QPainter>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

// RTF of about the given size: paragraphs of mixed fonts, sizes, styles, colours and alignment.
QByteArray makeBody(int seed, int bytes)
{
    QByteArray rtf("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}"
                   "{\\f2\\fmodern Courier New;}}{\\colortbl ;\\red200\\green0\\blue0;\\red0\\green0\\blue160;}"
                   "\\viewkind4\\uc1\\pard\\f0\\fs20 ");
    static const char *const align[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
    for (int p = 0; rtf.size() < bytes; ++p) {
        rtf += "\\pard";
        rtf += align[(p + seed) % 4];
        if (p % 5 == 0)
            rtf += "\\li360\\fi-180";
        rtf += ' ';
        rtf += "Absatz " + QByteArray::number(p + seed) + ": normaler Text mit ";
        rtf += "{\\b fett} und {\\i kursiv} und {\\ul unterstrichen}, ";
        rtf += "{\\f1\\fs28 gr\\'f6\\'dfer in Serifen} {\\cf1 rot} {\\f2\\cf2 Festbreite} ";
        rtf += "und noch etwas Text, damit die Zeile umbricht und das Layout zu tun hat.\\par\n";
    }
    rtf += '}';
    return rtf;
}

constexpr int kBig = 1024 * 1024;

// One key as the window system delivers it: press and release.
void typeKey(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Waits, without spinning, until the editor shows the body it is reading on its worker thread.
void waitLoaded(DBRichEdit &edit)
{
    if (!edit.isLoading())
        return;
    QEventLoop loop;
    QObject::connect(&edit, &DBRichEdit::dataChanged, &loop, &QEventLoop::quit);
    loop.exec();
}

// Two records with bodies of the given size (0: empty) and an editor bound to them, shown.
struct Fixture
{
    MemDataSet ds;
    DataSource source;
    DBRichEdit edit;
    QImage canvas;

    explicit Fixture(int bodyBytes, const QByteArray &body = {}) : canvas(800, 600, QImage::Format_RGB32)
    {
        ds.AddFieldDef(QStringLiteral("Id"), ftInteger);
        ds.AddFieldDef(QStringLiteral("Content"), ftBlob);
        ds.CreateDataSet();
        for (int i = 0; i < 2; ++i) {
            ds.Append();
            ds.FieldByName(QStringLiteral("Id"))->SetAsInteger(i + 1);
            if (!body.isEmpty())
                ds.FieldByName(QStringLiteral("Content"))->SetAsBytes(body);
            else if (bodyBytes > 0)
                ds.FieldByName(QStringLiteral("Content"))->SetAsBytes(makeBody(i * 7, bodyBytes));
            ds.Post();
        }
        ds.First();
        source.setDataSet(&ds);
        edit.resize(800, 600);
        edit.setDataSource(&source);
        edit.setDataField(QStringLiteral("Content"));
        edit.show();
        edit.setFocus();
        waitLoaded(edit);
    }
    // What the user sees: the top of the text, laid out and painted.
    void paint()
    {
        QPainter p(&canvas);
        edit.viewport()->render(&p);
    }
};

// One keystroke in the middle of the body, as the user types it; the record is being edited
// already (the first keystroke of an edit is measured with the switch below).
void typeOneCharacter(benchmark::State &state, int bodyBytes, const QByteArray &body = {})
{
    Fixture f(bodyBytes, body);
    QTextCursor c(f.edit.document());
    c.setPosition(f.edit.document()->characterCount() / 2);
    f.edit.setTextCursor(c);
    typeKey(&f.edit);
    for (auto _ : state)
        typeKey(&f.edit);
    f.ds.Cancel();
}

void BM_TypeEmptyBody(benchmark::State &state)
{
    typeOneCharacter(state, 0);
}
BENCHMARK(BM_TypeEmptyBody)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_Type1MBBody(benchmark::State &state)
{
    typeOneCharacter(state, kBig);
}
BENCHMARK(BM_Type1MBBody)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The same in the middle of a numbered list of 20,000 items, against the same paragraphs without
// the list: every keystroke also looks over the short lists the long one is held in, for numbers
// to renumber.
QByteArray longListBody(bool numbered)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}";
    for (int i = 1; i <= 20000; ++i) {
        if (numbered)
            rtf += "{\\pntext\\f0 " + QByteArray::number(i) + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}";
        rtf += "\\fi-360\\li720 Punkt " + QByteArray::number(i) + " der Liste\\par\r\n";
    }
    return rtf + "}";
}

void BM_TypeLongNumberedList(benchmark::State &state)
{
    typeOneCharacter(state, 0, longListBody(true));
}
BENCHMARK(BM_TypeLongNumberedList)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_TypeLongPlainParagraphs(benchmark::State &state)
{
    typeOneCharacter(state, 0, longListBody(false));
}
BENCHMARK(BM_TypeLongPlainParagraphs)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Lets the layout left for idle time run to its end; returns the longest single step (ms), the
// longest time the window would not answer a key or a click.
double settle()
{
    QElapsedTimer total;
    total.start();
    double longest = 0;
    int quiet = 0;
    while (quiet < 20 && total.elapsed() < 5000) {
        QElapsedTimer step;
        step.start();
        QApplication::processEvents();
        const double ms = step.nsecsElapsed() / 1e6;
        longest = std::max(longest, ms);
        quiet = ms < 0.2 ? quiet + 1 : 0;
        QThread::usleep(500);
    }
    return longest;
}

// Switching to the other record until its top is painted: the window answers at once, with the
// body still being read on the worker thread.
void BM_Switch1MBFirstPaint(benchmark::State &state)
{
    Fixture f(kBig);
    bool forward = true;
    for (auto _ : state) {
        forward ? f.ds.Next() : f.ds.Prior();
        forward = !forward;
        f.paint();
        state.PauseTiming();
        waitLoaded(f.edit);
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Switch1MBFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Switching to the other record until the body is shown, its top painted, and the first
// keystroke taken and shown. The wall-clock time includes the reading on the worker thread; the
// counters give what the window's own thread spends on it (gui_cpu_ms) and the longest step the
// layout then takes in idle time (longest_step_ms), during which a key would wait.
void BM_Switch1MBUntilTyped(benchmark::State &state)
{
    Fixture f(kBig);
    bool forward = true;
    double guiCpu = 0;
    double longest = 0;
    for (auto _ : state) {
        const double cpu0 = threadCpuMs();
        forward ? f.ds.Next() : f.ds.Prior();
        forward = !forward;
        f.paint();
        waitLoaded(f.edit);
        f.paint();
        typeKey(&f.edit);
        f.paint();
        guiCpu += threadCpuMs() - cpu0;
        state.PauseTiming();
        f.ds.Cancel();
        longest = std::max(longest, settle());
        state.ResumeTiming();
    }
    state.counters["gui_cpu_ms"] = benchmark::Counter(guiCpu, benchmark::Counter::kAvgIterations);
    state.counters["longest_step_ms"] = longest;
    state.counters["body_bytes"] = double(f.ds.FieldByName(QStringLiteral("Content"))->AsBytes().size());
}
BENCHMARK(BM_Switch1MBUntilTyped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// The same with a 1200 x 900 picture in the body: the writer must not encode the picture on
// every keystroke either.
void BM_TypeBesidePicture(benchmark::State &state)
{
    Fixture f(0);
    QImage img(1200, 900, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < img.height(); ++y) {
        p.setPen(QColor(y % 255, (y * 7) % 255, (y * 13) % 255));
        p.drawLine(0, y, img.width(), img.height() - y);
    }
    p.end();
    f.edit.document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("bild")), img);
    QTextCursor c(f.edit.document());
    c.insertImage(QStringLiteral("bild"));
    f.edit.moveCursor(QTextCursor::End);
    for (auto _ : state)
        typeKey(&f.edit);
    f.ds.Cancel();
}
BENCHMARK(BM_TypeBesidePicture)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BarReporter reporter({{"type 1 MB", "BM_Type1MBBody", "BM_TypeEmptyBody", "1.5x", "typing into an empty body"},
                          {"picture", "BM_TypeBesidePicture", "BM_TypeEmptyBody", "1.5x", "typing into an empty body"},
                          {"long list", "BM_TypeLongNumberedList", "BM_TypeLongPlainParagraphs", "1.5x",
                           "typing into the same paragraphs without the list"}},
                         BarReporter::Clock::Real, [](const BarReporter &r) {
                             if (const double ms = r.Time("BM_Switch1MBFirstPaint"); ms > 0)
                                 std::printf("  %-14s %.1f ms to the first paint after a switch (bar 50 ms)\n",
                                             "switch 1 MB", ms);
                             if (const double ms = r.Time("BM_Switch1MBUntilTyped"); ms > 0) {
                                 std::printf("  %-14s %.1f ms until the body is shown and takes a keystroke, "
                                             "%.1f ms of it on the window's thread (bar 50 ms)\n",
                                             "", ms, r.Counter("BM_Switch1MBUntilTyped", "gui_cpu_ms"));
                                 std::printf("  %-14s %.1f ms longest step of the layout in idle time after that\n",
                                             "", r.Counter("BM_Switch1MBUntilTyped", "longest_step_ms"));
                             }
                         });
    RunWithBars(argc, argv, reporter);
    return 0;
}
