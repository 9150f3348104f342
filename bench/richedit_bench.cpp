// The bound rich text editor with large bodies: typing one character into a 1 MB body next to
// an empty one (the body is encoded into the field only when the record is posted), and
// switching to a record with a 1 MB body until its top is painted and takes a keystroke.

#include "platform/db/datasource.h"
#include "platform/db/memdataset.h"
#include "platform/dbwidgets/dbrichedit.h"

#include "bars.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <benchmark/benchmark.h>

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

// Two records with bodies of the given size (0: empty) and an editor bound to them, shown.
struct Fixture
{
    MemDataSet ds;
    DataSource source;
    DBRichEdit edit;
    QImage canvas;

    explicit Fixture(int bodyBytes) : canvas(800, 600, QImage::Format_RGB32)
    {
        ds.AddFieldDef(QStringLiteral("Id"), ftInteger);
        ds.AddFieldDef(QStringLiteral("Content"), ftBlob);
        ds.CreateDataSet();
        for (int i = 0; i < 2; ++i) {
            ds.Append();
            ds.FieldByName(QStringLiteral("Id"))->SetAsInteger(i + 1);
            if (bodyBytes > 0)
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
void typeOneCharacter(benchmark::State &state, int bodyBytes)
{
    Fixture f(bodyBytes);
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

// Switching to the other record: its top painted, then the first keystroke taken and shown.
void BM_Switch1MBPaintAndType(benchmark::State &state)
{
    Fixture f(kBig);
    bool forward = true;
    for (auto _ : state) {
        forward ? f.ds.Next() : f.ds.Prior();
        forward = !forward;
        f.paint();
        typeKey(&f.edit);
        f.paint();
        state.PauseTiming();
        f.ds.Cancel();
        QApplication::processEvents();   // layout left for idle time runs outside the timing
        state.ResumeTiming();
    }
    state.counters["body_bytes"] = double(f.ds.FieldByName(QStringLiteral("Content"))->AsBytes().size());
}
BENCHMARK(BM_Switch1MBPaintAndType)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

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
                          {"picture", "BM_TypeBesidePicture", "BM_TypeEmptyBody", "1.5x", "typing into an empty body"}},
                         BarReporter::Clock::Real, [](const BarReporter &r) {
                             const double ms = r.Time("BM_Switch1MBPaintAndType");
                             if (ms > 0)
                                 std::printf("  %-14s %.1f ms to the first paint and keystroke after a switch (bar 50 ms)\n",
                                             "switch 1 MB", ms);
                         });
    RunWithBars(argc, argv, reporter);
    return 0;
}
