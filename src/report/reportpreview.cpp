/*
 * Lays out the engine's prepared pages in one column, with Gap pixels around and between them, and
 * paints only those parts of pages that fall inside the exposed area. relayout turns the page
 * sizes and the zoom into m_tops, the content size and the scroll bar ranges, and pageRect centres
 * each page from these. paintEvent cuts every visible page into Tile-sized parts and gets each one
 * from tile(), which returns a cached image or paints it through Report::Engine::paintPage. Tiles
 * are valid for one zoom and one content, so both changes clear the cache and call relayout before
 * the next paint.
 */
#include "report/reportpreview.h"

#include "platform/report/reportengine.h"

#include <QPainter>
#include <QPaintEvent>
#include <QtMath>
#include <QScrollBar>

namespace {
// Margin around the page column and between pages, in viewport pixels; it is not scaled by the
// zoom.
constexpr int Gap = 12;
constexpr int Tile = 512;   // logical pixels; a tile of a page is at most Tile x Tile
}

// The cache's cost is each image's byte size, so its capacity is a byte budget, 256 MiB by
// default.
TReportPreview::TReportPreview(QWidget *parent) : QAbstractScrollArea(parent), m_tiles(DefaultCacheBudget)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    viewport()->setPalette(pal);
    // One wheel notch or arrow press scrolls 40 pixels.
    verticalScrollBar()->setSingleStep(40);
}

void TReportPreview::setEngine(const Report::Engine *engine)
{
    m_engine = engine;
    // Cached tile keys hold only the page and tile position, not the engine, so a new engine must
    // drop every tile before anything is painted again.
    pagesChanged(true);
    verticalScrollBar()->setValue(0);
}

int TReportPreview::pageCount() const
{
    if (!m_engine)
        return 0;
    // While the engine is still preparing, only finished pages count, so the view grows with each
    // pagesChanged call.
    return m_engine->finished() ? m_engine->pageCount() : m_engine->finishedCount();
}

void TReportPreview::pagesChanged(bool contentChanged)
{
    // Without contentChanged only new pages were added, so tiles of the existing pages are kept.
    if (contentChanged)
        m_tiles.clear();
    relayout();
    viewport()->update();
}

void TReportPreview::setZoom(double zoom)
{
    // The zoom is clamped to 0.25 to 6.0; a value that is equal after clamping does nothing, e.g.
    // setZoom(8) at zoom 6.0.
    zoom = qBound(0.25, zoom, 6.0);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    // currentPage reads m_tops, which relayout rebuilds for the new zoom, so the page is taken
    // first and scrolled back into view afterwards.
    const int page = currentPage();
    m_zoom = zoom;
    m_tiles.clear();
    relayout();
    // Page 0 means there are no pages, so there is nothing to scroll to.
    if (page > 0)
        setCurrentPage(page);
    viewport()->update();
}

double TReportPreview::pageWidthZoom() const
{
    // Without pages the zoom stays as it is.
    if (!pageCount())
        return m_zoom;
    const double w = m_engine->pages().front().size.width();
    // Only the first page's width is used; e.g. a page 794 wide at zoom 1 in a 1018-pixel viewport
    // gives (1018 - 24) / 794, about 1.25.
    return (viewport()->width() - 2 * Gap) / w;
}

double TReportPreview::wholePageZoom() const
{
    if (!pageCount())
        return m_zoom;
    const QSizeF s = m_engine->pages().front().size;
    // The smaller of the two ratios, so that both width and height fit.
    return qMin((viewport()->width() - 2 * Gap) / s.width(), (viewport()->height() - 2 * Gap) / s.height());
}

void TReportPreview::relayout()
{
    const int n = pageCount();
    // One entry per page: its top edge in content coordinates.
    m_tops.assign(size_t(n), 0);
    int y = Gap, w = 0;
    for (int i = 0; i < n; ++i) {
        const QSizeF s = m_engine->pages()[size_t(i)].size * m_zoom;
        m_tops[size_t(i)] = y;
        // Heights are rounded before they are summed, so tops are whole pixels and match the
        // heights pageRect returns.
        y += qRound(s.height()) + Gap;
        w = qMax(w, qRound(s.width()));
    }
    // The widest page plus a gap on each side; e.g. pages 600 and 800 wide give 824.
    m_contentWidth = w + 2 * Gap;
    m_contentHeight = y;
    // qMax keeps the range at 0 when the content is smaller than the viewport, so it does not
    // scroll.
    horizontalScrollBar()->setRange(0, qMax(0, m_contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, qMax(0, m_contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

QRect TReportPreview::pageRect(int index) const
{
    const QSizeF s = m_engine->pages()[size_t(index)].size * m_zoom;
    // Centred in the wider of the content and the viewport, never closer than Gap to the left;
    // e.g. content 824, viewport 1000, page 600 gives x = 200.
    const int x = qMax(Gap, (qMax(m_contentWidth, viewport()->width()) - qRound(s.width())) / 2);
    return QRect(x, m_tops[size_t(index)], qRound(s.width()), qRound(s.height()));
}

int TReportPreview::currentPage() const
{
    // Limited to m_tops so that a page count that has grown since the last relayout does not index
    // past the layout.
    const int n = qMin(pageCount(), int(m_tops.size()));
    if (n == 0)
        return 0;
    // The current page is the last one whose top lies above a line one third of the way down the
    // viewport.
    const int y = verticalScrollBar()->value() + viewport()->height() / 3;
    int page = 1;
    for (int i = 0; i < n; ++i)
        if (m_tops[size_t(i)] <= y)
            page = i + 1;
    // At the end of the scroll range the last page counts as current, even when its top is below
    // that line; maximum > 0 leaves out content that does not scroll.
    if (verticalScrollBar()->value() >= verticalScrollBar()->maximum() && verticalScrollBar()->maximum() > 0)
        page = n;
    return page;
}

void TReportPreview::setCurrentPage(int page)
{
    const int n = qMin(pageCount(), int(m_tops.size()));
    if (n == 0)
        return;
    page = qBound(1, page, n);
    // Shows the gap above the page. A change of value reaches scrollContentsBy, which may already
    // update m_lastPage and emit.
    verticalScrollBar()->setValue(m_tops[size_t(page - 1)] - Gap);
    if (page != m_lastPage) {
        m_lastPage = page;
        Q_EMIT currentPageChanged(page);
    }
}

void TReportPreview::scrollContentsBy(int, int)
{
    // The whole viewport is repainted from tiles rather than the old pixels being shifted.
    viewport()->update();
    const int page = currentPage();
    if (page != m_lastPage) {
        m_lastPage = page;
        Q_EMIT currentPageChanged(page);
    }
}

void TReportPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll ranges, page steps and horizontal centring depend on the viewport size; the tiles
    // stay valid because the zoom is unchanged.
    relayout();
}

void TReportPreview::setCacheBudget(qint64 bytes)
{
    // A negative budget becomes 0, and then no tile is kept; lowering the budget makes QCache drop
    // tiles down to the new cost.
    m_tiles.setMaxCost(qMax<qint64>(0, bytes));
}

QImage TReportPreview::tile(int index, const QRect &part)
{
    // Page index in the upper 32 bits, tile row in bits 16–31, tile column in the low 16 bits;
    // e.g. page 2 with a part at (1024, 512) gives (2<<32)|(1<<16)|2. Positions are zoomed page
    // pixels, so keys are valid for one zoom only.
    const qint64 key = (qint64(index) << 32) | (qint64(part.y() / Tile) << 16) | qint64(part.x() / Tile);
    if (const QImage *cached = m_tiles.object(key))
        return *cached;
    const double dpr = devicePixelRatioF();
    // The image is sized in device pixels and tagged with the ratio, so it stays sharp on high-DPI
    // screens and drawImage places it at its logical size; e.g. a 512×512 part at ratio 2 gives a
    // 1024×1024 image.
    QImage img(qCeil(part.width() * dpr), qCeil(part.height() * dpr), QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::white);
    QPainter ip(&img);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.setRenderHint(QPainter::TextAntialiasing);
    ip.setRenderHint(QPainter::SmoothPixmapTransform);
    ip.translate(-part.x(), -part.y());
    // Translating before scaling maps zoom-1 page coordinates onto this part of the zoomed page.
    ip.scale(m_zoom, m_zoom);
    const int n = qMin(pageCount(), int(m_tops.size()));
    // The page total given for painting is final only once the engine has finished; before that it
    // is the number of pages laid out so far.
    Report::Engine::paintPage(ip, m_engine->pages()[size_t(index)], index, m_engine->finished() ? m_engine->pageCount() : n);
    ip.end();
    // A tile larger than the whole budget is painted and not kept.
    if (img.sizeInBytes() <= m_tiles.maxCost())
        m_tiles.insert(key, new QImage(img), img.sizeInBytes());
    return img;
}

void TReportPreview::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), QColor(128, 128, 128));
    if (!m_engine)
        return;
    const int n = qMin(pageCount(), int(m_tops.size()));
    const QPoint origin(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The exposed area in content coordinates, the same coordinates pageRect uses.
    const QRect visible = event->rect().translated(origin);
    for (int i = 0; i < n; ++i) {
        const QRect r = pageRect(i);
        if (!r.intersects(visible))
            continue;
        const QRect target = r.translated(-origin);
        // The shadow is drawn first and offset 3 pixels, so the tiles cover all of it except a
        // strip on the right and at the bottom.
        p.fillRect(target.translated(3, 3), QColor(70, 70, 70));
        // Only the tiles in view are painted: at a high zoom a whole page would take hundreds
        // of megabytes.
        const QRect shown = visible.intersected(r).translated(-r.topLeft());
        // shown is in page-local pixels; its corners give the tile range, e.g. x from 300 to 1100
        // gives columns 0 to 2.
        for (int ty = shown.top() / Tile; ty <= shown.bottom() / Tile; ++ty)
            for (int tx = shown.left() / Tile; tx <= shown.right() / Tile; ++tx) {
                // Tiles in the last row and column are cut to the page size, so they can be
                // smaller than Tile.
                const QRect part = QRect(tx * Tile, ty * Tile, Tile, Tile).intersected(QRect(QPoint(0, 0), r.size()));
                p.drawImage(target.topLeft() + part.topLeft(), tile(i, part));
            }
    }
}
