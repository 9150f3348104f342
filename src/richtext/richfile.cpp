/*
 * Loads, saves, prints and inserts into a QTextDocument, built on ReadFileBytes/WriteFileBytes and
 * the byte conversions of richbytes.h. Printing goes through Qt's own print unless the document
 * has list chains; then a page loop of its own lays out a clone and draws the chain labels on each
 * page. Inserting first classifies a file by its content (RTF, picture, text, otherwise a link).
 * RTF is parsed into a scratch document, and its pictures are given fresh resource names in the
 * target before the fragment is copied in, so they cannot clash with images the target already
 * holds.
 */
#include "richtext/richfile.h"

#include "platform/dbwidgets/richbytes.h"
#include "platform/error.h"

#include "common/texthelpers.h"
#include "platform/rtf/listchain.h"
#include "platform/rtf/rtfreader.h"
#include "platform/rtf/rtfwriter.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Widest a picture is shown when inserted, in pixels: about the width of a page's text.
constexpr int kShownWidth = 620;
// Longest side a picture is stored with; a photo beyond it is scaled down once, on insertion.
constexpr int kStoredSide = 2400;

// Pictures moved between documents get names no document uses yet.
QString freshImageName(const QTextDocument *doc)
{
    // The counter is static, so it keeps rising across calls and documents. A name is skipped
    // while the document already holds a valid image under it: if "bild-1" is taken, the loop
    // tries "bild-2".
    static int counter = 0;
    QString name;
    do
        name = QStringLiteral("bild-%1").arg(++counter);
    while (doc->resource(QTextDocument::ImageResource, QUrl(name)).isValid());
    return name;
}

// The image fragments of a document with the resources they show.
std::vector<std::pair<QTextFragment, QVariant>> imagesOf(const QTextDocument *doc)
{
    // Each image fragment is paired with the resource its name refers to; the QVariant is invalid
    // when the document holds no image under that name.
    std::vector<std::pair<QTextFragment, QVariant>> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QString name = it.fragment().charFormat().toImageFormat().name();
                out.emplace_back(it.fragment(), doc->resource(QTextDocument::ImageResource, QUrl(name)));
            }
    return out;
}

} // namespace

void LoadDocumentBytes(QTextDocument *doc, const QByteArray &bytes)
{
    SetDocumentBytes(doc, bytes);
}

void LoadDocumentFile(QTextDocument *doc, const QString &fileName)
{
    LoadDocumentBytes(doc, ReadFileBytes(fileName));
}

void SaveDocumentFile(const QTextDocument *doc, const QString &fileName, bool plain)
{
    WriteFileBytes(fileName, DocumentBytes(doc, plain));
}

namespace {

// Prints as QTextDocument::print does for a document without a page size of its own (2 cm
// margins, page numbers at the bottom right), and draws the labels of chained lists, which Qt
// leaves out.
void printWithChainLabels(const QTextDocument *source, QPrinter &printer)
{
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    // A null QMarginsF means all four margins are zero, so 2 cm is set only when the printer has
    // no margins at all.
    if (margins.isNull())
        printer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
    QPainter p(&printer);
    if (!p.isActive())
        return;
    // Work on a clone, because the root frame margins and page size changed below must not reach
    // the caller's const document.
    const std::unique_ptr<QTextDocument> doc(source->clone());
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    layout->setPaintDevice(p.device());
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal screenDpiX = screen ? screen->logicalDotsPerInchX() : 96;
    const qreal screenDpiY = screen ? screen->logicalDotsPerInchY() : 96;
    // 2 cm in screen pixels: at 96 dpi this is 2/2.54*96 = 75.59, truncated to 75.
    const int horizontal = int(2 / 2.54 * screenDpiX);
    const int vertical = int(2 / 2.54 * screenDpiY);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(horizontal);
    frame.setRightMargin(horizontal);
    frame.setTopMargin(vertical);
    frame.setBottomMargin(vertical);
    doc->rootFrame()->setFrameFormat(frame);
    const QRectF body(0, 0, printer.width(), printer.height());
    // The margin is turned back into printer dots by printer DPI over screen DPI. For example, 75
    // px at 600 dpi gives 468.75 dots. The y position then drops by the font's ascent plus 5
    // points, so the number sits below the text area, right-aligned at x.
    const QPointF pageNumberAt(body.width() - horizontal * printer.logicalDpiX() / screenDpiX,
                               body.height() - vertical * printer.logicalDpiY() / screenDpiY
                                   + QFontMetrics(doc->defaultFont(), p.device()).ascent()
                                   + 5 * p.device()->logicalDpiY() / 72.0);
    // The page size equals the printer's page, so pageCount and the per-page offsets below both
    // use body.height().
    doc->setPageSize(body.size());

    int from = printer.pageRanges().firstPage();
    int to = printer.pageRanges().lastPage();
    // A range of 0 to 0 means no range was chosen, so every page is printed; any range is then
    // clamped to 1..pageCount, and from > to prints nothing.
    if (from == 0 && to == 0) {
        from = 1;
        to = doc->pageCount();
    }
    from = std::max(1, from);
    to = std::min(doc->pageCount(), to);
    for (int page = from; page <= to; ++page) {
        // A new sheet is started before every page but the first; a failing newPage aborts the
        // job.
        if (page > from && !printer.newPage())
            return;
        p.save();
        // The whole document is laid out as one tall strip; page 3 with a body height of 1000 is
        // shifted up by 2000 and clipped to y 2000..3000.
        p.translate(0, -(page - 1) * body.height());
        const QRectF view(0, (page - 1) * body.height(), body.width(), body.height());
        p.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = view;
        ctx.palette.setColor(QPalette::Text, Qt::black); // not the system's, which may be white
        layout->draw(&p, ctx);
        // Draws the chain labels for the visible slice in black, matching the forced text colour.
        DrawListChainLabels(&p, doc.get(), view, Qt::black);
        p.setClipping(false);
        p.setFont(doc->defaultFont());
        const QString number = QString::number(page);
        // The number is right-aligned by subtracting its advance; view.top() is added because the
        // painter is still translated.
        p.drawText(qRound(pageNumberAt.x() - p.fontMetrics().horizontalAdvance(number)),
                   qRound(pageNumberAt.y() + view.top()), number);
        p.restore();
    }
}

} // namespace

void PrintDocument(const QTextDocument *doc, QPrinter &printer, const QString &title)
{
    printer.setDocName(title);
    // The custom page loop runs only when the document has a non-empty ListChains; otherwise Qt
    // prints it unchanged.
    const ListChains *chains = ListChains::of(doc);
    if (chains && !chains->isEmpty())
        printWithChainLabels(doc, printer);
    else
        doc->print(&printer);
}

InsertKind InsertKindOf(const QString &fileName)
{
    QFile f(fileName);
    QByteArray head;
    if (f.open(QIODevice::ReadOnly))
        head = f.read(64);
    // RTF is tested first, before the MIME check, since RTF could also pass as text/plain; that
    // check excludes text/rtf as well.
    if (RtfReader::isRtf(head))
        return InsertKind::Rich;
    QImageReader reader(fileName);
    if (reader.canRead())
        return InsertKind::Picture;
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(fileName);
    if (mime.inherits(QStringLiteral("text/plain")) && !mime.inherits(QStringLiteral("text/rtf")))
        return InsertKind::Text;
    return InsertKind::Link;
}

void InsertDocumentBytes(QTextCursor &cursor, const QByteArray &bytes)
{
    // Non-RTF bytes are inserted as plain text. "\r\n" is replaced before a lone "\r", so
    // "a\r\nb\rc" becomes "a\nb\nc" rather than gaining an empty line.
    if (!RtfReader::isRtf(bytes)) {
        QString text = DecodeText(bytes);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        cursor.insertText(text);
        return;
    }
    // The scratch document takes the target's default font, so text the RTF leaves unformatted
    // matches the target.
    QTextDocument source;
    source.setDefaultFont(cursor.document()->defaultFont());
    RtfReader::read(bytes, &source);
    // The pictures take names of the target document, which holds their images from now on.
    QTextDocument *target = cursor.document();
    QTextCursor rename(&source);
    // The fragment list is taken before renaming. Each image with a valid resource is added to the
    // target under a fresh name, and its fragment is reformatted to that name. Images without a
    // resource keep their old names.
    for (const auto &[frag, image] : imagesOf(&source)) {
        if (!image.isValid())
            continue;
        const QString name = freshImageName(target);
        target->addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f = frag.charFormat().toImageFormat();
        f.setName(name);
        rename.setPosition(frag.position());
        rename.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
        rename.setCharFormat(f);
    }
    cursor.insertFragment(QTextDocumentFragment(&source));
}

bool InsertPicture(QTextCursor &cursor, const QImage &picture)
{
    if (picture.isNull())
        return false;
    QImage image = picture;
    // Only the stored copy is scaled, for example 4800x3000 to 2400x1500 with the aspect ratio
    // kept.
    if (std::max(image.width(), image.height()) > kStoredSide)
        image = image.scaled(kStoredSide, kStoredSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QTextDocument *doc = cursor.document();
    const QString name = freshImageName(doc);
    doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    // The shown size comes from the original picture: 4800x3000 is shown 620 wide and 387.5 high,
    // while a 300-wide picture keeps its own size.
    const double width = std::min<double>(picture.width(), kShownWidth);
    f.setWidth(width);
    f.setHeight(width * picture.height() / picture.width());
    cursor.insertImage(f);
    return true;
}

void InsertFile(QTextCursor &cursor, const QString &fileName)
{
    switch (InsertKindOf(fileName)) {
    case InsertKind::Rich:
    case InsertKind::Text:
        InsertDocumentBytes(cursor, ReadFileBytes(fileName));
        return;
    case InsertKind::Picture: {
        QImageReader reader(fileName);
        // Applies the orientation stored in the file's metadata, so rotated photos appear upright.
        reader.setAutoTransform(true);
        if (InsertPicture(cursor, reader.read()))
            return;
        break;   // announced as a picture but unreadable: a link still reaches it
    }
    case InsertKind::Link:
        break;
    }
    // The link starts from the current format, so the font is kept and only anchor, href, blue
    // colour and underline are added.
    const QTextCharFormat before = cursor.charFormat();
    QTextCharFormat link = before;
    link.setAnchor(true);
    link.setAnchorHref(QUrl::fromLocalFile(fileName).toString());
    link.setForeground(QColor(0, 0, 255));
    link.setFontUnderline(true);
    cursor.insertText(QFileInfo(fileName).fileName(), link);
    cursor.setCharFormat(before);   // what is typed next is no part of the link
}

QByteArray SelectionRtf(const QTextCursor &cursor)
{
    // The selection is copied into a scratch document with the source's default font. Each image
    // name then gets its resource fetched from the source document and added under the same name,
    // so the RTF writer finds the pictures.
    QTextDocument copy;
    copy.setDefaultFont(cursor.document()->defaultFont());
    QTextCursor(&copy).insertFragment(cursor.selection());
    for (const auto &[frag, image] : imagesOf(&copy)) {
        Q_UNUSED(image);
        const QString name = frag.charFormat().toImageFormat().name();
        copy.addResource(QTextDocument::ImageResource, QUrl(name),
                         cursor.document()->resource(QTextDocument::ImageResource, QUrl(name)));
    }
    return RtfWriter::toRtf(&copy);
}
