/*
 * Tests for the rich-text helpers: ruler marker geometry, paragraph indents, character and
 * paragraph formatting, bullets and numbering, selection state, the attribute clipboard, find and
 * replace, table-size parsing and the table commands. Most tests build a small QTextDocument
 * through Doc, select a range with select(), call one helper on that cursor and read the formats
 * back, either through the document's blocks or through CurrentState. The long-list test loads RTF
 * instead and checks the item numbers that ListChains reports as items move in and out of the
 * chain.
 */
#include "richtext/findreplace.h"
#include "richtext/richformat.h"
#include "platform/rtf/listchain.h"
#include "platform/rtf/rtfreader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

// Arial at 13 px; the font-size test expects CurrentState to report it as 10 pt, and the family
// test expects unformatted text to read back as Arial.
QFont defaultFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    return f;
}

// A document with the given paragraphs and a cursor selecting [from, to).
struct Doc
{
    QTextDocument doc;
    // Declared after doc on purpose: members are built in order, so the document exists before the
    // cursor is bound to it.
    QTextCursor cursor{&doc};
    explicit Doc(const QString &text)
    {
        // The same font the tests pass to CurrentState as the default, so text nobody formatted
        // reads back as that font.
        doc.setDefaultFont(defaultFont());
        doc.setPlainText(text);
    }
    QTextCursor &select(int from, int to)
    {
        // The anchor goes to from and the position to to; a from larger than to gives a backward
        // selection, which the line-and-column test relies on.
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        return cursor;
    }
    QTextCharFormat at(int pos) const
    {
        // const_cast only because QTextCursor takes a non-const document; the cursor just reads.
        QTextCursor c(const_cast<QTextDocument *>(&doc));
        // A cursor's char format is that of the character before it, so pos + 1 reads the
        // character at pos: in "plain bold plain", at(6) reads the b of "bold".
        c.setPosition(pos + 1);
        return c.charFormat();
    }
};

} // namespace

TEST(RulerGeometry, MarkersStandWhereTheIndentsSay)
{
    // Each row holds the indents in points (first, left, right), the ruler width in pixels and the
    // expected marker pixels. They fit 2 + pt × 4/3 from the left and width − 14 − pt × 4/3 from
    // the right: first 30 pt gives 2 + 40 = 42, left 15 on top of it gives 2 + 60 = 62, right 12
    // on 600 gives 600 − 14 − 16 = 570.
    struct Row { ParaIndents in; int width; int first, left, right; };
    const Row rows[] = {
        {{0, 0, 0}, 600, 2, 2, 586},
        {{30, 15, 12}, 600, 42, 62, 570},
        {{10, -10, 0}, 400, 15, 2, 386},
    };
    for (const Row &r : rows) {
        const RulerMarkers m = MarkerPositions(r.in, r.width);
        EXPECT_EQ(m.first, r.first);
        EXPECT_EQ(m.left, r.left);
        EXPECT_EQ(m.right, r.right);
    }
}

TEST(RulerGeometry, DroppedMarkerGivesIndentInPoints)
{
    // Left marker centred at 66 px with no first indent: 45 pt.
    EXPECT_EQ(LeftIndentAt(66 - 4, 4, 0), 45);
    // The left indent is measured from the first indent: the same drop with a first indent of 20
    // gives 45 − 20 = 25.
    EXPECT_EQ(LeftIndentAt(66 - 4, 4, 20), 25);
    // Pixel 2 is the zero point of the ruler, matching the first row of the marker table.
    EXPECT_EQ(FirstIndentAt(2, 4), 0);
    EXPECT_EQ(RightIndentAt(586, 4, 600), 0);
}

TEST(RulerGeometry, ClickingAMarkerWithoutMovingKeepsTheIndent)
{
    // A grid of first indents 0..56 in steps of 7 and right indents 0..40 in steps of 5 checks
    // that fractional pixel positions (7 pt is 9.33 px) survive rounding both ways.
    for (int first = 0; first <= 60; first += 7)
        for (int right = 0; right <= 40; right += 5) {
            const ParaIndents in{first, 11, right};
            const RulerMarkers m = MarkerPositions(in, 640);
            const int f = FirstIndentAt(m.first, 4);
            EXPECT_EQ(f, first);
            // The left indent can only be read back once the first indent is known, because it is
            // stored relative to it.
            EXPECT_EQ(LeftIndentAt(m.left, 4, f), in.left);
            EXPECT_EQ(RightIndentAt(m.right, 4, 640), right);
        }
}

TEST(ParagraphIndentsTest, SetAndReadBackPerParagraph)
{
    Doc d(QStringLiteral("one\ntwo"));
    // Positions 0..2 lie inside "one", so only the first paragraph is changed here.
    QTextCursor &c = d.select(0, 2);
    SetParagraphIndents(c, {20, 10, 5});
    const QTextBlock b0 = d.doc.firstBlock();
    EXPECT_EQ(ParagraphIndents(b0.blockFormat()), (ParaIndents{20, 10, 5}));
    // Stored in pixels: following lines at 30 pt = 40 px, the first line 10 pt = 13.3 px back.
    EXPECT_NEAR(b0.blockFormat().leftMargin(), 40.0, 1e-9);
    EXPECT_NEAR(b0.blockFormat().textIndent(), -40.0 / 3, 1e-9);

    // Give the second paragraph its own first indent, then change only the left part of both.
    QTextCursor &second = d.select(5, 5);
    // The last argument limits which parts are written: ipFirst sets only the first indent of the
    // second paragraph.
    SetParagraphIndents(second, {6, 0, 0}, ipFirst);
    // Positions 0..7 span both paragraphs; ipLeft replaces only the left part, so each paragraph
    // keeps its own first and right indent.
    SetParagraphIndents(d.select(0, 7), {0, 3, 0}, ipLeft);
    EXPECT_EQ(ParagraphIndents(d.doc.firstBlock().blockFormat()), (ParaIndents{20, 3, 5}));
    EXPECT_EQ(ParagraphIndents(d.doc.lastBlock().blockFormat()), (ParaIndents{6, 3, 0}));
}

TEST(ParagraphIndentsTest, TextIsNotPushedOffTheEdges)
{
    Doc d(QStringLiteral("x"));
    // Negative first and right indents become 0.
    SetParagraphIndents(d.select(0, 0), {-5, -8, -3});
    EXPECT_EQ(ParagraphIndents(d.doc.firstBlock().blockFormat()), (ParaIndents{0, 0, 0}));
    // The left part may be negative, but only down to minus the first indent, so the following
    // lines never start left of the edge: −30 with a first indent of 10 becomes −10.
    SetParagraphIndents(d.select(0, 0), {10, -30, 0});
    EXPECT_EQ(ParagraphIndents(d.doc.firstBlock().blockFormat()), (ParaIndents{10, -10, 0}));
}

TEST(CharFormatting, AppliesToTheSelectionOnly)
{
    // "bold" occupies positions 6 to 9; the selection 6..10 covers exactly that word.
    Doc d(QStringLiteral("plain bold plain"));
    SetBold(d.select(6, 10), true);
    SetItalic(d.select(6, 10), true);
    SetUnderline(d.select(6, 10), true);
    EXPECT_TRUE(d.at(6).font().bold());
    EXPECT_TRUE(d.at(9).fontItalic());
    EXPECT_TRUE(d.at(9).fontUnderline());
    // Positions 4 and 11 lie in the unselected words on either side.
    EXPECT_FALSE(d.at(4).font().bold());
    EXPECT_FALSE(d.at(11).font().bold());

    const SelectionState s = CurrentState(d.select(6, 10), defaultFont());
    EXPECT_TRUE(s.bold && s.italic && s.underline);
    SetBold(d.select(6, 10), false);
    EXPECT_FALSE(d.at(7).font().bold());
    EXPECT_FALSE(CurrentState(d.select(6, 10), defaultFont()).bold);
}

TEST(CharFormatting, WithoutSelectionAppliesToWhatIsTypedNext)
{
    Doc d(QStringLiteral("ab"));
    QTextCursor &c = d.select(1, 1);
    // With a collapsed cursor the format goes to the cursor itself, so only the X typed next is
    // bold; "a" stays at 0 and "b" moves to 2.
    SetBold(c, true);
    c.insertText(QStringLiteral("X"));
    EXPECT_TRUE(d.at(1).font().bold());
    EXPECT_FALSE(d.at(0).font().bold());
    EXPECT_FALSE(d.at(2).font().bold());
}

TEST(CharFormatting, FontSizeTakesOnlyWholeNumbers)
{
    Doc d(QStringLiteral("text"));
    EXPECT_EQ(CurrentState(d.select(0, 4), defaultFont()).pointSize, 10);   // 13 px
    // Empty, non-numeric, fractional, zero and negative sizes are all refused and leave the size
    // at 10.
    for (const char *bad : {"", "abc", "12.5", "0", "-3"}) {
        EXPECT_FALSE(SetFontSize(d.select(0, 4), QString::fromLatin1(bad))) << bad;
        EXPECT_EQ(CurrentState(d.select(0, 4), defaultFont()).pointSize, 10) << bad;
    }
    // Surrounding spaces are trimmed before the number is read.
    EXPECT_TRUE(SetFontSize(d.select(0, 4), QStringLiteral(" 14 ")));
    EXPECT_EQ(CurrentState(d.select(0, 4), defaultFont()).pointSize, 14);
    // The family changes only on 0..2, so "t" at 3 keeps Arial.
    SetFontFamily(d.select(0, 2), QStringLiteral("Courier New"));
    EXPECT_EQ(CurrentState(d.select(0, 2), defaultFont()).family, QStringLiteral("Courier New"));
    EXPECT_EQ(CurrentState(d.select(3, 4), defaultFont()).family, QStringLiteral("Arial"));
}

TEST(ParagraphFormatting, AlignmentTagsAndBullets)
{
    Doc d(QStringLiteral("one\ntwo\nthree"));
    // The tags are set in turn and read back; the final 0 checks that an alignment can be set
    // back.
    const int tags[] = {0, 1, 2, 0};
    for (int tag : tags) {
        SetAlignment(d.select(0, 0), tag);
        EXPECT_EQ(CurrentState(d.select(0, 0), defaultFont()).alignment, tag);
    }
    // Masking with AlignHorizontal_Mask drops the vertical bits, so the second paragraph shows it
    // kept the default left alignment.
    EXPECT_EQ(d.doc.firstBlock().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);   // only the paragraph of the cursor

    // Position 6 is inside "two", so the selection touches the first two paragraphs and both join
    // one list.
    SetBullets(d.select(0, 6), true);   // first two paragraphs
    EXPECT_TRUE(CurrentState(d.select(0, 0), defaultFont()).bullets);
    EXPECT_TRUE(CurrentState(d.select(5, 5), defaultFont()).bullets);
    // "three" starts at position 8, so position 9 lies in the third paragraph.
    EXPECT_FALSE(CurrentState(d.select(9, 9), defaultFont()).bullets);
    EXPECT_EQ(d.doc.firstBlock().textList(), d.doc.firstBlock().next().textList());
    // A third paragraph joins the same list.
    SetBullets(d.select(9, 9), true);
    EXPECT_EQ(d.doc.lastBlock().textList(), d.doc.firstBlock().textList());
    EXPECT_EQ(d.doc.firstBlock().textList()->count(), 3);

    // Taking the bullet off the middle paragraph also resets its indent to 0, while the first
    // paragraph stays in the list.
    SetBullets(d.select(5, 5), false);
    EXPECT_FALSE(CurrentState(d.select(5, 5), defaultFont()).bullets);
    EXPECT_EQ(d.doc.firstBlock().next().blockFormat().indent(), 0);
    EXPECT_TRUE(CurrentState(d.select(0, 0), defaultFont()).bullets);
}

// The bullet button on items of a long numbered list (held as a chain of short lists): the items
// become bullets, off again plain paragraphs, and the numbers after them close up, as in one list.
TEST(ParagraphFormatTest, BulletButtonOnItemsOfALongNumberedList)
{
    // Forty paragraphs with paragraph-level numbering, each carrying its own \pntext number; per
    // the comment above, the reader holds them as a chain of short lists.
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ";
    for (int i = 1; i <= 40; ++i)
        rtf += "{\\pntext " + QByteArray::number(i) + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}\\li720 item "
               + QByteArray::number(i) + "\\par ";
    QTextDocument doc;
    RtfReader::read(rtf + "}", &doc);
    ListChains *chains = ListChains::of(&doc);
    const auto item = [&](int i) { return doc.findBlockByNumber(i - 1); };
    // Item 40 numbered 40 shows that the chain numbers across its links as one list.
    ASSERT_EQ(chains->numberOf(item(40)), 40);

    QTextCursor c(item(20));
    SetBullets(c, true);
    EXPECT_TRUE(CurrentState(c, defaultFont()).bullets);
    // A bulleted item has no number (0), and the numbers after it close up: item 21 becomes 20 and
    // item 40 becomes 39.
    EXPECT_EQ(chains->numberOf(item(20)), 0);
    EXPECT_EQ(chains->numberOf(item(21)), 20);
    EXPECT_EQ(chains->numberOf(item(40)), 39);
    // Switching the bullet off leaves a plain paragraph outside any list, and the items after it
    // stay closed up.
    SetBullets(c, false);
    EXPECT_EQ(item(20).textList(), nullptr);
    EXPECT_EQ(chains->numberOf(item(40)), 39);

    // A whole link and parts of its neighbours.
    c.setPosition(item(12).position());
    c.setPosition(item(36).position(), QTextCursor::KeepAnchor);
    SetBullets(c, true);
    EXPECT_EQ(item(12).textList(), item(36).textList());
    EXPECT_EQ(chains->numberOf(item(11)), 11);
    // Items 1..11 keep 1..11, items 12..36 are now bullets, so item 37 follows as 12 and item 40
    // as 15.
    EXPECT_EQ(chains->numberOf(item(37)), 12);
    EXPECT_EQ(chains->numberOf(item(40)), 15);
}

TEST(SelectionStateTest, LineAndColumnOfTheSelectionStart)
{
    Doc d(QStringLiteral("first\nsecond line"));
    SelectionState s = CurrentState(d.select(0, 0), defaultFont());
    EXPECT_EQ(s.line, 1);
    EXPECT_EQ(s.column, 1);
    s = CurrentState(d.select(13, 9), defaultFont());   // backwards selection: start counts
    EXPECT_EQ(s.line, 2);
    EXPECT_EQ(s.column, 4);
}

TEST(AttributeClipboard, CopiesFaceSizeStyleAndColour)
{
    Doc d(QStringLiteral("source target"));
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("Times New Roman")});
    f.setFontPointSize(18);
    f.setFontItalic(true);
    f.setForeground(Qt::red);
    // Only "source" gets the face, size, italic and colour that the copy must carry over.
    d.select(0, 6).mergeCharFormat(f);
    const QTextCharFormat a = CopyAttributes(d.select(0, 6), defaultFont());
    PasteAttributes(d.select(7, 13), a);
    const QTextCharFormat t = d.at(8);
    EXPECT_EQ(t.font().family(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(int(t.fontPointSize()), 18);
    EXPECT_TRUE(t.fontItalic());
    // The source was not bold, so the pasted format must not turn bold on.
    EXPECT_FALSE(t.font().bold());
    EXPECT_EQ(t.foreground().color(), QColor(Qt::red));
    // An empty clipboard changes nothing.
    PasteAttributes(d.select(0, 6), QTextCharFormat());
    EXPECT_EQ(int(d.at(1).fontPointSize()), 18);
}

TEST(FindText, OptionsDecideWhatMatches)
{
    // FindOptions are case-sensitive, whole-word and backwards, as the rows show. Case-sensitive
    // "alpha" skips "Alpha" at 0 and finds 6; whole-word from 1 skips "alphabet" and finds 15;
    // backwards from 20 finds 15. An empty search string never matches.
    struct Row { const char *find; FindOptions o; int start; int expectAt; };
    const QString text = QStringLiteral("Alpha alphabet ALPHA");
    const Row rows[] = {
        {"alpha", {}, 0, 0},
        {"alpha", {true, false, false}, 0, 6},
        {"alpha", {false, true, false}, 1, 15},
        {"ALPHA", {true, true, false}, 0, 15},
        {"alpha", {false, false, true}, 20, 15},
        {"beta", {}, 0, -1},
        {"", {}, 0, -1},
    };
    for (const Row &r : rows) {
        Doc d(text);
        QTextCursor &c = d.select(r.start, r.start);
        const bool found = FindNext(c, QString::fromLatin1(r.find), r.o);
        EXPECT_EQ(found, r.expectAt >= 0) << r.find;
        if (found)
            EXPECT_EQ(c.selectionStart(), r.expectAt) << r.find;
        else
            EXPECT_EQ(c.position(), r.start) << r.find;
    }
}

TEST(FindText, RepeatedFindWalksThroughTheHits)
{
    Doc d(QStringLiteral("a-a-a"));
    QTextCursor &c = d.select(0, 0);
    QList<int> hits;
    // Each call searches on from the previous hit's selection and returns false after the last
    // one, which ends the loop.
    while (FindNext(c, QStringLiteral("a"), {}))
        hits << c.selectionStart();
    EXPECT_EQ(hits, (QList<int>{0, 2, 4}));
}

TEST(ReplaceText, OneByOneAndAll)
{
    Doc d(QStringLiteral("cat dog cat"));
    QTextCursor &c = d.select(0, 0);
    // The first call only finds; the second replaces the found text and finds the next.
    EXPECT_TRUE(ReplaceNext(c, QStringLiteral("cat"), QStringLiteral("cow"), {}));
    EXPECT_EQ(d.doc.toPlainText(), QStringLiteral("cat dog cat"));
    EXPECT_TRUE(ReplaceNext(c, QStringLiteral("cat"), QStringLiteral("cow"), {}));
    EXPECT_EQ(d.doc.toPlainText(), QStringLiteral("cow dog cat"));
    // The third call replaces the last "cat" and returns false because no further hit remains.
    EXPECT_FALSE(ReplaceNext(c, QStringLiteral("cat"), QStringLiteral("cow"), {}));
    EXPECT_EQ(d.doc.toPlainText(), QStringLiteral("cow dog cow"));

    // A replacement that contains the searched text ends after one pass, as one undo step.
    Doc e(QStringLiteral("a b a"));
    // The count is 2, not a growing number: the inserted "aa" is not searched again.
    EXPECT_EQ(ReplaceEvery(&e.doc, QStringLiteral("a"), QStringLiteral("aa"), {}), 2);
    EXPECT_EQ(e.doc.toPlainText(), QStringLiteral("aa b aa"));
    // One undo restores the whole replace-all.
    e.doc.undo();
    EXPECT_EQ(e.doc.toPlainText(), QStringLiteral("a b a"));
    // With no match, nothing is replaced and 0 is returned.
    EXPECT_EQ(ReplaceEvery(&e.doc, QStringLiteral("x"), QStringLiteral("y"), {}), 0);
}

TEST(TableSizeTest, ReadsRowsByColumnsAndRefusesTheRest)
{
    struct Case
    {
        const char *text;
        int rows;   // 0: refused
        int columns;
    };
    // Accepted separators are x, X, * and ×, with spaces around them, and each side must be
    // between 1 and 100. Zero, 101, a missing side, a negative or comma number, empty text and
    // oversized values are refused.
    const Case cases[] = {
        {"3x4", 3, 4},     {" 2 X 5 ", 2, 5}, {"1*1", 1, 1},   {"100 x 100", 100, 100},
        {"2 × 3", 2, 3},   {"0x3", 0, 0},     {"3x0", 0, 0},   {"101x2", 0, 0},
        {"3", 0, 0},       {"x4", 0, 0},      {"-2x3", 0, 0},  {"2,5x3", 0, 0},
        {"", 0, 0},        {"99999x99999", 0, 0},
    };
    for (const Case &c : cases) {
        // fromUtf8 because the × case is not ASCII.
        const auto size = ParseTableSize(QString::fromUtf8(c.text));
        SCOPED_TRACE(c.text);
        if (c.rows == 0) {
            EXPECT_FALSE(size.has_value());
        } else {
            ASSERT_TRUE(size.has_value());
            EXPECT_EQ(size->rows, c.rows);
            EXPECT_EQ(size->columns, c.columns);
        }
    }
}

TEST(NumberingTest, NumbersParagraphsAsOneUndoStepAndJoinsTheNeighbouringList)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("a\nb\nc"));
    // Clears the insertion's undo step, so the undo calls below reach only the numbering steps.
    doc.clearUndoRedoStacks();
    c.setPosition(0);
    // 0..3 covers "a" (0) and "b" (2), not "c" at 4.
    c.setPosition(3, QTextCursor::KeepAnchor);   // a and b
    SetNumbering(c, true);
    const QTextBlock a = doc.begin(), b = a.next(), third = b.next();
    ASSERT_TRUE(a.textList());
    EXPECT_EQ(a.textList()->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(a.textList(), b.textList());
    EXPECT_EQ(third.textList(), nullptr);
    EXPECT_TRUE(CurrentState(c, doc.defaultFont()).numbered);
    EXPECT_FALSE(CurrentState(c, doc.defaultFont()).bullets);

    QTextCursor last(third);
    SetNumbering(last, true);   // continues the list: item 3, not a new list starting at 1
    EXPECT_EQ(third.textList(), a.textList());
    // itemNumber counts from 0, so 2 is the third item of the list, not a new list starting again.
    EXPECT_EQ(third.textList()->itemNumber(third), 2);

    doc.undo();
    EXPECT_EQ(doc.begin().next().next().textList(), nullptr);
    doc.undo();   // the first numbering goes in one step
    EXPECT_EQ(doc.begin().textList(), nullptr);
    EXPECT_EQ(doc.begin().next().textList(), nullptr);
}

TEST(TableCommandsTest, RowsAndColumnsAreAddedAndRemovedAroundTheCursor)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("vor"));
    // After the table is inserted, the cursor stands in cell (0, 0), after the "vor" paragraph.
    InsertTable(c, {2, 2});
    ASSERT_TRUE(c.currentTable());
    QTextTable *t = c.currentTable();
    EXPECT_EQ(t->cellAt(c).row(), 0);
    EXPECT_EQ(t->cellAt(c).column(), 0);
    c.insertText(QStringLiteral("A"));

    // The new row goes below the cursor's row, and the cursor moves into it.
    ASSERT_TRUE(TableInsertRow(c));
    EXPECT_EQ(t->rows(), 3);
    EXPECT_EQ(t->cellAt(c).row(), 1);   // the new row follows the cursor's
    ASSERT_TRUE(TableInsertColumn(c));
    EXPECT_EQ(t->columns(), 3);
    EXPECT_EQ(t->cellAt(c).column(), 1);
    // The "A" typed into the first cell stays in (0, 0) through the insertions.
    EXPECT_EQ(t->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("A"));

    // Removes the column and then the row the cursor is in (1, 1), giving back the 2 × 2 table
    // with "A" intact.
    ASSERT_TRUE(TableRemoveColumn(c));
    ASSERT_TRUE(TableRemoveRow(c));
    EXPECT_EQ(t->rows(), 2);
    EXPECT_EQ(t->columns(), 2);
    EXPECT_EQ(t->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("A"));

    // The last row gone, the table goes; the text before it stays.
    ASSERT_TRUE(TableRemoveRow(c));
    // The cursor is put back into the remaining row explicitly before the last removal.
    c = t->cellAt(0, 0).firstCursorPosition();
    ASSERT_TRUE(TableRemoveRow(c));
    EXPECT_EQ(c.currentTable(), nullptr);
    // Removing the last row removes the table's frame as well, not just its rows.
    EXPECT_EQ(doc.rootFrame()->childFrames().size(), 0);
    EXPECT_EQ(doc.toPlainText().trimmed(), QStringLiteral("vor"));

    QTextCursor outside(&doc);
    // Outside a table the commands do nothing and return false.
    EXPECT_FALSE(TableInsertRow(outside));
    EXPECT_FALSE(TableRemoveColumn(outside));
}
