/*
 * Lays out report templates into prepared pages and paints them. start copies the template, clamps
 * paper and margins, and builds a flow of band entries, with one entry per record for data bands
 * that have a data set. Each step opens a page, places the page footer, the title and the page
 * header, then feeds instances from a ready queue ahead of the flow. A splittable instance is cut
 * at the line ends or object edges that findCut finds. Instances hold items in band coordinates,
 * and emit moves slices of them onto a PreparedPage. Rich text is read and laid out lazily through
 * DocScan, so a page only reads as much of a document as it needs. Page numbers stay as marks in
 * the texts and are replaced at paint time, when the total is known.
 */
#include "platform/report/reportengine.h"

#include "platform/rtf/listchain.h"
#include "platform/rtf/rtfreader.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <deque>
#include <limits>

namespace Report {

namespace {

// Page number marks inside texts, replaced when a page is painted.
constexpr QChar PageMark(0xE000);
constexpr QChar TotalMark(0xE001);
constexpr double Infinite = std::numeric_limits<double>::infinity();
// Caps how many child bands follow one another, so a chain of children that loops back still ends.
constexpr int MaxChildChain = 32;
// Layout stops after this many pages even if flow remains, and step then restores the data sets as
// it does at a normal end.
constexpr size_t MaxPages = 20000;

// Text is laid out against a 96-dpi device, so template pixels are layout pixels.
QPaintDevice *Device96()
{
    // Created once and shared by every document layout and font metric. 3780 dots per metre is
    // about 96 per inch.
    static QImage *dev = [] {
        auto *img = new QImage(1, 1, QImage::Format_RGB32);
        img->setDotsPerMeterX(3780);
        img->setDotsPerMeterY(3780);
        return img;
    }();
    return dev;
}

QFont MakeFont(const Font &f)
{
    // The style is a bit set: 1 bold, 2 italic, 4 underline, 8 strike out. For example, 5 gives
    // bold underlined.
    QFont font(f.name);
    font.setPixelSize(f.heightPx);
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    return font;
}

int TextFlags(const Object &o)
{
    // Builds the flags taken by both QFontMetricsF::boundingRect and QPainter::drawText, so a memo
    // is measured with the same wrapping it is painted with.
    int flags = o.wordWrap ? Qt::TextWordWrap : 0;
    switch (o.hAlign) {
    case HAlign::Left: flags |= Qt::AlignLeft; break;
    case HAlign::Center: flags |= Qt::AlignHCenter; break;
    case HAlign::Right: flags |= Qt::AlignRight; break;
    case HAlign::Block: flags |= Qt::AlignJustify; break;
    }
    switch (o.vAlign) {
    case VAlign::Top: flags |= Qt::AlignTop; break;
    case VAlign::Center: flags |= Qt::AlignVCenter; break;
    case VAlign::Bottom: flags |= Qt::AlignBottom; break;
    }
    return flags;
}

// A rich text document and, while it is still being read, its reader.
struct RichDoc
{
    // Shared with every DocScan begun on it and with the Doc item that paints it, so a measuring
    // scan and the page scans read into the same document.
    std::shared_ptr<QTextDocument> doc;
    std::shared_ptr<RtfStreamReader> reader;
};

// Lazily scans the lines of a laid-out document; the document is read and laid out only as far
// as asked, so the first page of a long text is ready long before its end has been read.
struct DocScan
{
    std::shared_ptr<QTextDocument> doc;
    std::shared_ptr<RtfStreamReader> reader;   // dropped once the document is read
    int nextPos = 0;                   // where the first block not scanned yet starts
    std::vector<double> lineBottoms;   // document coordinates, in scan order
    double scanned = 0;                // every line starting above this is known
    double height = -1;                // known once the whole document is scanned
    double limit = Infinite;           // objects of fixed height show only this much

    // Takes over the document and its reader. Copies share both, so reading done by one scan is
    // seen by the others.
    void begin(const RichDoc &rich)
    {
        doc = rich.doc;
        reader = rich.reader;
    }

    // Reads and scans block by block until a line starting below y is known or the height is
    // fixed. For example, with limit 100 and blocks ending at 40, 90 and 130, scanTo(200) records
    // the lines of all three blocks. scanned is then 130, which is at least 100, so height becomes
    // 100.
    void scanTo(double y)
    {
        while (height < 0 && scanned <= y) {
            if (scanned >= limit) {
                height = limit;
                break;
            }
            // Once nextPos is past the text, every block has been taken, and the invalid block
            // ends the scan below.
            QTextBlock next = nextPos < doc->characterCount() ? doc->findBlock(nextPos) : QTextBlock();
            if (reader) {
                // Only blocks that reading on cannot change are scanned.
                if (!reader->atEnd() && (!next.isValid() || next.position() + next.length() > reader->settledPosition())) {
                    // The last known block may still grow, so more is read and the block is looked
                    // up again on the next pass.
                    reader->readMore();
                    continue;
                }
                // A reader at its end can change nothing more, so it is dropped and later blocks
                // are scanned without the check.
                if (reader->atEnd())
                    reader.reset();
            }
            if (!next.isValid()) {
                // The height is that of the laid-out document, but never more than a fixed object
                // shows.
                height = qMin(doc->documentLayout()->documentSize().height(), limit);
                break;
            }
            const QRectF r = doc->documentLayout()->blockBoundingRect(next);
            if (const QTextLayout *layout = next.layout())
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    // Line bottoms are in document coordinates: the block's top plus the line's
                    // offset and height.
                    lineBottoms.push_back(r.top() + line.y() + line.height());
                }
            // scanned only rises, even if a block's rectangle ends above one scanned before it.
            scanned = qMax(scanned, r.bottom());
            nextPos = next.position() + next.length();
        }
    }
    double fullHeight()
    {
        scanTo(Infinite);
        return height;
    }
    // Largest line bottom in (lo, hi]; -1 when none.
    double cutIn(double lo, double hi)
    {
        // Lines up to hi must be known before searching. For example, with bottoms 20, 40 and 60,
        // lo 25 and hi 50 give 40. A bottom past limit is never chosen, so a cut stays inside the
        // part shown.
        scanTo(hi);
        double best = -1;
        // Lines come in order apart from table cells, so the search can stop well above lo.
        for (auto it = lineBottoms.rbegin(); it != lineBottoms.rend() && *it > lo - 400; ++it)
            if (*it <= hi && *it > lo && *it > best && *it <= limit)
                best = *it;
        return best;
    }
};

// One band printed for one record: its items in band coordinates, ready to be cut into pages.
struct Instance
{
    const Band *band = nullptr;
    // Marks the page header's children and their own children. At page open the header adds a new
    // child only when none of these is being continued.
    bool headerChild = false;
    // How many child links led to this instance. step adds no children beyond MaxChildChain.
    int chainDepth = 0;
    double off = 0;                 // how much has been placed already
    std::vector<Item> items;
    // item indexes items, top is the document's top in band coordinates, pad is the gap added
    // below it, and grows marks a document in a stretching object.
    struct DocRef { size_t item; double top; double pad; DocScan scan; bool grows; };
    std::vector<DocRef> docs;
    std::vector<int> frameOf;       // per item: the document a frame grows with, or -1
    double fixedHeight = 0;         // height without the lazily measured documents
    // Copied from the band. Only stretched instances add their documents' heights.
    bool stretched = false;

    // An instance with a document can always be cut at a line end. Without one it can be cut only
    // when the band allows splitting.
    bool splittable() const { return !docs.empty() || (band && band->allowSplit); }

    // Height of the strip when it is at most limit (documents scanned only that far); Infinite when larger.
    double heightWithin(double limit)
    {
        double h = fixedHeight;
        if (stretched)
            for (DocRef &d : docs) {
                // Scans only down to the limit, so a long document is not read further than the
                // page asks.
                d.scan.scanTo(limit - d.top);
                if (d.scan.height < 0)
                    return Infinite;
                h = qMax(h, d.top + d.scan.height + d.pad);
            }
        return h <= limit + 0.01 ? h : Infinite;
    }

    bool atomicCrosses(double y) const
    {
        // Texts, lines and pictures cannot be cut: a y strictly inside one of them, beyond 0.01,
        // rejects the cut. Frames and documents may be cut.
        for (const Item &it : items)
            if (it.kind != Item::Doc && it.kind != Item::Rect && it.rect.top() < y - 0.01 && it.rect.bottom() > y + 0.01)
                return true;
        return false;
    }

    // The best place to end this part, in (lo, hi]; lo when there is none.
    double findCut(double lo, double hi)
    {
        // Candidates are each document's last line end in the range and the tops and bottoms of
        // uncuttable items in it. They are tried from the lowest on the page upward, so the part
        // placed is as tall as the rules allow.
        std::vector<double> candidates;
        for (DocRef &d : docs) {
            const double c = d.scan.cutIn(lo - d.top, hi - d.top);
            if (c >= 0)
                candidates.push_back(c + d.top);
        }
        for (const Item &it : items)
            if (it.kind != Item::Doc && it.kind != Item::Rect) {
                if (it.rect.top() > lo && it.rect.top() <= hi)
                    candidates.push_back(it.rect.top());
                if (it.rect.bottom() > lo && it.rect.bottom() <= hi)
                    candidates.push_back(it.rect.bottom());
            }
        std::sort(candidates.begin(), candidates.end(), std::greater<>());
        for (double c : candidates) {
            if (atomicCrosses(c))
                continue;
            bool docOk = true;
            for (DocRef &d : docs) {
                // A cut inside a document's extent must be one of its line ends.
                const double local = c - d.top;
                d.scan.scanTo(local);
                // A cut at or above a document's top, or at or below its known end, needs no line
                // end of that document.
                if (local > 0.01 && (d.scan.height < 0 || local < d.scan.height - 0.01)) {
                    // A line must end within 0.02 above or 0.01 below the cut, which allows for
                    // rounding in layout coordinates.
                    const double lc = d.scan.cutIn(local - 0.02, local + 0.01);
                    if (lc < 0)
                        docOk = false;
                }
            }
            if (docOk)
                return c;
        }
        // Returning lo tells the caller that nothing fits in the range.
        return lo;
    }
};

// A fixed day.month.year form, whatever the locale.
QString DateText(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

} // namespace

QString FormatValue(const QVariant &value, const QString &kind, const QString &format)
{
    // A missing or null value shows as an empty string.
    if (!value.isValid() || value.isNull())
        return QString();
    const QLocale locale;
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (kind == u"fkDateTime" && !format.isEmpty())
            return locale.toString(dt, QString(format).replace(QLatin1String("nn"), QLatin1String("mm")));
        // A time of exactly 00:00 shows the date alone. Otherwise hours, minutes and seconds
        // follow the date.
        return dt.time() == QTime(0, 0) ? DateText(dt.date()) : DateText(dt.date()) + dt.toString(QStringLiteral(" hh:mm:ss"));
    }
    case QMetaType::QDate:
        return kind == u"fkDateTime" && !format.isEmpty() ? locale.toString(value.toDate(), format) : DateText(value.toDate());
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        if (kind == u"fkNumeric" && !format.isEmpty()) {
            // "%2.2f" and friends: the precision is what matters for display.
            const qsizetype dot = format.indexOf(QLatin1Char('.'));
            // Takes the digit after the first dot as the precision, so "%2.2f" gives 2. Without a
            // dot the precision is 2.
            const int prec = dot >= 0 ? format.mid(dot + 1, 1).toInt() : 2;
            return locale.toString(value.toDouble(), 'f', prec);
        }
        // Without a numeric format, up to 15 significant digits are shown in the locale's form.
        return locale.toString(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // RTF bytes show as their plain text. Any other bytes are read as UTF-8.
        if (RtfReader::isRtf(bytes)) {
            QTextDocument doc;
            RtfReader::read(bytes, &doc);
            return doc.toPlainText();
        }
        return QString::fromUtf8(bytes);
    }
    default:
        return value.toString();
    }
}

QString PaperSizeError(const Template &tmpl)
{
    // Returns a message for the first page whose width or height exceeds MaxPaperMm, or an empty
    // string when all pages fit.
    for (const Page &p : tmpl.pages)
        if (p.paperWidth > MaxPaperMm || p.paperHeight > MaxPaperMm)
            return QStringLiteral("Das Papierformat %1 × %2 mm ist zu groß; möglich sind höchstens %3 mm je Seite.")
                .arg(qRound(p.paperWidth)).arg(qRound(p.paperHeight)).arg(qRound(MaxPaperMm));
    return QString();
}

double PictureDpi(const QSizeF &size, double dpi)
{
    // The page's area in square inches, from its size in 96-dpi pixels. dpi squared times this
    // area is the image's pixel count. Above MaxPicturePixels, dpi becomes the square root of the
    // limit over the area, so halving the limit lowers dpi by a factor of √2.
    const double inches = (size.width() / 96.0) * (size.height() / 96.0);
    if (inches <= 0 || dpi * dpi * inches <= double(MaxPicturePixels))
        return dpi;
    // A little below the exact root, so that rounding the sides up never passes the limit.
    return std::sqrt(double(MaxPicturePixels) / inches) * 0.999;
}

// Layout state kept between step calls: the copied template, the page being filled, the flow and
// ready queue, and the current positions on the page.
struct Engine::State
{
    Template tmpl;
    const Page *page = nullptr;
    DataProvider *data = nullptr;
    QDateTime now;

    // What is left to print: built instances first (children, page header children), then the flow.
    struct Flow { const Band *band; int record; };
    std::vector<Flow> flow;
    size_t flowPos = 0;
    // Instances waiting to be placed, front first. Children are pushed to the front so that they
    // follow their parent directly, and the flow is taken only when this queue is empty.
    std::deque<std::unique_ptr<Instance>> ready;

    // pageFresh means nothing has been placed in the body of the open page yet. An instance that
    // does not fit must then still go on this page, since a new page would offer no more room.
    bool pageOpen = false, pageFresh = false, done = false, titleDone = false;
    // curY is where the next band goes. bodyBottom is the page's bottom less the page footer's
    // height.
    double curY = 0, bodyBottom = 0;
    // Built when the page is opened, so that its height can be reserved, and placed when the page
    // is closed.
    std::unique_ptr<Instance> footer;
    QString currentDataSet;   // data set positioned by the flow entry being built
    int currentRecord = -1;
    // Each data set moved by seek is listed once and restored when layout ends.
    std::vector<QString> seekedSets;

    // Template sizes are in millimetres and are turned into layout pixels through PxPerMm.
    double x0() const { return page->leftMargin * PxPerMm; }
    double y0() const { return page->topMargin * PxPerMm; }
    double contentWidth() const { return (page->paperWidth - page->leftMargin - page->rightMargin) * PxPerMm; }
    double pageBottom() const { return (page->paperHeight - page->bottomMargin) * PxPerMm; }

    const Band *firstOf(BandKind kind) const
    {
        // Only the first visible band of a kind is used.
        for (const Band &b : page->bands)
            if (b.kind == kind && b.visible)
                return &b;
        return nullptr;
    }

    QVariant fieldValue(const QString &dataSet, const QString &field)
    {
        QVariant v;
        // Without a provider the value stays invalid and shows as empty.
        if (data)
            data->value(dataSet, field, v);
        return v;
    }

    // Expands the [expressions] of a text. No script runs: what is not data, a page number or
    // the date and time stays empty.
    QString expand(const QString &text, const Object &o, bool &pageMarks)
    {
        // Text without any bracket is returned unchanged.
        if (!text.contains(QLatin1Char('[')))
            return text;
        QString out;
        out.reserve(text.size());
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype open = text.indexOf(QLatin1Char('['), i);
            if (open < 0) {
                out += QStringView(text).mid(i);
                break;
            }
            out += QStringView(text).mid(i, open - i);
            // The closing bracket, skipping brackets inside quotes.
            qsizetype close = -1;
            // Quotes switch the search off, so in [a."x]y"] the first ] is skipped and the last
            // one closes the expression.
            bool quoted = false;
            for (qsizetype j = open + 1; j < text.size(); ++j) {
                const QChar c = text.at(j);
                if (c == QLatin1Char('"'))
                    quoted = !quoted;
                else if (c == QLatin1Char(']') && !quoted) {
                    close = j;
                    break;
                }
            }
            // An unclosed [ and everything after it are kept as they stand.
            if (close < 0) {
                out += QStringView(text).mid(open);
                break;
            }
            out += evaluate(text.mid(open + 1, close - open - 1).trimmed(), o, pageMarks);
            i = close + 1;
        }
        return out;
    }

    QString evaluate(const QString &expr, const Object &o, bool &pageMarks)
    {
        // Keywords are matched without case, while data set and field names keep their case.
        const QString e = expr.toLower();
        if (e == u"page" || e == u"page#") {
            // The mark is turned into the number only at paint time, when the total is known.
            // pageMarks tells the item to do that.
            pageMarks = true;
            return QString(PageMark);
        }
        if (e == u"totalpages" || e == u"totalpages#") {
            pageMarks = true;
            return QString(TotalMark);
        }
        if (e == u"date")
            return DateText(now.date());
        if (e == u"time")
            return now.time().toString(QStringLiteral("hh:mm:ss"));
        // Anything with a dot after its first character is read as set.field, and the field may be
        // quoted. For example, orders."net sum" gives set orders and field net sum.
        const qsizetype dot = expr.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            QString set = expr.left(dot).trimmed();
            QString field = expr.mid(dot + 1).trimmed();
            if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
                field = field.mid(1, field.size() - 2);
            // A field that still holds a quote, or a set name containing a space, gives an empty
            // string, as does any other unknown expression.
            if (!field.contains(QLatin1Char('"')) && !set.contains(QLatin1Char(' ')))
                return FormatValue(fieldValue(set, field), o.displayKind, o.displayFormat);
        }
        return QString();
    }

    // The document of a rich text object; a long text is read as far as layout asks for it.
    RichDoc richDocument(const Object &o, double width)
    {
        // Each object gets its own document, laid out against the 96-dpi device with design
        // metrics and no margin, so its coordinates are band pixels.
        auto doc = std::make_shared<QTextDocument>();
        doc->documentLayout()->setPaintDevice(Device96());
        doc->setUseDesignMetrics(true);
        doc->setDocumentMargin(0);
        // The RTF carries its own formatting; only the face and size of the object are a default.
        QFont plain = MakeFont(o.font);
        plain.setBold(false);
        plain.setItalic(false);
        plain.setUnderline(false);
        plain.setStrikeOut(false);
        doc->setDefaultFont(plain);
        QByteArray rtf;
        // A bound object takes the field's bytes. Otherwise the object's stored template text is
        // used.
        if (!o.dataField.isEmpty()) {
            rtf = fieldValue(o.dataSet, o.dataField).toByteArray();
        } else {
            rtf = o.graphic;
            // A template text that is one expression takes the value's own RTF.
            const QString plain = QString::fromLatin1(rtf);
            bool marks = false;
            const qsizetype open = plain.indexOf(QLatin1Char('['));
            const qsizetype close = plain.indexOf(QLatin1Char(']'), open + 1);
            // Only the first [...] is examined. If the field it names holds RTF, that RTF is
            // shown. If not, the whole stored text is expanded instead. Without any bracket, the
            // stored bytes are used as they are.
            if (open >= 0 && close > open) {
                const QVariant v = [&] {
                    const QString expr = plain.mid(open + 1, close - open - 1);
                    const qsizetype dot = expr.indexOf(QLatin1Char('.'));
                    // No dot after the first character means the expression names no field.
                    if (dot <= 0)
                        return QVariant();
                    QString field = expr.mid(dot + 1).trimmed();
                    field.remove(QLatin1Char('"'));
                    return fieldValue(expr.left(dot).trimmed(), field);
                }();
                if (RtfReader::isRtf(v.toByteArray()))
                    rtf = v.toByteArray();
                else
                    rtf = expand(plain, o, marks).toLatin1();
            }
        }
        RichDoc rich{doc, nullptr};
        if (!rtf.isEmpty()) {
            // The stream reader fills the document as it reads. If it has finished already, no
            // reader is kept and scans take the document as it is.
            rich.reader = std::make_shared<RtfStreamReader>(rtf, doc.get());
            if (rich.reader->atEnd())
                rich.reader.reset();
        }
        // The width is at least 1, so a zero or negative width still lays out.
        doc->setTextWidth(qMax(1.0, width));
        return rich;
    }

    std::shared_ptr<const QImage> picture(const Object &o)
    {
        // Bytes come from the field or from the template. Empty bytes, or bytes that do not load
        // as an image, give nullptr.
        QByteArray bytes = o.dataField.isEmpty() ? o.graphic : fieldValue(o.dataSet, o.dataField).toByteArray();
        QImage img;
        if (bytes.isEmpty() || !img.loadFromData(bytes) || img.isNull())
            return nullptr;
        return std::make_shared<const QImage>(std::move(img));
    }

    // Builds an instance of a band for the current record. It measures stretching memos, moves
    // objects below grown ones down, and works out the fixed height. It then turns each object
    // into items, with a Rect item before any object that has a fill or a frame or is a shape.
    std::unique_ptr<Instance> build(const Band *band, bool headerChild, int depth)
    {
        auto inst = std::make_unique<Instance>();
        inst->band = band;
        inst->headerChild = headerChild;
        inst->chainDepth = depth;
        inst->stretched = band->stretched;

        struct Placed { const Object *o; double top, height; bool doc; };
        std::vector<Placed> placed;
        std::vector<RichDoc> docs;
        std::vector<QString> texts;
        std::vector<bool> marks;
        // Natural heights.
        for (const Object &o : band->objects) {
            Placed p{&o, o.top, o.height, false};
            bool pm = false;
            QString text;
            RichDoc doc;
            if (o.kind == ObjectKind::Memo) {
                // A memo with no text but a field shows the field, written as an expression with
                // the field name quoted.
                const QString source = o.text.isEmpty() && !o.dataField.isEmpty()
                    ? QStringLiteral("[%1.\"%2\"]").arg(o.dataSet, o.dataField) : o.text;
                text = expand(source, o, pm);
                text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                if (band->stretched && o.stretch != Stretch::None) {
                    QString measured = text;
                    // Page marks are measured as three digits, since the numbers are not known
                    // yet.
                    measured.replace(PageMark, QLatin1String("999")).replace(TotalMark, QLatin1String("999"));
                    const QFontMetricsF fm(MakeFont(o.font), Device96());
                    const double w = qMax(1.0, o.width - 2 * o.gapX);
                    // Empty text is measured as a space, so it keeps one line's height.
                    const double h = fm.boundingRect(QRectF(0, 0, w, 1e7), TextFlags(o), measured.isEmpty() ? QStringLiteral(" ") : measured).height()
                                   + 2 * o.gapY;
                    // canShrink lets a memo end up smaller than designed. Otherwise it only grows.
                    p.height = o.canShrink ? h : qMax(o.height, h);
                }
            } else if (o.kind == ObjectKind::Rich) {
                doc = richDocument(o, o.width - 2 * o.gapX);
                p.doc = true;
            }
            placed.push_back(p);
            docs.push_back(doc);
            texts.push_back(text);
            marks.push_back(pm);
        }
        // Objects below a grown one move down by its growth.
        auto growth = [&](size_t i) {
            if (!placed[i].doc)
                return placed[i].height - placed[i].o->height;
            if (!band->stretched || placed[i].o->stretch == Stretch::None)
                return 0.0;
            DocScan tmp;
            tmp.begin(docs[i]);
            return tmp.fullHeight() + 2 * placed[i].o->gapY - placed[i].o->height;
        };
        if (band->stretched) {
            // NaN marks growths not worked out yet, so each is measured at most once, and only
            // when some object lies below it.
            std::vector<double> grow(placed.size(), std::numeric_limits<double>::quiet_NaN());
            for (size_t i = 0; i < placed.size(); ++i) {
                double shift = 0;
                for (size_t j = 0; j < placed.size(); ++j) {
                    const Object &oj = *placed[j].o;
                    // Only objects ending at or above this one's top, within 0.01, push it down.
                    // For example, a memo at top 10 with height 20 that grows to 35 moves an
                    // object at top 30 down by 15, to 45.
                    if (j == i || oj.top + oj.height > placed[i].o->top + 0.01)
                        continue;
                    if (std::isnan(grow[j]))
                        grow[j] = growth(j);
                    shift = qMax(shift, grow[j]);
                }
                // Negative growth never moves an object up.
                placed[i].top = placed[i].o->top + qMax(0.0, shift);
            }
        }

        double fixedHeight = band->height;
        if (band->stretched) {
            // In a stretched band the fixed height is the lowest bottom of the non-document
            // objects, and never less than the band's designed height.
            fixedHeight = 0;
            for (const Placed &p : placed)
                if (!p.doc)
                    fixedHeight = qMax(fixedHeight, p.top + p.height);
            if (placed.empty() || fixedHeight < band->height)
                fixedHeight = qMax(fixedHeight, band->height);
        }

        for (size_t i = 0; i < placed.size(); ++i) {
            const Object &o = *placed[i].o;
            double h = placed[i].height;
            // MaxHeight objects reach down to the band's fixed height.
            if (band->stretched && o.stretch == Stretch::MaxHeight && !placed[i].doc)
                h = qMax(h, fixedHeight - placed[i].top);
            const QRectF r(o.left, placed[i].top, o.width, h);
            // A fill, a frame or a shape becomes a separate Rect item placed just before the
            // object's own item.
            if (o.kind != ObjectKind::Line && (o.fill.isValid() || o.frame.typ || o.kind == ObjectKind::Shape)) {
                Item box;
                box.kind = Item::Rect;
                box.rect = r;
                box.fill = o.fill;
                box.frame = o.frame;
                if (o.kind == ObjectKind::Shape)
                    box.frame.typ = 15;
                inst->items.push_back(box);
                inst->frameOf.push_back(-1);
            }
            Item it;
            switch (o.kind) {
            case ObjectKind::Memo:
                it.kind = Item::Text;
                it.rect = r.adjusted(o.gapX, o.gapY, -o.gapX, -o.gapY);
                it.text = texts[i];
                it.font = MakeFont(o.font);
                it.color = o.font.color;
                it.flags = TextFlags(o);
                it.pageMarks = marks[i];
                break;
            case ObjectKind::Line:
                it.kind = Item::Line;
                it.rect = r;
                it.line = QLineF(r.topLeft(), r.bottomRight());   // flat, upright or diagonal
                it.frame = o.frame;
                break;
            case ObjectKind::Picture: {
                it.kind = Item::Image;
                it.image = picture(o);
                if (!it.image)
                    continue;
                QSizeF size = it.image->size();
                if (o.stretched)
                    size = o.keepAspect ? size.scaled(r.size(), Qt::KeepAspectRatio) : r.size();
                // The picture starts at the object's top left, or is centred when set, and is cut
                // to the object's rectangle both by intersection and by its clip.
                QRectF target(r.topLeft(), size);
                if (o.center)
                    target.moveCenter(r.center());
                it.rect = target.intersected(r);
                it.clip = r;
                break;
            }
            case ObjectKind::Rich: {
                it.kind = Item::Doc;
                it.doc = docs[i].doc;
                it.rect = QRectF(o.left + o.gapX, placed[i].top + o.gapY, o.width - 2 * o.gapX, h - 2 * o.gapY);
                const bool grows = band->stretched && o.stretch != Stretch::None;
                Instance::DocRef ref{inst->items.size(), it.rect.top(), o.gapY, DocScan(), grows};
                // A Rect item pushed just before, at the same top left, grows with the document:
                // frameOf points it at the DocRef about to be added.
                if (grows && !inst->items.empty() && inst->items.back().kind == Item::Rect
                    && inst->items.back().rect.top() == r.top() && inst->items.back().rect.left() == r.left())
                    inst->frameOf.back() = int(inst->docs.size());
                ref.scan.begin(docs[i]);
                if (!band->stretched || o.stretch == Stretch::None)
                    ref.scan.limit = qMax(0.0, h - 2 * o.gapY);
                inst->docs.push_back(std::move(ref));
                if (!band->stretched || o.stretch == Stretch::None)
                    fixedHeight = qMax(fixedHeight, r.bottom());
                break;
            }
            case ObjectKind::Shape:
                continue;
            }
            inst->items.push_back(std::move(it));
            inst->frameOf.push_back(-1);
        }
        // A band that does not stretch always keeps its designed height.
        if (!band->stretched)
            fixedHeight = band->height;
        inst->fixedHeight = fixedHeight;
        return inst;
    }

    // Copies the part [from, to) of an instance onto the current page at curY.
    void emit(PreparedPage &pg, Instance &inst, double from, double to, double atY, double clipBottom)
    {
        // Items are in band coordinates, and dy maps from onto atY. area is the page strip this
        // part may draw in, ending at the smaller of to and clipBottom.
        const double dx = x0(), dy = atY - from;
        const QRectF area(0, atY, pg.size.width(), qMax(0.0, qMin(to - from, clipBottom - atY)));
        const QRectF pageArea(dx, 0, contentWidth(), pg.size.height());
        for (size_t i = 0; i < inst.items.size(); ++i) {
            Item &src = inst.items[i];
            if (inst.frameOf[i] >= 0) {
                // A frame round a growing document reaches as far as the document is known.
                Instance::DocRef &ref = inst.docs[size_t(inst.frameOf[i])];
                ref.scan.scanTo(to - ref.top);
                const double docBottom = ref.scan.height >= 0 ? ref.top + ref.scan.height + ref.pad : Infinite;
                // The frame is only lengthened, and reaches at most 1e6 below to while the
                // document's end is unknown.
                src.rect.setBottom(qMax(src.rect.bottom(), qMin(docBottom, to + 1e6)));
            }
            const double top = src.rect.top();
            // A document's extent is found from its scan below, so it is never skipped because of
            // its rectangle's bottom.
            const double bottom = src.kind == Item::Doc ? Infinite : src.rect.bottom();
            const bool flat = src.rect.height() < 0.01;
            // A flat item belongs to the part that holds its top. For example, a line at 100 goes
            // to the part [100, 200), not [0, 100). Any other item goes to every part it overlaps.
            if (flat ? (top < from - 0.01 || top >= to - 0.01) : (bottom <= from + 0.01 || top >= to - 0.01))
                continue;
            Item it = src;
            it.rect.translate(dx, dy);
            it.line.translate(dx, dy);
            QRectF clip = src.clip.isNull() ? QRectF(area) : src.clip.translated(dx, dy).intersected(area);
            clip = clip.intersected(pageArea);
            if (flat)   // a horizontal line on the band's edge still shows
                clip = clip.adjusted(0, -src.frame.width, 0, src.frame.width);
            it.clip = clip;
            if (src.kind == Item::Doc) {
                for (Instance::DocRef &ref : inst.docs)
                    if (ref.item == i) {
                        ref.scan.scanTo(to - ref.top);
                        // docFrom and docTo are the slice in the document's own coordinates. Once
                        // the document's end is known, the slice ends there.
                        const double docFrom = qMax(0.0, from - ref.top);
                        double docTo = to - ref.top;
                        if (ref.scan.height >= 0)
                            docTo = qMin(docTo, ref.scan.height);
                        // A part that lies entirely below the document's end adds nothing for it.
                        if (docTo <= docFrom)
                            break;
                        it.docTop = docFrom;
                        it.docBottom = docTo;
                        it.rect = QRectF(src.rect.left() + dx, ref.top + docFrom + dy, src.rect.width(), docTo - docFrom);
                        // The strip is widened by half a pixel downward for the document's clip.
                        it.clip = it.rect.intersected(pageArea).intersected(area.adjusted(0, 0, 0, 0.5));
                        pg.items.push_back(std::move(it));
                        break;
                    }
                continue;
            }
            pg.items.push_back(std::move(it));
        }
    }

    // Prints a band in one piece, cut off at the bottom of the page when it is too tall.
    double placeWhole(PreparedPage &pg, const Band *band, double bottom)
    {
        // A new instance is built on every call, so a page header is built afresh on each page
        // with the data as it currently stands.
        auto inst = build(band, false, 0);
        const double room = qMax(0.0, bottom - curY);
        const double height = qMin(inst->heightWithin(room), room);   // Infinite when taller
        emit(pg, *inst, 0, height, curY, bottom);
        return height;
    }
};

Engine::Engine() = default;
Engine::~Engine() = default;

void Engine::start(const Template &tmpl, DataProvider *provider, const QDateTime &now)
{
    // Drops earlier pages and state. Pages are then produced by step.
    m_pages.clear();
    d = std::make_unique<State>();
    d->tmpl = tmpl;
    d->data = provider;
    d->now = now;
    // Templates are checked when loaded (PaperSizeError); one that was not is laid out no larger.
    for (Page &p : d->tmpl.pages) {
        // No page is larger than MaxPaperMm, and no margin takes more than a third of its side.
        p.paperWidth = qMin(p.paperWidth, MaxPaperMm);
        p.paperHeight = qMin(p.paperHeight, MaxPaperMm);
        p.leftMargin = qMin(p.leftMargin, p.paperWidth / 3);
        p.rightMargin = qMin(p.rightMargin, p.paperWidth / 3);
        p.topMargin = qMin(p.topMargin, p.paperHeight / 3);
        p.bottomMargin = qMin(p.bottomMargin, p.paperHeight / 3);
    }
    // A template without pages produces no pages at all.
    if (d->tmpl.pages.empty()) {
        d->done = true;
        return;
    }
    d->page = &d->tmpl.pages.front();
    // The flow: title, header, data records, footer, summary. A data band without data set
    // prints once.
    auto add = [this](BandKind kind) {
        for (const Band &b : d->page->bands)
            if (b.kind == kind && b.visible) {
                if ((kind == BandKind::MasterData || kind == BandKind::DetailData) && !b.dataSet.isEmpty()) {
                    // Without a provider, such a band prints once, as record 0, and no seek is
                    // made.
                    const int n = d->data ? d->data->recordCount(b.dataSet) : 1;
                    for (int r = 0; r < n; ++r)
                        d->flow.push_back({&b, r});
                } else {
                    d->flow.push_back({&b, -1});
                }
            }
    };
    // Title, page header, page footer and child bands are not part of the flow. step places them
    // itself.
    add(BandKind::Header);
    add(BandKind::MasterData);
    add(BandKind::DetailData);
    add(BandKind::Footer);
    add(BandKind::ReportSummary);
}

bool Engine::finished() const { return !d || d->done; }

int Engine::finishedCount() const
{
    // The open page may still receive items, so it is not counted.
    return int(m_pages.size()) - (d && d->pageOpen ? 1 : 0);
}

bool Engine::step()
{
    if (!d || d->done)
        return false;
    State &s = *d;
    // Each call ends after one page has been closed: the open page if there is one, otherwise the
    // next page it opens.
    const size_t target = m_pages.size() + (s.pageOpen ? 0 : 1);
    while (!s.done) {
        if (!s.pageOpen) {
            if (m_pages.size() >= target && target > 0)
                return true;
            // Open a page: title on the first, the page header, its children unless they are being continued.
            PreparedPage pg;
            pg.paperWidthMm = s.page->paperWidth;
            pg.paperHeightMm = s.page->paperHeight;
            pg.leftMarginMm = s.page->leftMargin;
            pg.rightMarginMm = s.page->rightMargin;
            pg.topMarginMm = s.page->topMargin;
            pg.bottomMarginMm = s.page->bottomMargin;
            pg.landscape = s.page->landscape;
            // The page size is in layout pixels.
            pg.size = QSizeF(s.page->paperWidth * PxPerMm, s.page->paperHeight * PxPerMm);
            m_pages.push_back(std::move(pg));
            s.pageOpen = true;
            s.curY = s.y0();
            s.bodyBottom = s.pageBottom();
            if (const Band *f = s.firstOf(BandKind::PageFooter)) {
                s.footer = s.build(f, false, 0);
                // The footer's height is taken off the body before anything else is placed. A
                // footer taller than the body takes half of it.
                double fh = s.footer->heightWithin(s.bodyBottom - s.curY);
                if (std::isinf(fh))
                    fh = (s.bodyBottom - s.curY) / 2;
                s.bodyBottom -= fh;
            }
            // The title is queued only once, at the front, ahead of everything else on the first
            // page.
            if (!s.titleDone) {
                s.titleDone = true;
                if (const Band *t = s.firstOf(BandKind::ReportTitle)) {
                    auto inst = s.build(t, false, 0);
                    s.ready.push_front(std::move(inst));
                }
            }
            // A header child that was cut on the previous page is still at the front of the queue.
            // The page header then adds no new child, so the rest of that child continues instead.
            const bool continuingHeaderChild = !s.ready.empty() && s.ready.front()->headerChild && s.ready.front()->off > 0;
            if (const Band *h = s.firstOf(BandKind::PageHeader)) {
                // A title opens the report above the page header.
                if (!s.ready.empty() && s.ready.front()->band->kind == BandKind::ReportTitle) {
                    auto title = std::move(s.ready.front());
                    s.ready.pop_front();
                    double th = title->heightWithin(1e7);
                    if (std::isinf(th))
                        th = s.bodyBottom - s.curY;
                    th = qMin(th, s.bodyBottom - s.curY);
                    s.emit(m_pages.back(), *title, 0, th, s.curY, s.bodyBottom);
                    s.curY += th;
                    if (!title->band->child.isEmpty())
                        if (const Band *c = s.page->findBand(title->band->child))
                            s.ready.push_front(s.build(c, false, 1));
                }
                s.curY += s.placeWhole(m_pages.back(), h, s.bodyBottom);
                if (!continuingHeaderChild && !h->child.isEmpty())
                    if (const Band *c = s.page->findBand(h->child))
                        if (c->visible || c->printChildIfInvisible)
                            s.ready.push_front(s.build(c, true, 1));
            }
            s.pageFresh = true;
            continue;
        }
        if (s.ready.empty()) {
            if (s.flowPos >= s.flow.size()) {
                // Everything printed: close the last page.
                s.done = true;
            } else {
                // Flow entries are taken in order. A data band's record is made current first, so
                // that its expressions read that record.
                const State::Flow f = s.flow[s.flowPos++];
                if (s.data && f.record >= 0) {
                    s.data->seek(f.band->dataSet, f.record);
                    if (std::find(s.seekedSets.begin(), s.seekedSets.end(), f.band->dataSet) == s.seekedSets.end())
                        s.seekedSets.push_back(f.band->dataSet);
                }
                auto inst = s.build(f.band, false, 0);
                // A band that starts a new page is queued and the page is closed, unless nothing
                // has been placed on the page yet. Because the queue was empty, the front is this
                // instance.
                if (f.band->startNewPage && !s.pageFresh) {
                    s.ready.push_back(std::move(inst));
                    s.ready.front()->off = 0;
                    goto closePage;
                }
                s.ready.push_back(std::move(inst));
                continue;
            }
        } else {
            Instance &inst = *s.ready.front();
            const double avail = s.bodyBottom - s.curY;
            // rest is the height from 0 when everything from off fits within avail, and Infinite
            // otherwise. For example, with off 0, avail 300 and height 120, the part from 0 to 120
            // is placed and curY moves down by 120.
            const double rest = inst.heightWithin(inst.off + qMax(0.0, avail));
            if (!std::isinf(rest)) {
                s.emit(m_pages.back(), inst, inst.off, rest, s.curY, s.bodyBottom);
                s.curY += rest - inst.off;
                s.pageFresh = false;
                auto finished = std::move(s.ready.front());
                s.ready.pop_front();
                const Band *b = finished->band;
                // A finished band's child comes next, at the front, up to MaxChildChain links. A
                // band that names itself as its child is skipped.
                if (!b->child.isEmpty() && finished->chainDepth < MaxChildChain)
                    if (const Band *c = s.page->findBand(b->child))
                        if (c != b && (c->visible || b->printChildIfInvisible))
                            s.ready.push_front(s.build(c, finished->headerChild, finished->chainDepth + 1));
                continue;
            }
            // An uncuttable instance moves to the next page. On a fresh page it is cut like any
            // other instance, since a new page would offer no more room.
            if (!s.pageFresh && !inst.splittable())
                goto closePage;
            if (s.pageFresh && avail < 20) {
                // The page header leaves no room: print what fits and drop the rest, so that
                // layout always ends.
                s.emit(m_pages.back(), inst, inst.off, inst.off + qMax(avail, 0.0), s.curY, s.bodyBottom);
                s.ready.pop_front();
                s.pageFresh = false;
                continue;
            }
            // With half a pixel or less left, no cut is searched for.
            double cut = avail > 0.5 ? inst.findCut(inst.off, inst.off + avail) : inst.off;
            if (cut <= inst.off + 0.01) {
                if (!s.pageFresh)
                    goto closePage;
                cut = inst.off + qMax(avail, 1.0);   // nothing fits a whole page: cut at the page's end
            }
            s.emit(m_pages.back(), inst, inst.off, cut, s.curY, s.bodyBottom);
            // off records the part already printed, so the rest continues on the next page.
            inst.off = cut;
            goto closePage;
        }
        // Only the end of the flow reaches this point, and it closes the last page.
        if (!s.done)
            continue;
    closePage:
        // The footer is drawn from bodyBottom down to the page's bottom margin.
        if (s.footer) {
            double fh = s.footer->heightWithin(1e7);
            if (std::isinf(fh))
                fh = 0;
            s.emit(m_pages.back(), *s.footer, 0, fh, s.bodyBottom, s.pageBottom());
            s.footer.reset();
        }
        s.pageOpen = false;
        if (m_pages.size() >= MaxPages)
            s.done = true;
        if (s.done) {
            // Data sets moved by seek are restored once layout ends.
            for (const QString &set : s.seekedSets)
                if (s.data)
                    s.data->restore(set);
            return false;
        }
        if (m_pages.size() >= target)
            return true;
    }
    return false;
}

void Engine::finish()
{
    // Runs step until layout ends.
    while (step()) {
    }
}

QString Engine::itemText(const Item &item, int index, int pageTotal)
{
    // A Text item gets its page marks replaced by the page number, counted from one, and the
    // total.
    if (item.kind == Item::Text) {
        if (!item.pageMarks)
            return item.text;
        QString t = item.text;
        t.replace(PageMark, QString::number(index + 1));
        t.replace(TotalMark, QString::number(pageTotal));
        return t;
    }
    if (item.kind == Item::Doc && item.doc) {
        QString out;
        // A document slice gives the text of the blocks whose middle lies inside it, so a block
        // cut between pages is told on one page only.
        for (QTextBlock b = item.doc->begin(); b.isValid(); b = b.next()) {
            const QRectF r = item.doc->documentLayout()->blockBoundingRect(b);
            const double mid = r.top() + r.height() / 2;
            if (mid < item.docTop || mid >= item.docBottom)
                continue;
            if (!out.isEmpty())
                out += QLatin1Char('\n');
            out += b.text();
        }
        return out;
    }
    return QString();
}

void Engine::paintPage(QPainter &p, const PreparedPage &page, int index, int pageTotal)
{
    for (const Item &it : page.items) {
        // Each item is painted between save and restore, so its clip, pen and font do not carry
        // over to the next item.
        p.save();
        if (!it.clip.isNull())
            p.setClipRect(it.clip, Qt::IntersectClip);
        switch (it.kind) {
        case Item::Rect: {
            if (it.fill.isValid())
                p.fillRect(it.rect, it.fill);
            if (it.frame.typ) {
                QPen pen(it.frame.color, it.frame.width, it.frame.style);
                p.setPen(pen);
                const QRectF r = it.rect;
                // Frame bits: 1 left, 2 right, 4 top, 8 bottom.
                if (it.frame.typ & 1) p.drawLine(r.topLeft(), r.bottomLeft());
                if (it.frame.typ & 2) p.drawLine(r.topRight(), r.bottomRight());
                if (it.frame.typ & 4) p.drawLine(r.topLeft(), r.topRight());
                if (it.frame.typ & 8) p.drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        case Item::Text:
            p.setFont(it.font);
            p.setPen(it.color);
            p.drawText(it.rect, it.flags, itemText(it, index, pageTotal));
            break;
        case Item::Line:
            // Lines are drawn at least 0.5 wide, with flat caps so they end at their points.
            p.setPen(QPen(it.frame.color, qMax(0.5, it.frame.width), it.frame.style, Qt::FlatCap));
            p.drawLine(it.line);
            break;
        case Item::Image:
            if (it.image)
                p.drawImage(it.rect, *it.image);
            break;
        case Item::Doc: {
            if (!it.doc)
                break;
            // The layout draws every line that touches its clip, and a cut lies on a line's edge:
            // the neighbouring page's line would be drawn here too, hidden by the painter's clip
            // but still in a PDF's text layer. The layout is asked for the slice's own lines only.
            constexpr double Touch = 0.5;
            // A slice no taller than twice Touch would leave an empty inner clip, so it is
            // skipped.
            if (it.docBottom - it.docTop <= 2 * Touch)
                break;
            // Moves the slice's top, docTop, onto the item's top.
            p.translate(it.rect.left(), it.rect.top() - it.docTop);
            const QRectF slice(0, it.docTop, it.rect.width() + 1, it.docBottom - it.docTop);
            p.setClipRect(slice, Qt::IntersectClip);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = slice.adjusted(0, Touch, 0, -Touch);
            ctx.palette.setColor(QPalette::Text, Qt::black);
            it.doc->documentLayout()->draw(&p, ctx);
            // List chain labels are drawn for the same inner clip as the lines.
            DrawListChainLabels(&p, it.doc.get(), ctx.clip, Qt::black);
            break;
        }
        }
        p.restore();
    }
}

void Engine::paintPage(QPainter &painter, int index) const
{
    // An index outside the pages paints nothing.
    if (index >= 0 && index < int(m_pages.size()))
        paintPage(painter, m_pages[size_t(index)], index, pageCount());
}

QImage Engine::pageImage(int index, double dpi) const
{
    if (index < 0 || index >= int(m_pages.size()))
        return QImage();
    const PreparedPage &pg = m_pages[size_t(index)];
    // dpi is lowered when the image would exceed MaxPicturePixels.
    dpi = PictureDpi(pg.size, dpi);
    const double scale = dpi / 96.0;
    // Each side is at least 1 pixel. For example, a page 794 px wide at 300 dpi gives a scale of
    // 3.125 and 2481 px.
    QImage img(qMax(1, qRound(pg.size.width() * scale)), qMax(1, qRound(pg.size.height() * scale)), QImage::Format_RGB32);
    // dpi divided by 0.0254 is dots per metre, so the image carries its resolution.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    // The page starts as white paper, since items paint only their own shapes.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    paintPage(p, index);
    return img;
}

} // namespace Report
