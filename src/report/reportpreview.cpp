#include "report/reportpreview.h"

#include "platform/report/reportengine.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

namespace {
constexpr int Gap = 12;
}

TReportPreview::TReportPreview(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    viewport()->setPalette(pal);
    verticalScrollBar()->setSingleStep(40);
}

void TReportPreview::setEngine(const Report::Engine *engine)
{
    m_engine = engine;
    pagesChanged(true);
    verticalScrollBar()->setValue(0);
}

int TReportPreview::pageCount() const
{
    if (!m_engine)
        return 0;
    return m_engine->finished() ? m_engine->pageCount() : m_engine->finishedCount();
}

void TReportPreview::pagesChanged(bool contentChanged)
{
    if (contentChanged)
        m_cache.clear();
    relayout();
    viewport()->update();
}

void TReportPreview::setZoom(double zoom)
{
    zoom = qBound(0.25, zoom, 6.0);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    const int page = currentPage();
    m_zoom = zoom;
    m_cache.clear();
    relayout();
    if (page > 0)
        setCurrentPage(page);
    viewport()->update();
}

double TReportPreview::pageWidthZoom() const
{
    if (!pageCount())
        return m_zoom;
    const double w = m_engine->pages().front().size.width();
    return (viewport()->width() - 2 * Gap) / w;
}

double TReportPreview::wholePageZoom() const
{
    if (!pageCount())
        return m_zoom;
    const QSizeF s = m_engine->pages().front().size;
    return qMin((viewport()->width() - 2 * Gap) / s.width(), (viewport()->height() - 2 * Gap) / s.height());
}

void TReportPreview::relayout()
{
    const int n = pageCount();
    m_tops.assign(size_t(n), 0);
    int y = Gap, w = 0;
    for (int i = 0; i < n; ++i) {
        const QSizeF s = m_engine->pages()[size_t(i)].size * m_zoom;
        m_tops[size_t(i)] = y;
        y += qRound(s.height()) + Gap;
        w = qMax(w, qRound(s.width()));
    }
    m_contentWidth = w + 2 * Gap;
    m_contentHeight = y;
    horizontalScrollBar()->setRange(0, qMax(0, m_contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, qMax(0, m_contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

QRect TReportPreview::pageRect(int index) const
{
    const QSizeF s = m_engine->pages()[size_t(index)].size * m_zoom;
    const int x = qMax(Gap, (qMax(m_contentWidth, viewport()->width()) - qRound(s.width())) / 2);
    return QRect(x, m_tops[size_t(index)], qRound(s.width()), qRound(s.height()));
}

int TReportPreview::currentPage() const
{
    const int n = qMin(pageCount(), int(m_tops.size()));
    if (n == 0)
        return 0;
    const int y = verticalScrollBar()->value() + viewport()->height() / 3;
    int page = 1;
    for (int i = 0; i < n; ++i)
        if (m_tops[size_t(i)] <= y)
            page = i + 1;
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
    verticalScrollBar()->setValue(m_tops[size_t(page - 1)] - Gap);
    if (page != m_lastPage) {
        m_lastPage = page;
        Q_EMIT currentPageChanged(page);
    }
}

void TReportPreview::scrollContentsBy(int, int)
{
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
    relayout();
}

void TReportPreview::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), QColor(128, 128, 128));
    if (!m_engine)
        return;
    const int n = qMin(pageCount(), int(m_tops.size()));
    const QPoint origin(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect visible = event->rect().translated(origin);
    const double dpr = devicePixelRatioF();
    for (int i = 0; i < n; ++i) {
        const QRect r = pageRect(i);
        if (!r.intersects(visible))
            continue;
        QImage &img = m_cache[i];
        if (img.isNull()) {
            img = QImage(qRound(r.width() * dpr), qRound(r.height() * dpr), QImage::Format_RGB32);
            img.setDevicePixelRatio(dpr);
            img.fill(Qt::white);
            QPainter ip(&img);
            ip.setRenderHint(QPainter::Antialiasing);
            ip.setRenderHint(QPainter::TextAntialiasing);
            ip.setRenderHint(QPainter::SmoothPixmapTransform);
            ip.scale(m_zoom, m_zoom);
            Report::Engine::paintPage(ip, m_engine->pages()[size_t(i)], i,
                                      m_engine->finished() ? m_engine->pageCount() : n);
        }
        const QRect target = r.translated(-origin);
        p.fillRect(target.translated(3, 3), QColor(70, 70, 70));
        p.drawImage(target.topLeft(), img);
    }
    // Keep only the pages near the view in memory.
    if (m_cache.size() > 12)
        for (auto it = m_cache.begin(); it != m_cache.end();)
            it = pageRect(it.key()).intersects(visible.adjusted(0, -3000, 0, 3000)) ? std::next(it) : m_cache.erase(it);
}
