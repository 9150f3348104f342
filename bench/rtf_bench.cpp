// RTF reading and writing against Qt's own HTML import and export on the same document:
// 5,000 paragraphs of mixed formatting, about 1 MB of RTF.

#include "bars.h"

#include "platform/rtf/rtfreader.h"
#include "platform/rtf/rtfwriter.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Used both to build the document and as the "paragraphs" counter of BM_ReadRtf.
constexpr int kParagraphs = 5000;

// A document like a long note: paragraphs with runs in several fonts, sizes, styles and
// colours, umlauts, some centred or indented, some bulleted.
std::unique_ptr<QTextDocument> MakeDocument()
{
    auto doc = std::make_unique<QTextDocument>();
    // Without undo, the 5,000 insertions keep no undo history while the fixture is built.
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc.get());
    const QStringList families = {QStringLiteral("Arial"), QStringLiteral("Times New Roman"),
                                  QStringLiteral("Courier New")};
    const QColor colours[] = {QColor(200, 0, 0), QColor(0, 120, 0), QColor(0, 0, 180)};
    QTextList *bullets = nullptr;
    for (int i = 0; i < kParagraphs; ++i) {
        QTextBlockFormat bf;
        // Centres paragraphs 3, 10, 17 and so on.
        if (i % 7 == 3)
            bf.setAlignment(Qt::AlignHCenter);
        // Indents paragraphs 5, 16, 27 and so on by 24.
        if (i % 11 == 5)
            bf.setLeftMargin(24);
        // A new document already has one empty block. The first paragraph reuses it, so the
        // document holds exactly kParagraphs blocks.
        if (i == 0)
            c.setBlockFormat(bf);
        else
            c.insertBlock(bf, QTextCharFormat());
        // Paragraphs whose index ends in 0, 1 or 2 are bulleted. Each one ending in 0 starts a new
        // list and the next two join it, giving 500 lists of three, or 1,500 bulleted paragraphs.
        if (i % 10 < 3) {
            if (!bullets || i % 10 == 0) {
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::ListDisc);
                bullets = c.createList(lf);
            } else {
                bullets->add(c.block());
            }
        }
        QTextCharFormat base;
        // The font family cycles through the three families, and the size runs 10, 11, 12, 13 pt
        // by index.
        base.setFontFamilies({families[i % 3]});
        base.setFontPointSize(10 + i % 4);
        c.insertText(QStringLiteral("Absatz %1: Grüße, ").arg(i), base);
        QTextCharFormat bold = base;
        bold.setFontWeight(QFont::Bold);
        c.insertText(QStringLiteral("fett "), bold);
        QTextCharFormat italic = base;
        italic.setFontItalic(true);
        italic.setForeground(colours[i % 3]);
        c.insertText(QStringLiteral("kursiv farbig "), italic);
        QTextCharFormat under = base;
        under.setFontUnderline(true);
        // The underlined run is always 14 pt, whatever the paragraph's base size.
        under.setFontPointSize(14);
        c.insertText(QStringLiteral("unterstrichen groß "), under);
        QTextCharFormat marked = base;
        marked.setBackground(QColor(255, 255, 0));
        c.insertText(QStringLiteral("markiert"), marked);
        // "{", "}" and "\" are RTF control characters, and "€" lies outside ASCII, so the writer
        // has to escape each of them.
        c.insertText(QStringLiteral(", {x} \\ 5 €."), base);
    }
    return doc;
}

struct Fixture
{
    // Members are initialised in declaration order. doc must come first, because rtf and html are
    // both made from it.
    std::unique_ptr<QTextDocument> doc = MakeDocument();
    QByteArray rtf = RtfWriter::toRtf(doc.get());
    QString html = doc->toHtml();
};

Fixture &Data()
{
    // Built once, on the first call, and shared by every benchmark. main calls it before the runs,
    // so building it is timed by none of them.
    static Fixture fixture;
    return fixture;
}

void BM_ReadRtf(benchmark::State &state)
{
    const QByteArray &rtf = Data().rtf;
    for (auto _ : state) {
        // A fresh document in each iteration, so every read starts from an empty document.
        QTextDocument doc;
        RtfReader::read(rtf, &doc);
        benchmark::DoNotOptimize(doc.blockCount());
    }
    // Gives throughput in bytes of RTF read.
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["paragraphs"] = kParagraphs;
}

void BM_SetHtml(benchmark::State &state)
{
    const QString &html = Data().html;
    for (auto _ : state) {
        QTextDocument doc;
        doc.setHtml(html);
        benchmark::DoNotOptimize(doc.blockCount());
    }
    // html.size() counts UTF-16 units, so this rate is in characters rather than bytes.
    state.SetBytesProcessed(state.iterations() * html.size());
}

void BM_WriteRtf(benchmark::State &state)
{
    const QTextDocument *doc = Data().doc.get();
    for (auto _ : state) {
        // The document is const and never changes, so every iteration writes the same 1 MB or so.
        QByteArray rtf = RtfWriter::toRtf(doc);
        benchmark::DoNotOptimize(rtf.data());
    }
}

void BM_ToHtml(benchmark::State &state)
{
    const QTextDocument *doc = Data().doc.get();
    for (auto _ : state) {
        QString html = doc->toHtml();
        benchmark::DoNotOptimize(html.data());
    }
}

// List items against the same paragraphs without the list: a list must not make reading slower
// per item as it grows. Bullets as older writers store them (\pn with a \pntext label), numbers
// both that way and as word processors do now (a list table and \ls), at 10,000 and 20,000 items.
constexpr int kListItems = 20000;

enum class ListKind { Plain, Bullets, PnNumbers, LsNumbers };

QByteArray ListRtf(ListKind kind, int items)
{
    // Font 1 is Symbol, which the bullet items use for their bullet character.
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n";
    // Only the \ls form needs a list table and an override table, which define ls1 once for all
    // items.
    if (kind == ListKind::LsNumbers)
        rtf += "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1"
               "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid1}}"
               "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\r\n";
    // Reserves about 120 bytes per item, so appending seldom reallocates.
    rtf.reserve(items * 120);
    for (int i = 0; i < items; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        switch (kind) {
        case ListKind::Plain:
            // No list markup: the baseline paragraphs.
            break;
        case ListKind::Bullets:
            // Each bullet item carries its own \pntext label and \pn description, with no number.
            rtf += "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
                   "\\fi-360\\li720 ";
            break;
        case ListKind::PnNumbers:
            // Each item repeats the full \pn description and spells out its own number in \pntext.
            rtf += "{\\pntext\\f0 " + n + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent360"
                   "{\\pntxta .}}\\fi-360\\li720 ";
            break;
        case ListKind::LsNumbers:
            // The item refers to ls1 and carries only its \listtext label.
            rtf += "{\\listtext\\f0 " + n + ".\\tab}\\ls1\\ilvl0\\fi-360\\li720 ";
            break;
        }
        // Every kind ends with the same text, so the kinds differ only in list markup.
        rtf += "Punkt " + n + " der Liste\\par\r\n";
    }
    rtf += "}";
    return rtf;
}

void ReadList(benchmark::State &state, ListKind kind, int items)
{
    // The RTF is built outside the timed loop.
    const QByteArray rtf = ListRtf(kind, items);
    for (auto _ : state) {
        QTextDocument doc;
        RtfReader::read(rtf, &doc);
        benchmark::DoNotOptimize(doc.blockCount());
    }
    state.counters["items"] = items;
}

void BM_ReadBulletList(benchmark::State &state)
{
    ReadList(state, ListKind::Bullets, kListItems);
}

void BM_ReadPlainParagraphs(benchmark::State &state)
{
    ReadList(state, ListKind::Plain, kListItems);
}

// The reference for how reading grows with the length of a document alone.
void BM_ReadPlainParagraphs10k(benchmark::State &state)
{
    ReadList(state, ListKind::Plain, kListItems / 2);
}

void BM_ReadPnNumbers10k(benchmark::State &state)
{
    ReadList(state, ListKind::PnNumbers, kListItems / 2);
}

void BM_ReadPnNumbers20k(benchmark::State &state)
{
    ReadList(state, ListKind::PnNumbers, kListItems);
}

void BM_ReadLsNumbers10k(benchmark::State &state)
{
    ReadList(state, ListKind::LsNumbers, kListItems / 2);
}

void BM_ReadLsNumbers20k(benchmark::State &state)
{
    ReadList(state, ListKind::LsNumbers, kListItems);
}

// The benchmarks are registered in this order, so they run in this order.
BENCHMARK(BM_ReadBulletList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlainParagraphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlainParagraphs10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPnNumbers10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPnNumbers20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLsNumbers10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLsNumbers20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToHtml)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication is enough here, since only documents and fonts are used and no widgets.
    QGuiApplication app(argc, argv);
    // Records the sizes of the shared document in the benchmark output. This first call of Data()
    // is also what builds the fixture.
    benchmark::AddCustomContext("rtf_bytes", std::to_string(Data().rtf.size()));
    benchmark::AddCustomContext("html_chars", std::to_string(Data().html.size()));
    BarReporter reporter({{"bullet list", "BM_ReadBulletList", "BM_ReadPlainParagraphs", "2x",
                           "the same paragraphs without the list"},
                          {"pn numbers", "BM_ReadPnNumbers20k", "BM_ReadPlainParagraphs", "2x",
                           "the same paragraphs without the list"},
                          {"ls numbers", "BM_ReadLsNumbers20k", "BM_ReadPlainParagraphs", "2x",
                           "the same paragraphs without the list"},
                          {"pn 20k/10k", "BM_ReadPnNumbers20k", "BM_ReadPnNumbers10k", "~2x",
                           "half as many items"},
                          {"ls 20k/10k", "BM_ReadLsNumbers20k", "BM_ReadLsNumbers10k", "~2x",
                           "half as many items"},
                          {"plain 20k/10k", "BM_ReadPlainParagraphs", "BM_ReadPlainParagraphs10k", "~2x",
                           "half as many paragraphs"}},
                         BarReporter::Clock::Cpu);
    // Clock::Cpu compares CPU time.
    RunWithBars(argc, argv, reporter);
    return 0;
}
