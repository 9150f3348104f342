#pragma once
// The page view of the report window: the prepared pages one below the other, zoomed, painted
// at the screen's pixel ratio, scrolled with the mouse wheel. Pages are painted in tiles, and
// the tiles kept for repainting stay within a byte budget whatever the zoom and paper size.

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>
#include <vector>

namespace Report { class Engine; }

class TReportPreview : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TReportPreview(QWidget *parent = nullptr);

    void setEngine(const Report::Engine *engine);   // not owned; nullptr clears
    // Call when more pages are ready or the report was prepared anew.
    void pagesChanged(bool contentChanged = false);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    double pageWidthZoom() const;   // the zoom at which a page fills the view's width
    double wholePageZoom() const;   // the zoom at which a whole page fits

    int pageCount() const;
    int currentPage() const;        // 1-based; 0 without pages
    void setCurrentPage(int page);  // 1-based, clamped
    QRect pageRect(int index) const;   // in content coordinates (before scrolling)

    static constexpr qint64 DefaultCacheBudget = 256ll << 20;
    void setCacheBudget(qint64 bytes);
    qint64 cacheBytes() const { return m_tiles.totalCost(); }

Q_SIGNALS:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    // The part tile of page index: its picture from the cache, or painted now.
    QImage tile(int index, const QRect &part);
    const Report::Engine *m_engine = nullptr;
    double m_zoom = 1.0;
    std::vector<int> m_tops;
    int m_contentWidth = 0, m_contentHeight = 0;
    QCache<qint64, QImage> m_tiles;
    int m_lastPage = 0;
};
