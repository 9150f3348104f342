/*
 * Turns template bytes into the immutable Template tree, and lists or edits the objects in those
 * bytes. Every entry point first passes the bytes through RepairedText, so a file that mixes UTF-8
 * with stray Windows-1252 bytes still parses. ReadTemplate walks the XML with a nesting level
 * (report, page, band) and a skip depth. Small parsers turn attributes into pages, bands and
 * objects, and they bound every number. After reading, it sorts each page's bands by top and
 * refuses a page whose Child links loop. Errors come back in German: the reader's English reasons
 * are translated and prefixed with line and column.
 */
#include "platform/report/reporttemplate.h"

#include "platform/rtf/rtfcodepage.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace Report {

const Band *Page::findBand(const QString &name) const
{
    // The comparison ignores case, and the first match in the band list wins; the result is null
    // when no band matches.
    for (const Band &b : bands)
        if (b.name.compare(name, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

namespace {

// Length of a valid UTF-8 sequence at p, 0 when the byte does not start one.
int Utf8Length(const unsigned char *p, qsizetype left)
{
    const unsigned char c = p[0];
    // The lead byte gives the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4. A lone continuation byte 10xxxxxx gives 0.
    int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // Refuses a sequence cut off by the end of the data, the leads 0xC0 and 0xC1 that can only
    // start overlong forms, and leads above 0xF4 that would pass U+10FFFF. Example: C3 A4 with two
    // bytes left gives 2.
    if (n == 0 || n > left || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4))
        return 0;
    // Each following byte must be a continuation byte; otherwise the lead counts as stray, and the
    // caller repairs just that one byte.
    for (int i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return n;
}

double Num(QStringView s, double fallback = 0)
{
    bool ok = false;
    // A comma is read as the decimal point, so "12,5" gives 12.5. Text that is no number, or that
    // parses to infinity or NaN, gives the fallback.
    const double v = s.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

// A whole number attribute; values beyond the int range (a template may say 1e50) give the
// fallback instead of an undefined conversion.
int Int(QStringView s, int fallback = 0)
{
    const double v = Num(s, fallback);
    // Example: "1e50" parses as a finite double above the int range and gives the fallback, while
    // "12.7" truncates to 12.
    return v >= double(std::numeric_limits<int>::min()) && v <= double(std::numeric_limits<int>::max()) ? int(v) : fallback;
}

// Positions and sizes in template units, bounded far beyond any paper (5000 mm is ~19,000)
// so that later conversions to whole pixels stay defined.
double Coord(QStringView s, double fallback = 0)
{
    constexpr double Limit = 1e6;
    return qBound(-Limit, Num(s, fallback), Limit);
}

// Only a case-insensitive "True" is true. An absent attribute reads as empty and so as false,
// which is why callers test hasAttribute where the default is true.
bool Bool(QStringView s) { return s.compare(u"True", Qt::CaseInsensitive) == 0; }

// Colours are BGR integers; negative ones are system colours; 536870911 is none.
QColor Colour(QStringView s, const QColor &fallback)
{
    bool ok = false;
    // Parsed as a 64-bit number so that both large BGR values and negative system colours fit.
    const qlonglong v = s.toLongLong(&ok);
    if (!ok)
        return fallback;
    // The invalid QColor stands for no colour; a fill that gets it is transparent.
    if (v == 536870911)
        return QColor();
    if (v < 0) {
        // Only the low byte of a negative value picks the system colour.
        switch (v & 0xFF) {
        case 5: return Qt::white;    // window background
        case 15: return QColor(240, 240, 240);
        default: return Qt::black;   // window text, button text and the rest
        }
    }
    // The low byte is red, the next green and the third blue; any bits above are ignored.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QByteArray HexBytes(QStringView hex)
{
    QByteArray out;
    out.reserve(hex.size() / 2);
    // Gives the digit value 0 to 15 for either case, or -1 for anything that is not a hex digit.
    auto val = [](QChar c) {
        const ushort u = c.unicode();
        return u >= '0' && u <= '9' ? int(u - '0') : u >= 'a' && u <= 'f' ? int(u - 'a' + 10)
             : u >= 'A' && u <= 'F' ? int(u - 'A' + 10) : -1;
    };
    // Pairs are read from the start. Decoding stops at the first pair with a non-hex digit, and a
    // last odd digit is dropped, so six digits give three bytes.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int a = val(hex[i]), b = val(hex[i + 1]);
        if (a < 0 || b < 0)
            break;
        out.append(char(a * 16 + b));
    }
    return out;
}

// A graphic stream starts with its class name; the picture begins at its file signature.
QByteArray PictureFromStream(const QByteArray &stream)
{
    static const QByteArray sigs[] = {QByteArray("\x89PNG", 4), QByteArray("\xFF\xD8\xFF", 3),
                                      QByteArray("GIF8"), QByteArray("BM")};
    // The earliest signature found in the stream wins, so a signature that occurs later inside the
    // picture data does not cut the picture short. No signature gives an empty array.
    qsizetype best = -1;
    for (const QByteArray &s : sigs) {
        const qsizetype at = stream.indexOf(s);
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    return best < 0 ? QByteArray() : stream.mid(best);
}

// Rich text stream: 0x08 "RichEdit" 0x0A, int32 LE length, RTF bytes. Older files hold the RTF
// bare.
QByteArray RtfFromStream(const QByteArray &stream)
{
    // The header takes 14 bytes: a lead byte, "RichEdit" at 1 to 8, a byte at 9 and the length at
    // 10 to 13. Only the lead byte and the name are checked.
    if (stream.size() > 14 && stream.at(0) == 8 && stream.mid(1, 8) == "RichEdit") {
        const auto *p = reinterpret_cast<const unsigned char *>(stream.constData()) + 10;
        const quint32 len = p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24);
        // A length beyond the data is cut to the bytes present: a 20-byte stream that claims 100
        // yields the 6 bytes from offset 14.
        return stream.mid(14, qMin<qsizetype>(len, stream.size() - 14));
    }
    // Without the header, anything before the first "{\rtf" is dropped; a stream without that
    // marker gives an empty array.
    const qsizetype at = stream.indexOf("{\\rtf");
    return at < 0 ? QByteArray() : stream.mid(at);
}

const QHash<QString, BandKind> &BandKinds()
{
    // Only these band classes are read; any other element below a page is skipped together with
    // everything it contains.
    static const QHash<QString, BandKind> kinds = {
        {QStringLiteral("TfrxReportTitle"), BandKind::ReportTitle},
        {QStringLiteral("TfrxPageHeader"), BandKind::PageHeader},
        {QStringLiteral("TfrxMasterData"), BandKind::MasterData},
        {QStringLiteral("TfrxDetailData"), BandKind::DetailData},
        {QStringLiteral("TfrxHeader"), BandKind::Header},
        {QStringLiteral("TfrxFooter"), BandKind::Footer},
        {QStringLiteral("TfrxGroupHeader"), BandKind::GroupHeader},
        {QStringLiteral("TfrxGroupFooter"), BandKind::GroupFooter},
        {QStringLiteral("TfrxChild"), BandKind::Child},
        {QStringLiteral("TfrxReportSummary"), BandKind::ReportSummary},
        {QStringLiteral("TfrxPageFooter"), BandKind::PageFooter},
    };
    return kinds;
}

const QHash<QString, ObjectKind> &ObjectKinds()
{
    // Two memo classes map to the same kind. Object classes not listed here are skipped inside a
    // band.
    static const QHash<QString, ObjectKind> kinds = {
        {QStringLiteral("TfrxMemoView"), ObjectKind::Memo},
        {QStringLiteral("TfrxSysMemoView"), ObjectKind::Memo},
        {QStringLiteral("TfrxLineView"), ObjectKind::Line},
        {QStringLiteral("TfrxPictureView"), ObjectKind::Picture},
        {QStringLiteral("TfrxRichView"), ObjectKind::Rich},
        {QStringLiteral("TfrxShapeView"), ObjectKind::Shape},
    };
    return kinds;
}

QString DataSetName(QStringView s)
{
    QString n = s.toString();
    const qsizetype dot = n.indexOf(QLatin1Char('.'));
    return dot >= 0 ? n.mid(dot + 1) : n;   // "frep.dbInfo" -> "dbInfo"
}

void ReadFont(const QXmlStreamAttributes &a, Font &f)
{
    if (a.hasAttribute(QLatin1String("Font.Name")))
        f.name = a.value(QLatin1String("Font.Name")).toString();
    if (a.hasAttribute(QLatin1String("Font.Height"))) {
        // The height is taken by its magnitude and capped at 1000, so -13 and 13 both give 13. An
        // unreadable value falls back to 13, and a zero height becomes 13 as well.
        const int h = int(qMin(qAbs(Num(a.value(QLatin1String("Font.Height")), -13)), 1000.0));
        f.heightPx = h == 0 ? 13 : h;
    }
    if (a.hasAttribute(QLatin1String("Font.Style")))
        f.style = qMax(0, Int(a.value(QLatin1String("Font.Style")))) & 15;
    if (a.hasAttribute(QLatin1String("Font.Color")))
        f.color = Colour(a.value(QLatin1String("Font.Color")), Qt::black);
    // An invalid colour, such as the none value, is replaced by black, so a font always has a
    // colour to draw with.
    if (!f.color.isValid())
        f.color = Qt::black;
}

Object ReadObject(ObjectKind kind, const QXmlStreamAttributes &a, const Font &parentFont)
{
    Object o;
    o.kind = kind;
    o.name = a.value(QLatin1String("Name")).toString();
    o.left = Coord(a.value(QLatin1String("Left")));
    o.top = Coord(a.value(QLatin1String("Top")));
    // Sizes below zero are clamped to zero, while positions may stay negative.
    o.width = qMax(0.0, Coord(a.value(QLatin1String("Width"))));
    o.height = qMax(0.0, Coord(a.value(QLatin1String("Height"))));
    o.text = a.value(QLatin1String("Text")).toString();
    o.dataSet = DataSetName(a.value(QLatin1String("DataSetName")));
    o.dataField = a.value(QLatin1String("DataField")).toString();
    // The object starts with the page font; its own Font attributes are read over it unless
    // ParentFont is True.
    o.font = parentFont;
    if (!Bool(a.value(QLatin1String("ParentFont"))) || a.value(QLatin1String("ParentFont")).isEmpty())
        ReadFont(a, o.font);
    // Negative frame types become 0, and only the four side bits are kept.
    o.frame.typ = qMax(0, Int(a.value(QLatin1String("Frame.Typ")))) & 15;
    o.frame.width = qBound(0.0, Num(a.value(QLatin1String("Frame.Width")), 1), 50.0);
    o.frame.color = Colour(a.value(QLatin1String("Frame.Color")), Qt::black);
    const QStringView fs = a.value(QLatin1String("Frame.Style"));
    // Unknown styles and fsDouble draw solid lines; fsDouble also sets the doubled flag.
    o.frame.style = fs == u"fsDot" ? Qt::DotLine : fs == u"fsDash" ? Qt::DashLine
                  : fs == u"fsDashDot" ? Qt::DashDotLine : fs == u"fsDashDotDot" ? Qt::DashDotDotLine
                  : Qt::SolidLine;
    o.frame.doubled = fs == u"fsDouble";
    // Without a Color attribute, or with an unreadable one, the fill stays invalid, which means
    // transparent.
    o.fill = a.hasAttribute(QLatin1String("Color")) ? Colour(a.value(QLatin1String("Color")), QColor()) : QColor();
    const QStringView ha = a.value(QLatin1String("HAlign"));
    o.hAlign = ha == u"haCenter" ? HAlign::Center : ha == u"haRight" ? HAlign::Right
             : ha == u"haBlock" ? HAlign::Block : HAlign::Left;
    const QStringView va = a.value(QLatin1String("VAlign"));
    o.vAlign = va == u"vaCenter" ? VAlign::Center : va == u"vaBottom" ? VAlign::Bottom : VAlign::Top;
    // Tested for presence because word wrap defaults to true and Bool reads an absent value as
    // false; Stretched and KeepAspectRatio below are handled the same way.
    if (a.hasAttribute(QLatin1String("WordWrap")))
        o.wordWrap = Bool(a.value(QLatin1String("WordWrap")));
    // Gaps and line spacing default to 2, 1 and 2 and are bounded to 0 to 100.
    o.gapX = qBound(0.0, Num(a.value(QLatin1String("GapX")), 2), 100.0);
    o.gapY = qBound(0.0, Num(a.value(QLatin1String("GapY")), 1), 100.0);
    o.lineSpacing = qBound(0.0, Num(a.value(QLatin1String("LineSpacing")), 2), 100.0);
    const QStringView sm = a.value(QLatin1String("StretchMode"));
    o.stretch = sm == u"smActualHeight" ? Stretch::ActualHeight : sm == u"smMaxHeight" ? Stretch::MaxHeight
              : Stretch::None;
    o.canShrink = Bool(a.value(QLatin1String("CanShrink")));
    o.diagonal = Bool(a.value(QLatin1String("Diagonal")));
    o.displayKind = a.value(QLatin1String("DisplayFormat.Kind")).toString();
    o.displayFormat = a.value(QLatin1String("DisplayFormat.FormatStr")).toString();
    // Only pictures and rich views carry a graphic: the hex data is decoded, then the picture or
    // the RTF is cut out of the stream.
    if (kind == ObjectKind::Picture) {
        o.graphic = PictureFromStream(HexBytes(a.value(QLatin1String("Picture.PropData"))));
        o.center = Bool(a.value(QLatin1String("Center")));
        if (a.hasAttribute(QLatin1String("Stretched")))
            o.stretched = Bool(a.value(QLatin1String("Stretched")));
        if (a.hasAttribute(QLatin1String("KeepAspectRatio")))
            o.keepAspect = Bool(a.value(QLatin1String("KeepAspectRatio")));
    } else if (kind == ObjectKind::Rich) {
        o.graphic = RtfFromStream(HexBytes(a.value(QLatin1String("PropData"))));
    }
    return o;
}

Band ReadBand(BandKind kind, const QXmlStreamAttributes &a)
{
    Band b;
    b.kind = kind;
    b.name = a.value(QLatin1String("Name")).toString();
    b.top = Coord(a.value(QLatin1String("Top")));
    b.height = qMax(0.0, Coord(a.value(QLatin1String("Height"))));
    b.stretched = Bool(a.value(QLatin1String("Stretched")));
    b.startNewPage = Bool(a.value(QLatin1String("StartNewPage")));
    b.keepTogether = Bool(a.value(QLatin1String("KeepTogether")));
    b.allowSplit = Bool(a.value(QLatin1String("AllowSplit")));
    b.printChildIfInvisible = Bool(a.value(QLatin1String("PrintChildIfInvisible")));
    // A band is visible unless Visible is present and not True.
    b.visible = !a.hasAttribute(QLatin1String("Visible")) || Bool(a.value(QLatin1String("Visible")));
    b.child = a.value(QLatin1String("Child")).toString();
    b.dataSet = DataSetName(a.value(QLatin1String("DataSetName")));
    return b;
}

Page ReadPage(const QXmlStreamAttributes &a)
{
    Page p;
    p.name = a.value(QLatin1String("Name")).toString();
    // Paper is bounded to 10 to 5000 mm, with 210 by 297 as the default. Each margin is capped at
    // a third of its paper side, so 210 mm paper allows at most 70 mm for the left margin and 70
    // mm for the right.
    p.paperWidth = qBound(10.0, Num(a.value(QLatin1String("PaperWidth")), 210), 5000.0);
    p.paperHeight = qBound(10.0, Num(a.value(QLatin1String("PaperHeight")), 297), 5000.0);
    p.leftMargin = qBound(0.0, Num(a.value(QLatin1String("LeftMargin")), 10), p.paperWidth / 3);
    p.rightMargin = qBound(0.0, Num(a.value(QLatin1String("RightMargin")), 10), p.paperWidth / 3);
    p.topMargin = qBound(0.0, Num(a.value(QLatin1String("TopMargin")), 10), p.paperHeight / 3);
    p.bottomMargin = qBound(0.0, Num(a.value(QLatin1String("BottomMargin")), 10), p.paperHeight / 3);
    p.paperSize = Int(a.value(QLatin1String("PaperSize")), 9);
    p.landscape = a.value(QLatin1String("Orientation")) == u"poLandscape";
    ReadFont(a, p.font);
    return p;
}

// The XML reader's reason in German. Its own texts are English; the known ones are
// translated with the names and characters they quote, anything else falls back to a German
// text by the kind of error.
QString XmlReason(const QXmlStreamReader &xml)
{
    struct Reason { const char *english; const char *german; };
    static const Reason reasons[] = {
        {"^Opening and ending tag mismatch\\.$", "öffnendes und schließendes Element passen nicht zusammen"},
        {"^Premature end of document\\.$", "das Dokument endet vorzeitig"},
        {"^Extra content at end of document\\.$", "weiterer Inhalt nach dem Ende des Dokuments"},
        {"^Start tag expected\\.$", "ein Element wurde erwartet"},
        {"^Invalid XML character\\.$", "ungültiges Zeichen"},
        {"^Invalid XML name\\.$", "ungültiger Name"},
        {"^Invalid character reference\\.$", "ungültiger Zeichenverweis"},
        {"^Invalid entity value\\.$", "ungültiger Entitätswert"},
        {"^Invalid document\\.$", "ungültiges Dokument"},
        {"^Expected character data\\.$", "Text erwartet"},
        {"^Encountered incorrectly encoded content\\.$", "falsch kodierter Inhalt"},
        {"^Sequence ']]>' not allowed in content\\.$", "„]]>“ ist im Inhalt nicht erlaubt"},
        {"^Entity '(.*)' not declared\\.$", "die Entität „%1“ ist nicht deklariert"},
        {"^Attribute '(.*)' redefined\\.$", "das Attribut „%1“ steht mehrfach da"},
        {"^Unexpected '(.*)'\\.$", "unerwartetes „%1“"},
        {"^Expected (.*), but got '(.*)'\\.$", "%1 erwartet statt „%2“"},
        {"^Namespace prefix '(.*)' not declared$", "das Namensraum-Präfix „%1“ ist nicht deklariert"},
        {"^Reference to unparsed entity '(.*)'\\.$", "Verweis auf die nicht analysierte Entität „%1“"},
        {"^Reference to external entity '(.*)' in attribute value\\.$", "Verweis auf die externe Entität „%1“ in einem Attribut"},
        {"^Recursive entity detected\\.$", "eine Entität enthält sich selbst"},
        {"^Entity expands to more characters than the entity expansion limit\\.$", "eine Entität wird zu lang"},
        {"^XML declaration not at start of document\\.$", "die XML-Deklaration steht nicht am Anfang"},
        {"^Encoding (.*) is unsupported$", "die Kodierung %1 wird nicht unterstützt"},
        {"^(?:Unsupported XML version|Invalid XML version string)\\.$", "nicht unterstützte XML-Version"},
    };
    // The patterns are tried in order and the first match wins. They are anchored at both ends, so
    // a longer message is never taken for a shorter one.
    const QString english = xml.errorString();
    for (const Reason &r : reasons) {
        const QRegularExpression re(QString::fromUtf8(r.english));
        const QRegularExpressionMatch m = re.match(english);
        if (!m.hasMatch())
            continue;
        const QString german = QString::fromUtf8(r.german);
        QString first = m.captured(1);
        // With two captures, the first may list alternatives: "Expected '>' or '/', but got 'x'."
        // becomes "'>' oder '/' erwartet statt „x“".
        if (re.captureCount() == 2) {
            first.replace(QLatin1String(" or "), QLatin1String(" oder "));   // "'>' or '/'"
            return german.arg(first, m.captured(2));
        }
        // A single capture fills %1; a pattern without captures returns its German text as it
        // stands.
        return re.captureCount() == 1 ? german.arg(first) : german;
    }
    // An unmatched message still gets German text: a premature end keeps its meaning, and
    // everything else becomes a generic structure error.
    return xml.error() == QXmlStreamReader::PrematureEndOfDocumentError ? QStringLiteral("das Dokument endet vorzeitig")
                                                                         : QStringLiteral("fehlerhafter Aufbau");
}

// A chain of Child links that comes back to a band it passed would print forever: the bands
// of the first such loop of a page, in link order, or an empty list. Each band has at most one
// link, so every band is walked once.
QStringList ChildCycle(const Page &page)
{
    const size_t n = page.bands.size();
    // next[i] is the index of the child of band i, or -1 when the band has no child name or the
    // name matches no band on the page.
    std::vector<int> next(n, -1);
    for (size_t i = 0; i < n; ++i)
        if (!page.bands[i].child.isEmpty())
            if (const Band *c = page.findBand(page.bands[i].child))
                next[i] = int(c - page.bands.data());
    enum : char { Unseen, OnPath, Done };
    // Unseen bands are not walked yet, OnPath bands lie on the current walk, and Done bands were
    // walked before and lead to no loop.
    std::vector<char> state(n, Unseen);
    for (size_t start = 0; start < n; ++start) {
        std::vector<int> path;
        int at = int(start);
        while (at >= 0 && state[size_t(at)] == Unseen) {
            state[size_t(at)] = OnPath;
            path.push_back(at);
            at = next[size_t(at)];
        }
        // Reaching a band of the current walk means a loop. Its names run from that band round to
        // it again: links A→B, B→C and C→B give B → C → B.
        if (at >= 0 && state[size_t(at)] == OnPath) {
            QStringList names;
            for (auto it = std::find(path.begin(), path.end(), at); it != path.end(); ++it)
                names << page.bands[size_t(*it)].name;
            names << page.bands[size_t(at)].name;
            return names;
        }
        // A walk that ends without a loop marks its bands as done, so later walks stop there and
        // the whole check stays linear.
        for (int i : path)
            state[size_t(i)] = Done;
    }
    return {};
}

QString XmlError(const QXmlStreamReader &xml)
{
    // Prefixes the German reason with the line and column where the reader stopped.
    return QStringLiteral("Zeile %1, Spalte %2: %3").arg(xml.lineNumber()).arg(xml.columnNumber()).arg(XmlReason(xml));
}

} // namespace

QString RepairedText(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    // Skip a byte-order mark.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        i = 3;
    QByteArray fixed;
    // A little room is reserved beyond the input size because each repaired byte grows to two or
    // three UTF-8 bytes.
    fixed.reserve(n + 16);
    while (i < n) {
        const int len = Utf8Length(p + i, n - i);
        if (len > 0) {
            fixed.append(reinterpret_cast<const char *>(p + i), len);
            i += len;
        } else {
            // A byte that starts no valid sequence is read on its own as Windows-1252 and
            // re-encoded as UTF-8, so a file that mixes both encodings still reaches the XML
            // reader as text.
            fixed.append(Rtf::decode(QByteArrayView(reinterpret_cast<const char *>(p + i), 1), 1252).toUtf8());
            ++i;
        }
    }
    return QString::fromUtf8(fixed);
}

bool ReadTemplate(const QByteArray &bytes, Template &out, QString *error)
{
    // The output is reset at the start and again on every failure, so callers never see a
    // half-read template.
    out = Template();
    QXmlStreamReader xml(RepairedText(bytes));
    enum { Outside, InReport, InPage, InBand } level = Outside;
    int skipDepth = 0;   // inside elements we do not read
    bool sawRoot = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Inside an ignored element, skipDepth counts the open elements, so their end tags are
            // used up there and never change the level.
            if (skipDepth > 0) {
                ++skipDepth;
                continue;
            }
            const QString tag = xml.name().toString();
            const QXmlStreamAttributes a = xml.attributes();
            // The first element decides: anything but TfrxReport is refused at once. The script
            // text is only tested for content and is not kept.
            if (!sawRoot) {
                sawRoot = true;
                if (tag != u"TfrxReport") {
                    if (error)
                        *error = QStringLiteral("Die Datei ist keine Berichtsvorlage.");
                    return false;
                }
                level = InReport;
                out.name = a.value(QLatin1String("ReportOptions.Name")).toString();
                out.hadScript = !a.value(QLatin1String("ScriptText.Text")).trimmed().isEmpty();
                continue;
            }
            // A page is read only at report level, a band only inside a page and an object only
            // inside a band; anything else starts a skipped subtree.
            if (level == InReport && tag == u"TfrxReportPage") {
                out.pages.push_back(ReadPage(a));
                level = InPage;
            } else if (level == InPage && BandKinds().contains(tag)) {
                // pages.back() exists here because InPage is reached only after a page has been
                // pushed; likewise a band exists before InBand.
                out.pages.back().bands.push_back(ReadBand(BandKinds().value(tag), a));
                level = InBand;
            } else if (level == InBand && ObjectKinds().contains(tag)) {
                Page &page = out.pages.back();
                page.bands.back().objects.push_back(ReadObject(ObjectKinds().value(tag), a, page.font));
                // The object's children are skipped, and its end tag only lowers skipDepth, so the
                // level stays InBand for the next object.
                skipDepth = 1;
            } else {
                skipDepth = 1;   // data pages, styles, unknown objects
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (skipDepth > 0)
                --skipDepth;
            else if (level == InBand)
                level = InPage;
            else if (level == InPage)
                level = InReport;
            else if (level == InReport)
                level = Outside;
        }
    }
    if (xml.hasError()) {
        if (error)
            *error = sawRoot && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
                   ? QStringLiteral("Die Berichtsvorlage ist unvollständig (%1).").arg(XmlError(xml))
                   : QStringLiteral("Die Berichtsvorlage ist kein gültiges XML (%1).").arg(XmlError(xml));
        out = Template();
        return false;
    }
    // Well-formed XML that has no root element or no page at all is not a template.
    if (!sawRoot || out.pages.empty()) {
        if (error)
            *error = QStringLiteral("Die Datei ist keine Berichtsvorlage.");
        out = Template();
        return false;
    }
    for (Page &p : out.pages) {
        // stable_sort keeps file order for bands with the same top, and the loop check runs on the
        // sorted list.
        std::stable_sort(p.bands.begin(), p.bands.end(), [](const Band &x, const Band &y) { return x.top < y.top; });
        const QStringList cycle = ChildCycle(p);
        if (!cycle.isEmpty()) {
            if (error)
                *error = QStringLiteral("Die Berichtsvorlage ist fehlerhaft: die Unterbänder führen im Kreis (%1).")
                             .arg(cycle.join(QStringLiteral(" → ")));
            out = Template();
            return false;
        }
    }
    return true;
}

bool ListObjects(const QByteArray &bytes, QList<ObjectRef> &out, QString *error)
{
    // This pass does not track levels: every band or object element with a Name is listed wherever
    // it sits, in document order.
    out.clear();
    QXmlStreamReader xml(RepairedText(bytes));
    QString band;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString tag = xml.name().toString();
        const QXmlStreamAttributes a = xml.attributes();
        // The latest band start names the band of the objects that follow it; bands themselves get
        // an empty band name.
        if (BandKinds().contains(tag))
            band = a.value(QLatin1String("Name")).toString();
        if (!(BandKinds().contains(tag) || ObjectKinds().contains(tag)) || !a.hasAttribute(QLatin1String("Name")))
            continue;
        ObjectRef r;
        r.name = a.value(QLatin1String("Name")).toString();
        r.className = tag;
        r.band = ObjectKinds().contains(tag) ? band : QString();
        r.left = Coord(a.value(QLatin1String("Left")));
        r.top = Coord(a.value(QLatin1String("Top")));
        r.width = Coord(a.value(QLatin1String("Width")));
        r.height = Coord(a.value(QLatin1String("Height")));
        r.text = a.value(QLatin1String("Text")).toString();
        r.fontName = a.value(QLatin1String("Font.Name")).toString();
        r.fontHeight = Int(a.value(QLatin1String("Font.Height")));
        out.append(r);
    }
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("Die Berichtsvorlage ist kein gültiges XML (%1).").arg(XmlError(xml));
        // On a reader error the partial list is thrown away.
        out.clear();
        return false;
    }
    return true;
}

QByteArray SetObjectAttributes(const QByteArray &bytes, const QString &name,
                               const QList<QPair<QString, QString>> &attributes, QString *error)
{
    // Copies the document token by token through a writer and changes only the first element whose
    // Name equals name.
    QXmlStreamReader xml(RepairedText(bytes));
    QByteArray result;
    QXmlStreamWriter w(&result);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    bool found = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && !found && xml.attributes().value(QLatin1String("Name")) == name) {
            found = true;
            w.writeStartElement(xml.name().toString());
            QXmlStreamAttributes a = xml.attributes();
            // Each given attribute replaces every existing one of the same name in place, keeping
            // its position; attributes not found are appended at the end.
            for (const auto &[key, value] : attributes) {
                bool replaced = false;
                for (QXmlStreamAttribute &old : a)
                    if (old.name() == key) {
                        old = QXmlStreamAttribute(key, value);
                        replaced = true;
                    }
                if (!replaced)
                    a.append(key, value);
            }
            w.writeAttributes(a);
        } else if (token == QXmlStreamReader::Characters && xml.isWhitespace()) {
            continue;   // the writer indents on its own
        } else if (token != QXmlStreamReader::Invalid) {
            w.writeCurrentToken(xml);
        }
    }
    // A reader error, or no element with that name, gives an empty array, so callers can test the
    // result.
    if (xml.hasError() || !found) {
        if (error)
            *error = xml.hasError() ? QStringLiteral("Die Berichtsvorlage ist kein gültiges XML (%1).").arg(XmlError(xml))
                                    : QStringLiteral("Objekt %1 nicht gefunden.").arg(name);
        return QByteArray();
    }
    // The writer produces UTF-8, so bytes repaired from Windows-1252 come out as UTF-8 too.
    return result;
}

} // namespace Report
