/*
 * Tests for reading report templates and for the editor's object list and attribute edits. They
 * check that the built-in info template reads into pages, bands and objects. They also check how
 * malformed bytes are refused with German messages and no pages left behind, and how non-UTF-8
 * text, decimal commas, colours, frames and embedded picture and rich-text streams are read. The
 * rest cover how child-band cycles are refused and how numbers out of range are bounded.
 */
#include "platform/report/reporttemplate.h"

#include "support/testfiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace Report;

// Registers the resource bundle holding the info template; Q_INIT_RESOURCE cannot be used inside a
// namespace.
static void initResources() { Q_INIT_RESOURCE(merilo); }

namespace {

// Reads the built-in template, or an empty array when the resource cannot be opened.
QByteArray infoTemplate()
{
    initResources();
    QFile f(QStringLiteral(":/reports/INFO_FR3"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ReportTemplate, ReadsTheBuiltInInfoTemplate)
{
    Template t;
    QString error;
    ASSERT_TRUE(ReadTemplate(infoTemplate(), t, &error)) << error.toStdString();
    ASSERT_EQ(t.pages.size(), 1u);
    const Page &p = t.pages[0];
    EXPECT_DOUBLE_EQ(p.paperWidth, 210);
    EXPECT_DOUBLE_EQ(p.paperHeight, 297);
    EXPECT_DOUBLE_EQ(p.leftMargin, 15);
    EXPECT_DOUBLE_EQ(p.rightMargin, 10);
    EXPECT_EQ(p.font.style & 1, 1);   // page font bold
    // The header, the child band it links to through "Child1", and the page footer.
    ASSERT_EQ(p.bands.size(), 3u);
    EXPECT_EQ(p.bands[0].kind, BandKind::PageHeader);
    EXPECT_EQ(p.bands[0].child, "Child1");
    EXPECT_TRUE(p.bands[0].stretched);
    EXPECT_EQ(p.bands[1].kind, BandKind::Child);
    EXPECT_EQ(p.bands[2].kind, BandKind::PageFooter);
    const Object &title = p.bands[0].objects[0];
    EXPECT_EQ(title.name, "dbInfoTitle");
    EXPECT_EQ(title.text, "[dbInfo.\"Title\"]");
    EXPECT_EQ(title.font.heightPx, 16);
    EXPECT_EQ(title.stretch, Stretch::ActualHeight);
    const Object &rich = p.bands[1].objects[0];
    EXPECT_EQ(rich.kind, ObjectKind::Rich);
    EXPECT_EQ(rich.dataSet, "dbInfo");
    EXPECT_EQ(rich.dataField, "Content");
    const Object &page = p.bands[2].objects[1];
    EXPECT_EQ(page.text, "Page: [Page]");
    EXPECT_EQ(page.hAlign, HAlign::Right);
    EXPECT_EQ(page.font.heightPx, 12);
    EXPECT_EQ(page.font.style, 0);
}

TEST(ReportTemplate, RejectsWhatIsNoTemplateWithAGermanMessage)
{
    // Each case pairs bytes with a fragment of the German error message expected for them.
    const struct { const char *bytes; const char *message; } cases[] = {
        {"", "kein gültiges XML"},
        {"just text", "kein gültiges XML"},
        {"<?xml version=\"1.0\"?><html><body/></html>", "keine Berichtsvorlage"},
        {"<TfrxReport><TfrxReportPage Name=\"P\">", "unvollständig"},
        {"<TfrxReport><TfrxReportPage></TfrxReport>", "kein gültiges XML"},
        {"<TfrxReport Version=\"4\"></TfrxReport>", "keine Berichtsvorlage"},   // no page
    };
    for (const auto &c : cases) {
        Template t;
        QString error;
        EXPECT_FALSE(ReadTemplate(QByteArray(c.bytes), t, &error)) << c.bytes;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.bytes << " -> " << error.toStdString();
        // A failed read leaves no partial pages in the template.
        EXPECT_TRUE(t.pages.empty());
    }
}

TEST(ReportTemplate, RepairsWindowsBytesReadsDecimalCommasColoursAndFrames)
{
    // The text attribute holds bytes that are not valid UTF-8, despite the utf-8 declaration, and
    // must come out as "Grüße". LeftMargin and Height use a decimal comma. The report carries a
    // script, and an unknown view type sits in the title band.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<TfrxReport ScriptText.Text=\"begin ShowMessage('x') end.\"><TfrxReportPage PaperWidth=\"297\" PaperHeight=\"210\""
        " Orientation=\"poLandscape\" LeftMargin=\"12,5\">"
        "<TfrxMasterData Name=\"MD\" Top=\"40\" Height=\"20\" DataSetName=\"frep.dbInfo\"/>"
        "<TfrxReportTitle Name=\"RT\" Top=\"10\" Height=\"30,5\">"
        "<TfrxMemoView Name=\"M\" Left=\"1,5\" Width=\"100\" Height=\"20\" Text=\"Gr\xFC\xDF" "e\" Color=\"255\""
        " Font.Color=\"-16777208\" Frame.Typ=\"15\" Frame.Style=\"fsDot\" HAlign=\"haBlock\" VAlign=\"vaBottom\"/>"
        "<TfrxUnknownView Name=\"U\"/>"
        "</TfrxReportTitle></TfrxReportPage></TfrxReport>";
    Template t;
    QString error;
    ASSERT_TRUE(ReadTemplate(xml, t, &error)) << error.toStdString();
    // The script is only recorded in hadScript; it is never run.
    EXPECT_TRUE(t.hadScript);
    const Page &p = t.pages[0];
    EXPECT_TRUE(p.landscape);
    EXPECT_DOUBLE_EQ(p.paperWidth, 297);
    EXPECT_DOUBLE_EQ(p.leftMargin, 12.5);
    // The unknown view is dropped, which leaves one object in the title band.
    ASSERT_EQ(p.bands.size(), 2u);
    EXPECT_EQ(p.bands[0].kind, BandKind::ReportTitle);   // ordered by Top
    EXPECT_EQ(p.bands[1].dataSet, "dbInfo");
    ASSERT_EQ(p.bands[0].objects.size(), 1u);
    const Object &m = p.bands[0].objects[0];
    EXPECT_EQ(m.text, QString::fromUtf8("Grüße"));
    EXPECT_DOUBLE_EQ(m.left, 1.5);
    // Color "255" reads as pure red.
    EXPECT_EQ(m.fill, QColor(255, 0, 0));
    EXPECT_EQ(m.font.color, QColor(Qt::black));
    EXPECT_EQ(m.frame.typ, 15);
    EXPECT_EQ(m.frame.style, Qt::DotLine);
    EXPECT_EQ(m.hAlign, HAlign::Block);
    EXPECT_EQ(m.vAlign, VAlign::Bottom);
}

TEST(ReportTemplate, PicturesAndRichTextComeOutOfTheirStreams)
{
    // A graphic stream names its class before the PNG; a rich stream has its own header.
    QByteArray png;
    {
        QImage img(3, 2, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    const QByteArray graphic = QByteArray("\x0bTPngImage") + png;
    const QByteArray rtf = "{\\rtf1 Hallo}";
    // The rich stream has a 10-byte header followed by a 4-byte length and the RTF. The length is
    // copied in the host's byte order.
    QByteArray rich = QByteArray("\x08RichEdit\x0A", 10);
    const quint32 len = quint32(rtf.size());
    rich += QByteArray(reinterpret_cast<const char *>(&len), 4) + rtf;
    // Both streams go into their attributes as hex text.
    const QByteArray xml = "<TfrxReport><TfrxReportPage><TfrxReportTitle Height=\"50\">"
                           "<TfrxPictureView Name=\"P\" Width=\"10\" Height=\"10\" Picture.PropData=\"" + graphic.toHex() + "\"/>"
                           "<TfrxRichView Name=\"R\" Width=\"10\" Height=\"10\" PropData=\"" + rich.toHex() + "\"/>"
                           "</TfrxReportTitle></TfrxReportPage></TfrxReport>";
    Template t;
    ASSERT_TRUE(ReadTemplate(xml, t));
    const auto &objs = t.pages[0].bands[0].objects;
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(QImage::fromData(objs[0].graphic).size(), QSize(3, 2));
    // For a rich object, graphic holds the bare RTF with the stream header and length removed.
    EXPECT_EQ(objs[1].graphic, rtf);
}

TEST(ReportTemplate, EditorChangesOneObjectsAttributes)
{
    QList<ObjectRef> before;
    // Bands and objects are listed in document order, each band followed by its objects.
    ASSERT_TRUE(ListObjects(infoTemplate(), before));
    QStringList names;
    for (const ObjectRef &r : before)
        names << r.name;
    EXPECT_EQ(names, QStringList({"PageHeader1", "dbInfoTitle", "dbInfoLink", "Line1", "Child1", "Rich2", "PageFooter1",
                                  "Line2", "Page"}));

    QString error;
    // Changes three attributes of the object named "Page" and returns the whole template as new
    // bytes; it returns empty bytes on failure.
    const QByteArray changed = SetObjectAttributes(infoTemplate(), "Page",
                                                   {{"Text", "Seite [Page] von [TotalPages]"}, {"Left", "10"}, {"GapX", "4"}}, &error);
    ASSERT_FALSE(changed.isEmpty()) << error.toStdString();
    Template t;
    ASSERT_TRUE(ReadTemplate(changed, t));
    const Object &page = t.pages[0].bands[2].objects[1];
    EXPECT_EQ(page.text, "Seite [Page] von [TotalPages]");
    EXPECT_DOUBLE_EQ(page.left, 10);
    EXPECT_DOUBLE_EQ(page.gapX, 4);
    EXPECT_EQ(t.pages[0].bands[0].objects[0].text, "[dbInfo.\"Title\"]");   // others untouched

    // An unknown object name gives empty bytes and an error that names it.
    EXPECT_TRUE(SetObjectAttributes(infoTemplate(), "Nope", {{"Left", "1"}}, &error).isEmpty());
    EXPECT_TRUE(error.contains("Nope"));
}

TEST(ReportTemplate, ChildLinksThatComeBackAreRefused)
{
    const auto page = [](const char *bands) {
        return QByteArray("<TfrxReport><TfrxReportPage>") + bands + "</TfrxReportPage></TfrxReport>";
    };
    // Band names are matched without regard to case: "c1" links back to C1, giving "C1 → C2 → C1".
    // A band may also list itself as its own child.
    const struct { const char *bands; const char *cycle; } refused[] = {
        {"<TfrxMasterData Name=\"MD\" Top=\"1\" Child=\"C1\"/><TfrxChild Name=\"C1\" Top=\"2\" Child=\"C2\"/>"
         "<TfrxChild Name=\"C2\" Top=\"3\" Child=\"c1\"/>",
         "C1 → C2 → C1"},
        {"<TfrxChild Name=\"Self\" Top=\"1\" Child=\"Self\"/>", "Self → Self"},
        {"<TfrxPageHeader Name=\"PH\" Top=\"1\" Child=\"PH\"/><TfrxMasterData Name=\"MD\" Top=\"2\"/>", "PH → PH"},
    };
    for (const auto &c : refused) {
        Template t;
        QString error;
        EXPECT_FALSE(ReadTemplate(page(c.bands), t, &error)) << c.bands;
        EXPECT_EQ(error, QStringLiteral("Die Berichtsvorlage ist fehlerhaft: die Unterbänder führen im Kreis (%1).")
                             .arg(QString::fromUtf8(c.cycle)));
        EXPECT_TRUE(t.pages.empty());
    }
    // Chains, shared children and links to no band stay as they are.
    const char *accepted[] = {
        "<TfrxMasterData Name=\"MD\" Top=\"1\" Child=\"C1\"/><TfrxChild Name=\"C1\" Top=\"2\" Child=\"C2\"/>"
        "<TfrxChild Name=\"C2\" Top=\"3\" Child=\"Gone\"/><TfrxPageFooter Name=\"PF\" Top=\"4\" Child=\"C2\"/>",
    };
    for (const char *bands : accepted) {
        Template t;
        QString error;
        EXPECT_TRUE(ReadTemplate(page(bands), t, &error)) << error.toStdString();
    }
    Template info;
    // The built-in template's header-to-child link must still be accepted.
    EXPECT_TRUE(ReadTemplate(infoTemplate(), info));
}

// Numbers far outside what a template means (found by the fuzzer) end up bounded instead of
// in an undefined conversion to int.
TEST(ReportTemplate, HugeAndInvalidNumbersAreBounded)
{
    // Expected bounds as traced below: Top 1e300 becomes 1e6, Height -1e50 becomes 0, and Left and
    // Width are bounded to ±1e6. Font heights of ±1e50 become 1000, while "nan" and "-0,4" fall
    // back to 13. Styles and frame types that are not small non-negative numbers become 0, and 3
    // and 12 stay as given. PaperSize 1e50 becomes 9.
    const QByteArray xml =
        "<TfrxReport><TfrxReportPage PaperSize=\"1e50\" Font.Height=\"-1e50\" Font.Style=\"1e50\">"
        "<TfrxReportTitle Name=\"RT\" Top=\"1e300\" Height=\"-1e50\">"
        "<TfrxMemoView Name=\"A\" Left=\"-1e50\" Width=\"1e50\" Font.Height=\"1e50\" Font.Style=\"-1e50\" Frame.Typ=\"1e50\"/>"
        "<TfrxMemoView Name=\"B\" Font.Height=\"nan\" Font.Style=\"inf\" Frame.Typ=\"-3\"/>"
        "<TfrxMemoView Name=\"C\" Font.Height=\"-0,4\" Font.Style=\"3\" Frame.Typ=\"12\"/>"
        "</TfrxReportTitle></TfrxReportPage></TfrxReport>";
    Template t;
    QString error;
    ASSERT_TRUE(ReadTemplate(xml, t, &error)) << error.toStdString();
    const Page &p = t.pages[0];
    EXPECT_EQ(p.paperSize, 9);
    EXPECT_EQ(p.font.heightPx, 1000);
    EXPECT_EQ(p.font.style, 0);
    EXPECT_DOUBLE_EQ(p.bands[0].top, 1e6);
    EXPECT_DOUBLE_EQ(p.bands[0].height, 0);
    const auto &o = p.bands[0].objects;
    ASSERT_EQ(o.size(), 3u);
    struct Want { double left, width; int height, style, frame; };
    const Want want[] = {{-1e6, 1e6, 1000, 0, 0}, {0, 0, 13, 0, 0}, {0, 0, 13, 3, 12}};
    for (size_t i = 0; i < o.size(); ++i) {
        SCOPED_TRACE(o[i].name.toStdString());
        EXPECT_DOUBLE_EQ(o[i].left, want[i].left);
        EXPECT_DOUBLE_EQ(o[i].width, want[i].width);
        EXPECT_EQ(o[i].font.heightPx, want[i].height);
        EXPECT_EQ(o[i].font.style, want[i].style);
        EXPECT_EQ(o[i].frame.typ, want[i].frame);
    }
    QList<ObjectRef> refs;
    ASSERT_TRUE(ListObjects(xml, refs));
    // ListObjects lists the band and its three memos. It bounds A's width the same way but reports
    // A's font height as 0.
    ASSERT_EQ(refs.size(), 4);
    EXPECT_EQ(refs[1].fontHeight, 0);
    EXPECT_DOUBLE_EQ(refs[1].width, 1e6);
}

TEST(ReportTemplate, BrokenXmlIsExplainedInGerman)
{
    // Messages give the line and column from the XML reader, put into German, along with the
    // German wording of each kind of error.
    const struct { const char *bytes; const char *message; } cases[] = {
        {"<TfrxReport><TfrxReportPage></TfrxReport>",
         "kein gültiges XML (Zeile 1, Spalte 41: öffnendes und schließendes Element passen nicht zusammen)"},
        {"<TfrxReport><TfrxReportPage Name=\"P\">",
         "unvollständig (Zeile 1, Spalte 37: das Dokument endet vorzeitig)"},
        {"<TfrxReport Name=\"&frei;\"/>", "die Entität „frei“ ist nicht deklariert"},
        {"<TfrxReport Name=\"a\" Name=\"b\"/>", "das Attribut „Name“ steht mehrfach da"},
        {"<TfrxReport/><zwei/>", "weiterer Inhalt nach dem Ende des Dokuments"},
        {"<TfrxReport Name=\"a\" <", "erwartet statt"},
    };
    for (const auto &c : cases) {
        Template t;
        QString error;
        EXPECT_FALSE(ReadTemplate(QByteArray(c.bytes), t, &error)) << c.bytes;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.bytes << " -> " << error.toStdString();
        QList<ObjectRef> refs;
        QString listError;
        // ListObjects must refuse the same bytes, with its own error message.
        EXPECT_FALSE(ListObjects(QByteArray(c.bytes), refs, &listError)) << c.bytes;
        // None of the XML reader's English.
        for (const char *english : {"mismatch", "Premature", "declared", "redefined", "Extra content", "Expected", "but got"})
            EXPECT_FALSE(error.contains(QLatin1String(english)) || listError.contains(QLatin1String(english)))
                << c.bytes << " -> " << error.toStdString() << " / " << listError.toStdString();
    }
}
