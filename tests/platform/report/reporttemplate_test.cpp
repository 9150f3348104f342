#include "platform/report/reporttemplate.h"

#include "support/testfiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace Report;

static void initResources() { Q_INIT_RESOURCE(merilo); }

namespace {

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
        EXPECT_TRUE(t.pages.empty());
    }
}

TEST(ReportTemplate, RepairsWindowsBytesReadsDecimalCommasColoursAndFrames)
{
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
    EXPECT_TRUE(t.hadScript);
    const Page &p = t.pages[0];
    EXPECT_TRUE(p.landscape);
    EXPECT_DOUBLE_EQ(p.paperWidth, 297);
    EXPECT_DOUBLE_EQ(p.leftMargin, 12.5);
    ASSERT_EQ(p.bands.size(), 2u);
    EXPECT_EQ(p.bands[0].kind, BandKind::ReportTitle);   // ordered by Top
    EXPECT_EQ(p.bands[1].dataSet, "dbInfo");
    ASSERT_EQ(p.bands[0].objects.size(), 1u);
    const Object &m = p.bands[0].objects[0];
    EXPECT_EQ(m.text, QString::fromUtf8("Grüße"));
    EXPECT_DOUBLE_EQ(m.left, 1.5);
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
    QByteArray rich = QByteArray("\x08RichEdit\x0A", 10);
    const quint32 len = quint32(rtf.size());
    rich += QByteArray(reinterpret_cast<const char *>(&len), 4) + rtf;
    const QByteArray xml = "<TfrxReport><TfrxReportPage><TfrxReportTitle Height=\"50\">"
                           "<TfrxPictureView Name=\"P\" Width=\"10\" Height=\"10\" Picture.PropData=\"" + graphic.toHex() + "\"/>"
                           "<TfrxRichView Name=\"R\" Width=\"10\" Height=\"10\" PropData=\"" + rich.toHex() + "\"/>"
                           "</TfrxReportTitle></TfrxReportPage></TfrxReport>";
    Template t;
    ASSERT_TRUE(ReadTemplate(xml, t));
    const auto &objs = t.pages[0].bands[0].objects;
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(QImage::fromData(objs[0].graphic).size(), QSize(3, 2));
    EXPECT_EQ(objs[1].graphic, rtf);
}

TEST(ReportTemplate, EditorChangesOneObjectsAttributes)
{
    QList<ObjectRef> before;
    ASSERT_TRUE(ListObjects(infoTemplate(), before));
    QStringList names;
    for (const ObjectRef &r : before)
        names << r.name;
    EXPECT_EQ(names, QStringList({"PageHeader1", "dbInfoTitle", "dbInfoLink", "Line1", "Child1", "Rich2", "PageFooter1",
                                  "Line2", "Page"}));

    QString error;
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

    EXPECT_TRUE(SetObjectAttributes(infoTemplate(), "Nope", {{"Left", "1"}}, &error).isEmpty());
    EXPECT_TRUE(error.contains("Nope"));
}
