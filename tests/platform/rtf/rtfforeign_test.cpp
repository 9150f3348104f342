// RTF as other programs write it: footnotes, fields without a stored result, labels of
// multi-level lists, raw double-byte text. Nothing of it is lost on the way through a body, and
// reading what was written gives the same document again, however often it is saved.
#include "rtftest.h"

#include "platform/rtf/listchain.h"

#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

// A document saved again and again: the first save may normalise what another program wrote,
// every later one writes exactly what it read.
void expectFixedPoint(const QByteArray &rtf)
{
    // Three round trips: the second read must outline as the first, and the second and third
    // writes must equal the first write byte for byte, so any normalisation happens in the first
    // save alone.
    const auto first = ReadRtf(rtf);
    const QByteArray once = RtfWriter::toRtf(first.get());
    const auto second = ReadRtf(once);
    const QByteArray twice = RtfWriter::toRtf(second.get());
    EXPECT_EQ(Outline(*second), Outline(*first));
    EXPECT_EQ(twice, once);
    const auto third = ReadRtf(twice);
    EXPECT_EQ(RtfWriter::toRtf(third.get()), once);
}

// The label a list item shows.
QString labelOf(const QTextBlock &block)
{
    QTextList *list = block.textList();
    if (!list)
        return {};
    // Built on the stack for each block, so it lives only for this one lookup.
    ListChains chains(block.document(), false);
    // numberOf gives 0 for an item that is no chain link, which falls through to Qt's own itemText
    // below.
    if (const int n = chains.numberOf(block))
        return ListLabel(list->format(), n);
    return list->itemText(block);
}

// One string per block, label then text, trimmed so that a block outside any list, whose label is
// empty, gives its text alone, e.g. "Kein Punkt" rather than " Kein Punkt".
QStringList labelsAndTexts(const QTextDocument &doc)
{
    QStringList out;
    for (const QTextBlock &b : Blocks(doc))
        out << (labelOf(b) + QLatin1Char(' ') + b.text()).trimmed();
    return out;
}

} // namespace

// Each note moves after the body text. Its mark stays in the body and shows again at the note's
// start, and a note of two paragraphs gives two blocks.
TEST(RtfForeign, FootnotesFollowTheTextWithTheirMarks)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}"
        "{\\*\\ftnsep\\chftnsep}\\pard\\plain Erster Satz.{\\super\\chftn}"
        "{\\footnote\\pard\\plain\\fs20 {\\super\\chftn} Die {\\i Quelle}.}"
        " Zweiter Satz{\\super\\chftn}{\\footnote\\ftnalt\\pard\\plain {\\super\\chftn} Noch eine\\par "
        "Anmerkung in zwei Abs\\'e4tzen.\\par}.\\par "
        "Schluss mit Stern{\\super *}{\\footnote\\pard\\plain {\\super *} Ohne Nummer.}\\par}";
    const auto doc = ReadRtf(rtf);
    EXPECT_EQ(Outline(*doc), (QStringList{QStringLiteral("Erster Satz.1 Zweiter Satz2."),
                                          QStringLiteral("Schluss mit Stern*"),
                                          QStringLiteral("1 Die Quelle."),
                                          QStringLiteral("2 Noch eine"),
                                          QStringLiteral("Anmerkung in zwei Absätzen."),
                                          QStringLiteral("* Ohne Nummer.")}));
    // The marks are raised, in the text and before the note.
    const std::vector<QTextBlock> blocks = Blocks(*doc);
    QTextCursor c(blocks[0]);
    // charFormat reports the character before the cursor, so position 13 tests index 12, the "1"
    // right after the twelve characters of "Erster Satz.".
    c.setPosition(blocks[0].position() + 13);
    EXPECT_EQ(c.charFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);
    // Position 1 tests the note's leading "1". Position 3 tests the "D" of "Die", which must be
    // back to normal alignment.
    c.setPosition(blocks[2].position() + 1);
    EXPECT_EQ(c.charFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);
    c.setPosition(blocks[2].position() + 3);
    EXPECT_EQ(c.charFormat().verticalAlignment(), QTextCharFormat::AlignNormal);
    expectFixedPoint(rtf);
}

TEST(RtfForeign, FieldsKeepTheirInstructionAndAreWrittenBack)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard "
        "Seite {\\field{\\*\\fldinst { PAGE }}{\\fldrslt }} von {\\field{\\*\\fldinst NUMPAGES}}, "
        "Stand {\\field{\\*\\fldinst {DATE \\\\@ \"dd.MM.yyyy\"}}{\\fldrslt {\\b 01.02.2020}}}, "
        "Formel {\\field{\\*\\fldinst {EQ \\\\f(1,2)}}{\\fldrslt {}}} und "
        "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}{\\fldrslt Verweis}}\\par}";
    const auto doc = ReadRtf(rtf);
    // A field with an empty or absent result shows its instruction as text, without the spaces
    // around " PAGE ", and the doubled backslash of the source reads as one.
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("Seite PAGE von NUMPAGES, Stand 01.02.2020, Formel EQ \\f(1,2) und Verweis"));
    const struct
    {
        const char *text;
        const char *instruction;
    } fields[] = {{"PAGE", "PAGE"}, {"NUMPAGES", "NUMPAGES"}, {"01.02.2020", "DATE \\@ \"dd.MM.yyyy\""},
                  {"EQ", "EQ \\f(1,2)"}, {"Seite", ""}, {"Verweis", ""}};
    // Every listed text carries its field's instruction as a char-format property. Text outside
    // any field ("Seite") and the hyperlink's text carry an empty one, and the link target goes to
    // anchorHref instead.
    for (const auto &f : fields)
        EXPECT_EQ(FormatAt(*doc, QString::fromUtf8(f.text)).stringProperty(kFieldInstructionProperty),
                  QString::fromUtf8(f.instruction)) << f.text;
    // A stored result keeps its own formatting, here the \b inside \fldrslt.
    EXPECT_TRUE(FormatAt(*doc, QStringLiteral("01.02")).font().bold());
    EXPECT_EQ(FormatAt(*doc, QStringLiteral("Verweis")).anchorHref(), QStringLiteral("https://example.org/"));

    const QByteArray written = RtfWriter::toRtf(doc.get());
    // Each instruction is written as one group right after \fldinst, with the padding spaces
    // dropped and backslashes escaped again.
    for (const char *inst : {"\\fldinst{PAGE}}", "\\fldinst{NUMPAGES}}", "\\fldinst{DATE \\\\@ \"dd.MM.yyyy\"}}",
                             "\\fldinst{EQ \\\\f(1,2)}}", "\\fldinst{HYPERLINK \"https://example.org/\"}}"})
        EXPECT_TRUE(written.contains(inst)) << inst << "\n" << written.toStdString();
    // Five fields in, five out: neither \fldinst nor \fldrslt contains "\field", so the count sees
    // each field group once.
    EXPECT_EQ(written.count("\\field"), 5);
    expectFixedPoint(rtf);
}

TEST(RtfForeign, MultiLevelListsNumberAsTheirLevelTextSays)
{
    // Level 1 "1.", level 2 "1.1", level 3 "1.1.1" in upper-case letters: "1.1.A".
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}"
        "{\\*\\listtable{\\list\\listtemplateid1"
        "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}"
        "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'03\\'00.\\'01;}{\\levelnumbers\\'01\\'03;}\\fi-360\\li1440}"
        "{\\listlevel\\levelnfc3\\levelstartat1{\\leveltext\\'05\\'00.\\'01.\\'02;}{\\levelnumbers\\'01\\'03\\'05;}\\fi-360\\li2160}"
        "\\listid7}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
        "\\pard{\\listtext 1.\\tab}\\ls1\\ilvl0 Eins\\par"
        "\\pard{\\listtext 1.1\\tab}\\ls1\\ilvl1 Eins eins\\par"
        "\\pard{\\listtext 1.2\\tab}\\ls1\\ilvl1 Eins zwei\\par"
        "\\pard{\\listtext 1.2.A\\tab}\\ls1\\ilvl2 Tief\\par"
        "\\pard{\\listtext 1.2.B\\tab}\\ls1\\ilvl2 Tiefer\\par"
        "\\pard{\\listtext 2.\\tab}\\ls1\\ilvl0 Zwei\\par"
        "\\pard{\\listtext 2.1\\tab}\\ls1\\ilvl1 Zwei eins\\par"
        "\\pard{\\listtext 2.1.A\\tab}\\ls1\\ilvl2 Unten\\par"
        "\\pard Kein Punkt\\par}";
    // Each label joins a level's own number to those of its parents. Numbering at a level starts
    // again under a new parent, as "2.1" follows "1.2.B", and a paragraph without \ls gets no
    // label.
    const QStringList expected = {QStringLiteral("1. Eins"),     QStringLiteral("1.1 Eins eins"),
                                  QStringLiteral("1.2 Eins zwei"), QStringLiteral("1.2.A Tief"),
                                  QStringLiteral("1.2.B Tiefer"), QStringLiteral("2. Zwei"),
                                  QStringLiteral("2.1 Zwei eins"), QStringLiteral("2.1.A Unten"),
                                  QStringLiteral("Kein Punkt")};
    const auto doc = ReadRtf(rtf);
    EXPECT_EQ(labelsAndTexts(*doc), expected);
    // labelOf derives the labels afresh, so matching after a save shows the levels and their
    // formats survive the writer.
    const auto again = ReadRtf(RtfWriter::toRtf(doc.get()));
    EXPECT_EQ(labelsAndTexts(*again), expected);
    expectFixedPoint(rtf);
}

TEST(RtfForeign, RawDoubleByteTextKeepsTrailBytesThatLookLikeRtf)
{
    // Shift-JIS written as raw bytes: the second byte of 表, ソ, 予 and 十 is "\", that of ＋
    // "{" and that of ± "}". A \par right after such a character is still a paragraph end.
    const QByteArray rtf = QByteArray("{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 Mincho;}"
                                      "{\\f1\\fswiss\\fcharset0 Arial;}}\\f0 ")
                           + QByteArray::fromHex("955c8ea6835c83748367817b817d") + "\\par "
                           + QByteArray::fromHex("975c92e8") + "{\\f1 ascii \\{x\\}} "
                           + QByteArray::fromHex("8f5c") + "\\par}";
    const auto doc = ReadRtf(rtf);
    // Two paragraphs, no more: the \par after a character whose second byte is a backslash still
    // ends the first, and the escaped \{x\} of the Arial group comes out as literal braces.
    EXPECT_EQ(Outline(*doc), (QStringList{QStringLiteral("表示ソフト＋±"), QStringLiteral("予定ascii {x} 十")}));
    expectFixedPoint(rtf);
}

// A cell spanning columns, as the writer writes it and as word processors do: saving it again
// and again adds nothing to it.
TEST(RtfForeign, MergedCellsStayAsTheyAreOverSaves)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("vorher"));
    QTextTable *table = c.insertTable(3, 4);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("breit"));
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("a"));
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("hoch"));
    table->cellAt(1, 3).firstCursorPosition().insertText(QStringLiteral("d"));
    table->cellAt(2, 0).firstCursorPosition().insertText(QStringLiteral("x"));
    // Row 0 becomes one cell over all four columns, and (1,1) spans two rows and two columns, so
    // "hoch" covers (1,1), (1,2), (2,1) and (2,2).
    table->mergeCells(0, 0, 1, 4);
    table->mergeCells(1, 1, 2, 2);
    const QByteArray rtf = RtfWriter::toRtf(&doc);
    const auto read = ReadRtf(rtf);
    // Outline repeats a merged cell's text in every column it covers. The last, empty string is
    // the paragraph that follows the table.
    EXPECT_EQ(Outline(*read), (QStringList{QStringLiteral("vorher"),
                                           QStringLiteral("[breit|breit|breit|breit\na|hoch|hoch|d\nx|hoch|hoch|]"),
                                           QString()}));
    expectFixedPoint(rtf);

    // The same shape as a word processor writes it, with \clmgf/\clmrg cells of their own.
    const QByteArray foreign =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}"
        "\\trowd\\clmgf\\cellx2000\\clmrg\\cellx4000\\clmrg\\cellx6000\\cellx8000"
        "\\pard\\intbl Kopf\\cell\\pard\\intbl\\cell\\pard\\intbl\\cell\\pard\\intbl rechts\\cell\\row"
        "\\trowd\\cellx2000\\cellx4000\\cellx6000\\cellx8000"
        "\\pard\\intbl a\\cell b\\cell c\\cell d\\cell\\row\\pard\\par}";
    // value(1) returns an empty string when the outline has no second entry, so a lost table fails
    // the comparison instead of reading past the list.
    EXPECT_EQ(Outline(*ReadRtf(foreign)).value(1), QStringLiteral("[Kopf|Kopf|Kopf|rechts\na|b|c|d]"));
    expectFixedPoint(foreign);
}
