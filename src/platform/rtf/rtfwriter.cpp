/*
 * Turns a QTextDocument into RTF in two passes. collect() first walks every block so that fonts,
 * colours and lists are numbered before the header tables are written. writeFrame() then walks the
 * frames in document order, writing each block as a paragraph and each table row by row. All
 * output goes into m_out through word() and text(); m_needSpace records that a control word was
 * just written, so a blank is added only where text would run into it. m_written holds the
 * character properties in force, and a field's closing groups bring back those saved before it.
 */
#include "platform/rtf/rtfwriter.h"

#include "platform/rtf/listchain.h"
#include "platform/rtf/rtfcodepage.h"
#include "platform/rtf/rtfreader.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Example: 10 pixels become 150 twips.
constexpr double kTwipsPerPixel = 15.0;
constexpr int kListHang = 360; // twips between a list label and its text

// Example: 2.4 pixels give 36 twips; anything beyond 100000 pixels is clamped to 1500000 twips.
int twips(double pixels)
{
    // Beyond a few metres of paper a length is nonsense; keep it in range of an int.
    return int(std::lround(std::clamp(pixels, -100000.0, 100000.0) * kTwipsPerPixel));
}

// Text without the characters text() leaves out, so its length is what readers will count.
QString writable(QString s)
{
    // Removes the same characters that text() skips. For example, "a", U+2029, "b" counts as 2
    // characters.
    s.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != '\t') || u == 0x2029 || u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1;
    });
    return s;
}

// The character properties RTF can carry, resolved against the document's default font.
struct RunProps
{
    // A font or size of -1 never comes out of propsOf, so the first run written always states its
    // \f and \fs.
    int font = -1;
    int halfPoints = -1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int foreground = 0;
    int background = 0;
    int vertical = 0;
    bool operator==(const RunProps &) const = default;
};

class WriterEngine
{
public:
    explicit WriterEngine(const QTextDocument *doc) : m_doc(doc), m_default(doc->defaultFont()) {}
    QByteArray run();

private:
    QString familyOf(const QTextCharFormat &f) const;
    int fontIndex(const QString &family);
    int colourIndex(const QBrush &brush);
    RunProps propsOf(const QTextCharFormat &f);
    void collect();
    void writeHeader();
    void collectCellColours(const QTextFrame *frame);
    void writeListTables();
    void writeFrame(const QTextFrame *frame);
    void writeTable(const QTextTable *table);
    void writeBlock(const QTextBlock &block, bool inTable = false, const char *end = "\\par");
    void writeListLabel(const QTextBlock &block, const QTextList *list);
    void writeParagraphProps(const QTextBlock &block, const QTextList *list);
    void writeRunProps(const RunProps &p);
    void writeImage(const QTextImageFormat &f);
    QString fieldOf(const QTextCharFormat &f) const;
    // A field around the runs that follow: a link, or another field read from RTF.
    void openLink(const QString &instruction);
    void closeLink();
    void word(const char *w);
    void word(const char *w, int param);
    void text(QStringView s);

    const QTextDocument *m_doc;
    QFont m_default;
    QByteArray m_out;
    // Set after a control word so that text starting with a letter, digit or blank first gets the
    // delimiting blank.
    bool m_needSpace = false;
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    std::vector<QRgb> m_colours;
    QHash<QRgb, int> m_colourIndex;
    // -1: no bullet needs the Symbol font; -2: one does and the entry is still to be added;
    // otherwise the index of that entry.
    int m_symbolFont = -1;
    std::vector<const QTextList *> m_lists; // in order of appearance; list i is \ls i+1
    QHash<const QTextList *, int> m_listIndex;
    QHash<quint64, int> m_chainIndex;             // chain id and indent -> index in m_lists
    QHash<quint64, int> m_chainItems;             // the number the chain's next link starts at
    QHash<const QTextList *, int> m_chainFirst;   // the number of a link's first item
    // The character properties in force at this point of the output; writeRunProps writes only
    // what differs from them.
    RunProps m_written;
    RunProps m_beforeLink;
    QString m_link;   // the instruction of the field being written
};

QString WriterEngine::familyOf(const QTextCharFormat &f) const
{
    // Tries the first entry of FontFamilies, then the old single family, then the document's
    // default family.
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    const QString old = f.stringProperty(QTextFormat::OldFontFamily);
    if (!old.isEmpty())
        return old;
    return m_default.family();
}

int WriterEngine::fontIndex(const QString &family)
{
    // Fonts are numbered in order of first use. collect() registers the default family first, so
    // it becomes \f0, which matches \deff0 in the header.
    const auto it = m_fontIndex.constFind(family);
    if (it != m_fontIndex.constEnd())
        return *it;
    const int index = int(m_fonts.size());
    m_fonts.append(family);
    m_fontIndex.insert(family, index);
    return index;
}

int WriterEngine::colourIndex(const QBrush &brush)
{
    // RTF colours are opaque. A transparent one (web pages mark text "background-color:
    // transparent") is no colour at all, not black; a half-transparent one is written as it
    // shows on the white page.
    if (brush.style() == Qt::NoBrush)
        return 0;
    const QColor colour = brush.color();
    if (!colour.isValid() || colour.alpha() == 0)
        return 0;
    // The mask drops alpha. Example of the blend below: red at alpha 0.5 gives 255, 128 (127.5
    // rounded up) and 128.
    QRgb rgb = colour.rgb() & 0xFFFFFF;
    if (colour.alpha() < 255) {
        const double a = colour.alphaF();
        const auto over = [a](int c) { return int(std::lround(c * a + 255 * (1 - a))); };
        rgb = qRgb(over(colour.red()), over(colour.green()), over(colour.blue())) & 0xFFFFFF;
    }
    const auto it = m_colourIndex.constFind(rgb);
    if (it != m_colourIndex.constEnd())
        return *it;
    m_colours.push_back(rgb);
    const int index = int(m_colours.size()); // entry 0 is the automatic colour
    m_colourIndex.insert(rgb, index);
    return index;
}

RunProps WriterEngine::propsOf(const QTextCharFormat &f)
{
    RunProps p;
    p.font = fontIndex(familyOf(f));
    double points;
    // Pixel sizes are converted at 0.75 points per pixel, so 16 px becomes 12 pt.
    if (f.hasProperty(QTextFormat::FontPointSize))
        points = f.doubleProperty(QTextFormat::FontPointSize);
    else if (f.hasProperty(QTextFormat::FontPixelSize))
        points = f.intProperty(QTextFormat::FontPixelSize) * 0.75;
    else
        points = m_default.pointSizeF() > 0 ? m_default.pointSizeF() : m_default.pixelSize() * 0.75;
    // The negated test also catches NaN and zero, not only negative sizes.
    if (!(points > 0))
        points = 12;
    // Example: 10.5 pt gives 21 half points; sizes above 1638 pt are capped, giving at most 3276.
    p.halfPoints = std::clamp(int(std::lround(std::min(points, 1638.0) * 2)), 1, 3276);
    const int weight = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() : m_default.weight();
    // Only weights above Medium count as bold, so DemiBold and heavier are written as \b.
    p.bold = weight > QFont::Medium;
    p.italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : m_default.italic();
    p.underline = f.fontUnderline();
    p.strike = f.fontStrikeOut();
    // A brush is looked up only when the format sets one; otherwise the run keeps 0, the automatic
    // colour.
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        p.foreground = colourIndex(f.foreground());
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        p.background = colourIndex(f.background());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        p.vertical = 1;
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        p.vertical = 2;
    return p;
}

// Cell shading goes into the colour table with the text colours.
void WriterEngine::collectCellColours(const QTextFrame *frame)
{
    // Recurses through every child frame, so tables nested in cells are included. Positions
    // covered by a merged cell yield the same colour again, which colourIndex stores once.
    for (const QTextFrame *child : frame->childFrames()) {
        if (const auto *table = qobject_cast<const QTextTable *>(child))
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c)
                    if (const QTextCharFormat f = table->cellAt(r, c).format(); f.boolProperty(kCellShadingProperty))
                        colourIndex(f.background());
        collectCellColours(child);
    }
}

void WriterEngine::collect()
{
    // Registered before anything else so the default family gets index 0.
    fontIndex(m_default.family());
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        if (const QTextList *list = b.textList()) {
            if (LabelStyle(list->format()) == QTextListFormat::ListDisc && m_symbolFont < 0)
                m_symbolFont = -2; // placed after the text fonts below
            if (!m_listIndex.contains(list) && IsChainLink(list->format())) {
                // The links of a chain are written as the one list they show.
                const QTextListFormat lf = list->format();
                // The key puts the chain number in the high 32 bits and the list's indent in the
                // low ones, so each indent level of a chain is written as its own list.
                const quint64 key = (quint64(quint32(lf.intProperty(kListChainProperty))) << 32) | quint32(lf.indent());
                const auto chain = m_chainIndex.constFind(key);
                if (chain != m_chainIndex.constEnd()) {
                    m_listIndex.insert(list, *chain);
                } else {
                    m_chainIndex.insert(key, int(m_lists.size()));
                    m_listIndex.insert(list, int(m_lists.size()));
                    m_lists.push_back(list);
                    m_chainItems.insert(key, lf.hasProperty(kListChainFirstProperty)
                                                 ? lf.intProperty(kListChainFirstProperty) : 1);
                }
                // A running number per chain. Example: a chain starting at 1 whose first link has
                // 3 items gives that link 1 and the next link 4.
                int &next = m_chainItems[key];
                m_chainFirst.insert(list, next);
                next += list->count();
            }
            // Links of a chain were given their index above, so only lists outside chains get
            // here.
            if (!m_listIndex.contains(list)) {
                // Bullet lists of one format share an entry: they look the same, and the reader
                // splits long ones into runs.
                const QTextListFormat lf = list->format();
                const bool bullet = lf.style() == QTextListFormat::ListDisc
                                    || lf.style() == QTextListFormat::ListCircle
                                    || lf.style() == QTextListFormat::ListSquare;
                // Only bullet styles look for an equal format to share; every numbered list gets
                // an entry of its own.
                const auto same = bullet ? std::find_if(m_lists.begin(), m_lists.end(),
                                                        [&](const QTextList *l) { return l->format() == lf; })
                                         : m_lists.end();
                if (same != m_lists.end()) {
                    m_listIndex.insert(list, int(same - m_lists.begin()));
                } else {
                    m_listIndex.insert(list, int(m_lists.size()));
                    m_lists.push_back(list);
                }
            }
        }
        // The paragraph mark's format is written for empty paragraphs only.
        if (b.length() == 1)
            propsOf(b.charFormat());
        // Every fragment's properties are resolved now, so that all its fonts and colours are in
        // the tables before the header is written.
        for (auto it = b.begin(); !it.atEnd(); ++it)
            propsOf(it.fragment().charFormat());
    }
    collectCellColours(m_doc->rootFrame());
    // The bullet font is an entry of its own: text in a font called Symbol is still text.
    if (m_symbolFont == -2) {
        // Added last so the index of every text font stays as collect() assigned it.
        m_symbolFont = int(m_fonts.size());
        m_fonts.append(QStringLiteral("Symbol"));
    }
}

void WriterEngine::word(const char *w)
{
    // The name is appended as is, with no check that it is a valid control word.
    m_out.append('\\');
    m_out.append(w);
    m_needSpace = true;
}

void WriterEngine::word(const char *w, int param)
{
    m_out.append('\\');
    m_out.append(w);
    // The number follows the name directly, which is how RTF reads a parameter; a negative value
    // carries its '-'.
    m_out.append(QByteArray::number(param));
    m_needSpace = true;
}

void WriterEngine::text(QStringView s)
{
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t c = s[i].unicode();
        // Surrogates go out in pairs; a lone one is written as the replacement character.
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            m_needSpace = false;
            for (const char16_t unit : {c, s[++i].unicode()}) {
                m_out.append("\\u");
                m_out.append(QByteArray::number(int(qint16(unit))));
                m_out.append('?');
            }
            continue;
        }
        if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        // The Symbol font's bullet from the private use area reads back as U+2022; write it so.
        if (c == 0xF0B7)
            c = 0x2022;
        // Printable ASCII other than the three RTF specials is written as it is.
        if (c >= 0x20 && c < 0x80 && c != '\\' && c != '{' && c != '}') {
            // The blank that ends a preceding control word, now that text follows it.
            if (m_needSpace) {
                m_out.append(' ');
                m_needSpace = false;
            }
            m_out.append(char(c));
            continue;
        }
        // Dropped here for the same set of characters that writable() removes.
        if ((c < 0x20 && c != '\t') || c == 0x2029 || c == 0xFFFC || c == 0xFDD0 || c == 0xFDD1)
            continue;
        // Everything else is an escape, which ends a preceding control word by itself.
        m_needSpace = false;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            m_out.append('\\');
            m_out.append(char(c));
            continue;
        case '\t':
            m_out.append("\\tab");
            m_needSpace = true;
            continue;
        case 0x2028:
            m_out.append("\\line");
            m_needSpace = true;
            continue;
        case 0x00A0:
            m_out.append("\\~");
            continue;
        case 0x00AD:
            m_out.append("\\-");
            continue;
        case 0x2011:
            m_out.append("\\_");
            continue;
        default:
            break;
        }
        // A non-zero byte is written as \'hh. For example, a byte of 0xe4 gives "\'e4" by way of
        // the hex table.
        if (const unsigned char b = Rtf::cp1252Byte(c)) {
            const char esc[4] = {'\\', '\'', hex[b >> 4], hex[b & 15]};
            m_out.append(esc, 4);
            continue;
        }
        m_out.append("\\u");
        m_out.append(QByteArray::number(int(qint16(c))));
        m_out.append('?');
    }
}

void WriterEngine::writeHeader()
{
    // Fonts are written in the order of m_fonts, so the indices written by \f in the text point at
    // these entries.
    m_out.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1031{\\fonttbl");
    for (int i = 0; i < m_fonts.size(); ++i) {
        m_out.append("{");
        word("f", i);
        // The Symbol entry is written with charset 2 and every other font with charset 0.
        word("fnil");
        word("fcharset", i == m_symbolFont ? 2 : 0);
        // A semicolon ends the name in the font table.
        text(QString(m_fonts[i]).remove(QLatin1Char(';')));
        // The closing brace ends the entry by itself, so no delimiting blank is owed afterwards.
        m_out.append(";}");
        m_needSpace = false;
    }
    m_out.append("}\r\n");
    if (!m_colours.empty()) {
        // The lone ';' is entry 0, the automatic colour, which is why colourIndex numbers real
        // colours from 1.
        m_out.append("{\\colortbl ;");
        for (const QRgb c : m_colours) {
            word("red", qRed(c));
            word("green", qGreen(c));
            word("blue", qBlue(c));
            m_out.append(';');
        }
        m_out.append("}\r\n");
    }
    writeListTables();
    m_out.append("{\\*\\generator Merilo;}\\viewkind4\\uc1\r\n");
    m_needSpace = false;
}

// Every list also goes into the list table, so each keeps its identity and numbering where
// paragraphs of several lists meet or a list is interrupted; \pn stays for simpler readers.
void WriterEngine::writeListTables()
{
    if (m_lists.empty())
        return;
    m_out.append("{\\*\\listtable\r\n");
    // List i gets \listid i+1 here and, in the override table below, \ls i+1, so
    // writeParagraphProps can write \ls as m_listIndex + 1.
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const QTextListFormat lf = m_lists[i]->format();
        int nfc = 0;
        QString mark;
        switch (LabelStyle(lf)) {
        case QTextListFormat::ListDisc: nfc = 23; mark = QString(QChar(0x2022)); break;
        case QTextListFormat::ListCircle: nfc = 23; mark = QStringLiteral("o"); break;
        case QTextListFormat::ListSquare: nfc = 23; mark = QString(QChar(0x25AA)); break;
        case QTextListFormat::ListUpperRoman: nfc = 1; break;
        case QTextListFormat::ListLowerRoman: nfc = 2; break;
        case QTextListFormat::ListUpperAlpha: nfc = 3; break;
        case QTextListFormat::ListLowerAlpha: nfc = 4; break;
        default: break;
        }
        // \leveltext counts its characters in one byte.
        const QString prefix = writable(lf.numberPrefix()).left(200);
        // Capping the prefix at 200 and the suffix at 50 keeps the length in one byte: 200 + 1 +
        // 50 = 251.
        const QString suffix = writable(lf.hasProperty(QTextFormat::ListNumberSuffix)
                                            ? lf.numberSuffix() : QStringLiteral(".")).left(50);
        m_out.append("{\\list\\listtemplateid");
        m_out.append(QByteArray::number(qulonglong(i + 1)));
        // One list of Qt has one level, its indent; the levels up to it are written alike so the
        // paragraphs' \ilvl finds its own.
        const int levels = std::clamp(lf.indent(), 1, 9);
        // Every level gets the same style and marks, one \listlevel per level up to the list's
        // indent.
        for (int level = 0; level < levels; ++level) {
            m_out.append("{\\listlevel");
            word("levelnfc", nfc);
            word("levelnfcn", nfc);
            word("levelstartat", 1);
            m_out.append("{\\leveltext");
            char len[4] = {'\\', '\'', '0', '0'};
            static const char hex[] = "0123456789abcdef";
            // Bullets count only their mark. Numbers count prefix, one placeholder and suffix, so
            // prefix "(" and suffix ")" give 3, written as \'03.
            const qsizetype textLength = nfc == 23 ? mark.size() : prefix.size() + 1 + suffix.size();
            len[2] = hex[(textLength >> 4) & 15];
            len[3] = hex[textLength & 15];
            m_out.append(len, 4);
            m_needSpace = false;
            if (nfc == 23) {
                text(mark);
                m_out.append(";}{\\levelnumbers;}");
            } else {
                text(prefix);
                // The placeholder byte is the level's own number, so level 0 writes \'00 and level
                // 2 writes \'02.
                m_out.append("\\'0");
                m_out.append(char('0' + level));
                m_needSpace = false;
                text(suffix);
                // \levelnumbers gives the 1-based position of the placeholder: prefix.size() + 1,
                // so prefix "(" gives \'02.
                m_out.append(";}{\\levelnumbers\\'");
                m_out.append(hex[((prefix.size() + 1) >> 4) & 15]);
                m_out.append(hex[(prefix.size() + 1) & 15]);
                m_out.append(";}");
            }
            m_out.append("}");
            m_needSpace = false;
        }
        word("listid", int(i + 1));
        m_out.append("}\r\n");
        m_needSpace = false;
    }
    m_out.append("}\r\n{\\*\\listoverridetable");
    for (size_t i = 0; i < m_lists.size(); ++i) {
        m_out.append("{\\listoverride");
        word("listid", int(i + 1));
        word("listoverridecount", 0);
        word("ls", int(i + 1));
        m_out.append("}");
        m_needSpace = false;
    }
    m_out.append("}\r\n");
}

void WriterEngine::writeRunProps(const RunProps &p)
{
    RunProps &w = m_written;
    // Only the properties that differ from m_written are written, so runs in the same style add no
    // control words.
    if (p.font != w.font)
        word("f", p.font);
    if (p.halfPoints != w.halfPoints)
        word("fs", p.halfPoints);
    if (p.bold != w.bold)
        p.bold ? word("b") : word("b", 0);
    if (p.italic != w.italic)
        p.italic ? word("i") : word("i", 0);
    if (p.underline != w.underline)
        p.underline ? word("ul") : word("ulnone");
    if (p.strike != w.strike)
        p.strike ? word("strike") : word("strike", 0);
    if (p.foreground != w.foreground)
        word("cf", p.foreground);
    if (p.background != w.background)
        word("highlight", p.background);
    if (p.vertical != w.vertical)
        word(p.vertical == 1 ? "super" : p.vertical == 2 ? "sub" : "nosupersub");
    w = p;
}

// The field a run belongs to: the instruction of its link, or that of another field it was read
// from; empty for plain text.
QString WriterEngine::fieldOf(const QTextCharFormat &f) const
{
    // Backslashes are doubled and quotes become %22 inside the quoted target. A target of "#top"
    // is written as HYPERLINK \l "top", while a bare "#" is too short and is written as a plain
    // target.
    if (f.isAnchor() && !f.anchorHref().isEmpty()) {
        // Field codes escape backslashes by doubling them; quotes cannot be escaped at all.
        QString target = f.anchorHref();
        target.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        target.replace(QLatin1Char('"'), QLatin1String("%22"));
        // A link within the document names its bookmark with \l.
        if (target.size() > 1 && target.startsWith(QLatin1Char('#')))
            return QStringLiteral("HYPERLINK \\l \"%1\"").arg(target.mid(1));
        return QStringLiteral("HYPERLINK \"%1\"").arg(target);
    }
    // For plain text this is empty, and writeBlock then opens no field.
    return writable(f.stringProperty(kFieldInstructionProperty)).trimmed();
}

void WriterEngine::openLink(const QString &inst)
{
    // Saved because closing the field's groups brings a reader back to the properties that were in
    // force before the field.
    m_beforeLink = m_written;
    m_link = inst;
    m_out.append("{\\field{\\*\\fldinst{");
    m_needSpace = false;
    text(inst);
    // The runs are written inside this inner result group; closeLink closes it together with
    // \fldrslt and the field's own group, "}}}".
    m_out.append("}}{\\fldrslt{");
    m_needSpace = false;
}

void WriterEngine::closeLink()
{
    // With no field open it does nothing, so callers may call it at any time.
    if (m_link.isEmpty())
        return;
    m_out.append("}}}");
    m_needSpace = false;
    m_written = m_beforeLink;
    m_link.clear();
}

namespace {

// PNG bytes of an image. The editor writes the whole body on every change, so the last few
// encodings are kept: a large picture is not compressed again for every key typed.
QByteArray pngOf(const QImage &image)
{
    struct Entry
    {
        qint64 key;
        QByteArray png;
    };
    // Holds at most eight encodings, keyed by QImage::cacheKey; the oldest entry is dropped first.
    static std::vector<Entry> cache;
    const qint64 key = image.cacheKey();
    for (const Entry &e : cache)
        if (e.key == key)
            return e.png;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // An encoding that fails is not cached and yields empty bytes, which writeImage skips.
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    if (cache.size() >= 8)
        cache.erase(cache.begin());
    cache.push_back({key, png});
    return png;
}

} // namespace

void WriterEngine::writeImage(const QTextImageFormat &f)
{
    const QImage image = ResourceImage(*m_doc, f.name());
    if (image.isNull())
        return;
    const QByteArray png = pngOf(image);
    if (png.isEmpty())
        return;
    // A size set in the format wins. When only one dimension is set, the other follows the image's
    // aspect ratio: a 200 x 100 image with width 50 gets height 25.
    double w = f.width() > 0 ? f.width() : image.width();
    double h = f.height() > 0 ? f.height() : image.height();
    if (f.width() > 0 && !(f.height() > 0))
        h = image.height() * w / image.width();
    else if (f.height() > 0 && !(f.width() > 0))
        w = image.width() * h / image.height();
    m_out.append("{");
    word("pict");
    word("pngblip");
    // picw and pich are the image's pixel size; the goal sizes are the shown size in twips.
    word("picw", image.width());
    word("pich", image.height());
    word("picwgoal", twips(w));
    word("pichgoal", twips(h));
    m_out.append("\r\n");
    const QByteArray hex = png.toHex();
    // The hex text is split into lines of 128 characters, 64 bytes of PNG each.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        m_out.append(hex.constData() + i, std::min<qsizetype>(128, hex.size() - i));
        m_out.append("\r\n");
    }
    m_out.append("}");
    m_needSpace = false;
}

void WriterEngine::writeListLabel(const QTextBlock &block, const QTextList *list)
{
    const QTextListFormat lf = list->format();
    const QTextListFormat::Style style = LabelStyle(lf);
    // An item of a chain link is numbered on from the links before it, as in one list.
    const int chainFirst = m_chainFirst.value(list, 0);
    // chainFirst is 0 for a list outside any chain, and the label then comes from Qt's own
    // numbering.
    const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
                        || style == QTextListFormat::ListSquare;
    QString mark;
    // Labels use the default font (or Symbol for the bullet), the same for every item.
    int markFont = 0;
    if (style == QTextListFormat::ListDisc && m_symbolFont >= 0)
        markFont = m_symbolFont;
    else if (style == QTextListFormat::ListCircle)
        mark = QStringLiteral("o");
    else if (style == QTextListFormat::ListSquare)
        mark = QString(QChar(0x25AA));

    // The label as text, for readers that know no numbering, then the numbering itself.
    m_out.append("{");
    // Example: for an item of a chain link whose first number is 4, the first item's text label
    // reads as number 4. The Symbol-font bullet is written as a raw byte in that font rather than
    // as a character.
    word("pntext");
    word("f", markFont);
    if (style == QTextListFormat::ListDisc && markFont == m_symbolFont)
        m_out.append("\\'b7");
    else
        text(bullet ? mark
                     : chainFirst > 0 ? ListLabel(lf, chainFirst + list->itemNumber(block), block.textDirection())
                                      : list->itemText(block));
    word("tab");
    m_out.append("}{\\*");
    word("pn");
    if (bullet) {
        word("pnlvlblt");
    } else {
        word("pnlvlbody");
        switch (style) {
        case QTextListFormat::ListLowerAlpha: word("pnlcltr"); break;
        case QTextListFormat::ListUpperAlpha: word("pnucltr"); break;
        case QTextListFormat::ListLowerRoman: word("pnlcrm"); break;
        case QTextListFormat::ListUpperRoman: word("pnucrm"); break;
        default: word("pndec"); break;
        }
    }
    word("pnf", markFont);
    word("pnindent", 0);
    // Written on every numbered item, so a reader that restarts numbering at each \pn still shows
    // the right number: the third item of an ordinary list gets \pnstart3, since itemNumber counts
    // from 0.
    if (!bullet) // also right where the list was interrupted
        word("pnstart", (chainFirst > 0 ? chainFirst : 1) + list->itemNumber(block));
    const QString before = bullet ? mark : lf.numberPrefix();
    // Without a suffix of its own a list shows "1.", so the dot is written out.
    const QString after = bullet ? QString()
                          : lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix()
                                                                          : QStringLiteral(".");
    // A disc in the Symbol font has no prefix text, so its bullet byte is written as the text
    // before the number instead.
    if (!before.isEmpty() || (style == QTextListFormat::ListDisc && markFont == m_symbolFont)) {
        m_out.append("{");
        word("pntxtb");
        if (before.isEmpty())
            m_out.append("\\'b7");
        else
            text(before);
        m_out.append("}");
    }
    if (!after.isEmpty()) {
        m_out.append("{");
        word("pntxta");
        text(after);
        m_out.append("}");
    }
    m_out.append("}");
    m_needSpace = false;
}

void WriterEngine::writeParagraphProps(const QTextBlock &block, const QTextList *list)
{
    const QTextBlockFormat f = block.blockFormat();
    switch (f.alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignRight: word("qr"); break;
    case Qt::AlignHCenter: word("qc"); break;
    case Qt::AlignJustify: word("qj"); break;
    default: break;
    }
    // Block indent and the list's indent both count in steps of the document's indentWidth.
    double left = f.leftMargin() + f.indent() * m_doc->indentWidth();
    int first = twips(f.textIndent());
    if (list) {
        left += list->format().indent() * m_doc->indentWidth();
        // Example: list indent 1 with an indentWidth of 40 pixels gives \li600. A first-line
        // indent that is not negative is replaced by a hang of \fi-360.
        if (first <= 0)
            first = -kListHang;
        word("ls", m_listIndex.value(list) + 1);
        // \ilvl is the indent minus one, clamped to 0..8, and so names one of the levels
        // writeListTables wrote for this list.
        word("ilvl", std::clamp(list->format().indent() - 1, 0, 8));
    }
    if (first != 0)
        word("fi", first);
    if (twips(left) != 0)
        word("li", twips(left));
    if (twips(f.rightMargin()) != 0)
        word("ri", twips(f.rightMargin()));
    if (twips(f.topMargin()) != 0)
        word("sb", twips(f.topMargin()));
    if (twips(f.bottomMargin()) != 0)
        word("sa", twips(f.bottomMargin()));
    const QList<QTextOption::Tab> tabs = f.tabPositions();
    // One entry per tab position: the low byte holds the leader and kTabBar marks a bar tab.
    // Missing entries count as 0.
    const QVariantList extra = f.property(kTabLeadersProperty).toList();
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        const int e = i < extra.size() ? extra[i].toInt() : 0;
        // A bar tab writes no alignment word; it is written as \tb instead of \tx.
        const bool bar = e & kTabBar;
        if (!bar) {
            switch (tabs[i].type) {
            case QTextOption::RightTab: word("tqr"); break;
            case QTextOption::CenterTab: word("tqc"); break;
            case QTextOption::DelimiterTab: word("tqdec"); break;
            default: break;
            }
        }
        static const char *const kLeaders[] = {nullptr, "tldot", "tlhyph", "tlul", "tlth", "tleq", "tlmdot"};
        const int leader = e & 0xFF;
        if (leader > 0 && leader < 7)
            word(kLeaders[leader]);
        // Positions left of the margin are written as 0.
        word(bar ? "tb" : "tx", std::max(0, twips(tabs[i].position)));
    }
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // A proportional height of 100% is the default and is left out. Example: 150% gives
        // \sl360\slmult1.
        if (std::lround(f.lineHeight()) != 100) {
            word("sl", int(std::lround(f.lineHeight() * 240 / 100)));
            word("slmult", 1);
        }
        break;
    case QTextBlockFormat::FixedHeight:
        // A negative \sl asks for exactly this height; the positive one below asks for at least
        // it.
        word("sl", -twips(f.lineHeight()));
        word("slmult", 0);
        break;
    case QTextBlockFormat::MinimumHeight:
        word("sl", twips(f.lineHeight()));
        word("slmult", 0);
        break;
    default:
        break;
    }
}

void WriterEngine::writeBlock(const QTextBlock &block, bool inTable, const char *end)
{
    const QTextList *list = block.textList();
    // \pard resets all paragraph properties, so each block states the whole of its own format.
    m_out.append(inTable ? "\\pard\\intbl" : "\\pard");
    m_needSpace = true;
    if (list)
        writeListLabel(block, list);
    writeParagraphProps(block, list);

    bool empty = true;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat cf = frag.charFormat();
        if (cf.isImageFormat()) {
            // Pictures are never written inside a field.
            closeLink();
            const QTextImageFormat img = cf.toImageFormat();
            // Each character of an image fragment is one picture, so a fragment of length 2 writes
            // the image twice.
            for (int i = 0; i < frag.length(); ++i)
                writeImage(img);
            empty = false;
            continue;
        }
        const QString field = fieldOf(cf);
        // Adjacent runs with the same instruction share one field group; a field opens or closes
        // only where the instruction changes.
        if (field != m_link) {
            closeLink();
            if (!field.isEmpty())
                openLink(field);
        }
        writeRunProps(propsOf(cf));
        text(frag.text());
        empty = false;
    }
    // A field ends at the end of its paragraph, so its groups never span a \par.
    closeLink();
    // An empty paragraph keeps its mark's size, which sets the height of the empty line.
    if (empty)
        writeRunProps(propsOf(block.charFormat()));
    // "\par" outside tables; inside a cell, "\par" between the cell's blocks and "\cell" after its
    // last one.
    m_out.append(end);
    m_out.append("\r\n");
    m_needSpace = false;
}

void WriterEngine::writeFrame(const QTextFrame *frame)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        // A frame that is not a table is not written as a frame of its own; its blocks simply
        // follow in order.
        if (const QTextFrame *child = it.currentFrame()) {
            if (const auto *table = qobject_cast<const QTextTable *>(child))
                writeTable(table);
            else
                writeFrame(child);
        } else if (it.currentBlock().isValid()) {
            writeBlock(it.currentBlock());
        }
    }
}

namespace {

// The blocks of a frame in order, those of nested frames (tables in a cell) included.
void collectBlocks(QTextFrame::iterator it, std::vector<QTextBlock> &out)
{
    // Nested frames are flattened, so a table inside a cell comes out as the cell's paragraphs.
    for (; !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame())
            collectBlocks(child->begin(), out);
        else if (it.currentBlock().isValid())
            out.push_back(it.currentBlock());
    }
}

} // namespace

void WriterEngine::writeTable(const QTextTable *table)
{
    // Column widths: fixed ones in pixels, percentages of a 6.5 inch text width, the rest shared.
    constexpr int kTextWidth = 9360;
    constexpr int kMinColumn = 300;
    const int columns = table->columns();
    const QList<QTextLength> constraints = table->format().columnWidthConstraints();
    std::vector<int> widths(columns, 0);
    int used = 0;
    int open = 0;
    // Example with 3 columns, one of them fixed at 100 pixels: it takes 1500 twips, and the two
    // open columns each get (9360 - 1500) / 2 = 3930.
    for (int c = 0; c < columns; ++c) {
        const QTextLength l = c < constraints.size() ? constraints[c] : QTextLength();
        if (l.type() == QTextLength::FixedLength)
            widths[c] = twips(l.rawValue());
        else if (l.type() == QTextLength::PercentageLength)
            widths[c] = int(l.rawValue() * kTextWidth / 100);
        else
            ++open;
        used += widths[c];
    }
    for (int c = 0; c < columns; ++c) {
        if (widths[c] == 0)
            widths[c] = open ? std::max(kMinColumn, (kTextWidth - used) / open) : kMinColumn;
        // Any column narrower than 300 twips, fixed ones included, is widened to 300.
        widths[c] = std::max(widths[c], kMinColumn);
    }

    for (int r = 0; r < table->rows(); ++r) {
        // Each row repeats the full definition, because RTF defines cells per row.
        m_out.append("\\trowd\\trgaph108");
        int right = 0;
        // When the table has a border, every cell gets single lines on all four sides.
        const bool borders = table->format().border() > 0;
        for (int c = 0; c < columns; ++c) {
            right += widths[c];
            // Merged cells: the first carries the merge, the positions it covers continue it.
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.isValid()) {
                // Only the cell's top-left position carries \clmgf or \clvmgf. Positions the cell
                // covers to its right get \clmrg, and those below it get \clvmrg.
                if (cell.row() == r && cell.column() == c) {
                    if (cell.columnSpan() > 1)
                        word("clmgf");
                    if (cell.rowSpan() > 1)
                        word("clvmgf");
                } else {
                    if (cell.column() < c)
                        word("clmrg");
                    if (cell.row() < r)
                        word("clvmrg");
                }
                // Only backgrounds marked as shading are written as shading; a transparent one
                // gives index 0 and writes nothing.
                if (const QTextCharFormat f = cell.format(); f.boolProperty(kCellShadingProperty))
                    if (const int shade = colourIndex(f.background()))
                        word("clcbpat", shade);
            }
            if (borders)
                m_out.append("\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                             "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10");
            // \cellx is each cell's right edge, counted from the row's left, so it adds up the
            // widths.
            word("cellx", right);
        }
        m_out.append("\r\n");
        m_needSpace = false;
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            std::vector<QTextBlock> blocks;
            // A position covered by a cell spanning into it is written as an empty cell.
            if (cell.isValid() && cell.row() == r && cell.column() == c)
                collectBlocks(cell.begin(), blocks);
            // Covered positions and cells without blocks still need their \cell so that the row
            // keeps its number of cells.
            if (blocks.empty()) {
                m_out.append("\\pard\\intbl\\cell\r\n");
                continue;
            }
            for (size_t i = 0; i < blocks.size(); ++i)
                writeBlock(blocks[i], true, i + 1 == blocks.size() ? "\\cell" : "\\par");
        }
        m_out.append("\\row\r\n");
    }
}

QByteArray WriterEngine::run()
{
    collect();
    // About two bytes per character is reserved, plus room for the header.
    m_out.reserve(4096 + m_doc->characterCount() * 2);
    writeHeader();
    writeFrame(m_doc->rootFrame());
    // Closes the group opened by "{\rtf1" in the header.
    m_out.append("}\r\n");
    return m_out;
}

} // namespace

QByteArray RtfWriter::toRtf(const QTextDocument *doc)
{
    // A null document gives empty bytes, not an empty RTF document.
    if (!doc)
        return {};
    WriterEngine engine(doc);
    return engine.run();
}

bool RtfWriter::write(QIODevice *out, const QTextDocument *doc, QString *error)
{
    if (!out || !out->isWritable()) {
        if (error)
            *error = QStringLiteral("The RTF target cannot be written");
        return false;
    }
    const QByteArray rtf = toRtf(doc);
    // A short write reports the device's own error message.
    if (out->write(rtf) != rtf.size()) {
        if (error)
            *error = out->errorString();
        return false;
    }
    // On success any earlier message is cleared, so the caller never sees a stale error.
    if (error)
        error->clear();
    return true;
}

QImage ResourceImage(const QTextDocument &doc, const QString &name)
{
    // A resource may be a QImage, a QPixmap or encoded bytes; any other kind leaves the image
    // null, and writeImage then skips it.
    const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(name));
    QImage image;
    if (res.typeId() == QMetaType::QImage)
        image = res.value<QImage>();
    else if (res.typeId() == QMetaType::QPixmap)
        image = res.value<QPixmap>().toImage();
    else if (res.typeId() == QMetaType::QByteArray)
        image.loadFromData(res.toByteArray());
    return image;
}
