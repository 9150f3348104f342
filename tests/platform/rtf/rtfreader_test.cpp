/*
 * Feeds hand-written RTF, strings shaped like WordPad output and a word processor file on disk to
 * RtfReader, then checks the QTextDocument it builds: block texts, character and block formats,
 * lists, tables, links and images. Most tests go through ReadRtf and query the result with the
 * helpers Blocks, FormatAt, Outline, TableText and FamilyOf. Some also pass the document through
 * RtfWriter::toRtf and read it back. Table-driven tests give each row a name, so a failing
 * expectation names its case. RTF lengths are twips, and the expectations divide them by 15, so
 * 720 twips become 48.
 */
#include "platform/rtf/listchain.h"
#include "rtftest.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Wraps a body in the header a Windows rich edit control writes.
QByteArray RichEdit(const QByteArray &body)
{
    // The colour table opens with an empty entry, so \cf1 names red and \cf0 goes back to the
    // default colour. f1 is a Symbol font with \fcharset2, the font the WordPad bullets below are
    // written in.
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1031"
           "{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
           "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n"
           "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
           + body + "\r\n}\r\n";
}

// Returns only the plain text of the document read, for the tests that check decoding alone.
QString PlainText(const QByteArray &rtf)
{
    return ReadRtf(rtf)->toPlainText();
}

} // namespace

// What WordPad writes for a short German note: umlauts through \'hh in Windows-1252, formatting,
// a bulleted list and a centred paragraph.
TEST(RtfReader, ReadsWordPadDocument)
{
    // The second and third paragraphs each carry a \pntext copy of the bullet. The third has
    // neither its own \pn nor a \pard, so it keeps the list properties set for the second.
    auto doc = ReadRtf(RichEdit(
        "\\pard\\sa200\\sl276\\slmult1\\f0\\fs20 Gr\\'fc\\'dfe aus K\\'f6ln: \\b fett\\b0 , "
        "\\i kursiv\\i0 , \\ul unterstrichen\\ulnone , \\cf1 rot\\cf0 .\\par\r\n"
        "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
        "\\fi-360\\li720\\sa200\\sl276\\slmult1 \\'c4pfel\\par\r\n"
        "{\\pntext\\f1\\'B7\\tab}Birnen\\par\r\n"
        "\\pard\\qc\\fs28 Mitte\\par"));

    // Four blocks: the closing \par of Mitte adds no empty paragraph after it.
    const auto blocks = Blocks(*doc);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].text(), QStringLiteral("Grüße aus Köln: fett, kursiv, unterstrichen, rot."));
    EXPECT_EQ(blocks[1].text(), QStringLiteral("Äpfel"));
    EXPECT_EQ(blocks[2].text(), QStringLiteral("Birnen"));
    EXPECT_EQ(blocks[3].text(), QStringLiteral("Mitte"));

    // \fs20 is in half points, so the plain run is 10 pt; the \fs28 of Mitte gives 14 pt in the
    // same way.
    const QTextCharFormat plain = FormatAt(*doc, QStringLiteral("Grüße"));
    EXPECT_EQ(FamilyOf(plain), QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(plain.fontPointSize(), 10.0);
    EXPECT_FALSE(plain.fontWeight() > QFont::Normal);
    EXPECT_EQ(FormatAt(*doc, QStringLiteral("fett")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatAt(*doc, QStringLiteral("kursiv")).fontItalic());
    EXPECT_TRUE(FormatAt(*doc, QStringLiteral("unterstrichen")).fontUnderline());
    EXPECT_EQ(FormatAt(*doc, QStringLiteral("rot")).foreground().color(), QColor(255, 0, 0));
    // \cf0 restores the default colour by leaving the brush property out, not by setting black.
    EXPECT_FALSE(FormatAt(*doc, QStringLiteral(".")).hasProperty(QTextFormat::ForegroundBrush));

    // One real list of two items; the \pntext copies of the bullet are not in the text.
    QTextList *list = blocks[1].textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(blocks[2].textList(), list);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(blocks[3].textList(), nullptr);

    // \sa200 is 200 twips of space after, 200 / 15 pixels. \sl276 with \slmult1 is relative to
    // 240, so 276 / 240 gives the 115 percent proportional height.
    EXPECT_EQ(blocks[0].blockFormat().bottomMargin(), 200 / 15.0);
    EXPECT_DOUBLE_EQ(blocks[0].blockFormat().lineHeight(), 115.0);
    EXPECT_EQ(blocks[0].blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    EXPECT_EQ(blocks[3].blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(FormatAt(*doc, QStringLiteral("Mitte")).fontPointSize(), 14.0);
}

// A note saved by a word processor: style sheet, list tables with \ls and \listtext, a table,
// a hyperlink field and character formatting spread over many control words.
TEST(RtfReader, ReadsAWordProcessorDocument)
{
    // Unlike the other tests, this one reads a file from the source tree through RtfReader::read
    // on a QIODevice.
    QFile file(testSourceFile(QStringLiteral("platform/rtf/data/wordprocessor.rtf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextDocument doc;
    ASSERT_TRUE(RtfReader::read(&file, &doc));

    // The outline lists top-level blocks and shows the table in brackets, with cells split by |
    // and rows by a newline. The hyperlink field adds only its shown text.
    EXPECT_EQ(Outline(doc), QStringList({QStringLiteral("Notiz mit fett, kursiv, rot und Umlauten: äöüß."),
                                         QStringLiteral("Erster Punkt"), QStringLiteral("Zweiter Punkt"),
                                         QStringLiteral("Nummer eins"), QStringLiteral("Nummer zwei"),
                                         QStringLiteral("Zentriert"),
                                         QStringLiteral("[Zelle A1|Zelle B1\nZelle A2|Zelle B2]"),
                                         QStringLiteral("Ende mit example.org")}));
    const auto blocks = Blocks(doc);
    ASSERT_GE(blocks.size(), 6u);

    QTextList *bullets = blocks[1].textList();
    ASSERT_NE(bullets, nullptr);
    EXPECT_EQ(blocks[2].textList(), bullets);
    EXPECT_EQ(bullets->format().style(), QTextListFormat::ListDisc);
    QTextList *numbers = blocks[3].textList();
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(blocks[4].textList(), numbers);
    // The second item numbers as 2., so both paragraphs must share one QTextList rather than each
    // starting its own.
    EXPECT_EQ(numbers->itemText(blocks[4]), QStringLiteral("2."));
    EXPECT_EQ(blocks[5].textList(), nullptr);
    EXPECT_EQ(blocks[5].blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    EXPECT_EQ(FamilyOf(FormatAt(doc, QStringLiteral("Notiz"))), QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(FormatAt(doc, QStringLiteral("Notiz")).fontPointSize(), 10.0);
    EXPECT_EQ(FormatAt(doc, QStringLiteral("fett")).fontWeight(), QFont::Bold);
    EXPECT_FALSE(FormatAt(doc, QStringLiteral("fett")).fontItalic());
    EXPECT_TRUE(FormatAt(doc, QStringLiteral("kursiv")).fontItalic());
    EXPECT_EQ(FormatAt(doc, QStringLiteral("rot")).foreground().color(), QColor(255, 0, 0));
    // The field instruction's target becomes the anchor of the shown text.
    EXPECT_EQ(FormatAt(doc, QStringLiteral("example.org")).anchorHref(), QStringLiteral("https://example.org/"));
}

// Text encodings: \ansicpg, the font's \fcharset and \cpg, with multi-byte code pages decoded
// run by run rather than byte by byte.
TEST(RtfReader, DecodesCodePages)
{
    struct Row
    {
        const char *name;
        QByteArray rtf;
        QString text;
    };
    // Each row tests one step of precedence. The font's \cpg wins over its \fcharset, \fcharset
    // over \ansicpg, and \ansicpg over the 1252 default. A font switch in the middle of a run
    // switches the code page with it.
    const std::vector<Row> rows = {
        {"ansicpg1252 umlauts", "{\\rtf1\\ansi\\ansicpg1252 \\'e4\\'f6\\'fc\\'df\\'80}",
         QStringLiteral("äöüß€")},
        {"no ansicpg means 1252", "{\\rtf1\\ansi \\'e4\\'93x\\'94}", QStringLiteral("ä“x”")},
        {"ansicpg1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", QStringLiteral("При")},
        {"fcharset204 beats ansicpg",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial;}}"
         "\\f1\\'cf\\f0\\'e4}",
         QStringLiteral("Пä")},
        {"fcharset238", "{\\rtf1{\\fonttbl{\\f0\\fcharset238 Arial;}}\\f0 \\'b3\\'f3d\\'9f}",
         QStringLiteral("łódź")},
        {"cpg beats fcharset",
         "{\\rtf1{\\fonttbl{\\f0\\fcharset0\\cpg1253 Arial;}}\\f0 \\'e1\\'e2}",
         QStringLiteral("αβ")},
        {"shift-jis pairs", "{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 \\'82\\'a0\\'82\\'a2}",
         QStringLiteral("あい")},
        {"gbk mixed with ascii",
         "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0 a\\'d6\\'d0b}",
         QStringLiteral("a中b")},
        {"symbol bullet", "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}\\f1\\'b7\\f0 x}",
         QStringLiteral("\u2022x")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(PlainText(row.rtf), row.text) << row.name;
}

TEST(RtfReader, ReadsUnicodeWithFallbackSkipping)
{
    struct Row
    {
        const char *name;
        QByteArray rtf;
        QString text;
    };
    const std::vector<Row> rows = {
        {"uc1 skips one byte", "{\\rtf1\\uc1 \\u8364?x}", QStringLiteral("€x")},
        {"hex fallback counts as one", "{\\rtf1\\uc1 \\u228\\'e4x}", QStringLiteral("äx")},
        {"negative value", "{\\rtf1 \\u-3913?}", QStringLiteral("\u2022")},
        {"uc2", "{\\rtf1\\uc2 \\u12354\\'82\\'a0x}", QStringLiteral("あx")},
        {"uc0 skips nothing", "{\\rtf1\\uc0 \\u937 x}", QStringLiteral("Ωx")},
        {"uc is scoped to its group", "{\\rtf1{\\uc2 \\u937 ab}\\u937 cd}", QStringLiteral("ΩΩd")},
        {"fallback cut by group end", "{\\rtf1\\uc3 {\\u937 a}bc}", QStringLiteral("Ωbc")},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", QString::fromUcs4(U"\U0001F600")},
        {"lone surrogate", "{\\rtf1 \\u-10179?x}", QStringLiteral("\uFFFDx")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(PlainText(row.rtf), row.text) << row.name;
}

TEST(RtfReader, ReadsSpecialCharactersAndBreaks)
{
    // \line becomes U+2028, a break inside the paragraph, and \~ becomes a no-break space. The
    // bare CRLF before e is ignored, but a backslash followed by a newline ends the paragraph,
    // which gives the two blocks.
    auto doc = ReadRtf("{\\rtf1 a\\tab b\\line c\\~d\\{\\}\\\\\\emdash\\endash\\bullet"
                       "\\lquote\\rquote\\ldblquote\\rdblquote\r\ne\\\nf}");
    const auto blocks = Blocks(*doc);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].text(), QStringLiteral("a\tb\u2028c\u00A0d{}\\\u2014\u2013\u2022\u2018\u2019\u201C\u201De"));
    EXPECT_EQ(blocks[1].text(), QStringLiteral("f"));
}

// The pitfalls word processors' RTF exposes in naive readers.
TEST(RtfReader, ParagraphPropertiesBelongToTheParagraphTheParEnds)
{
    // A trailing \par adds no empty paragraph; a paragraph without \par still counts.
    EXPECT_EQ(Blocks(*ReadRtf("{\\rtf1 a\\par b\\par}")).size(), 2u);
    EXPECT_EQ(Blocks(*ReadRtf("{\\rtf1 a\\par b}")).size(), 2u);
    EXPECT_EQ(Blocks(*ReadRtf("{\\rtf1 a\\par\\par}")).size(), 2u);

    // \qc set after the text still centres that paragraph; \pard resets for the next one.
    auto doc = ReadRtf("{\\rtf1\\pard one\\qc\\par\\pard two\\par\\qr three}");
    // Block two follows \pard and falls back to left alignment. Block three has no \par of its own
    // and still takes \qr.
    const auto blocks = Blocks(*doc);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(blocks[1].blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(blocks[2].blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST(RtfReader, PlainAndPardResetEverything)
{
    // The first paragraph sets every paragraph and character control word. The second begins with
    // \pard\plain, which must undo all of them.
    auto doc = ReadRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl;\\red0\\green0\\blue255;}"
                       "\\pard\\qr\\li720\\ri360\\fi-180\\sb100\\sa100\\sl-300"
                       "\\f1\\fs40\\b\\i\\ul\\strike\\cf1\\highlight1\\super styled\\par"
                       "\\pard\\plain plain\\par}");
    const auto blocks = Blocks(*doc);
    ASSERT_EQ(blocks.size(), 2u);

    const QTextBlockFormat styledBlock = blocks[0].blockFormat();
    EXPECT_EQ(styledBlock.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // \li720 / 15 = 48, \ri360 gives 24 and \fi-180 gives -12. The negative \sl-300 asks for an
    // exact height of 300 / 15 = 20, hence FixedHeight.
    EXPECT_DOUBLE_EQ(styledBlock.leftMargin(), 48.0);
    EXPECT_DOUBLE_EQ(styledBlock.rightMargin(), 24.0);
    EXPECT_DOUBLE_EQ(styledBlock.textIndent(), -12.0);
    EXPECT_DOUBLE_EQ(styledBlock.lineHeight(), 20.0);
    EXPECT_EQ(styledBlock.lineHeightType(), int(QTextBlockFormat::FixedHeight));

    const QTextCharFormat styled = FormatAt(*doc, QStringLiteral("styled"));
    EXPECT_EQ(FamilyOf(styled), QStringLiteral("Courier New"));
    // \fs40 is 40 half points, that is 20 pt.
    EXPECT_DOUBLE_EQ(styled.fontPointSize(), 20.0);
    EXPECT_EQ(styled.fontWeight(), QFont::Bold);
    EXPECT_TRUE(styled.fontItalic());
    EXPECT_TRUE(styled.fontUnderline());
    EXPECT_TRUE(styled.fontStrikeOut());
    EXPECT_EQ(styled.foreground().color(), QColor(0, 0, 255));
    // \cf1 and \highlight1 both index the blue entry of the colour table.
    EXPECT_EQ(styled.background().color(), QColor(0, 0, 255));
    EXPECT_EQ(styled.verticalAlignment(), QTextCharFormat::AlignSuperScript);

    const QTextBlockFormat plainBlock = blocks[1].blockFormat();
    EXPECT_EQ(plainBlock.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(plainBlock.leftMargin(), 0.0);
    EXPECT_EQ(plainBlock.rightMargin(), 0.0);
    EXPECT_EQ(plainBlock.textIndent(), 0.0);
    EXPECT_EQ(plainBlock.lineHeightType(), int(QTextBlockFormat::SingleHeight));

    const QTextCharFormat plain = FormatAt(*doc, QStringLiteral("plain"));
    // \plain returns to font 0 of the table and to 12 pt, not to the Courier New set before it.
    EXPECT_EQ(FamilyOf(plain), QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(plain.fontPointSize(), 12.0);
    EXPECT_FALSE(plain.fontWeight() > QFont::Normal);
    EXPECT_FALSE(plain.fontItalic());
    EXPECT_FALSE(plain.fontUnderline());
    EXPECT_FALSE(plain.fontStrikeOut());
    // Reset colours are missing properties, not brushes holding some default colour.
    EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(plain.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_EQ(plain.verticalAlignment(), QTextCharFormat::AlignNormal);
}

TEST(RtfReader, GroupsScopeCharacterFormatting)
{
    // Each closing brace restores the state from when its group opened. So d loses the italic of
    // {\i c}, the \b0 inside the group reaches only e, and f gets back the outer non-bold state.
    auto doc = ReadRtf("{\\rtf1 a{\\b b{\\i c}d\\b0 e}f\\b0 g}");
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("abcdefg"));
    EXPECT_FALSE(FormatAt(*doc, QStringLiteral("a")).fontWeight() > QFont::Normal);
    EXPECT_EQ(FormatAt(*doc, QStringLiteral("b")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatAt(*doc, QStringLiteral("c")).fontItalic());
    EXPECT_FALSE(FormatAt(*doc, QStringLiteral("d")).fontItalic());
    EXPECT_FALSE(FormatAt(*doc, QStringLiteral("e")).fontWeight() > QFont::Normal);
    EXPECT_FALSE(FormatAt(*doc, QStringLiteral("f")).fontWeight() > QFont::Normal);
}

TEST(RtfReader, LabelsShowOnlyWithoutARealList)
{
    // \pntext without \pn: the label is all there is, so it stays as text.
    auto doc = ReadRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}"
                       "{\\pntext\\f1\\'b7\\tab}lonely\\par}");
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("\u2022\tlonely"));
    // With no QTextList made, the label stays part of the block's text.
    EXPECT_EQ(doc->begin().textList(), nullptr);
}

// Word's list tables: \ls and \ilvl refer to \listoverride and \list; \listtext is dropped.
TEST(RtfReader, BuildsListsFromListTables)
{
    // \ls1 leads through the override table to \listid9, whose level 0 is a bullet and level 1
    // lower letters; \ls2 leads to \listid10. The \listtext groups repeat the labels and are left
    // out of the text.
    auto doc = ReadRtf(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f3\\fcharset2 Symbol;}}"
        "{\\*\\listtable{\\list\\listtemplateid5"
        "{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}\\fi-360\\li720}"
        "{\\listlevel\\levelnfc4{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}\\fi-360\\li1440}"
        "\\listid9}{\\list{\\listlevel\\levelnfc0{\\leveltext\\'03(\\'00.;}}\\listid10}}"
        "{\\*\\listoverridetable{\\listoverride\\listid9\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid10\\ls2}}"
        "\\pard\\ls1\\ilvl0\\fi-360\\li720{\\listtext\\f3\\'b7\\tab}one\\par"
        "\\pard\\ls1\\ilvl1\\fi-360\\li1440{\\listtext a)\\tab}sub\\par"
        "\\pard\\ls1\\ilvl0\\fi-360\\li720{\\listtext\\f3\\'b7\\tab}two\\par"
        "\\pard\\ls2{\\listtext (1.\\tab}n1\\par"
        "\\pard plain\\par}");
    const auto blocks = Blocks(*doc);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].text(), QStringLiteral("one"));
    EXPECT_EQ(blocks[1].text(), QStringLiteral("sub"));
    EXPECT_EQ(blocks[3].text(), QStringLiteral("n1"));

    QTextList *bullets = blocks[0].textList();
    ASSERT_NE(bullets, nullptr);
    // The sub-item between one and two does not break their list: two still joins the bullets.
    EXPECT_EQ(blocks[2].textList(), bullets);
    EXPECT_EQ(bullets->format().style(), QTextListFormat::ListDisc);
    // Indent counts list levels from 1, so \ilvl0 gives indent 1 and \ilvl1 gives indent 2.
    EXPECT_EQ(bullets->format().indent(), 1);

    QTextList *sub = blocks[1].textList();
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub, bullets);
    EXPECT_EQ(sub->format().style(), QTextListFormat::ListLowerAlpha);
    EXPECT_EQ(sub->format().indent(), 2);
    EXPECT_EQ(sub->itemText(blocks[1]), QStringLiteral("a)"));

    QTextList *numbers = blocks[3].textList();
    ASSERT_NE(numbers, nullptr);
    // The label comes from list 10's level text.
    EXPECT_EQ(numbers->itemText(blocks[3]), QStringLiteral("(1."));
    EXPECT_EQ(blocks[4].textList(), nullptr);
}

TEST(RtfReader, NumberedPnListsContinueWhileTheNumberingStaysTheSame)
{
    // Repeating the same \pn group with unchanged numbering continues one list. The later \pnlcltr
    // group changes the numbering, so it opens a new list whose first item is a).
    const QByteArray pn = "{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta .}}";
    auto doc = ReadRtf("{\\rtf1\\pard{\\pntext 1.\\tab}" + pn + "eins\\par{\\pntext 2.\\tab}" + pn
                       + "zwei\\par\\pard{\\pntext a)\\tab}{\\*\\pn\\pnlvlbody\\pnlcltr{\\pntxta )}}x\\par}");
    const auto blocks = Blocks(*doc);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("eins\nzwei\nx"));
    ASSERT_NE(blocks[0].textList(), nullptr);
    EXPECT_EQ(blocks[1].textList(), blocks[0].textList());
    EXPECT_EQ(blocks[1].textList()->itemText(blocks[1]), QStringLiteral("2."));
    ASSERT_NE(blocks[2].textList(), nullptr);
    EXPECT_NE(blocks[2].textList(), blocks[0].textList());
    EXPECT_EQ(blocks[2].textList()->itemText(blocks[2]), QStringLiteral("a)"));
}

// List properties count as they stand at the \par: a paragraph that starts like the next item
// of a list and drops the properties before its end is no item, one that changes them is an
// item of the other list.
TEST(RtfReader, AParagraphsListIsTheOneItsEndSays)
{
    // eins is an item. zwei starts with eins's properties, but the \pard before its \par clears
    // them, so it ends plain with no margin. drei therefore opens a fresh list at 1. instead of
    // continuing eins. vier, begun as drei's next item, switches to lower letters before its \par
    // and so opens a third list.
    const QByteArray pn = "{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}\\li720 ";
    auto doc = ReadRtf("{\\rtf1 " + pn + "eins\\par zwei\\pard\\par " + pn + "drei\\par vier"
                       "{\\*\\pn\\pnlvlbody\\pnlcltr{\\pntxta )}}\\par}");
    const auto blocks = Blocks(*doc);
    ASSERT_EQ(blocks.size(), 4u);
    ASSERT_NE(blocks[0].textList(), nullptr);
    EXPECT_EQ(blocks[1].textList(), nullptr);
    EXPECT_EQ(blocks[1].blockFormat().leftMargin(), 0);
    EXPECT_EQ(blocks[1].blockFormat().indent(), 0);
    ASSERT_NE(blocks[2].textList(), nullptr);
    EXPECT_NE(blocks[2].textList(), blocks[0].textList());
    EXPECT_EQ(blocks[2].textList()->itemText(blocks[2]), QStringLiteral("1."));
    ASSERT_NE(blocks[3].textList(), nullptr);
    EXPECT_NE(blocks[3].textList(), blocks[2].textList());
    EXPECT_EQ(blocks[3].textList()->itemText(blocks[3]), QStringLiteral("a)"));
    // Each of these lists holds only its one paragraph.
    EXPECT_EQ(blocks[0].textList()->count(), 1);
    EXPECT_EQ(blocks[2].textList()->count(), 1);
}

TEST(RtfReader, LongListsKeepEveryItemAndTheirNumbers)
{
    // Long bullet lists are read in runs (see the reader); every item stays a bullet, numbered
    // lists number as one list, and the written form of the bullets reads back the same.
    constexpr int kItems = 300;
    QByteArray bullets = "{\\rtf1{\\fonttbl{\\f1\\fcharset2 Symbol;}}";
    QByteArray numbers = "{\\rtf1";
    for (int i = 0; i < kItems; ++i) {
        bullets += "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'B7}}p" + QByteArray::number(i) + "\\par ";
        numbers += "{\\pntext " + QByteArray::number(i + 1) + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}n\\par ";
    }
    // The bullets are read once directly and once after passing through RtfWriter; both documents
    // must show 300 bullet blocks.
    for (const auto &doc : {ReadRtf(bullets + "}"), ReadRtf(RtfWriter::toRtf(ReadRtf(bullets + "}").get()))}) {
        const auto blocks = Blocks(*doc);
        ASSERT_EQ(blocks.size(), size_t(kItems));
        for (const QTextBlock &b : blocks) {
            ASSERT_NE(b.textList(), nullptr) << b.text().toStdString();
            EXPECT_EQ(b.textList()->format().style(), QTextListFormat::ListDisc);
        }
        // The last block's text shows that no item at the end was dropped or merged.
        EXPECT_EQ(blocks.back().text(), QStringLiteral("p%1").arg(kItems - 1));
    }
    const auto doc = ReadRtf(numbers + "}");
    const auto blocks = Blocks(*doc);
    ASSERT_EQ(blocks.size(), size_t(kItems));
    // ListChains numbers the blocks across the document, and the items must run from 1 to 300 in
    // order.
    ListChains *chains = ListChains::of(doc.get());
    for (int i = 0; i < kItems; ++i)
        ASSERT_EQ(chains->numberOf(blocks[i]), i + 1);
    // ListLabel formats number 300 with the list's format as 300.
    EXPECT_EQ(ListLabel(blocks.back().textList()->format(), kItems), QStringLiteral("%1.").arg(kItems));
}

TEST(RtfReader, ShowsOnlyTheDocumentText)
{
    auto doc = ReadRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\v hidden}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}"
                       "{\\author A}}{\\*\\generator G;}{\\*\\unknownthing {nested} text}"
                       "{\\header head}\\unknownword42 a{\\*\\bkmkstart b1}b{\\*\\bkmkend b1}"
                       "\\binx c{\\footnote note}d}");
    // A footnote is no header or bookmark: its text follows the document's.
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("abcd\nnote"));
}

TEST(RtfReader, IgnoresBytesAfterTheDocument)
{
    // Reading stops at the brace that closes the outer group, so the text and group after it are
    // dropped.
    EXPECT_EQ(PlainText("{\\rtf1 inside}outside{\\b more}"), QStringLiteral("inside"));
}

TEST(RtfReader, ReadsTables)
{
    // The definition of a row with three cells whose right edges are at 1000, 2000 and 3000 twips,
    // reused for each table row.
    const QByteArray row = "\\trowd\\cellx1000\\cellx2000\\cellx3000";
    struct Row
    {
        const char *name;
        QByteArray rtf;
        QStringList outline;
    };
    // One row of 70 cells, more than the column limit checked at the end.
    QByteArray wide = "{\\rtf1\\intbl ";
    for (int i = 0; i < 70; ++i)
        wide += "c" + QByteArray::number(i) + "\\cell ";
    wide += "\\row}";
    // In the first case the second row's \trowd comes after its cells, inside a group. The row
    // still has three cells, with the first and third left empty.
    const std::vector<Row> rows = {
        {"rows and cells, the row defined again after its cells",
         "{\\rtf1 before\\par" + row + "\\pard\\intbl A1\\cell B1\\cell C1\\cell\\row" + row
             + "\\pard\\intbl\\cell B2\\cell\\cell{" + row + "\\row}\\pard after\\par}",
         {QStringLiteral("before"), QStringLiteral("[A1|B1|C1\n|B2|]"), QStringLiteral("after")}},
        {"paragraphs in a cell, nested table as text",
         "{\\rtf1 x\\par\\intbl one\\par two\\cell a\\nestcell b\\nestcell\\nestrow c\\cell\\row\\pard y}",
         {QStringLiteral("x"), QStringLiteral("[one/two|a\tb/c]"), QStringLiteral("y")}},
        {"table opening the document", "{\\rtf1\\intbl a\\cell b\\cell\\row}",
         {QString(), QStringLiteral("[a|b]"), QString()}},
        {"cells without intbl", "{\\rtf1 p\\par\\cell b\\cell\\row\\pard q\\par}",
         {QStringLiteral("p"), QStringLiteral("[|b]"), QStringLiteral("q")}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(Outline(*ReadRtf(r.rtf)), r.outline) << r.name;

    // A bulleted cell keeps its bullet when paragraph properties change after it and the input
    // ends there.
    auto bulleted = ReadRtf("{\\rtf1\\intbl{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}a\\cell\\pard\\qc");
    // Index 1, because a document that opens with a table keeps an empty block before it, as the
    // outline of the third case shows.
    const QTextBlock cellBlock = Blocks(*bulleted).at(1);
    EXPECT_EQ(cellBlock.text(), QStringLiteral("a"));
    ASSERT_NE(cellBlock.textList(), nullptr);
    EXPECT_EQ(cellBlock.textList()->format().style(), QTextListFormat::ListDisc);

    // Columns are bounded; further cells of the row go on in the last one.
    auto doc = ReadRtf(wide);
    const auto *table = qobject_cast<QTextTable *>(doc->rootFrame()->childFrames().value(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 1);
    // Cells 64 to 69 are added to the 64th column as further paragraphs, shown joined by /.
    EXPECT_EQ(table->columns(), 64);
    EXPECT_TRUE(TableText(*table).endsWith(QStringLiteral("|c63/c64/c65/c66/c67/c68/c69")));
}

TEST(RtfReader, ReadsHyperlinkFields)
{
    // The first field's instruction is in a nested group. The second is bare and uses \l for a
    // target in the document. The third is a PAGE field, which is not a link.
    auto doc = ReadRtf("{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/x?a=1\"}}"
                       "{\\fldrslt{\\ul\\cf1 the site}}} and {\\field{\\*\\fldinst HYPERLINK \\\\l \"mark\"}"
                       "{\\fldrslt here}} or {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}.}");
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("see the site and here or 7."));
    const QTextCharFormat link = FormatAt(*doc, QStringLiteral("the site"));
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("https://example.org/x?a=1"));
    EXPECT_TRUE(link.fontUnderline());
    // The \l target comes back as an anchor with a leading #.
    EXPECT_EQ(FormatAt(*doc, QStringLiteral("here")).anchorHref(), QStringLiteral("#mark"));
    // The PAGE field shows its result text 7 without becoming an anchor.
    EXPECT_FALSE(FormatAt(*doc, QStringLiteral("7")).isAnchor());
    EXPECT_FALSE(FormatAt(*doc, QStringLiteral(" and ")).isAnchor());
}

namespace {

// A 6 by 4 image of one green, with a red top-left pixel, so a decoded picture can be checked for
// content and placement.
QImage TestImage()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    return image;
}

// Encodes the image in the named format into a byte array through an in-memory QBuffer.
QByteArray Encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The images of the document in order, with their display sizes.
struct ShownImage
{
    QImage image;
    double width;
    double height;
};

// Walks every fragment of every block and keeps those whose char format is an image. Each image is
// fetched from the document's resources by the name in its format, together with the width and
// height the format asks to show it at.
std::vector<ShownImage> Images(const QTextDocument &doc)
{
    std::vector<ShownImage> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QTextImageFormat img = f.toImageFormat();
            const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(img.name()));
            out.push_back({res.value<QImage>(), img.width(), img.height()});
        }
    }
    return out;
}

} // namespace

TEST(RtfReader, ShowsPicturesInline)
{
    const QImage image = TestImage();
    const QByteArray png = Encoded(image, "PNG");
    const QByteArray jpeg = Encoded(image, "JPEG");
    // \dibitmap holds a BMP file without its 14-byte file header.
    const QByteArray dib = Encoded(image, "BMP").mid(14);
    // Six pictures are offered: a PNG in \shppict with a \nonshppict metafile beside it, a JPEG
    // scaled by \picscalex and \picscaley, a PNG as raw \bin bytes, a DIB in hex, and a lone
    // metafile.
    auto doc = ReadRtf(
        "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip\\picw6\\pich4\\picwgoal180\\pichgoal120\r\n"
        + png.toHex() + "}}{\\nonshppict{\\pict\\wmetafile8\\picw6\\pich4 0100}}b"
        "{\\pict\\jpegblip\\picscalex200\\picscaley50 " + jpeg.toHex() + "}"
        "{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}"
        "{\\pict\\dibitmap0\\picw6\\pich4 " + dib.toHex() + "}"
        "{\\pict\\wmetafile8 0102}c}");

    EXPECT_EQ(doc->toPlainText().remove(QChar(0xFFFC)), QStringLiteral("abc"));
    const auto images = Images(*doc);
    // Only four images come out, so neither metafile group adds one.
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[0].image.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(images[0].image.pixelColor(1, 1), QColor(10, 200, 30));
    // \picwgoal180 and \pichgoal120 are twips: 180 / 15 = 12 and 120 / 15 = 8.
    EXPECT_DOUBLE_EQ(images[0].width, 12.0);
    EXPECT_DOUBLE_EQ(images[0].height, 8.0);
    EXPECT_EQ(images[1].image.size(), QSize(6, 4));
    // With no goal size, the 6 by 4 JPEG is scaled by 200 and 50 percent, giving 12 by 2.
    EXPECT_DOUBLE_EQ(images[1].width, 12.0);
    EXPECT_DOUBLE_EQ(images[1].height, 2.0);
    EXPECT_EQ(images[2].image.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(images[3].image.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(images[3].image.pixelColor(5, 3), QColor(10, 200, 30));
}

// Whatever the bytes, the reader ends, keeps what it could read and builds a usable document.
TEST(RtfReader, SurvivesMalformedInput)
{
    // 100000 groups nested around x. Only start is expected back, so the x in the innermost group
    // is not shown.
    QByteArray deep = "{\\rtf1 start";
    deep += QByteArray(100000, '{') + "x" + QByteArray(100000, '}');
    // 5000 bytes from a fixed formula, so every run tries the same garbage.
    QByteArray garbage = "{\\rtf1 ";
    for (int i = 0; i < 5000; ++i)
        garbage.append(char((i * 7919 + 13) % 256));

    struct Row
    {
        const char *name;
        QByteArray rtf;
        QString text; // what must be shown; null when only survival is checked
    };
    // The nul row passes its length of 22 because the literal holds a NUL, where a plain C string
    // would end. NUL, the other control bytes and \'00 and \'0d add no text, which leaves abc.
    const std::vector<Row> rows = {
        {"empty", "", QString()},
        {"unclosed groups", "{\\rtf1 {\\b bold {\\i both", QStringLiteral("bold both")},
        {"too many closing braces", "{\\rtf1 a}}}}b", QStringLiteral("a")},
        {"truncated in a control word", "{\\rtf1 text\\par more\\ans", QStringLiteral("text\nmore")},
        {"truncated in hex", "{\\rtf1 a\\'e", QStringLiteral("ae")},
        {"lone backslash at end", "{\\rtf1 a\\", QStringLiteral("a")},
        {"bin longer than input", "{\\rtf1 a{\\pict\\pngblip\\bin99999 short}", QStringLiteral("a")},
        {"bin with huge count", "{\\rtf1 a\\bin99999999999999999999 b", QStringLiteral("a")},
        {"negative bin", "{\\rtf1 a\\bin-5 b}", QStringLiteral("ab")},
        {"truncated in font table", "{\\rtf1{\\fonttbl{\\f0 Ari", QString()},
        {"truncated picture", "{\\rtf1 x{\\pict\\pngblip 89504e47", QStringLiteral("x")},
        {"broken picture data", "{\\rtf1 x{\\pict\\pngblip 0102zz}y}", QStringLiteral("xy")},
        {"ignorable without word", "{\\rtf1 a{\\*{b}}c}", QStringLiteral("ac")},
        {"huge parameters", "{\\rtf1\\fs99999999999\\li-99999999999\\uc99999999 \\u99999999 x\\f-5 y}", QString()},
        {"colour index out of range", "{\\rtf1{\\colortbl;\\red1;}\\cf99\\highlight-3 x}", QStringLiteral("x")},
        {"list override without table", "{\\rtf1\\ls7\\ilvl12 x\\par}", QStringLiteral("x")},
        {"deep nesting", deep, QStringLiteral("start")},
        {"binary garbage", garbage, QString()},
        {"nul and control bytes", QByteArray("{\\rtf1 a\0b\x01\x1b\\'00\\'0dc}", 22), QStringLiteral("abc")},
        // Merge marks that contradict each other: a vertical merge across a merged row, a
        // continuation without a start, cell edges out of order.
        {"contradicting merges",
         "{\\rtf1\\trowd\\clvmgf\\clmgf\\cellx1000\\clmrg\\clvmgf\\cellx2000\\cellx3000 a\\cell b\\cell c\\cell\\row"
         "\\trowd\\clvmrg\\cellx1000\\clvmgf\\clvmrg\\cellx2000\\clvmrg\\cellx3000 d\\cell e\\cell f\\cell\\row"
         "\\trowd\\clmrg\\cellx3000\\clvmrg\\cellx500\\cellx-20 g\\cell h\\cell\\row}",
         QString()},
    };
    // Rows with a null text only need to survive. Among the others, a \bin count that runs past
    // the end or overflows swallows the rest, while \bin-5 is ignored and b stays. A hex escape
    // cut after one digit leaves that digit as text, giving ae.
    for (const Row &row : rows) {
        auto doc = ReadRtf(row.rtf);
        if (!row.text.isNull()) {
            EXPECT_EQ(doc->toPlainText(), row.text) << row.name;
        }
        // The document must stay consistent enough to be written out again.
        EXPECT_FALSE(RtfWriter::toRtf(doc.get()).isEmpty()) << row.name;
    }
}

TEST(RtfReader, ShowsInputThatIsNotRtfAsPlainText)
{
    // Input without the RTF signature is read as plain text, and CRLF becomes one paragraph break.
    EXPECT_EQ(PlainText("Einkauf:\r\nÄpfel und Birnen"), QStringLiteral("Einkauf:\nÄpfel und Birnen"));
    // The literal is split so that \xdf ends before the e. That single byte is not valid UTF-8,
    // yet it still reads as the expected ß.
    EXPECT_EQ(PlainText("Stra\xdf" "e"), QStringLiteral("Straße"));
    EXPECT_EQ(PlainText("{not rtf}"), QStringLiteral("{not rtf}"));
    // isRtf skips leading spaces and line ends, but {\rt alone is not enough.
    EXPECT_TRUE(RtfReader::isRtf("  \r\n{\\rtf1 x}"));
    EXPECT_FALSE(RtfReader::isRtf("{\\rt"));
}

TEST(RtfReader, ReadsFromDevicesAndReportsUnreadableOnes)
{
    QByteArray bytes = "{\\rtf1 from a buffer}";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("old content"));
    QString error;
    // Reading replaces the old content rather than adding to it, and leaves the error text empty.
    EXPECT_TRUE(RtfReader::read(&buffer, &doc, &error));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("from a buffer"));
    EXPECT_TRUE(error.isEmpty());
    // The load is not an undoable step.
    EXPECT_FALSE(doc.isUndoAvailable());

    // closed is never opened, so reading fails and sets an error text.
    QBuffer closed(&bytes);
    EXPECT_FALSE(RtfReader::read(&closed, &doc, &error));
    EXPECT_FALSE(error.isEmpty());
}
