#include "platform/rtf/listchain.h"
#include "rtftest.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>

#include <gtest/gtest.h>

namespace {

// A numbered list of n items as older writers store it (\pn) or as word processors do (\ls).
QByteArray NumberedRtf(int n, bool listTable)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n";
    if (listTable)
        rtf += "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1"
               "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid1}}"
               "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\r\n";
    rtf += "\\pard before\\par\r\n";
    for (int i = 1; i <= n; ++i) {
        const QByteArray no = QByteArray::number(i);
        if (listTable)
            rtf += "{\\listtext\\f0 " + no + ".\\tab}\\ls1\\ilvl0\\fi-360\\li720 ";
        else
            rtf += "{\\pntext\\f0 " + no + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent360{\\pntxta .}}"
                   "\\fi-360\\li720 ";
        rtf += "item " + no + "\\par\r\n";
    }
    return rtf + "\\pard after\\par}";
}

// The label every list item of the document shows, in document order: Qt's own for a plain
// list, the chain's number for a link.
QStringList Labels(const QTextDocument &doc)
{
    QStringList labels;
    ListChains *chains = ListChains::of(&doc);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (QTextList *list = b.textList()) {
            const int number = chains->numberOf(b);
            labels << (number > 0 ? ListLabel(list->format(), number) : list->itemText(b));
        }
    }
    return labels;
}

QStringList Expected(int from, int to)
{
    QStringList labels;
    for (int i = from; i <= to; ++i)
        labels << QStringLiteral("%1.").arg(i);
    return labels;
}

QTextBlock BlockWithText(const QTextDocument &doc, const QString &text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text() == text)
            return b;
    return {};
}

// The paragraphs of a document read from RTF with its chained items in one list of Qt's own.
void OneList(const QTextDocument &chained, QTextDocument &out)
{
    QTextCursor c(&out);
    QTextList *list = nullptr;
    for (QTextBlock b = chained.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        bf.setObjectIndex(-1); // the list is another document's
        if (b == chained.begin())
            c.setBlockFormat(bf);
        else
            c.insertBlock(bf, b.charFormat());
        c.insertText(b.text(), b.begin().fragment().charFormat());
        if (!b.textList())
            continue;
        if (list) {
            list->add(c.block());
            continue;
        }
        QTextListFormat lf = b.textList()->format();
        lf.setStyle(LabelStyle(lf));
        lf.clearProperty(kListChainProperty);
        lf.clearProperty(kListChainStyleProperty);
        lf.clearProperty(kListChainFirstProperty);
        list = c.createList(lf);
    }
}

} // namespace

TEST(ListChain, LongNumberedListsShowOneRunOfNumbers)
{
    for (const bool listTable : {false, true}) {
        SCOPED_TRACE(listTable ? "ls" : "pn");
        const auto doc = ReadRtf(NumberedRtf(1000, listTable));
        EXPECT_EQ(Labels(*doc), Expected(1, 1000));
        // Bounded links, none drawn by Qt with numbers of its own, all of one chain.
        QTextList *first = BlockWithText(*doc, QStringLiteral("item 1")).textList();
        QTextList *last = BlockWithText(*doc, QStringLiteral("item 1000")).textList();
        ASSERT_TRUE(first && last);
        EXPECT_NE(first, last);
        EXPECT_LE(first->count(), 8);
        EXPECT_EQ(first->format().style(), QTextListFormat::ListStyleUndefined);
        EXPECT_EQ(LabelStyle(last->format()), QTextListFormat::ListDecimal);
        EXPECT_EQ(last->format().intProperty(kListChainProperty), first->format().intProperty(kListChainProperty));
        EXPECT_EQ(BlockWithText(*doc, QStringLiteral("after")).textList(), nullptr);
    }
    // A short list stays a list of Qt's own.
    const auto doc = ReadRtf(NumberedRtf(8, false));
    QTextList *list = BlockWithText(*doc, QStringLiteral("item 8")).textList();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(IsChainLink(list->format()));
    EXPECT_EQ(list->count(), 8);
    EXPECT_EQ(Labels(*doc), Expected(1, 8));
}

TEST(ListChain, LabelsAreWrittenAsQtWritesThem)
{
    struct Case { QTextListFormat::Style style; const char *prefix; const char *suffix; };
    const Case cases[] = {{QTextListFormat::ListDecimal, "", nullptr},
                          {QTextListFormat::ListLowerAlpha, "(", ")"},
                          {QTextListFormat::ListUpperAlpha, "", "."},
                          {QTextListFormat::ListLowerRoman, "", ""},
                          {QTextListFormat::ListUpperRoman, "Nr. ", ":"}};
    constexpr int kItems = 800; // beyond "zz" and past the roman hundreds
    for (const Case &c : cases) {
        QTextDocument doc;
        QTextCursor cursor(&doc);
        QTextListFormat lf;
        lf.setStyle(c.style);
        lf.setNumberPrefix(QString::fromUtf8(c.prefix));
        if (c.suffix)
            lf.setNumberSuffix(QString::fromUtf8(c.suffix));
        QTextList *list = cursor.createList(lf);
        for (int i = 1; i < kItems; ++i)
            cursor.insertBlock();
        const QTextListFormat link = NewChainFormat(lf);
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const int number = list->itemNumber(b) + 1;
            ASSERT_EQ(ListLabel(lf, number), list->itemText(b)) << int(c.style) << " " << number;
            ASSERT_EQ(ListLabel(link, number), list->itemText(b)) << int(c.style) << " " << number;
        }
    }
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    EXPECT_EQ(ListLabel(bullets, 3), QString());
}

TEST(ListChain, WrittenAsOneListAndReadBackTheSame)
{
    const auto doc = ReadRtf(NumberedRtf(1000, false));
    const QByteArray rtf = RtfWriter::toRtf(doc.get());
    EXPECT_EQ(rtf.count("{\\listoverride"), 1) << rtf.left(2000).constData();
    EXPECT_EQ(rtf.count("\\ls1\\ilvl0"), 1000);
    EXPECT_TRUE(rtf.contains("{\\pntext\\f0 1000.\\tab}")) << rtf.right(2000).constData();
    EXPECT_TRUE(rtf.contains("\\pnstart1000")) << rtf.right(2000).constData();
    EXPECT_TRUE(rtf.contains("\\levelnfc0"));
    const auto back = ReadRtf(rtf);
    EXPECT_EQ(Labels(*back), Expected(1, 1000));
    EXPECT_EQ(RtfWriter::toRtf(back.get()), rtf);

    // Exactly what one list of Qt's own with these items gives.
    const auto some = ReadRtf(NumberedRtf(150, true));
    QTextDocument one;
    OneList(*some, one);
    EXPECT_EQ(RtfWriter::toRtf(some.get()), RtfWriter::toRtf(&one));
}

// Edits of every kind renumber the items after them, as in one list; undo brings the numbers
// back.
TEST(ListChain, EditsRenumberTheLinksAfterThem)
{
    const auto doc = ReadRtf(NumberedRtf(300, false));
    doc->setUndoRedoEnabled(true);
    ListChains *chains = ListChains::of(doc.get());
    int changes = 0;
    QObject::connect(chains, &ListChains::numbersChanged, [&] { ++changes; });
    QTextCursor c(doc.get());

    // A new item in the first link.
    c.setPosition(BlockWithText(*doc, QStringLiteral("item 10")).position() + 7);
    c.insertBlock();
    c.insertText(QStringLiteral("new"));
    EXPECT_EQ(Labels(*doc), Expected(1, 301));
    EXPECT_EQ(chains->numberOf(BlockWithText(*doc, QStringLiteral("new"))), 11);
    EXPECT_EQ(chains->numberOf(BlockWithText(*doc, QStringLiteral("item 300"))), 301);
    EXPECT_GT(changes, 0);

    // A whole link and more removed: items 60 to 140.
    c.setPosition(BlockWithText(*doc, QStringLiteral("item 60")).position());
    c.setPosition(BlockWithText(*doc, QStringLiteral("item 141")).position(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    EXPECT_EQ(Labels(*doc), Expected(1, 220));
    EXPECT_EQ(chains->numberOf(BlockWithText(*doc, QStringLiteral("item 141"))), 61);

    // One item out of its list; then the first link removed whole (the removal above left
    // "item 141" as its last item), its first number stays with the chain.
    const QTextBlock five = BlockWithText(*doc, QStringLiteral("item 5"));
    five.textList()->remove(five);
    EXPECT_EQ(Labels(*doc), Expected(1, 219));
    const QTextBlock end = BlockWithText(*doc, QStringLiteral("item 141"));
    c.setPosition(BlockWithText(*doc, QStringLiteral("before")).position() + 6);
    c.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    EXPECT_EQ(doc->begin().text(), QStringLiteral("before"));
    EXPECT_EQ(chains->numberOf(BlockWithText(*doc, QStringLiteral("item 142"))), 1);
    EXPECT_EQ(Labels(*doc), Expected(1, 159));

    while (doc->isUndoAvailable())
        doc->undo();
    EXPECT_EQ(Labels(*doc), Expected(1, 300));
    EXPECT_EQ(chains->numberOf(BlockWithText(*doc, QStringLiteral("item 300"))), 300);
}

// The labels of a chain are drawn where and as Qt draws those of one long list.
TEST(ListChain, LabelsAreDrawnAsQtDrawsThem)
{
    constexpr int kItems = 150;
    const auto chained = ReadRtf(NumberedRtf(kItems, false));
    // The same paragraphs in one list of Qt's own.
    QTextDocument plain;
    OneList(*chained, plain);
    const QTextList *list = BlockWithText(plain, QStringLiteral("item 1")).textList();
    ASSERT_EQ(plain.toPlainText(), chained->toPlainText());
    ASSERT_EQ(list->count(), kItems);

    // selected: from one place in a text to another, as a user selects (none when from is empty).
    struct Range { QString from; int fromOffset; QString to; int toOffset; };
    const auto render = [](QTextDocument &doc, int top, bool labels, const Range &selected = {}) {
        doc.setTextWidth(400);
        QImage image(400, 500, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.translate(0, -top);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = QRectF(0, top, 400, 500);
        ctx.palette.setColor(QPalette::Text, Qt::black);
        if (!selected.from.isEmpty()) {
            QAbstractTextDocumentLayout::Selection sel;
            sel.cursor = QTextCursor(&doc);
            sel.cursor.setPosition(BlockWithText(doc, selected.from).position() + selected.fromOffset);
            sel.cursor.setPosition(BlockWithText(doc, selected.to).position() + selected.toOffset, QTextCursor::KeepAnchor);
            sel.format.setBackground(Qt::darkBlue);
            sel.format.setForeground(Qt::yellow);
            ctx.selections << sel;
        }
        doc.documentLayout()->draw(&p, ctx);
        if (labels)
            DrawListChainLabels(&p, &doc, ctx.clip, Qt::black, ctx.selections);
        return image;
    };
    // The page with the items around 100, where the labels grow a digit.
    const auto topOf = [](QTextDocument &doc) {
        doc.setTextWidth(400);
        return int(doc.documentLayout()->blockBoundingRect(BlockWithText(doc, QStringLiteral("item 95"))).top());
    };
    const int top = topOf(plain);
    ASSERT_EQ(topOf(*chained), top);
    const QImage expected = render(plain, top, false);
    EXPECT_TRUE(render(*chained, top, true) == expected);
    EXPECT_FALSE(render(*chained, top, false) == expected); // Qt alone draws no numbers there

    // Selected items: from inside one item, from an item's start, up to the start of the next.
    const Range ranges[] = {{"item 97", 2, "item 103", 3},
                            {"item 97", 0, "item 103", 8},
                            {"item 96", 8, "item 104", 0}};
    for (const Range &r : ranges) {
        SCOPED_TRACE((r.from + " " + QString::number(r.fromOffset) + " .. " + r.to).toStdString());
        EXPECT_TRUE(render(*chained, top, true, r) == render(plain, top, false, r));
    }

    // Right to left: the labels stand right of the text.
    for (QTextDocument *doc : {chained.get(), &plain}) {
        QTextCursor all(doc);
        all.select(QTextCursor::Document);
        QTextBlockFormat rtl;
        rtl.setLayoutDirection(Qt::RightToLeft);
        all.mergeBlockFormat(rtl);
    }
    EXPECT_TRUE(render(*chained, top, true) == render(plain, top, false));
    EXPECT_TRUE(render(*chained, top, true, ranges[0]) == render(plain, top, false, ranges[0]));
}

// HTML knows no chains: their items become paragraphs that begin with their numbers.
TEST(ListChain, HtmlKeepsTheNumbersAsText)
{
    const auto doc = ReadRtf(NumberedRtf(150, true));
    QTextCursor c(doc.get());
    c.setPosition(BlockWithText(*doc, QStringLiteral("item 100")).position());
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QTextDocument back;
    back.setHtml(HtmlWithListNumbers(c));
    const QTextBlock hundred = BlockWithText(back, QStringLiteral("100. item 100"));
    ASSERT_TRUE(hundred.isValid()) << back.toPlainText().left(200).toStdString();
    EXPECT_TRUE(BlockWithText(back, QStringLiteral("150. item 150")).isValid());
    EXPECT_EQ(hundred.textList(), nullptr);
    EXPECT_GT(hundred.blockFormat().indent(), 0);
    EXPECT_EQ(Labels(*doc), Expected(1, 150)); // the document itself stays as it was

    // Without chains it is Qt's own HTML.
    const auto small = ReadRtf(NumberedRtf(5, true));
    QTextCursor all(small.get());
    all.select(QTextCursor::Document);
    EXPECT_EQ(HtmlWithListNumbers(all), all.selection().toHtml());
}
