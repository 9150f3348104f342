// Switching the bound rich text editor between two records with 200 KB RTF bodies, and typing
// one character into such a body (the field is written on every change).

#include "platform/db/datasource.h"
#include "platform/db/memdataset.h"
#include "platform/dbwidgets/dbrichedit.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <benchmark/benchmark.h>

namespace {

// About 200 KB of RTF: paragraphs of mixed fonts, sizes, styles, colours and alignment.
QByteArray makeBody(int seed)
{
    QByteArray rtf("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}"
                   "{\\f2\\fmodern Courier New;}}{\\colortbl ;\\red200\\green0\\blue0;\\red0\\green0\\blue160;}"
                   "\\viewkind4\\uc1\\pard\\f0\\fs20 ");
    static const char *const align[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
    for (int p = 0; rtf.size() < 200 * 1024; ++p) {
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

struct Fixture
{
    MemDataSet ds;
    DataSource source;
    DBRichEdit edit;
    QImage canvas;

    Fixture() : canvas(800, 600, QImage::Format_RGB32)
    {
        ds.AddFieldDef(QStringLiteral("Id"), ftInteger);
        ds.AddFieldDef(QStringLiteral("Content"), ftBlob);
        ds.CreateDataSet();
        for (int i = 0; i < 2; ++i) {
            ds.Append();
            ds.FieldByName(QStringLiteral("Id"))->SetAsInteger(i + 1);
            ds.FieldByName(QStringLiteral("Content"))->SetAsBytes(makeBody(i * 7));
            ds.Post();
        }
        ds.First();
        source.setDataSet(&ds);
        edit.resize(800, 600);
        edit.setDataSource(&source);
        edit.setDataField(QStringLiteral("Content"));
        edit.show();
    }
    // What the user sees after a switch: the top of the new text, laid out and painted.
    void paint()
    {
        QPainter p(&canvas);
        edit.viewport()->render(&p);
    }
};

void BM_SwitchRecords(benchmark::State &state)
{
    Fixture f;
    bool forward = true;
    for (auto _ : state) {
        forward ? f.ds.Next() : f.ds.Prior();
        forward = !forward;
        f.paint();
    }
    state.counters["body_bytes"] = double(f.ds.FieldByName(QStringLiteral("Content"))->AsBytes().size());
}
BENCHMARK(BM_SwitchRecords)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_TypeOneCharacter(benchmark::State &state)
{
    Fixture f;
    QTextCursor c(f.edit.document());
    c.movePosition(QTextCursor::End);
    for (auto _ : state)
        c.insertText(QStringLiteral("x"));   // writes the whole body into the field
    f.ds.Cancel();
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with a 1200 x 900 picture in the body: the writer encodes the picture again on every
// change, which is what a keystroke costs in such an entry.
void BM_TypeOneCharacterWithPicture(benchmark::State &state)
{
    Fixture f;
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
    c.movePosition(QTextCursor::End);
    for (auto _ : state)
        c.insertText(QStringLiteral("x"));
    f.ds.Cancel();
}
BENCHMARK(BM_TypeOneCharacterWithPicture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
