// Files written by word processors, read and written back: tab stops, merged and shaded table
// cells, column widths and pictures (also those in shapes) survive the reading and a round
// trip through the writer.
#include "rtftest.h"
#include "support/testfiles.h"

#include <QDir>
#include <QImage>
#include <QUrl>
#include <QFileInfo>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QByteArray golden(const char *name)
{
    const QByteArray bytes = readFile(SourceDataFile(__FILE__, QStringLiteral("data/") + QLatin1String(name)));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

QTextTable *firstTable(const QTextDocument &doc)
{
    for (QTextFrame *f : doc.rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(f))
            return t;
    return nullptr;
}

int twipsOf(double px)
{
    return int(std::lround(px * 15));
}

// The first paragraph of the word processor files: a right tab with dot leader at 4000 twips,
// a centre tab at 6000, a decimal tab at 8000 and a left tab at 9000; leaders as given.
void expectTabs(const QTextDocument &doc, const QVariantList &leaders)
{
    const QTextBlockFormat f = doc.begin().blockFormat();
    const QList<QTextOption::Tab> tabs = f.tabPositions();
    ASSERT_EQ(tabs.size(), 4);
    const QTextOption::TabType types[] = {QTextOption::RightTab, QTextOption::CenterTab,
                                          QTextOption::DelimiterTab, QTextOption::LeftTab};
    const int positions[] = {4000, 6000, 8000, 9000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs[i].type, types[i]) << i;
        EXPECT_EQ(twipsOf(tabs[i].position), positions[i]) << i;
    }
    EXPECT_EQ(tabs[2].delimiter, QChar(u','));
    EXPECT_EQ(f.property(kTabLeadersProperty).toList(), leaders);
}

struct CellShape
{
    int row, column, rowSpan, columnSpan;
    QColor background; // invalid: none
};

void expectTable(const QTextDocument &doc, const QString &text, const std::vector<int> &widths,
                 const std::vector<CellShape> &cells)
{
    QTextTable *table = firstTable(doc);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(TableText(*table), text);
    const QList<QTextLength> constraints = table->format().columnWidthConstraints();
    ASSERT_EQ(constraints.size(), qsizetype(widths.size()));
    for (size_t i = 0; i < widths.size(); ++i) {
        EXPECT_EQ(constraints[i].type(), QTextLength::FixedLength);
        EXPECT_NEAR(twipsOf(constraints[i].rawValue()), widths[i], 1) << i;
    }
    for (const CellShape &c : cells) {
        const QTextTableCell cell = table->cellAt(c.row, c.column);
        EXPECT_EQ(cell.row(), c.row) << c.row << "," << c.column;
        EXPECT_EQ(cell.column(), c.column) << c.row << "," << c.column;
        EXPECT_EQ(cell.rowSpan(), c.rowSpan) << c.row << "," << c.column;
        EXPECT_EQ(cell.columnSpan(), c.columnSpan) << c.row << "," << c.column;
        if (c.background.isValid())
            EXPECT_EQ(cell.format().background().color(), c.background) << c.row << "," << c.column;
        else
            EXPECT_EQ(cell.format().background().style(), Qt::NoBrush) << c.row << "," << c.column;
    }
}

// The one picture of the files: 16 by 12 pixels of one red, inline in the paragraph given.
void expectPicture(const QTextDocument &doc, const QString &paragraph)
{
    int pictures = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            ++pictures;
            EXPECT_EQ(b.text(), paragraph);
            const QImage image = doc.resource(QTextDocument::ImageResource,
                                              QUrl(f.toImageFormat().name())).value<QImage>();
            EXPECT_EQ(image.size(), QSize(16, 12));
            EXPECT_EQ(image.pixelColor(3, 3), QColor(200, 30, 30));
        }
    EXPECT_EQ(pictures, 1);
}

// Runs the checks on the file as read and on what the writer makes of it, read again.
template <typename Check>
void readAndRoundTrip(const char *name, Check check)
{
    auto doc = ReadRtf(golden(name));
    {
        SCOPED_TRACE(std::string(name) + " as read");
        check(*doc);
    }
    const QByteArray written = RtfWriter::toRtf(doc.get());
    SCOPED_TRACE(std::string(name) + " written and read again");
    check(*ReadRtf(written));
    EXPECT_EQ(RtfWriter::toRtf(ReadRtf(written).get()), written);
}

const QColor kYellow(255, 255, 0);
const QColor kLightBlue(200, 230, 255);
const QString kPicture = QString(QChar(0xFFFC));

} // namespace

TEST(RtfGolden, LibreOfficeFileKeepsTabsMergedShadedCellsWidthsAndShapePicture)
{
    // LibreOffice writes a cell merged across columns as one wider cell, the vertical merge
    // with \clvmgf/\clvmrg and the floating picture as a shape.
    readAndRoundTrip("libreoffice-tabs-table-shape.rtf", [](const QTextDocument &doc) {
        expectTabs(doc, {1, 0, 0, 0});
        expectTable(doc,
                    QStringLiteral("A1|B1 C1 verbunden|B1 C1 verbunden\nA2 senkrecht|B2|C2\nA2 senkrecht|B3|C3"),
                    {2000, 2000, 2000},
                    {{0, 0, 1, 1, kYellow}, {0, 1, 1, 2, {}}, {1, 0, 2, 1, {}}, {1, 1, 1, 1, kLightBlue},
                     {2, 1, 1, 1, {}}});
        expectPicture(doc, QStringLiteral("Bild: %1 steht hier.").arg(kPicture));
    });
}

TEST(RtfGolden, AbiWordFileKeepsTabsMergedShadedCellsWidthsAndShapePicture)
{
    // AbiWord wrote the first row with three cells, the merge across columns lost on its side,
    // and gave every tab the dot leader.
    readAndRoundTrip("abiword-tabs-table-shape.rtf", [](const QTextDocument &doc) {
        expectTabs(doc, {1, 1, 1, 1});
        expectTable(doc,
                    QStringLiteral("A1|B1 C1 verbunden|\n/A2 senkrecht|B2|C2\n/A2 senkrecht|/B3|C3"),
                    {1985, 3956 - 1985, 5928 - 3956},
                    {{0, 0, 1, 1, kYellow}, {0, 1, 1, 1, {}}, {1, 0, 2, 1, {}}, {1, 1, 1, 1, kLightBlue}});
        expectPicture(doc, QStringLiteral("Bild: %1").arg(kPicture));
    });
}

TEST(RtfGolden, PandocFileKeepsColumnWidthsAndPicture)
{
    readAndRoundTrip("pandoc-table-picture.rtf", [](const QTextDocument &doc) {
        expectTable(doc, QStringLiteral("A1/|B1/|C1/\nA2/|B2/|C2/"), {2280, 6240 - 2280, 7560 - 6240},
                    {{0, 0, 1, 1, {}}, {1, 2, 1, 1, {}}});
        expectPicture(doc, QStringLiteral("Name und Bild %1 im Text.").arg(kPicture));
    });
}

TEST(RtfGolden, WriterNamesMergesShadingAndTabsForOtherReaders)
{
    const QByteArray written = RtfWriter::toRtf(ReadRtf(golden("libreoffice-tabs-table-shape.rtf")).get());
    for (const char *word : {"\\tqr\\tldot\\tx4000", "\\tqc\\tx6000", "\\tqdec\\tx8000", "\\tx9000",
                             "\\clmgf", "\\clmrg", "\\clvmgf", "\\clvmrg", "\\clcbpat"})
        EXPECT_TRUE(written.contains(word)) << word;
}

TEST(RtfGolden, HighlightedTextInACellIsNoShading)
{
    // Qt keeps a cell's format in its first paragraph mark: a highlight there must not come back
    // as shading of the cell, and saving stays stable.
    auto doc = ReadRtf("{\\rtf1{\\colortbl;\\red255\\green255\\blue0;}\\trowd\\cellx1000\\cellx2000"
                       "\\pard\\intbl\\highlight1 x\\cell y\\cell\\row}");
    const QByteArray written = RtfWriter::toRtf(doc.get());
    EXPECT_FALSE(written.contains("\\clcbpat"));
    EXPECT_EQ(RtfWriter::toRtf(ReadRtf(written).get()), written);
    EXPECT_EQ(FormatAt(*ReadRtf(written), QStringLiteral("x")).background().color(), QColor(255, 255, 0));
}

TEST(RtfGolden, AnEmptyListItemInAMergedCellStaysInItsList)
{
    // Qt joins the last paragraph before a cell it merges away with that cell's paragraph, and an
    // empty one took the removed cell's format: an empty numbered item was lost that way on
    // reading (and so on the next save). Across: the item is in the merged cell; down: it stands
    // before the cell merged into the one above.
    const QByteArray lists = "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
                             "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}";
    const QByteArray item = "\\pard\\intbl{\\listtext 1.\\tab}\\ls1\\fi-360\\li720\\qc\\cell";
    struct Case
    {
        const char *name;
        QByteArray rtf;
        int row, column, rowSpan, columnSpan;
    };
    const std::vector<Case> cases = {
        {"across", lists + "\\trowd\\cellx2000\\clmgf\\cellx4000\\clmrg\\cellx6000\\pard\\intbl A\\cell" + item
                       + "\\pard\\intbl\\cell\\row\\pard after\\par}",
         0, 1, 1, 2},
        {"down", lists + "\\trowd\\clvmgf\\cellx2000\\cellx4000\\pard\\intbl B\\cell" + item + "\\row"
                     "\\trowd\\clvmrg\\cellx2000\\cellx4000\\pard\\intbl\\cell\\pard\\intbl C\\cell\\row}",
         0, 1, 1, 1},
    };
    for (const Case &c : cases) {
        auto doc = ReadRtf(c.rtf);
        for (int pass = 0; pass < 2; ++pass) {
            QTextTable *table = firstTable(*doc);
            ASSERT_NE(table, nullptr) << c.name;
            const QTextTableCell cell = table->cellAt(c.row, c.column);
            EXPECT_EQ(cell.rowSpan(), c.rowSpan) << c.name;
            EXPECT_EQ(cell.columnSpan(), c.columnSpan) << c.name;
            const QTextBlock block = cell.firstCursorPosition().block();
            EXPECT_EQ(block.text(), QString()) << c.name;
            EXPECT_EQ(block.blockFormat().alignment(), Qt::AlignHCenter) << c.name << pass;
            ASSERT_NE(block.textList(), nullptr) << c.name << pass;
            EXPECT_EQ(block.textList()->itemText(block), QStringLiteral("1.")) << c.name;
            // Saved and read again it is the same, and saving that again writes the same bytes.
            const QByteArray written = RtfWriter::toRtf(doc.get());
            doc = ReadRtf(written);
            EXPECT_EQ(RtfWriter::toRtf(doc.get()), written) << c.name;
        }
    }
}
