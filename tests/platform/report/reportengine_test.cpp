/*
 * Tests for the report engine. Each test loads the built-in info template or a small inline one,
 * gives it field values through an in-memory DataProvider and prepares the report. It then checks
 * the laid-out pages: their text, line and document-slice items, that every item stays inside the
 * printable area, that layout can run one page at a time, and that the PDF, HTML, RTF and text
 * exports match the pages. Prepared ties a ReportObject to its MapData and always loads, then sets
 * Data, then prepares, in that order.
 */
#include "platform/report/reportengine.h"
#include "platform/report/reportexport.h"
#include "platform/report/reportobject.h"
#include "platform/rtf/rtfreader.h"
#include "platform/rtf/rtfwriter.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QFile>
#include <QImage>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

using namespace Report;

// Registers the resource bundle that holds ":/reports/INFO_FR3". It sits at file scope because
// Q_INIT_RESOURCE cannot be used inside a namespace, and infoTemplate calls it before opening the
// resource.
static void initResources() { Q_INIT_RESOURCE(merilo); }

namespace {

// Field values by "set.field"; every set has the records given.
class MapData : public DataProvider
{
public:
    // One fixed value per "set.field" key, used only when rows has no list for that key.
    QHash<QString, QVariant> values;
    QHash<QString, QList<QVariant>> rows;   // "set.field" -> value per record
    // Current record index per data set, written by seek; a set never sought reads as record 0.
    QHash<QString, int> at;
    // Looks in rows first, at the set's current record, and then in values. QList::value gives an
    // empty QVariant for an index past the end, so seeking too far yields empty fields rather than
    // a crash. It returns false only when the key is in neither map. Example: with rows
    // {"dbList.N": [1, 2, 3]} and seek("dbList", 1), value("dbList", "N") gives 2.
    bool value(const QString &set, const QString &field, QVariant &v) override
    {
        const QString key = set + '.' + field;
        if (rows.contains(key)) {
            v = rows[key].value(at.value(set));
            return true;
        }
        if (!values.contains(key))
            return false;
        v = values[key];
        return true;
    }
    // The count comes from the first row list found whose key starts with "set.". QHash order is
    // arbitrary, so every field of one set needs a list of the same length. A set with no row
    // lists reports one record, so single-value sets such as dbInfo print once.
    int recordCount(const QString &set) override
    {
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if (it.key().startsWith(set + '.'))
                return int(it.value().size());
        return 1;
    }
    // Stores the index without checking it; value() handles indices out of range.
    void seek(const QString &set, int i) override { at[set] = i; }
};

// Returns an empty array instead of failing when the resource cannot be opened, so the later
// LoadFromBytes assertion reports the problem.
QByteArray infoTemplate()
{
    initResources();
    QFile f(QStringLiteral(":/reports/INFO_FR3"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds an RTF body of the given number of paragraphs in Arial at \fs20, which is 10 pt since RTF
// sizes are in half-points. Each paragraph begins "Absatz <n>:", so a test can find which
// paragraph reached which page. Zero gives a body with no paragraphs.
QByteArray bodyRtf(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 1; i <= paragraphs; ++i)
        rtf += "Absatz " + QByteArray::number(i) + ": Lorem ipsum dolor sit amet, consectetur adipiscing elit, "
               "sed do eiusmod tempor incididunt ut labore et dolore magna aliqua.\\par ";
    return rtf + "}";
}

// Collects the resolved text of the Text and Doc items on one page, skipping lines and pictures.
// It passes the page index and the page count so that page-number fields resolve. page must be
// below pageCount because the index is not checked.
QStringList pageTexts(const Engine &e, int page)
{
    QStringList out;
    for (const Item &it : e.pages()[size_t(page)].items)
        if (it.kind == Item::Text || it.kind == Item::Doc)
            out << Engine::itemText(it, page, e.pageCount());
    return out;
}

// Keeps the report and its data in one object, so &data stays valid as long as the report that
// points at it. An ASSERT failing inside run returns from run only, and the calling test carries
// on.
struct Prepared
{
    ReportObject report;
    MapData data;
    Engine &engine() { return report.Pages(); }
    void run(const QByteArray &tmpl)
    {
        QString error;
        ASSERT_TRUE(report.LoadFromBytes(tmpl, error)) << error.toStdString();
        report.Data = &data;
        report.Prepare();
    }
};

// Printable area of the first page in pixels: paper size minus margins, in mm, times PxPerMm. For
// the info template (A4, left 15 mm, the other margins 10 mm) that is 185 × 277 mm.
QRectF contentArea(const Template &t)
{
    const Page &p = t.pages[0];
    return QRectF(p.leftMargin * PxPerMm, p.topMargin * PxPerMm, (p.paperWidth - p.leftMargin - p.rightMargin) * PxPerMm,
                  (p.paperHeight - p.topMargin - p.bottomMargin) * PxPerMm);
}

// Every item paints inside the page's printable area.
void expectInside(const Engine &e, const QRectF &area)
{
    // A clipped item paints only its clip, so the clip is checked when set and the full rect
    // otherwise. The 2-pixel allowance absorbs rounding.
    for (int p = 0; p < e.pageCount(); ++p)
        for (const Item &it : e.pages()[size_t(p)].items) {
            const QRectF painted = it.clip.isNull() ? it.rect : it.clip;
            EXPECT_TRUE(area.adjusted(-2, -2, 2, 2).contains(painted))
                << "page " << p + 1 << " item " << it.kind << " at " << painted.x() << "," << painted.y() << " "
                << painted.width() << "x" << painted.height();
        }
}

} // namespace

TEST(ReportEngine, InfoReportShowsTitleLinkBodyAndPageFooter)
{
    // No Link value is given here, so the link field must come out empty without breaking the
    // layout; the link text is checked through the title band below.
    Prepared r;
    r.data.values = {{"dbInfo.Title", "Mein Eintrag"}, {"dbInfo.Link", "/home/x/datei.txt"},
                     {"dbInfo.Content", QByteArray("{\\rtf1 Der {\\b Inhalt} des Eintrags.\\par}")}};
    r.run(infoTemplate());
    ASSERT_EQ(r.engine().pageCount(), 1);
    const QStringList texts = pageTexts(r.engine(), 0);
    EXPECT_TRUE(texts.contains("Mein Eintrag"));
    EXPECT_TRUE(texts.contains("/home/x/datei.txt"));
    // The body's RTF bold group must flatten to plain text with no markup.
    EXPECT_TRUE(texts.contains("Der Inhalt des Eintrags."));
    EXPECT_TRUE(texts.contains("Page: 1"));
    // The rule under the header and the one above the footer.
    int lines = 0;
    for (const Item &it : r.engine().pages()[0].items)
        lines += it.kind == Item::Line;
    EXPECT_EQ(lines, 2);
    // The footer sits at the bottom of the printable area.
    const QRectF area = contentArea(r.report.Tmpl());
    for (const Item &it : r.engine().pages()[0].items) {
        if (it.kind == Item::Text && it.text.startsWith("Page")) {
            // "Page: [Page]" resolved; it must lie within 25 px of the bottom of the printable
            // area.
            EXPECT_GT(it.rect.top(), area.bottom() - 25);
        }
    }
    expectInside(r.engine(), area);
}

TEST(ReportEngine, LongBodyFlowsOverPagesWithHeaderAndFooterOnEach)
{
    Prepared r;
    // 300 paragraphs force the body over several pages, while the title and footer repeat on each
    // page.
    r.data.values = {{"dbInfo.Title", "Lang"}, {"dbInfo.Content", bodyRtf(300)}};
    r.run(infoTemplate());
    const Engine &e = r.engine();
    ASSERT_GT(e.pageCount(), 3);
    // sliced adds up the height of every body slice, and lastBottom holds where the previous slice
    // ended. All slices share one QTextDocument, and doc keeps the last one seen.
    double sliced = 0;
    double lastBottom = 0;
    const QTextDocument *doc = nullptr;
    for (int p = 0; p < e.pageCount(); ++p) {
        const QStringList texts = pageTexts(e, p);
        EXPECT_TRUE(texts.contains("Lang")) << p;
        EXPECT_TRUE(texts.contains(QStringLiteral("Page: %1").arg(p + 1))) << p;
        int docs = 0;
        for (const Item &it : e.pages()[size_t(p)].items)
            if (it.kind == Item::Doc) {
                ++docs;
                // Slices follow each other without a gap or an overlap.
                EXPECT_NEAR(it.docTop, lastBottom, 0.01) << p;
                lastBottom = it.docBottom;
                sliced += it.docBottom - it.docTop;
                doc = it.doc.get();
            }
        EXPECT_EQ(docs, 1) << p;
    }
    ASSERT_NE(doc, nullptr);
    // The slice heights add up to the whole document height, so no part of the body is lost or
    // shown twice.
    EXPECT_NEAR(sliced, doc->size().height(), 0.5);
    // The body, read part by part as pages were needed, is the body read in one go, and every
    // page ends on a line end of it.
    QTextDocument whole;
    // The reference copy copies font, design metrics, zero margin and paint device from the
    // engine's document so that its line breaks come out the same. The width is set after reading,
    // as the engine does.
    whole.setDefaultFont(doc->defaultFont());
    whole.setUseDesignMetrics(true);
    whole.setDocumentMargin(0);
    whole.documentLayout()->setPaintDevice(doc->documentLayout()->paintDevice());
    RtfReader::read(r.data.values["dbInfo.Content"].toByteArray(), &whole);
    whole.setTextWidth(doc->textWidth());
    // Identical HTML shows that reading the RTF in parts, as pages were needed, builds the same
    // document as reading it in one go.
    EXPECT_EQ(doc->toHtml(), whole.toHtml());
    std::vector<double> lineEnds;
    // The bottom of every laid-out line in document coordinates: block top plus the line's y plus
    // its height.
    for (QTextBlock b = whole.begin(); b.isValid(); b = b.next()) {
        const QRectF br = whole.documentLayout()->blockBoundingRect(b);
        for (int i = 0; i < b.layout()->lineCount(); ++i)
            lineEnds.push_back(br.top() + b.layout()->lineAt(i).y() + b.layout()->lineAt(i).height());
    }
    // Every page but the last must end exactly on one of those line bottoms, within 0.01, so no
    // line is cut in half.
    for (int p = 0; p + 1 < e.pageCount(); ++p)
        for (const Item &it : e.pages()[size_t(p)].items)
            if (it.kind == Item::Doc) {
                EXPECT_TRUE(std::any_of(lineEnds.begin(), lineEnds.end(), [&](double y) { return std::abs(y - it.docBottom) < 0.01; }))
                    << "page " << p + 1 << " ends at " << it.docBottom;
            }
    EXPECT_TRUE(pageTexts(e, e.pageCount() - 1).join('\n').contains("Absatz 300:"));
    expectInside(e, contentArea(r.report.Tmpl()));
}

TEST(ReportEngine, OddEntriesStillLayOutInsideThePage)
{
    QByteArray wide;
    {
        // A 3000 × 200 picture encoded as PNG, far wider than the page.
        QImage img(3000, 200, QImage::Format_RGB32);
        img.fill(Qt::red);
        QBuffer b(&wide);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    // Copies the info template and inserts a centred picture view bound to dbInfo.Img in front of
    // the rich view.
    const QByteArray pictureTemplate = QByteArray(infoTemplate()).replace(
        "<TfrxRichView", "<TfrxPictureView Name=\"Pic\" Left=\"0\" Top=\"0\" Width=\"699\" Height=\"100\" DataSetName=\"dbInfo\""
                         " DataField=\"Img\" Center=\"True\"/><TfrxRichView");
    // Each case runs in a fresh Prepared, so no values carry over from one case to the next.
    const struct {
        const char *name;
        QHash<QString, QVariant> values;
        QByteArray tmpl;
    } cases[] = {
        {"empty body, no link", {{"dbInfo.Title", "Leer"}}, infoTemplate()},
        {"title of 2000 characters", {{"dbInfo.Title", QString(2000, 'W')}, {"dbInfo.Content", bodyRtf(5)}}, infoTemplate()},
        {"title of 2000 words", {{"dbInfo.Title", QString("Wort ").repeated(400)}, {"dbInfo.Content", bodyRtf(80)}}, infoTemplate()},
        {"picture wider than the page", {{"dbInfo.Title", "Bild"}, {"dbInfo.Img", wide}}, pictureTemplate},
        {"body that is no RTF", {{"dbInfo.Title", "Text"}, {"dbInfo.Content", QByteArray("nur Text")}}, infoTemplate()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prepared r;
        r.data.values = c.values;
        r.run(c.tmpl);
        EXPECT_GE(r.engine().pageCount(), 1);
        // Fewer than 50 pages catches layouts that never stop adding pages.
        EXPECT_LT(r.engine().pageCount(), 50);
        expectInside(r.engine(), contentArea(r.report.Tmpl()));
    }
}

TEST(ReportEngine, HeaderTallerThanThePageStillEnds)
{
    Prepared r;
    // A header as tall as the page leaves the body no room at all.
    r.data.values = {{"dbInfo.Title", QString("Wort ").repeated(9000)}, {"dbInfo.Content", bodyRtf(50)}};
    r.run(infoTemplate());
    // finished() confirms that the layout stopped rather than looping on pages that cannot hold
    // the body.
    EXPECT_TRUE(r.engine().finished());
    EXPECT_LT(r.engine().pageCount(), 200);
    expectInside(r.engine(), contentArea(r.report.Tmpl()));
}

TEST(ReportEngine, ExpressionsDataBandsTotalsAndScripts)
{
    // A script is present but never run. The title memo mixes a data field, the unknown field
    // Netto, a function call and [Date]. The master data band reads the "frep.dbList" set as
    // dbList. On a 60 mm high page with 5 mm margins, twenty rows cannot fit on one page. Values
    // are shown with %2.2f and a decimal comma.
    const QByteArray tmpl =
        "<TfrxReport ScriptText.Text=\"begin DeleteFile('x') end.\"><TfrxReportPage PaperWidth=\"100\" PaperHeight=\"60\""
        " LeftMargin=\"5\" RightMargin=\"5\" TopMargin=\"5\" BottomMargin=\"5\">"
        "<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"20\"><TfrxMemoView Name=\"a\" Width=\"300\" Height=\"18\""
        " Text=\"[dbVar.&#34;Titel&#34;]|[dbVar.&#34;Netto&#34;]|[IncMonth(Date,1)]|[Date]\"/></TfrxReportTitle>"
        "<TfrxMasterData Name=\"MD\" Top=\"30\" Height=\"20\" DataSetName=\"frep.dbList\">"
        "<TfrxMemoView Name=\"b\" Width=\"300\" Height=\"18\" Text=\"Zeile [dbList.&#34;N&#34;] = [dbList.&#34;V&#34;]\""
        " DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"/></TfrxMasterData>"
        "<TfrxPageFooter Name=\"PF\" Top=\"90\" Height=\"20\"><TfrxMemoView Name=\"c\" Width=\"300\" Height=\"18\""
        " Text=\"[Page#] / [TotalPages#]\"/></TfrxPageFooter>"
        "</TfrxReportPage></TfrxReport>";
    Prepared r;
    r.data.values = {{"dbVar.Titel", "Dokument"}};
    // Twenty records, N from 1 to 20 and V = N × 1.5, so the last record is 20 and 30.
    QList<QVariant> n, v;
    for (int i = 1; i <= 20; ++i) {
        n << i;
        v << i * 1.5;
    }
    r.data.rows = {{"dbList.N", n}, {"dbList.V", v}};
    QString error;
    ASSERT_TRUE(r.report.LoadFromBytes(tmpl, error));
    r.report.Data = &r.data;
    // start() is given a fixed clock time so that [Date] prints a known value; finish() then lays
    // out the rest.
    r.engine().start(r.report.Tmpl(), &r.data, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    r.engine().finish();
    const Engine &e = r.engine();
    ASSERT_GT(e.pageCount(), 2);
    const QStringList first = pageTexts(e, 0);
    // Data, an unknown field left empty, a function call (no script runs) left empty, the date.
    EXPECT_TRUE(first.contains("Dokument|||04.03.2026")) << first.join(" # ").toStdString();
    QStringList rows;
    for (int p = 0; p < e.pageCount(); ++p) {
        const QStringList texts = pageTexts(e, p);
        // [TotalPages#] must show the final page count on every page, including pages laid out
        // before that count was known.
        EXPECT_TRUE(texts.contains(QStringLiteral("%1 / %2").arg(p + 1).arg(e.pageCount())));
        for (const QString &t : texts)
            if (t.startsWith("Zeile"))
                rows << t;
    }
    // Each record appears exactly once across all pages, formatted as 1.5 → "1,50" and 30 →
    // "30,00".
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(rows.front(), "Zeile 1 = 1,50");
    EXPECT_EQ(rows.back(), "Zeile 20 = 30,00");
}

TEST(ReportEngine, FirstPageIsReadyBeforeTheRestIsLaidOut)
{
    Prepared r;
    r.data.values = {{"dbInfo.Title", "Lang"}, {"dbInfo.Content", bodyRtf(400)}};
    QString error;
    ASSERT_TRUE(r.report.LoadFromBytes(infoTemplate(), error));
    r.report.Data = &r.data;
    // Start() begins the layout without finishing it; each step() lays out one more page.
    r.report.Start();
    EXPECT_TRUE(r.engine().step());
    EXPECT_EQ(r.engine().finishedCount(), 1);
    EXPECT_FALSE(r.engine().finished());
    // The second argument of pageImage is the resolution used to paint the page.
    const QImage first = r.engine().pageImage(0, 48);
    // Only the beginning of the body has been read so far.
    std::shared_ptr<QTextDocument> body;
    for (const Item &it : r.engine().pages()[0].items)
        if (it.kind == Item::Doc)
            body = it.doc;
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->toPlainText().contains("Absatz 100:"));
    r.engine().finish();
    EXPECT_TRUE(body->toPlainText().contains("Absatz 400:"));
    EXPECT_GT(r.engine().pageCount(), 5);
    // The page painted early is the page painted at the end (footer aside).
    const QImage again = r.engine().pageImage(0, 48);
    // Only the top 8/10 of each image is compared.
    EXPECT_EQ(first.copy(0, 0, first.width(), first.height() * 8 / 10), again.copy(0, 0, again.width(), again.height() * 8 / 10));
}

// A long numbered list in the body keeps its numbers on the pages, in PDF and in HTML.
TEST(ReportEngine, LongNumberedListsKeepTheirNumbersInExports)
{
    // Old-style RTF numbering: each item carries its label in a \pntext group and a hanging indent
    // of \fi-360 against \li720 twips.
    QByteArray body = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 1; i <= 150; ++i)
        body += "{\\pntext " + QByteArray::number(i) + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}\\fi-360\\li720 Punkt"
                + QByteArray::number(i) + "\\par ";
    Prepared r;
    r.data.values = {{"dbInfo.Title", "Liste"}, {"dbInfo.Content", body + "}"}};
    r.run(infoTemplate());
    ASSERT_GT(r.engine().pageCount(), 1);

    QTemporaryDir dir;
    QString error;
    const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
    ASSERT_TRUE(ExportPdf(r.engine(), pdf, ExportInfo(), error)) << error.toStdString();
    QProcess text;
    // pdftotext writes the PDF text to standard output ("-") with -layout keeping label and text
    // on one line. If the tool cannot be started, waitForFinished returns false and the assertion
    // fails.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    const QString html = dir.filePath(QStringLiteral("liste.html"));
    ASSERT_TRUE(ExportHtml(r.engine(), html, ExportInfo(), error)) << error.toStdString();
    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString htmlText = QString::fromUtf8(file.readAll());
    // One-, two- and three-digit labels, with the later ones on following pages.
    for (const char *item : {"1. Punkt1", "9. Punkt9", "100. Punkt100", "150. Punkt150"}) {
        EXPECT_TRUE(pages.contains(QString::fromLatin1(item))) << item;
        EXPECT_TRUE(htmlText.contains(QString::fromLatin1(item))) << item;
    }
}

// Smallest template that lays out one page: paper size in mm, no margins, and one title band with
// a single memo.
QByteArray paperTemplate(int widthMm, int heightMm)
{
    return "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage PaperWidth=\"" + QByteArray::number(widthMm)
           + "\" PaperHeight=\"" + QByteArray::number(heightMm) + "\"><TfrxReportTitle Name=\"T\" Height=\"30\">"
             "<TfrxMemoView Name=\"M\" Width=\"400\" Height=\"20\" Text=\"Plakat\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>";
}

TEST(ReportEngine, PaperAndPicturesStayWithinTheirLimits)
{
    // Up to 3000 mm on each side loads; 3001 mm or more on either side is refused with the message
    // checked below.
    const struct { int width, height; bool fits; } cases[] = {
        {210, 297, true}, {3000, 3000, true}, {10, 3000, true}, {3001, 100, false}, {100, 5000, false}, {5000, 5000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.width).arg(c.height).toStdString());
        ReportObject report;
        QString error;
        EXPECT_EQ(report.LoadFromBytes(paperTemplate(c.width, c.height), error), c.fits);
        if (!c.fits) {
            EXPECT_EQ(error, QStringLiteral("Das Papierformat %1 × %2 mm ist zu groß; möglich sind höchstens 3000 mm je Seite.")
                                 .arg(c.width).arg(c.height));
        }
    }
    // A template that was not checked is laid out no larger than the limit, and its page's
    // picture keeps within the pixel limit at any resolution asked for.
    Template big;
    // ReadTemplate does not apply the paper limit that LoadFromBytes applies, so this template
    // reaches the engine unchecked.
    ASSERT_TRUE(ReadTemplate(paperTemplate(5000, 5000), big));
    Engine engine;
    // A null data provider is accepted; the template has no data fields.
    engine.start(big, nullptr);
    engine.finish();
    ASSERT_EQ(engine.pageCount(), 1);
    EXPECT_EQ(engine.pages()[0].paperWidthMm, MaxPaperMm);
    EXPECT_EQ(engine.pages()[0].paperHeightMm, MaxPaperMm);
    const QImage picture = engine.pageImage(0, 150);
    // The pixel count lies between 99 % of MaxPicturePixels and the limit itself, and the page is
    // square, so the picture is square too.
    EXPECT_LE(qint64(picture.width()) * picture.height(), MaxPicturePixels);
    EXPECT_GT(qint64(picture.width()) * picture.height(), MaxPicturePixels * 99 / 100);
    EXPECT_EQ(picture.width(), picture.height());
}

// A line that ends a page is in the PDF's text once: copy, search and screen readers see each
// line of the body exactly once, in order.
TEST(ReportEngine, PdfTextLayerHoldsEveryLineOnce)
{
    QByteArray body = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    constexpr int Lines = 200;
    for (int i = 1; i <= Lines; ++i)
        body += "Zeile " + QByteArray::number(i) + "\\par ";
    Prepared r;
    r.data.values = {{"dbInfo.Title", "Titel"}, {"dbInfo.Content", body + "}"}};
    r.run(infoTemplate());
    ASSERT_GE(r.engine().pageCount(), 3);

    QTemporaryDir dir;
    QString error;
    const QString pdf = dir.filePath(QStringLiteral("zeilen.pdf"));
    ASSERT_TRUE(ExportPdf(r.engine(), pdf, ExportInfo(), error)) << error.toStdString();
    QProcess text;
    // Without -layout, pdftotext gives the text in reading order.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    QList<int> seen;
    // Collects every "Zeile <n>" in order; comparing with 1..200 catches both a line repeated at a
    // page break and a line dropped there.
    static const QRegularExpression line(QStringLiteral("Zeile (\\d+)"));
    for (auto m = line.globalMatch(pages); m.hasNext();)
        seen << m.next().captured(1).toInt();
    QList<int> expected;
    for (int i = 1; i <= Lines; ++i)
        expected << i;
    EXPECT_EQ(seen, expected);
}

namespace {

// Solid-coloured RGB32 picture used as a document resource.
QImage solid(int width, int height, const QColor &colour)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// A body as the editor stores it: a numbered list, bullets and a picture on the first page,
// a long numbered list over the next pages and a second picture at its end.
QByteArray richBody()
{
    QTextDocument doc;
    doc.addResource(QTextDocument::ImageResource, QUrl("rot"), solid(4, 3, Qt::red));
    doc.addResource(QTextDocument::ImageResource, QUrl("blau"), solid(5, 2, Qt::blue));
    QTextCursor c(&doc);
    auto picture = [&](const char *name) {
        QTextImageFormat img;
        img.setName(name);
        img.setWidth(40);
        img.setHeight(30);
        c.insertImage(img);
    };
    // Starts a new plain block and makes it the first list item. Later insertBlock() calls take
    // the current block format and so stay in the list. insertBlock(QTextBlockFormat()) after the
    // list ends it.
    auto list = [&](QTextListFormat::Style style, const QStringList &items) {
        c.insertBlock(QTextBlockFormat());
        QTextListFormat lf;
        lf.setStyle(style);
        c.insertList(lf);
        for (int i = 0; i < items.size(); ++i) {
            if (i > 0)
                c.insertBlock();
            c.insertText(items[i]);
        }
    };
    c.insertText("Einleitung");
    list(QTextListFormat::ListDecimal, {"Eins", "Zwei", "Drei"});
    list(QTextListFormat::ListDisc, {"Apfel", "Birne"});
    c.insertBlock(QTextBlockFormat());
    c.insertText("Bild: ");
    picture("rot");
    QStringList points;
    for (int i = 1; i <= 150; ++i)
        points << QStringLiteral("Punkt%1").arg(i);
    list(QTextListFormat::ListDecimal, points);
    c.insertBlock(QTextBlockFormat());
    picture("blau");
    // Serialised with RtfWriter, which gives the RTF that is then stored as dbInfo.Content.
    return RtfWriter::toRtf(&doc);
}

// Whole file contents, or an empty array when it cannot be opened.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pictures a document shows, in order.
QList<QImage> picturesOf(const QTextDocument &doc)
{
    QList<QImage> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto f = b.begin(); !f.atEnd(); ++f)
            if (f.fragment().charFormat().isImageFormat())
                out << doc.resource(QTextDocument::ImageResource, QUrl(f.fragment().charFormat().toImageFormat().name())).value<QImage>();
    return out;
}

// Checks the pictures' own sizes, not the 40 × 30 at which they are shown, and the colour of one
// inner pixel.
void expectRedThenBlue(const QList<QImage> &pictures)
{
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_EQ(pictures[0].size(), QSize(4, 3));
    EXPECT_EQ(pictures[0].pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(pictures[1].size(), QSize(5, 2));
    EXPECT_EQ(pictures[1].pixelColor(1, 1), QColor(Qt::blue));
}

} // namespace

// A report over richBody(): more than two pages.
class ReportExport : public ::testing::Test
{
protected:
    Prepared r;
    QTemporaryDir dir;
    QString error;

    // A fatal failure in SetUp makes gtest skip the test body.
    void SetUp() override
    {
        r.data.values = {{"dbInfo.Title", "Bilder und Listen"}, {"dbInfo.Content", richBody()}};
        r.run(infoTemplate());
        ASSERT_GT(r.engine().pageCount(), 2);
    }
};

// The body's pictures are inside the HTML page, not links to names only the document knew.
TEST_F(ReportExport, HtmlCarriesTheBodysPictures)
{
    const QString html = dir.filePath("bericht.html");
    ASSERT_TRUE(ExportHtml(r.engine(), html, ExportInfo(), error)) << error.toStdString();
    const QString page = QString::fromUtf8(readAll(html));
    QList<QImage> shown;
    // Every img src must be a base64 PNG data URI. The part after the first comma is decoded back
    // into an image.
    static const QRegularExpression src("<img\\b[^>]*\\bsrc=\"([^\"]*)\"");
    for (auto m = src.globalMatch(page); m.hasNext();) {
        const QString uri = m.next().captured(1);
        EXPECT_TRUE(uri.startsWith("data:image/png;base64,")) << uri.left(60).toStdString();
        shown << QImage::fromData(QByteArray::fromBase64(uri.mid(uri.indexOf(',') + 1).toLatin1()));
    }
    expectRedThenBlue(shown);
}

// The RTF carries the body's pictures and the report's paper and margins, and breaks where the
// report's pages break.
TEST_F(ReportExport, RtfCarriesPicturesPaperAndMargins)
{
    const QString rtfName = dir.filePath("bericht.rtf");
    ASSERT_TRUE(ExportRtf(r.engine(), rtfName, ExportInfo(), error)) << error.toStdString();
    const QByteArray rtf = readAll(rtfName);
    // A4, left margin 15 mm, the others 10 mm, in twips: for the document and its section.
    EXPECT_TRUE(rtf.contains("\\paperw11906\\paperh16838\\margl850\\margr567\\margt567\\margb567")) << rtf.left(1500).toStdString();
    EXPECT_TRUE(rtf.contains("\\sectd\\pgwsxn11906\\pghsxn16838\\marglsxn850\\margrsxn567\\margtsxn567\\margbsxn567"));
    // One \page between each pair of consecutive report pages, and none after the last.
    EXPECT_EQ(rtf.count("\\page "), r.engine().pageCount() - 1);
    QTextDocument back;
    // Reading the export back must bring back both pictures in order with their pixels.
    ASSERT_TRUE(RtfReader::read(rtf, &back));
    expectRedThenBlue(picturesOf(back));
    EXPECT_TRUE(back.toPlainText().contains("Punkt150"));
}

// The text export shows list items with the numbers and bullets they show on the page, and
// pictures leave no mark in it.
TEST_F(ReportExport, TextShowsListLabelsAndNoPictureMarks)
{
    const QString name = dir.filePath("bericht.txt");
    ASSERT_TRUE(ExportText(r.engine(), name, error)) << error.toStdString();
    const QString text = QString::fromUtf8(readAll(name));
    // U+2022, the bullet shown for ListDisc items.
    const QString bullet = QString(QChar(0x2022));
    for (const QString &line : {QString("1. Eins"), QString("3. Drei"), bullet + " Apfel", bullet + " Birne", QString("1. Punkt1"),
                                QString("99. Punkt99"), QString("150. Punkt150")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
    EXPECT_TRUE(text.contains("Bild:"));
    // QTextDocument stands U+FFFC in for each image in plain text, so its absence means no picture
    // left a mark.
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
}

namespace {

// Short numbered lists "L<n>P<k>" of six items, each after a paragraph of its own.
QByteArray shortListsBody(int lists)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    for (int n = 1; n <= lists; ++n) {
        if (n > 1)
            c.insertBlock(QTextBlockFormat());
        c.insertText(QStringLiteral("Zwischen %1").arg(n));
        c.insertBlock(QTextBlockFormat());
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::ListDecimal);
        c.insertList(lf);
        for (int k = 1; k <= 6; ++k) {
            if (k > 1)
                c.insertBlock();
            c.insertText(QStringLiteral("L%1P%2").arg(n).arg(k));
        }
    }
    return RtfWriter::toRtf(&doc);
}

} // namespace

// A list that goes on over a page break counts on after it in every export, as on the pages.
TEST(ReportExportLists, ListsSplitByAPageCountOn)
{
    Prepared r;
    r.data.values = {{"dbInfo.Title", "Listen"}, {"dbInfo.Content", shortListsBody(60)}};
    r.run(infoTemplate());
    QTemporaryDir dir;
    QString error;
    static const QRegularExpression item("L(\\d+)P(\\d+)");

    // The text export shows the labels as painted: some page begins inside a list.
    const QString txt = dir.filePath("listen.txt");
    ASSERT_TRUE(ExportText(r.engine(), txt, error)) << error.toStdString();
    // The text export separates pages with form feeds.
    const QStringList pages = QString::fromUtf8(readAll(txt)).split('\f');
    int split = 0;
    // From the second page on, a page counts as split when its first item comes before any
    // "Zwischen" on that page and is not item 1. That page began in the middle of a list.
    for (qsizetype p = 1; p < pages.size(); ++p) {
        const QRegularExpressionMatch m = item.match(pages[p]);
        split += m.hasMatch() && !pages[p].left(m.capturedStart()).contains("Zwischen") && m.captured(2) != "1";
    }
    ASSERT_GT(split, 0) << "no list goes on over a page break";

    const QString html = dir.filePath("listen.html");
    ASSERT_TRUE(ExportHtml(r.engine(), html, ExportInfo(), error)) << error.toStdString();
    const QString page = QString::fromUtf8(readAll(html));
    static const QRegularExpression ol("<ol\\b([^>]*)>");
    static const QRegularExpression start("\\bstart=\"(\\d+)\"");
    int lists = 0;
    // For each <ol>, the first item after it must carry the number that the start attribute gives,
    // or 1 when there is none.
    for (auto m = ol.globalMatch(page); m.hasNext(); ++lists) {
        const QRegularExpressionMatch list = m.next();
        const QRegularExpressionMatch first = item.match(page, list.capturedEnd());
        ASSERT_TRUE(first.hasMatch());
        const QRegularExpressionMatch from = start.match(list.captured(1));
        EXPECT_EQ((from.hasMatch() ? from.captured(1) : QString("1")).toStdString(), first.captured(2).toStdString())
            << first.captured().toStdString();
    }
    // Each list split by a page break opens a second <ol> after the break, so this assumes each
    // split list is split once.
    EXPECT_EQ(lists, 60 + split);

    const QString rtfName = dir.filePath("listen.rtf");
    ASSERT_TRUE(ExportRtf(r.engine(), rtfName, ExportInfo(), error)) << error.toStdString();
    const QString rtf = QString::fromLatin1(readAll(rtfName));
    // Pairs each \pntext label number with the item text that follows it, matching lazily across
    // line breaks. The label must equal the item's P index.
    static const QRegularExpression label("\\{\\\\pntext\\\\f\\d+ ?(\\d+)\\.\\\\tab\\}.*?L(\\d+)P(\\d+)",
                                          QRegularExpression::DotMatchesEverythingOption);
    int labels = 0;
    for (auto m = label.globalMatch(rtf); m.hasNext(); ++labels) {
        const QRegularExpressionMatch hit = m.next();
        EXPECT_EQ(hit.captured(1).toStdString(), hit.captured(3).toStdString()) << "L" << hit.captured(2).toStdString() << "P" << hit.captured(3).toStdString();
    }
    // All 360 items carry a label, whichever page they landed on.
    EXPECT_EQ(labels, 60 * 6);
}
