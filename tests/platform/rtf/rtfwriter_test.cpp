/*
 * Checks that RtfWriter output survives a trip through RtfReader and that writing again reproduces
 * the same bytes. Each Build* function fills a cursor with one feature area, and kRoundTrips feeds
 * them through WriteThroughBuffer, the reader and Signature, a plain-text summary of formatting
 * resolved against the default font. Signature is the yardstick: two documents count as equal when
 * their signatures match, so a property it leaves out is not checked by the round trip. The other
 * tests look for exact RTF fragments, which pins down escaping, codepage, font numbering, list,
 * picture and table syntax, size conversion, error reporting and stability when saving again.
 */
#include "rtftest.h"

#include <QBuffer>
#include <QImage>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Everything the writer promises to keep, resolved against the document's default font, one
// line per paragraph and per run.
QString Signature(const QTextDocument &doc)
{
    // Properties a format leaves unset fall back to this font, so an implicit size and an explicit
    // one equal to the default give the same line.
    const QFont def = doc.defaultFont();
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        // Line height is recorded as 0 when the type is single height (0), so a leftover height
        // value under single spacing does not count as a difference.
        QString line = QStringLiteral("P align=%1 margins=%2,%3,%4,%5 indent=%6 height=%7/%8")
                           .arg(int(bf.alignment() & Qt::AlignHorizontal_Mask))
                           .arg(bf.leftMargin()).arg(bf.rightMargin()).arg(bf.topMargin())
                           .arg(bf.bottomMargin()).arg(bf.textIndent())
                           .arg(bf.lineHeightType()).arg(bf.lineHeightType() ? bf.lineHeight() : 0);
        // A cursor on the block finds the table holding it, and cellAt(position) gives the cell's
        // row and column; blocks outside tables get no cell suffix.
        if (const QTextTable *table = QTextCursor(b).currentTable()) {
            const QTextTableCell cell = table->cellAt(b.position());
            line += QStringLiteral(" cell=%1,%2").arg(cell.row()).arg(cell.column());
        }
        if (const QTextList *list = b.textList())
            line += QStringLiteral(" list=%1/%2 label=%3").arg(int(list->format().style()))
                        .arg(list->format().indent()).arg(list->itemText(b));
        // A block's length counts its separator, so length 1 means an empty paragraph; its only
        // formatting is the block char format, recorded here as the paragraph mark's size.
        if (b.length() == 1) {
            const QTextCharFormat cf = b.charFormat();
            line += QStringLiteral(" empty size=%1").arg(cf.hasProperty(QTextFormat::FontPointSize)
                                                             ? cf.fontPointSize() : def.pointSizeF());
        }
        out << line;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            // Qt merges adjacent characters with equal formats into one fragment, so two identical
            // images in a row form one fragment of length 2; the loop emits one line per image.
            if (f.isImageFormat()) {
                const QTextImageFormat img = f.toImageFormat();
                // The corner pixel tells the resources apart, since TestImage varies only that
                // pixel; the shown size falls back to the image's own size when the format gives
                // none.
                const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(img.name())).value<QImage>();
                for (int i = 0; i < frag.length(); ++i)
                    out << QStringLiteral("  image %1x%2 shown %3x%4 corner=%5")
                               .arg(image.width()).arg(image.height())
                               .arg(img.width() > 0 ? img.width() : image.width())
                               .arg(img.height() > 0 ? img.height() : image.height())
                               .arg(image.pixelColor(0, 0).name());
                continue;
            }
            // A family or size left unset resolves to the default font, so a copy that states
            // Arial and 9 pt explicitly matches an original that inherits them.
            const QString family = FamilyOf(f).isEmpty() ? def.family() : FamilyOf(f);
            const double size = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : def.pointSizeF();
            // Bold is a flag, weight above Medium, so Bold and Black both read as b=1. Colours are
            // printed only when set, which keeps "no colour" apart from black.
            out << QStringLiteral("  [%1] %2 %3 b=%4 i=%5 u=%6 s=%7 fg=%8 bg=%9 va=%10 href=%11")
                       .arg(frag.text(), family).arg(size)
                       .arg(f.fontWeight() > QFont::Medium).arg(f.fontItalic()).arg(f.fontUnderline())
                       .arg(f.fontStrikeOut())
                       .arg(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : QString())
                       .arg(f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name() : QString())
                       .arg(int(f.verticalAlignment()))
                       .arg(f.isAnchor() ? f.anchorHref() : QString());
        }
    }
    return out.join(QLatin1Char('\n'));
}

// Builds a char format from a lambda, so each insertText call below states only the properties
// that differ from an empty format.
QTextCharFormat Chars(const std::function<void(QTextCharFormat &)> &set)
{
    QTextCharFormat f;
    set(f);
    return f;
}

// Three paragraphs: the basic styles alone and combined, then colours and super/subscript, then
// font family and point sizes, including the fractional 7.5.
void BuildCharacterFormatting(QTextCursor &c)
{
    c.insertText(QStringLiteral("plain "), QTextCharFormat());
    c.insertText(QStringLiteral("bold "), Chars([](auto &f) { f.setFontWeight(QFont::Bold); }));
    c.insertText(QStringLiteral("italic "), Chars([](auto &f) { f.setFontItalic(true); }));
    c.insertText(QStringLiteral("under "), Chars([](auto &f) { f.setFontUnderline(true); }));
    c.insertText(QStringLiteral("strike "), Chars([](auto &f) { f.setFontStrikeOut(true); }));
    c.insertText(QStringLiteral("all "), Chars([](auto &f) {
        f.setFontWeight(QFont::Bold);
        f.setFontItalic(true);
        f.setFontUnderline(true);
        f.setFontStrikeOut(true);
    }));
    // A fresh empty char format for each new block keeps formatting of the previous run from
    // carrying into the next paragraph.
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText(QStringLiteral("red "), Chars([](auto &f) { f.setForeground(QColor(200, 0, 0)); }));
    c.insertText(QStringLiteral("marked "), Chars([](auto &f) { f.setBackground(QColor(255, 255, 0)); }));
    c.insertText(QStringLiteral("both "), Chars([](auto &f) {
        f.setForeground(QColor(0, 0, 200));
        f.setBackground(QColor(255, 255, 0));
    }));
    c.insertText(QStringLiteral("x"), QTextCharFormat());
    c.insertText(QStringLiteral("2"), Chars([](auto &f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); }));
    c.insertText(QStringLiteral("i"), Chars([](auto &f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); }));
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText(QStringLiteral("mono "), Chars([](auto &f) { f.setFontFamilies({QStringLiteral("Courier New")}); }));
    c.insertText(QStringLiteral("big "), Chars([](auto &f) { f.setFontPointSize(18); }));
    c.insertText(QStringLiteral("small"), Chars([](auto &f) {
        f.setFontPointSize(7.5);
        f.setFontFamilies({QStringLiteral("Times New Roman")});
    }));
}

void BuildParagraphFormatting(QTextCursor &c)
{
    // The first call passes first=true and formats the document's existing first block; every
    // later call inserts a new block, so no empty leading paragraph appears.
    const auto para = [&](const QString &text, const std::function<void(QTextBlockFormat &)> &set, bool first = false) {
        QTextBlockFormat f;
        set(f);
        if (first)
            c.setBlockFormat(f);
        else
            c.insertBlock(f);
        c.insertText(text);
    };
    para(QStringLiteral("centred"), [](auto &f) { f.setAlignment(Qt::AlignHCenter); }, true);
    para(QStringLiteral("right"), [](auto &f) { f.setAlignment(Qt::AlignRight); });
    para(QStringLiteral("justified"), [](auto &f) { f.setAlignment(Qt::AlignJustify); });
    // The positive indent here and the negative one in "hanging" cover both signs of a first-line
    // indent next to a left margin.
    para(QStringLiteral("indented"), [](auto &f) {
        f.setLeftMargin(30);
        f.setRightMargin(20);
        f.setTextIndent(25);
    });
    para(QStringLiteral("hanging"), [](auto &f) {
        f.setLeftMargin(40);
        f.setTextIndent(-20);
    });
    // This paragraph and the next two cover proportional, fixed and minimum line heights, each
    // with a different lineHeightType in the signature.
    para(QStringLiteral("spaced"), [](auto &f) {
        f.setTopMargin(10);
        f.setBottomMargin(5);
        f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    });
    para(QStringLiteral("fixed"), [](auto &f) { f.setLineHeight(20, QTextBlockFormat::FixedHeight); });
    para(QStringLiteral("minimum"), [](auto &f) { f.setLineHeight(18, QTextBlockFormat::MinimumHeight); });
}

void BuildLists(QTextCursor &c)
{
    // A null suffix leaves the list's number suffix at Qt's default; only the decimal list below
    // sets ")".
    const auto listFormat = [](QTextListFormat::Style style, int indent, const QString &suffix = QString()) {
        QTextListFormat f;
        f.setStyle(style);
        f.setIndent(indent);
        if (!suffix.isNull())
            f.setNumberSuffix(suffix);
        return f;
    };
    // Each new block gets a default block format, so it is in no list until createList or add puts
    // it into one; "between" and "end" stay outside.
    const auto para = [&](const QString &text) {
        c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        c.insertText(text, QTextCharFormat());
    };
    c.insertText(QStringLiteral("intro"), QTextCharFormat());
    para(QStringLiteral("apple"));
    // createList turns the current block ("apple") into the list's first item; add later puts
    // "pear" and "plum" in the same list, so plum follows the nested circle item and its number
    // continues.
    QTextList *bullets = c.createList(listFormat(QTextListFormat::ListDisc, 1));
    para(QStringLiteral("pear"));
    bullets->add(c.block());
    para(QStringLiteral("nested"));
    c.createList(listFormat(QTextListFormat::ListCircle, 2));
    para(QStringLiteral("plum"));
    bullets->add(c.block());
    para(QStringLiteral("between"));
    para(QStringLiteral("first"));
    // The decimal list is interrupted by a nested bullet level and then resumed with add, so
    // "second" must keep its label from the same list.
    QTextList *numbers = c.createList(listFormat(QTextListFormat::ListDecimal, 1, QStringLiteral(")")));
    para(QStringLiteral("nested bullet"));
    c.createList(listFormat(QTextListFormat::ListDisc, 2));
    para(QStringLiteral("second"));
    numbers->add(c.block());
    para(QStringLiteral("roman"));
    c.createList(listFormat(QTextListFormat::ListUpperRoman, 1));
    para(QStringLiteral("alpha"));
    c.createList(listFormat(QTextListFormat::ListLowerAlpha, 1));
    para(QStringLiteral("square"));
    c.createList(listFormat(QTextListFormat::ListSquare, 1));
    para(QStringLiteral("end"));
}

void BuildText(QTextCursor &c)
{
    // Characters outside ASCII that Windows-1252 has (umlauts, sharp s, Œ, dash, curly quotes,
    // euro, one half) test the codepage path.
    c.insertText(QStringLiteral("Grüße, Straße, Œuvre — “quoted” 5 € and ½"), QTextCharFormat());
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    // RTF special characters (braces, backslash) and characters needing their own handling: tab,
    // U+2028 line separator, no-break space and soft hyphen.
    c.insertText(QStringLiteral("braces {x} back\\slash tab\there line\u2028break nb\u00A0sp soft\u00ADhyphen"), QTextCharFormat());
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText(QStringLiteral("Ωμέγα Привет 中文 ") + QString::fromUcs4(U"\U0001F600 end"), QTextCharFormat());
}

void BuildLinks(QTextCursor &c)
{
    c.insertText(QStringLiteral("see "), QTextCharFormat());
    QTextCharFormat link;
    link.setAnchor(true);
    // The target holds '?', '&' and a backslash, so the writer has to escape it inside the field
    // instruction without breaking the URL.
    link.setAnchorHref(QStringLiteral("https://example.org/path?q=1&r=\\x"));
    link.setFontUnderline(true);
    link.setForeground(QColor(0, 0, 255));
    c.insertText(QStringLiteral("the "), link);
    // Same href but now bold: two adjacent runs share one link target, and each run must keep its
    // own format.
    link.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("site"), link);
    c.insertText(QStringLiteral(" or "), QTextCharFormat());
    QTextCharFormat local;
    local.setAnchor(true);
    local.setAnchorHref(QStringLiteral("#chapter"));
    c.insertText(QStringLiteral("chapter"), local);
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText(QStringLiteral("next "), QTextCharFormat());
    c.insertText(QStringLiteral("other"), Chars([](auto &f) {
        f.setAnchor(true);
        f.setAnchorHref(QStringLiteral("mailto:a@b.example"));
    }));
}

void BuildEmptyParagraphs(QTextCursor &c)
{
    // The first block stays empty with a 20 pt paragraph mark, and the block holding only "8 pt"
    // stays empty too, so the sizes of empty paragraphs must survive.
    c.setBlockCharFormat(Chars([](auto &f) { f.setFontPointSize(20); }));
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText(QStringLiteral("text"), QTextCharFormat());
    c.insertBlock(QTextBlockFormat(), Chars([](auto &f) { f.setFontPointSize(8); }));
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
}

QImage TestImage(QColor corner)
{
    // A 5×3 image in one colour with a distinct corner pixel; the corner is the only thing that
    // tells the two resources apart.
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    image.setPixelColor(0, 0, corner);
    return image;
}

void BuildImages(QTextCursor &c)
{
    QTextDocument *doc = c.document();
    doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("one.png")), TestImage(Qt::red));
    doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("two.png")), TestImage(Qt::green));
    c.insertText(QStringLiteral("before "), QTextCharFormat());
    // This image is shown at 50×30 while its pixels are 5×3, so display size and native size must
    // be written separately.
    QTextImageFormat sized;
    sized.setName(QStringLiteral("one.png"));
    sized.setWidth(50);
    sized.setHeight(30);
    c.insertImage(sized);
    c.insertText(QStringLiteral(" between "), QTextCharFormat());
    // Two equal image characters in a row merge into one fragment, the length-2 case Signature
    // expands.
    c.insertImage(QStringLiteral("two.png"));
    c.insertImage(QStringLiteral("two.png"));
    c.insertText(QStringLiteral(" after"), QTextCharFormat());
}

void BuildTables(QTextCursor &c)
{
    c.insertText(QStringLiteral("above"), QTextCharFormat());
    // insertTable leaves the outer cursor after the table; cell (1,0) stays empty, and cell (0,1)
    // gets a second paragraph that is centred.
    QTextTable *table = c.insertTable(2, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("plain"), QTextCharFormat());
    QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
    cell.insertText(QStringLiteral("bold"), Chars([](auto &f) { f.setFontWeight(QFont::Bold); }));
    cell.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cell.setBlockFormat(centred);
    cell.insertText(QStringLiteral("centred"), QTextCharFormat());
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("last"), QTextCharFormat());
    // Moving to End puts "below" in the paragraph after the table instead of inside the last cell.
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("below"), QTextCharFormat());
}

struct RoundTrip
{
    const char *name;
    void (*build)(QTextCursor &);
};

// One row per feature area; RoundTripsThroughTheReader goes through them in this order and names
// the failing row in its messages.
const RoundTrip kRoundTrips[] = {
    {"character formatting", BuildCharacterFormatting},
    {"paragraph formatting", BuildParagraphFormatting},
    {"lists", BuildLists},
    {"text and escapes", BuildText},
    {"links", BuildLinks},
    {"empty paragraphs", BuildEmptyParagraphs},
    {"images", BuildImages},
    {"tables", BuildTables},
};

// Writes through the QIODevice overload, not toRtf, so the round trip also checks that the two
// write paths give the same bytes. A failed write is reported, but whatever bytes were written are
// still returned.
QByteArray WriteThroughBuffer(const QTextDocument &doc)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    EXPECT_TRUE(RtfWriter::write(&buffer, &doc, &error)) << error.toStdString();
    return bytes;
}

} // namespace

// reader(writer(doc)) shows the same text with the same formatting, and writing that again gives
// the same bytes, so saving an entry over and over changes nothing.
TEST(RtfWriter, RoundTripsThroughTheReader)
{
    for (const RoundTrip &row : kRoundTrips) {
        QTextDocument original;
        QTextCursor cursor(&original);
        row.build(cursor);

        const QByteArray rtf = WriteThroughBuffer(original);
        QTextDocument copy;
        // QBuffer takes a non-const pointer; opening it ReadOnly means the bytes are only read.
        QBuffer in(const_cast<QByteArray *>(&rtf));
        in.open(QIODevice::ReadOnly);
        ASSERT_TRUE(RtfReader::read(&in, &copy)) << row.name;
        // The RTF is printed on failure, so a mismatch in the signature can be traced to the
        // written control words.
        EXPECT_EQ(Signature(copy), Signature(original)) << row.name << "\n" << rtf.constData();
        // Writing the copy must give the original bytes exactly; a writer that dropped or
        // reordered anything on the second pass would make each save differ.
        EXPECT_EQ(RtfWriter::toRtf(&copy), rtf) << row.name;
    }
}

TEST(RtfWriter, WritesWindows1252AndEscapes)
{
    QTextDocument doc;
    // The text mixes Windows-1252 characters, a BMP character outside it, RTF specials, a tab and
    // an emoji outside the BMP.
    doc.setPlainText(QStringLiteral("äß€ Ω {a}\\b\ttab ") + QString::fromUcs4(U"\U0001F600"));
    const QByteArray rtf = RtfWriter::toRtf(&doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252")) << rtf.constData();
    // ä, ß and € become 1252 hex escapes (€ is 0x80). Ω is U+03A9 = 937. The emoji's surrogates
    // 0xD83D and 0xDE00 are written as signed 16-bit numbers: 55357 − 65536 = −10179 and 56832 −
    // 65536 = −8704, each followed by "?" as fallback.
    EXPECT_TRUE(rtf.contains("\\'e4\\'df\\'80 \\u937? \\{a\\}\\\\b\\tab tab \\u-10179?\\u-8704?\\par"))
        << rtf.constData();
    // Every byte must be 7-bit, since all non-ASCII text is carried by escapes.
    for (const char c : rtf)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

TEST(RtfWriter, WritesOnlyTheFormattingThatChanges)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat base;
    base.setFontFamilies({QStringLiteral("Arial")});
    base.setFontPointSize(10);
    QTextCharFormat bold = base;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("a"), base);
    c.insertText(QStringLiteral("b"), bold);
    c.insertText(QStringLiteral("c"), base);
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText(QStringLiteral("d"), base);
    const QByteArray rtf = RtfWriter::toRtf(&doc);
    // Font and size appear once, at the first paragraph. Bold goes on and off around "b". The
    // second \pard restates neither, because the character state carries across paragraphs. Arial
    // is \f1 here, while it is \f0 in ConvertsPixelSizesToPoints, where Arial is the default font.
    EXPECT_TRUE(rtf.contains("\\pard\\f1\\fs20 a\\b b\\b0 c\\par\r\n\\pard d\\par\r\n")) << rtf.constData();
    // 10 pt is written as \fs20 (half points), exactly once.
    EXPECT_EQ(rtf.count("\\fs"), 1);
}

TEST(RtfWriter, WritesListsInBothForms)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    c.createList(bullets);
    c.insertText(QStringLiteral("item"), QTextCharFormat());
    // Inserting a block with a default format leaves the bullet list, so the next createList
    // starts a new numbered list rather than extending the first.
    c.insertBlock(QTextBlockFormat());
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListDecimal);
    c.createList(numbers);
    c.insertText(QStringLiteral("one"), QTextCharFormat());
    c.insertBlock(); // continues the list
    c.insertText(QStringLiteral("two"), QTextCharFormat());
    const QByteArray rtf = RtfWriter::toRtf(&doc);
    // Symbol font for the bullet; labels as text in \pntext, numbering in \pn.
    EXPECT_TRUE(rtf.contains("\\fcharset2 Symbol;")) << rtf.constData();
    // The bullet list uses the Symbol font (\f1) with the 0xB7 bullet, both as visible \pntext and
    // in the \pn group; \pnindent0 follows from the list format's indent.
    EXPECT_TRUE(rtf.contains("{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}"))
        << rtf.constData();
    // The second numbered item shows "2." in \pntext with the text font \f0, which proves the
    // numbering carried on.
    EXPECT_TRUE(rtf.contains("{\\pntext\\f0 2.\\tab}{\\*\\pn\\pnlvlbody\\pndec")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("{\\pntxta .}")) << rtf.constData();
    // One \par each for "item", "one" and "two".
    EXPECT_EQ(rtf.count("\\par\r\n"), 3);
}

TEST(RtfWriter, WritesPicturesAsPngHex)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("p")), image);
    c.insertImage(QStringLiteral("p"));
    // An image whose resource is missing is left out rather than written broken.
    c.insertImage(QStringLiteral("missing"));
    const QByteArray rtf = RtfWriter::toRtf(&doc);
    // 2 px at 0.75 pt per pixel is 1.5 pt, i.e. 30 twips, hence \picwgoal30. 89504e47 is the hex
    // of the PNG signature. A count of exactly 1 also shows the "missing" image wrote no \pict
    // group.
    EXPECT_EQ(rtf.count("{\\pict\\pngblip\\picw2\\pich2\\picwgoal30\\pichgoal30\r\n89504e47"), 1)
        << rtf.constData();
}

TEST(RtfWriter, ConvertsPixelSizesToPoints)
{
    // The editor's default font is given in pixels: 13 px are 9.75 pt, written as \fs20.
    QTextDocument doc;
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    doc.setDefaultFont(font);
    doc.setPlainText(QStringLiteral("x"));
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    QTextCharFormat px;
    // A pixel size on the run rather than the font: 20 px × 0.75 = 15 pt, written as \fs30.
    px.setProperty(QTextFormat::FontPixelSize, 20);
    c.insertText(QStringLiteral("y"), px);
    const QByteArray rtf = RtfWriter::toRtf(&doc);
    // The default font becomes font 0 of the table; 13 px gives 9.75 pt, i.e. 19.5 half points, so
    // the size is rounded for \fs.
    EXPECT_TRUE(rtf.contains("{\\f0\\fnil\\fcharset0 Arial;}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\f0\\fs20 x\\fs30 y")) << rtf.constData();
}

TEST(RtfWriter, ReportsADeviceThatCannotBeWritten)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("x"));
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    QString error;
    // The device is open for reading only, so writing fails, an error text is set and the buffer
    // stays empty.
    EXPECT_FALSE(RtfWriter::write(&readOnly, &doc, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(bytes.isEmpty());
}

// Tables pasted into the editor are written as RTF tables and read back as tables.
TEST(RtfWriter, WritesTablesAsRtfTables)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("before"));
    QTextTable *table = c.insertTable(2, 3);
    const QStringList cells = {QStringLiteral("A1"), QStringLiteral("B1"), QStringLiteral("C1"),
                               QStringLiteral("A2"), QString(), QStringLiteral("C2")};
    for (int i = 0; i < cells.size(); ++i) {
        // i / 3 and i % 3 map the flat list to row and column: i = 4 is row 1, column 1, the empty
        // entry filled by "multi" below.
        QTextCursor cell = table->cellAt(i / 3, i % 3).firstCursorPosition();
        cell.insertText(cells[i]);
    }
    QTextCursor multi = table->cellAt(1, 1).firstCursorPosition();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    multi.insertText(QStringLiteral("B2"), bold);
    multi.insertBlock();
    multi.insertText(QStringLiteral("more"), QTextCharFormat());
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("after"));

    const QByteArray rtf = RtfWriter::toRtf(&doc);
    // Two rows with three columns each: one \trowd and one \row per row, and one \cellx and one
    // \cell per cell, six in all.
    EXPECT_EQ(rtf.count("\\trowd"), 2) << rtf.constData();
    EXPECT_EQ(rtf.count("\\cellx"), 6);
    EXPECT_EQ(rtf.count("\\cell\r\n"), 6);
    EXPECT_EQ(rtf.count("\\row\r\n"), 2);
    // A cell with two paragraphs: the first ends in \par and the second in \cell, both marked
    // \intbl, and bold is switched off for "more".
    EXPECT_TRUE(rtf.contains("\\pard\\intbl\\b B2\\par\r\n\\pard\\intbl\\b0 more\\cell")) << rtf.constData();

    auto copy = ReadRtf(rtf);
    // Outline shows the cell's two paragraphs joined with "/", and "before" and "after" as
    // paragraphs outside the table.
    EXPECT_EQ(Outline(*copy), QStringList({QStringLiteral("before"), QStringLiteral("[A1|B1|C1\nA2|B2/more|C2]"),
                                           QStringLiteral("after")}));
    EXPECT_EQ(FormatAt(*copy, QStringLiteral("B2")).fontWeight(), QFont::Bold);
}

// Whatever a document was read from, saving it, loading that and saving again gives the same
// bytes, so an entry does not change each time it is stored.
TEST(RtfWriter, SavingWhatWasReadIsStable)
{
    // Builds a small PNG in memory; the buffer's scope closes before the bytes are hex-encoded
    // into the "font only in a paragraph mark" row.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(2, 2, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    struct Row
    {
        const char *name;
        QByteArray input;
    };
    // Each input is read and saved twice, and only the two saves are compared. The input itself
    // need not be in the writer's form, only the first save's result must be stable.
    const std::vector<Row> rows = {
        {"space after a tab", "{\\rtf1\\ul a\\tab  b\\line  c}"},
        {"text in a font called Symbol",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}{\\pntext\\f1\\'b7\\tab}"
         "{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'b7}}\\f1 \\'95\\'b7\\'80\\f0 y\\par}"},
        {"font only in a paragraph mark",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times;}}\\f1{\\pict\\pngblip " + png.toHex() + "}\\par}"},
        {"control characters in link targets",
         "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"a\\'01b\"}{\\fldrslt x}}"
         "{\\field{\\*\\fldinst HYPERLINK \"ab\"}{\\fldrslt y}}}"},
        {"numbered list interrupted",
         "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
         "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
         "\\pard\\ls1 one\\par\\pard between\\par\\pard\\ls1 two\\par}"},
        {"plain text with control characters", QByteArray("a\x01" "b\n\x1a\nc\0d", 9)},
        {"plain text with a lone surrogate", QByteArray("\xFF\xFE" "a\0" "\x66" "\xDE" "b\0", 8)},
    };
    for (const Row &row : rows) {
        const QByteArray first = RtfWriter::toRtf(ReadRtf(row.input).get());
        const QByteArray second = RtfWriter::toRtf(ReadRtf(first).get());
        EXPECT_EQ(second, first) << row.name;
    }
    // The interrupted list goes on counting.
    auto doc = ReadRtf(RtfWriter::toRtf(ReadRtf(rows[4].input).get()));
    const auto blocks = Blocks(*doc);
    // Three blocks: "one", "between" and "two"; only the last is checked for its label.
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_NE(blocks[2].textList(), nullptr);
    // "2." rather than "1." shows the list continued past the paragraph between its items after a
    // save and a reload.
    EXPECT_EQ(blocks[2].textList()->itemText(blocks[2]), QStringLiteral("2."));
}
