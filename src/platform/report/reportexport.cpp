/*
 * Writes the pages an Engine has prepared to files as PDF, page images, HTML, plain text and RTF.
 * PDF and images repaint each page through the engine's own painting, HTML places every item
 * absolutely at its template-pixel position, and plain text and PageGrid rebuild lines of text
 * from the Text and Doc items through Fragments and Rows. RTF pours all pages into one
 * QTextDocument, joining lists and carrying pictures across page slices, and hands it to
 * RtfWriter. Every file goes through QSaveFile, and a failure comes back as false with a German
 * message in error.
 */
#include "platform/report/reportexport.h"

#include "platform/rtf/listchain.h"

#include "platform/report/reportengine.h"
#include "platform/rtf/rtfwriter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextList>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <cmath>

#include "common/messages.h"
#include "common/picture.h"

namespace Report {

namespace {

// QSaveFile replaces fileName only on a successful commit; on any earlier write error or a failed
// commit, error gets the German message with the path and Qt's reason.
bool Commit(QSaveFile &file, const QString &fileName, QString &error)
{
    if (file.error() == QFileDevice::NoError && file.commit())
        return true;
    error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(MessagePath(fileName), file.errorString());
    return false;
}

// The result of write is not checked here: a failed write leaves the file in an error state, which
// Commit sees and reports.
bool WriteWhole(const QString &fileName, const QByteArray &bytes, QString &error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2").arg(MessagePath(fileName), file.errorString());
        return false;
    }
    file.write(bytes);
    return Commit(file, fileName, error);
}

// Each QChar becomes exactly four uppercase hex digits. Adding 0x10000 forces a fifth leading
// digit, which mid(1) drops: 'é' (0xE9) gives 0x100E9, then "100e9", then "00E9". Characters
// outside the BMP are already surrogate pairs in QString, so each half gets its own four digits,
// as UTF-16BE needs.
QByteArray PdfText(const QString &text)
{
    // UTF-16BE with a byte-order mark, as a hex string: any character, nothing to escape.
    QByteArray out("<FEFF");
    for (QChar c : text)
        out += QByteArray::number(c.unicode() + 0x10000, 16).mid(1).toUpper();
    return out + '>';
}

// Qt writes title and creator only: add author and subject to the info dictionary and move
// every later offset of the cross-reference table by what was inserted.
QByteArray AddPdfInfo(QByteArray pdf, const ExportInfo &info)
{
    // Without /Creator there is no known place inside the info dictionary, so the PDF is returned
    // as it came. The new keys go in front of /Creator, inside the same dictionary.
    const qsizetype creator = pdf.indexOf("/Creator");
    if (creator < 0)
        return pdf;
    const QByteArray insert = "/Author " + PdfText(info.author) + "\n/Subject " + PdfText(info.subject) + "\n";
    pdf.insert(creator, insert);
    const qsizetype delta = insert.size();
    // The last "xref" and "startxref" are used, which belong to the final cross-reference table.
    // Offsets are adjusted only when that table lies after the insertion point.
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    const qsizetype start = pdf.lastIndexOf("startxref");
    if (xref < 0 || start < 0 || xref < creator)
        return pdf;
    // Entries: "0000000123 00000 n\r\n" or "... n \n", 20 bytes each after "xref\n0 N\n".
    qsizetype pos = pdf.indexOf('\n', pdf.indexOf('\n', xref + 1) + 1) + 1;
    // An entry is 10 offset digits, a space, 5 generation digits and a space, so byte 17 is its
    // type letter. The walk stops at the first line that is not an entry, or at startxref.
    while (pos + 20 <= start && (pdf.at(pos + 17) == 'n' || pdf.at(pos + 17) == 'f')) {
        if (pdf.at(pos + 17) == 'n') {
            const qlonglong off = pdf.mid(pos, 10).toLongLong();
            // Only objects behind the insertion moved. The new offset is padded back to 10 digits,
            // so every entry stays 20 bytes and the positions of the later entries still hold.
            if (off > creator)
                pdf.replace(pos, 10, QByteArray::number(off + delta).rightJustified(10, '0'));
        }
        pos += 20;
    }
    // The number on the line after "startxref" is the offset of the xref table. The table lies
    // behind the insertion, so that number grows by delta too.
    const qsizetype numStart = pdf.indexOf('\n', start) + 1;
    const qsizetype numEnd = pdf.indexOf('\n', numStart);
    const qlonglong old = pdf.mid(numStart, numEnd - numStart).trimmed().toLongLong();
    pdf.replace(numStart, numEnd - numStart, QByteArray::number(old + delta));
    return pdf;
}

// name() gives "#rrggbb", so any alpha is dropped.
QString Css(const QColor &c) { return c.name(); }

// The text is escaped before newlines become <br>; in the other order the tags themselves would be
// escaped.
QString Escape(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

// A picture as a PNG data URI; a picture shown several times is encoded once.
QString DataUri(const QImage &image, QHash<qint64, QString> &cache)
{
    // Images that share data share a cacheKey. The reference creates an empty entry on first use
    // and is filled in place; a filled entry always starts with the data: prefix, so it is never
    // empty again.
    QString &uri = cache[image.cacheKey()];
    if (uri.isEmpty()) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        image.save(&buf, "PNG");
        uri = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }
    return uri;
}

// The label a list item shows before its first line (as Qt or DrawListChainLabels paints it):
// the number of a numbered item, counted on over the links of a chained list, or the bullet.
QString ShownLabel(const QTextBlock &block)
{
    QTextList *list = block.textList();
    if (!list)
        return QString();
    const QTextListFormat format = list->format();
    // Bullet styles map to fixed characters and an undefined style shows no label; numbered styles
    // fall through.
    switch (LabelStyle(format)) {
    case QTextListFormat::ListDisc: return QString(QChar(0x2022));
    case QTextListFormat::ListCircle: return QString(QChar(0x25E6));
    case QTextListFormat::ListSquare: return QString(QChar(0x25AA));
    case QTextListFormat::ListStyleUndefined: return QString();
    default: break;
    }
    // A chained list counts over its links. The document's ListChains is used when it has one;
    // otherwise a temporary one is built and freed on return. A number of 0 or less shows no
    // label.
    if (IsChainLink(format)) {
        std::unique_ptr<ListChains> own;
        ListChains *chains = ListChains::of(block.document());
        if (!chains) {
            own.reset(new ListChains(block.document(), false));
            chains = own.get();
        }
        const int number = chains->numberOf(block);
        return number > 0 ? ListLabel(format, number, block.textDirection()) : QString();
    }
    // A plain numbered list uses Qt's own item text.
    return list->itemText(block);
}

// Lines of text of a page, each with its box in page coordinates.
struct Fragment
{
    QRectF rect;
    QString text;
};

// Only Text and Doc items yield fragments; rectangles, lines and pictures are ignored. The result
// is sorted by top, which Rows relies on. The sort is stable, so fragments at equal tops keep item
// order.
std::vector<Fragment> Fragments(const Engine &engine, int page)
{
    std::vector<Fragment> out;
    const PreparedPage &pg = engine.pages()[size_t(page)];
    const int total = engine.pageCount();
    for (const Item &it : pg.items) {
        if (it.kind == Item::Text) {
            // Page marks are resolved with this page's index and the total page count.
            const QString text = Engine::itemText(it, page, total);
            if (text.trimmed().isEmpty())
                continue;
            // Wrap as the painter does, one fragment per line.
            const QFontMetricsF fm(it.font);
            // Lines advance by the font's height, not by the layout's line height, and that step
            // is also the fragment's height.
            double y = it.rect.top();
            for (const QString &para : text.split(QLatin1Char('\n'))) {
                QTextLayout layout(para, it.font);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    // Without word wrap, a width of 1e7 keeps each paragraph on one line. With it,
                    // lines break at the item's width, as when painting.
                    line.setLineWidth((it.flags & Qt::TextWordWrap) ? it.rect.width() : 1e7);
                    const QString part = para.mid(line.textStart(), line.textLength()).trimmed();
                    double x = it.rect.left();
                    // Alignment is recomputed from the line's natural width. For example,
                    // right-aligned text 40 px wide in a box with right edge 300 starts at 260.
                    if (it.flags & Qt::AlignRight)
                        x = it.rect.right() - line.naturalTextWidth();
                    else if (it.flags & Qt::AlignHCenter)
                        x = it.rect.center().x() - line.naturalTextWidth() / 2;
                    // Lines outside the clip are dropped, with 1 px of slack above its top. A line
                    // that is empty after trimming is dropped but still moves y down.
                    if (!part.isEmpty() && y < it.clip.bottom() && y >= it.clip.top() - 1)
                        out.push_back({QRectF(x, y, line.naturalTextWidth(), fm.height()), part});
                    y += fm.height();
                }
                layout.endLayout();
            }
        } else if (it.kind == Item::Doc && it.doc) {
            // Block rectangles are in document coordinates, and blocks wholly outside [docTop,
            // docBottom) are skipped at once.
            QAbstractTextDocumentLayout *dl = it.doc->documentLayout();
            for (QTextBlock b = it.doc->begin(); b.isValid(); b = b.next()) {
                const QRectF r = dl->blockBoundingRect(b);
                if (r.bottom() <= it.docTop || r.top() >= it.docBottom)
                    continue;
                const QTextLayout *layout = b.layout();
                // Pictures stand in the text as object replacement characters: they have no text.
                const QString blockText = QString(b.text()).replace(QChar::ObjectReplacementCharacter, QLatin1Char(' '));
                for (int i = 0; layout && i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    // A line belongs to the slice by its middle, so a line cut by a page break
                    // shows on one page only. For example, a line at y 490 with height 20 has its
                    // middle at 500: with docBottom 500 it is skipped, and on the next slice,
                    // which starts at 500, it is kept.
                    const double y = r.top() + line.y();
                    const double mid = y + line.height() / 2;
                    if (mid < it.docTop || mid >= it.docBottom)
                        continue;
                    QString part = blockText.mid(line.textStart(), line.textLength()).trimmed();
                    // The document's x origin is the item's left edge, so the block and line
                    // offsets are added to it.
                    double x = it.rect.left() + r.left() + line.x();
                    double width = line.naturalTextWidth();
                    if (i == 0) {
                        // The label stands before the first line, in the indent, as it is painted.
                        const QString label = ShownLabel(b);
                        if (!label.isEmpty()) {
                            const QString lead = label + QLatin1Char(' ');
                            const double w = QFontMetricsF(b.charFormat().font()).horizontalAdvance(lead);
                            part = part.isEmpty() ? label : lead + part;
                            x -= w;
                            width += w;
                        }
                    }
                    if (part.isEmpty())
                        continue;
                    // The document y maps onto the page by the slice offset. With item top 100,
                    // docTop 500 and a line at y 520, the fragment's top is 120.
                    out.push_back({QRectF(x, it.rect.top() + y - it.docTop, width, line.height()), part});
                }
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Fragment &a, const Fragment &b) {
        return a.rect.top() < b.rect.top();
    });
    return out;
}

// Groups fragments into rows: a fragment whose top lies within half a line of the row's top joins it.
std::vector<std::vector<Fragment>> Rows(std::vector<Fragment> frags)
{
    // The fragments arrive sorted by top. Each one is compared with the first fragment of the
    // current row, not the last, so a row cannot drift downwards. With a first top of 100 and a
    // height of 14, tops up to 107 join the row.
    std::vector<std::vector<Fragment>> rows;
    for (Fragment &f : frags) {
        if (rows.empty() || f.rect.top() > rows.back().front().rect.top() + rows.back().front().rect.height() / 2)
            rows.emplace_back();
        rows.back().push_back(std::move(f));
    }
    for (auto &row : rows)
        std::sort(row.begin(), row.end(), [](const Fragment &a, const Fragment &b) { return a.rect.left() < b.rect.left(); });
    return rows;
}

} // namespace

// The first page keeps fileName and later pages get "_N" before the suffix. For example,
// report.png with 3 pages gives report.png, ./report_2.png and ./report_3.png, since
// QFileInfo::path() of a bare name is ".". A page count of 0 or 1 still gives one name.
QStringList ImageFileNames(const QString &fileName, int pageCount)
{
    QStringList names{fileName};
    const QFileInfo fi(fileName);
    const QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName();
    for (int i = 2; i <= pageCount; ++i)
        names << QStringLiteral("%1_%2.%3").arg(base).arg(i).arg(fi.suffix());
    return names;
}

bool ExportPdf(const Engine &engine, const QString &fileName, const ExportInfo &info, QString &error)
{
    // The PDF is built in memory so that AddPdfInfo can patch the finished bytes before anything
    // is written.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(info.title);
        pdf.setCreator(info.creator);
        // At 600 dpi one template pixel (96 dpi) is 6.25 device units, which is the scale below.
        pdf.setResolution(600);
        QPainter painter;
        for (int i = 0; i < engine.pageCount(); ++i) {
            const PreparedPage &pg = engine.pages()[size_t(i)];
            // The page size is taken from the page's own millimetres with Portrait and no swap.
            // Zero margins put template coordinates at the paper edge.
            const QPageLayout layout(QPageSize(QSizeF(pg.paperWidthMm, pg.paperHeightMm), QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF());
            // The layout is set before begin or newPage, so each page gets its own paper size.
            pdf.setPageLayout(layout);
            if (i == 0) {
                if (!painter.begin(&pdf)) {
                    error = QStringLiteral("Das PDF-Dokument kann nicht erzeugt werden.");
                    return false;
                }
            } else {
                pdf.newPage();
            }
            // Without save and restore the scale would pile up: page 2 would be scaled by 6.25
            // squared.
            painter.save();
            painter.scale(600 / 96.0, 600 / 96.0);
            engine.paintPage(painter, i);
            painter.restore();
        }
        // With no pages the painter never began, so there is nothing to end.
        if (painter.isActive())
            painter.end();
    }
    return WriteWhole(fileName, AddPdfInfo(buffer.data(), info), error);
}

bool ExportImages(const Engine &engine, const QString &fileName, const QString &format, QString &error, double dpi,
                  QString *note)
{
    const QStringList names = ImageFileNames(fileName, engine.pageCount());
    // This is the lowest resolution any page was reduced to. It only decides the note, because
    // pageImage applies the reduction itself.
    double used = dpi;
    for (int i = 0; i < engine.pageCount(); ++i) {
        used = qMin(used, PictureDpi(engine.pages()[size_t(i)].size, dpi));
        const QImage img = engine.pageImage(i, dpi);
        QSaveFile file(names.at(i));
        if (!file.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2").arg(MessagePath(names.at(i)), file.errorString());
            return false;
        }
        // Written straight into the file: a large page is not held a second time as bytes.
        bool written;
        // An empty GIF encoding or a short write counts as failure.
        if (format == u"GIF") {
            const QByteArray bytes = EncodeGif(img);
            written = !bytes.isEmpty() && file.write(bytes) == bytes.size();
        } else {
            // JPEG is saved at quality 90; other formats use Qt's default (-1).
            written = img.save(&file, format.toLatin1().constData(), format == u"JPEG" ? 90 : -1);
        }
        if (!written) {
            // The temporary file of this page is discarded, while pages already committed stay on
            // disk.
            file.cancelWriting();
            error = QStringLiteral("Die Seite %1 kann nicht als %2 gespeichert werden.").arg(i + 1).arg(format);
            return false;
        }
        if (!Commit(file, names.at(i), error))
            return false;
    }
    // The 0.5 allows for rounding in PictureDpi. For example, asking for 300 dpi on a page reduced
    // to 212.7 reports 300 and 212.
    if (note && used < dpi - 0.5)
        *note = (engine.pageCount() == 1
                     ? QStringLiteral("Die Seite ist für ein Bild mit %1 dpi zu groß. Sie wurde mit %2 dpi gespeichert, "
                                      "damit das Bild höchstens %3 Millionen Bildpunkte hat.")
                     : QStringLiteral("Die Seiten sind für Bilder mit %1 dpi zu groß. Sie wurden mit %2 dpi gespeichert, "
                                      "damit ein Bild höchstens %3 Millionen Bildpunkte hat."))
                    .arg(qRound(dpi)).arg(int(used)).arg(MaxPicturePixels / 1000000);
    return true;
}

bool ExportHtml(const Engine &engine, const QString &fileName, const ExportInfo &info, QString &error)
{
    // HTML 4.01 with every page as a fixed-size relative div in template pixels. Since CSS px are
    // 1/96 inch, the 96 dpi units carry over unchanged. A page break follows every page but the
    // last.
    QString html;
    html += QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">\n"
                           "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
                           "<meta name=\"Generator\" content=\"%1\">\n<title>%2</title>\n</head>\n<body style=\"margin:0\">\n")
                .arg(info.creator.toHtmlEscaped(), info.title.toHtmlEscaped());
    const int total = engine.pageCount();
    QHash<qint64, QString> imageUris;   // one encoding per picture
    for (int p = 0; p < total; ++p) {
        const PreparedPage &pg = engine.pages()[size_t(p)];
        html += QStringLiteral("<div style=\"position:relative; width:%1px; height:%2px; overflow:hidden; background:#fff;%3\">\n")
                    .arg(qRound(pg.size.width())).arg(qRound(pg.size.height()))
                    .arg(p + 1 < total ? QStringLiteral(" page-break-after:always;") : QString());
        for (const Item &it : pg.items) {
            // The box is the visible part of the item. A null clip means the item is not clipped:
            // a rect from x 0 to 100 with a clip from 50 to 200 gives a box from 50 to 100.
            const QRectF r = it.rect.intersected(it.clip.isNull() ? it.rect : it.clip);
            const QString box = QStringLiteral("position:absolute; left:%1px; top:%2px; width:%3px; height:%4px;")
                                    .arg(r.left(), 0, 'f', 1).arg(r.top(), 0, 'f', 1).arg(r.width(), 0, 'f', 1).arg(r.height(), 0, 'f', 1);
            switch (it.kind) {
            case Item::Rect: {
                QString style = box;
                if (it.fill.isValid())
                    style += QStringLiteral(" background:%1;").arg(Css(it.fill));
                // The frame.typ bits select the sides: 1 left, 2 right, 4 top, 8 bottom.
                // box-sizing keeps the borders inside the box.
                const QString border = QStringLiteral("%1px solid %2;").arg(it.frame.width).arg(Css(it.frame.color));
                if (it.frame.typ & 1) style += QStringLiteral(" border-left:") + border;
                if (it.frame.typ & 2) style += QStringLiteral(" border-right:") + border;
                if (it.frame.typ & 4) style += QStringLiteral(" border-top:") + border;
                if (it.frame.typ & 8) style += QStringLiteral(" border-bottom:") + border;
                html += QStringLiteral("<div style=\"%1 box-sizing:border-box\"></div>\n").arg(style);
                break;
            }
            case Item::Text: {
                // When several flags are set, right wins over center, and center over justify.
                const QString align = (it.flags & Qt::AlignRight) ? QStringLiteral("right")
                                    : (it.flags & Qt::AlignHCenter) ? QStringLiteral("center")
                                    : (it.flags & Qt::AlignJustify) ? QStringLiteral("justify") : QStringLiteral("left");
                // The font size is taken from pixelSize. Text without word wrap gets nowrap, so
                // the browser does not break it where the painter would not.
                html += QStringLiteral("<div style=\"%1 overflow:hidden; font-family:'%2'; font-size:%3px;%4%5 color:%6; text-align:%7;%8\">%9</div>\n")
                            .arg(box, it.font.family()).arg(it.font.pixelSize())
                            .arg(it.font.bold() ? QStringLiteral(" font-weight:bold;") : QString(),
                                 it.font.italic() ? QStringLiteral(" font-style:italic;") : QString(), Css(it.color), align,
                                 (it.flags & Qt::TextWordWrap) ? QString() : QStringLiteral(" white-space:nowrap;"),
                                 Escape(Engine::itemText(it, p, total)));
                break;
            }
            case Item::Line: {
                const QLineF l = it.line;
                // A line becomes a thin filled div, horizontal when its extent is wider than tall.
                // From (10,50) to (200,52) it is 190 wide and frame.width high.
                const QRectF lr = QRectF(l.p1(), l.p2()).normalized();
                const bool horizontal = lr.height() < lr.width();
                html += QStringLiteral("<div style=\"position:absolute; left:%1px; top:%2px; width:%3px; height:%4px; background:%5\"></div>\n")
                            .arg(lr.left(), 0, 'f', 1).arg(lr.top(), 0, 'f', 1)
                            .arg(horizontal ? lr.width() : it.frame.width, 0, 'f', 1)
                            .arg(horizontal ? it.frame.width : lr.height(), 0, 'f', 1).arg(Css(it.frame.color));
                break;
            }
            case Item::Image: {
                // Pictures use their full rect, not the clipped box.
                if (!it.image)
                    break;
                html += QStringLiteral("<img style=\"position:absolute; left:%1px; top:%2px; width:%3px; height:%4px\" src=\"%5\" alt=\"\">\n")
                            .arg(it.rect.left(), 0, 'f', 1).arg(it.rect.top(), 0, 'f', 1)
                            .arg(it.rect.width(), 0, 'f', 1).arg(it.rect.height(), 0, 'f', 1)
                            .arg(DataUri(*it.image, imageUris));
                break;
            }
            case Item::Doc: {
                if (!it.doc)
                    break;
                // The blocks whose middle lies in the slice, as the document's own HTML.
                QTextCursor cursor(it.doc.get());
                // The slice rule is the same as in Fragments: a block counts when its middle lies
                // in [docTop, docBottom). last is the block's final position, so the selection
                // stops before the last block's separator.
                int first = -1, last = -1;
                for (QTextBlock b = it.doc->begin(); b.isValid(); b = b.next()) {
                    const QRectF br = it.doc->documentLayout()->blockBoundingRect(b);
                    const double mid = br.top() + br.height() / 2;
                    if (mid >= it.docTop && mid < it.docBottom) {
                        if (first < 0)
                            first = b.position();
                        last = b.position() + b.length() - 1;
                    }
                }
                if (first < 0)
                    break;
                cursor.setPosition(first);
                cursor.setPosition(last, QTextCursor::KeepAnchor);
                QString body = HtmlWithListNumbers(cursor);
                // A numbered list that began on an earlier page counts on here; Qt's HTML numbers
                // every list from 1 (chained lists come with their labels written out).
                const QTextBlock head = it.doc->findBlock(first);
                // itemNumber is 0-based, so a slice whose first block is the third item of its
                // list gets start="3". Only the first list tag of the body is changed, and only
                // when it is an ol.
                if (const QTextList *list = head.textList(); list && !IsChainLink(list->format()) && list->itemNumber(head) > 0) {
                    static const QRegularExpression listTag(QStringLiteral("<(ol|ul)\\b"));
                    const QRegularExpressionMatch tag = listTag.match(body);
                    if (tag.hasMatch() && tag.captured(1) == u"ol")
                        body.insert(tag.capturedEnd(), QStringLiteral(" start=\"%1\"").arg(list->itemNumber(head) + 1));
                }
                // Only the content between <body ...> and </body> is kept, so the fragment nests
                // inside the page's div.
                const qsizetype bs = body.indexOf(QLatin1String("<body"));
                const qsizetype be = body.lastIndexOf(QLatin1String("</body>"));
                if (bs >= 0 && be > bs)
                    body = body.mid(body.indexOf(QLatin1Char('>'), bs) + 1, be - body.indexOf(QLatin1Char('>'), bs) - 1);
                // The document's pictures are its own resources, unknown to a browser: carry them in the page.
                static const QRegularExpression src(QStringLiteral("(<img\\b[^>]*\\bsrc=\")([^\"]*)\""));
                QString carried;
                qsizetype done = 0;
                for (auto m = src.globalMatch(body); m.hasNext();) {
                    const QRegularExpressionMatch hit = m.next();
                    QString name = hit.captured(2);
                    name.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&lt;"), QLatin1String("<"))
                        .replace(QLatin1String("&gt;"), QLatin1String(">")).replace(QLatin1String("&amp;"), QLatin1String("&"));
                    const QImage image = ResourceImage(*it.doc, name);
                    if (image.isNull())
                        continue;
                    // done marks how far body has been copied: the text up to the opening quote,
                    // then the data URI and the closing quote, and the rest of the tag follows
                    // later.
                    carried += QStringView(body).mid(done, hit.capturedEnd(1) - done);
                    carried += DataUri(image, imageUris) + QLatin1Char('"');
                    done = hit.capturedEnd(0);
                }
                body = carried + body.mid(done);
                html += QStringLiteral("<div style=\"%1 overflow:hidden\">%2</div>\n").arg(box, body);
                break;
            }
            }
        }
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return WriteWhole(fileName, html.toUtf8(), error);
}

// Builds a grid of cells for each row of the page's text.
std::vector<QStringList> PageGrid(const Engine &engine, int page)
{
    const auto rows = Rows(Fragments(engine, page));
    // Columns: distinct left edges (within 4 px) over the whole page.
    std::vector<double> edges;
    for (const auto &row : rows)
        for (const Fragment &f : row)
            edges.push_back(f.rect.left());
    // The edges are clustered from the start of each column, not from the previous edge. Edges 10,
    // 12, 13 and 40 give the columns 10 and 40.
    std::sort(edges.begin(), edges.end());
    std::vector<double> columns;
    for (double e : edges)
        if (columns.empty() || e - columns.back() > 4)
            columns.push_back(e);
    std::vector<QStringList> grid;
    for (const auto &row : rows) {
        QStringList cells;
        for (const Fragment &f : row) {
            // A fragment goes to the last column starting at or before its left edge + 4.
            // Fragments in the same cell are joined with a space. Rows are not padded to the
            // column count.
            const auto at = std::upper_bound(columns.begin(), columns.end(), f.rect.left() + 4) - columns.begin() - 1;
            const int col = int(qMax<qsizetype>(0, at));
            while (cells.size() <= col)
                cells << QString();
            cells[col] = cells[col].isEmpty() ? f.text : cells[col] + QLatin1Char(' ') + f.text;
        }
        grid.push_back(cells);
    }
    return grid;
}

bool ExportText(const Engine &engine, const QString &fileName, QString &error)
{
    // A character grid: about 7 template pixels per character, no empty lines, no frames.
    constexpr double CharWidth = 7.0;
    QString out;
    for (int p = 0; p < engine.pageCount(); ++p) {
        // The form feed starts the first line of each later page, so trimming below must step over
        // it.
        if (p > 0)
            out += QLatin1Char('\f');
        for (const auto &row : Rows(Fragments(engine, p))) {
            QString line;
            for (const Fragment &f : row) {
                const int col = qMax(0, int(std::lround(f.rect.left() / CharWidth)) - 8);
                if (line.size() < col)
                    line += QString(col - line.size(), QLatin1Char(' '));
                else if (!line.isEmpty())
                    line += QLatin1Char(' ');
                line += f.text;
            }
            out += line + QStringLiteral("\r\n");
        }
    }
    // Remove the columns that are empty in every line of the file (the left margin).
    const QStringList lines = out.split(QStringLiteral("\r\n"));
    // Lines that are blank once the form feed is removed do not count. When every line is blank,
    // common stays INT_MAX and nothing is trimmed.
    int common = INT_MAX;
    for (const QString &l : lines) {
        QString t = l;
        t.remove(QLatin1Char('\f'));
        if (t.trimmed().isEmpty())
            continue;
        int lead = 0;
        while (lead < t.size() && t.at(lead) == QLatin1Char(' '))
            ++lead;
        common = qMin(common, lead);
    }
    if (common != INT_MAX && common > 0) {
        QStringList trimmed;
        for (const QString &l : lines) {
            const bool ff = l.startsWith(QLatin1Char('\f'));
            QString t = ff ? l.mid(1) : l;
            // A line shorter than the margin, such as an empty one, is cut to nothing rather than
            // out of range.
            t = t.mid(qMin<qsizetype>(common, t.size()));
            trimmed << (ff ? QStringLiteral("\f") + t : t);
        }
        out = trimmed.join(QStringLiteral("\r\n"));
    }
    return WriteWhole(fileName, out.toUtf8(), error);
}

namespace {

// Puts the list items of the slice [sourceFrom, sourceTo] of source, inserted into target in
// [from, to], into the lists the earlier slices of their source lists went into: a list that
// goes on over a page break stays one list in the target and counts on. lists maps source lists
// to target lists. The blocks are paired from the end: the slice's first block may have been
// inserted after the block the insertion began in.
void JoinLists(QTextDocument &target, int from, int to, const QTextDocument &source, int sourceFrom, int sourceTo,
               QHash<const QTextList *, QPointer<QTextList>> &lists)
{
    // The walk pairs blocks from the end of both ranges. The first target block seen for a source
    // list sets the joined list, and later blocks of that source list that sit in another target
    // list are added to it. A QPointer is used because a QTextList is a QObject and goes away when
    // its last block leaves it; the pointer then reads null, and the next target list takes its
    // place.
    const int firstTarget = target.findBlock(from).position();
    const int firstSource = source.findBlock(sourceFrom).position();
    QTextBlock t = target.findBlock(to);
    QTextBlock s = source.findBlock(sourceTo);
    for (; t.isValid() && s.isValid() && t.position() >= firstTarget && s.position() >= firstSource; t = t.previous(), s = s.previous()) {
        const QTextList *sourceList = s.textList();
        if (!sourceList)
            continue;
        QPointer<QTextList> &joined = lists[sourceList];
        if (!joined)
            joined = t.textList();
        else if (t.textList() != joined)
            joined->add(t);
    }
}

// Gives the pictures in [from, to) of target, which came from source, names of their own with
// their images as resources of target: every document of the RTF reader names its pictures
// "rtf-image-1" onwards, and the target knows none of them.
void CarryImages(QTextDocument &target, int from, int to, const QTextDocument &source, QHash<QString, QString> &names)
{
    // The pictures are collected first and changed afterwards, because setCharFormat splits and
    // merges fragments while they are being walked.
    struct Found
    {
        int pos, length;
        QTextImageFormat format;
    };
    std::vector<Found> found;
    for (QTextBlock b = target.findBlock(from); b.isValid() && b.position() < to; b = b.next())
        for (auto f = b.begin(); !f.atEnd(); ++f) {
            const QTextFragment frag = f.fragment();
            if (frag.isValid() && frag.charFormat().isImageFormat() && frag.position() >= from && frag.position() < to)
                found.push_back({frag.position(), frag.length(), frag.charFormat().toImageFormat()});
        }
    QTextCursor cursor(&target);
    for (Found &f : found) {
        // The key is the source document's address plus the picture name, so equal names from
        // different sources get different target names, and a picture of one source is added only
        // once.
        const QString key = QString::number(quintptr(&source), 16) + QLatin1Char('/') + f.format.name();
        QString name = names.value(key);
        if (name.isEmpty()) {
            const QImage image = ResourceImage(source, f.format.name());
            if (image.isNull())
                continue;
            // Names count up over all sources: report-image-1, report-image-2, and so on. A
            // picture whose image cannot be found keeps its name.
            name = QStringLiteral("report-image-%1").arg(names.size() + 1);
            names.insert(key, name);
            target.addResource(QTextDocument::ImageResource, QUrl(name), image);
        }
        f.format.setName(name);
        cursor.setPosition(f.pos);
        cursor.setPosition(f.pos + f.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(f.format);
    }
}

// 1440 twips per inch and 25.4 mm per inch: 210 mm gives 11905.5, which rounds to 11906, and 10 mm
// gives 567.
int Twips(double mm) { return int(std::lround(mm * 1440 / 25.4)); }

// The paper and margins of a page as RTF document (prefix "") or section ("sxn") properties.
QByteArray RtfGeometry(const PreparedPage &page, bool section)
{
    auto word = [section](const char *name, const char *sectionName, double mm) {
        return QByteArray("\\") + (section ? sectionName : name) + QByteArray::number(Twips(mm));
    };
    QByteArray out = section ? QByteArray("\\sectd") : QByteArray();
    out += word("paperw", "pgwsxn", page.paperWidthMm) + word("paperh", "pghsxn", page.paperHeightMm)
         + word("margl", "marglsxn", page.leftMarginMm) + word("margr", "margrsxn", page.rightMarginMm)
         + word("margt", "margtsxn", page.topMarginMm) + word("margb", "margbsxn", page.bottomMarginMm);
    if (page.landscape)
        out += section ? "\\lndscpsxn" : "\\landscape";
    return out;
}

} // namespace

bool ExportRtf(const Engine &engine, const QString &fileName, const ExportInfo &info, QString &error)
{
    // The pages flow into one document: texts as paragraphs in reading order, rich text with its
    // own formatting, pictures inline, a page break before the first paragraph of every page but
    // the first. All pages come from one template page, so they share its paper and margins.
    QTextDocument doc;
    QTextCursor cursor(&doc);
    // A private-use character marks a page break inside the document. RtfWriter writes it as an
    // escape, which is then replaced by \page.
    const QChar pageBreak(0xE002);
    const int total = engine.pageCount();
    QHash<QString, QString> imageNames;
    QHash<const QTextList *, QPointer<QTextList>> lists;
    bool firstBlock = true;
    // The first paragraph reuses the document's initial empty block, so the RTF does not start
    // with an empty paragraph.
    auto newBlock = [&](const QTextBlockFormat &fmt = QTextBlockFormat()) {
        if (!firstBlock)
            cursor.insertBlock(fmt);
        else
            cursor.setBlockFormat(fmt);
        firstBlock = false;
    };
    // Pages without text leave several marks before the next paragraph, one for each page.
    int breaks = 0;   // page breaks still to come before the next paragraph
    // The marks go in front of a page's first paragraph once it stands, so they never make an
    // empty paragraph of their own and never take the paragraph's format away.
    auto markBreaks = [&](int at) {
        if (breaks == 0)
            return;
        QTextCursor c(&doc);
        c.setPosition(at);
        c.insertText(QString(breaks, pageBreak), QTextCharFormat());
        breaks = 0;
    };
    for (int p = 0; p < total; ++p) {
        // Every page but the first owes one break.
        if (p > 0)
            ++breaks;
        const PreparedPage &pg = engine.pages()[size_t(p)];
        std::vector<const Item *> items;
        for (const Item &it : pg.items)
            if (it.kind == Item::Text || it.kind == Item::Doc || it.kind == Item::Image)
                items.push_back(&it);
        // Reading order: items whose tops lie within 1 px count as one line and are ordered by
        // left edge.
        std::stable_sort(items.begin(), items.end(), [](const Item *a, const Item *b) {
            return a->rect.top() < b->rect.top() - 1 || (std::abs(a->rect.top() - b->rect.top()) <= 1 && a->rect.left() < b->rect.left());
        });
        for (const Item *it : items) {
            if (it->kind == Item::Text) {
                const QString text = Engine::itemText(*it, p, total);
                if (text.trimmed().isEmpty())
                    continue;
                QTextBlockFormat bf;
                // Only left, center and right are carried over; justify becomes left.
                bf.setAlignment((it->flags & Qt::AlignRight) ? Qt::AlignRight : (it->flags & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft);
                newBlock(bf);
                const int start = cursor.position();
                QTextCharFormat cf;
                QFont f = it->font;
                // Template pixels at 96 dpi become points (72 per inch): 16 px gives 12 pt.
                f.setPointSizeF(it->font.pixelSize() * 0.75);
                cf.setFont(f);
                cf.setForeground(it->color);
                cursor.insertText(text, cf);
                markBreaks(start);
            } else if (it->kind == Item::Image && it->image) {
                newBlock();
                const int start = cursor.position();
                // Pictures that share data share a cacheKey, so they share one resource. The size
                // stays in template pixels.
                const QString name = QStringLiteral("img%1").arg(it->image->cacheKey());
                doc.addResource(QTextDocument::ImageResource, QUrl(name), *it->image);
                QTextImageFormat imf;
                imf.setName(name);
                imf.setWidth(it->rect.width());
                imf.setHeight(it->rect.height());
                cursor.insertImage(imf);
                markBreaks(start);
            } else if (it->kind == Item::Doc && it->doc) {
                // The slice is chosen by block middles, as in the HTML export.
                int first = -1, last = -1;
                for (QTextBlock b = it->doc->begin(); b.isValid(); b = b.next()) {
                    const QRectF br = it->doc->documentLayout()->blockBoundingRect(b);
                    const double mid = br.top() + br.height() / 2;
                    if (mid >= it->docTop && mid < it->docBottom) {
                        if (first < 0)
                            first = b.position();
                        last = b.position() + b.length() - 1;
                    }
                }
                if (first < 0)
                    continue;
                QTextCursor src(it->doc.get());
                src.setPosition(first);
                src.setPosition(last, QTextCursor::KeepAnchor);
                newBlock();
                const int start = cursor.position();
                // Pictures and lists are fixed up only in the range this fragment took, [start,
                // cursor position].
                cursor.insertFragment(src.selection());
                CarryImages(doc, start, cursor.position(), *it->doc, imageNames);
                JoinLists(doc, start, cursor.position(), *it->doc, first, last, lists);
                markBreaks(start);
            }
        }
    }
    // Breaks still owed after the last paragraph get one empty paragraph to carry them.
    if (breaks > 0) {   // empty pages at the end
        newBlock();
        markBreaks(cursor.position());
    }
    QByteArray rtf = RtfWriter::toRtf(&doc);
    // The page marks become page breaks; the document info goes in front of the text.
    for (const QByteArray &mark : {QByteArray("\\u57346?"), QByteArray("\\u-8190?"), QByteArray("\\u57346 ?"), QByteArray("\\u-8190 ?")})
        rtf.replace(mark, "\\page ");
    auto rtfText = [](const QString &s) {
        QByteArray out;
        for (QChar c : s) {
            const ushort u = c.unicode();
            if (u == '\\' || u == '{' || u == '}')
                out += '\\', out += char(u);
            else if (u < 128)
                out += char(u);
            else
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
        return out;
    };
    const QByteArray infoGroup = "{\\info{\\title " + rtfText(info.title) + "}{\\subject " + rtfText(info.subject)
                               + "}{\\author " + rtfText(info.author) + "}{\\doccomm " + rtfText(info.creator) + "}}";
    // Info and geometry go in front of \viewkind in the header. Without it, the RTF is written
    // without either.
    const qsizetype at = rtf.indexOf("\\viewkind");
    if (at > 0) {
        // Paper and margins of the report, for the document and its one section; word
        // processors otherwise lay the pages out on their own default paper.
        const PreparedPage page = total > 0 ? engine.pages().front() : PreparedPage();
        const qsizetype uc = rtf.indexOf("\\uc1", at);
        if (uc > 0)
            rtf.insert(uc + 4, RtfGeometry(page, true));
        rtf.insert(at, infoGroup + RtfGeometry(page, false));
    }
    return WriteWhole(fileName, rtf, error);
}

} // namespace Report
