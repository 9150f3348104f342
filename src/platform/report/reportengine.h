#pragma once
// The banded report engine: lays the bands of a template out over pages of plain items and paints
// a page through any QPainter (preview, printer, PDF and images share one layout). Units are
// template pixels at 96 dpi; a painter for another resolution is scaled by dpi / 96.

#include "platform/report/reporttemplate.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

namespace Report {

// Where the engine gets its data: data sets by name, fields by name.
class DataProvider
{
public:
    virtual ~DataProvider() = default;
    // The value of a field of the current record. False when the data set or field is unknown;
    // value keeps what it held (the engine's empty value).
    virtual bool value(const QString &dataSet, const QString &field, QVariant &value) = 0;
    // Record iteration for data bands; a data set the provider does not know has one record.
    virtual int recordCount(const QString &dataSet) { Q_UNUSED(dataSet); return 1; }
    virtual void seek(const QString &dataSet, int index) { Q_UNUSED(dataSet); Q_UNUSED(index); }
    virtual void restore(const QString &dataSet) { Q_UNUSED(dataSet); }
};

// One thing to paint on a page, in page coordinates.
struct Item
{
    enum Kind { Rect, Text, Line, Image, Doc };
    Kind kind = Rect;
    QRectF rect;        // bounds; Doc: where the slice is painted
    QRectF clip;        // painting is clipped here (the part of the page the item may use)
    // Rect
    QColor fill;
    Frame frame;
    // Text
    QString text;
    QFont font;
    QColor color;
    int flags = 0;      // Qt alignment and word-wrap flags
    bool pageMarks = false;   // text holds page number marks, resolved when painted
    // Line
    QLineF line;
    // Image
    std::shared_ptr<const QImage> image;
    // Doc: a slice [docTop, docBottom) of a laid-out document
    std::shared_ptr<QTextDocument> doc;
    double docTop = 0, docBottom = 0;
};

struct PreparedPage
{
    QSizeF size;        // in template pixels
    double paperWidthMm = 210, paperHeightMm = 297;
    double leftMarginMm = 10, rightMarginMm = 10, topMarginMm = 10, bottomMarginMm = 10;
    bool landscape = false;
    std::vector<Item> items;
};

class Engine
{
public:
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Starts preparing tmpl with data from provider (not owned; it must outlive the preparation).
    void start(const Template &tmpl, DataProvider *provider, const QDateTime &now = QDateTime::currentDateTime());
    // Lays out until at least one more page is finished; false when everything is prepared.
    bool step();
    // Prepares everything that is left.
    void finish();
    bool finished() const;
    // Pages laid out completely (while preparing, the last page may still be open).
    int finishedCount() const;

    const std::vector<PreparedPage> &pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }

    // Paints page index (0-based) in template pixels; the caller scales for its resolution.
    // pageTotal is what [TotalPages] shows (the final count once prepared).
    static void paintPage(QPainter &painter, const PreparedPage &page, int index, int pageTotal);
    void paintPage(QPainter &painter, int index) const;
    // A page as a white image at the given resolution, or less when the page is so large that
    // the picture would pass MaxPicturePixels (PictureDpi).
    QImage pageImage(int index, double dpi) const;
    // Text of an item as exports need it (page marks resolved).
    static QString itemText(const Item &item, int index, int pageTotal);

private:
    struct State;
    std::unique_ptr<State> d;
    std::vector<PreparedPage> m_pages;
};

// Limits that keep what a report takes bounded. Paper: every standard format fits (the largest,
// 4A0, is 1682 x 2378 mm), the sizes of pages, preview and exports stay in range. Pictures of
// a page: 40 million pixels, 160 MB while painted.
constexpr double MaxPaperMm = 3000;
constexpr qint64 MaxPicturePixels = 40'000'000;

// A German message when a page of tmpl is larger than MaxPaperMm; empty when every page fits.
QString PaperSizeError(const Template &tmpl);
// The resolution, at most dpi, at which a picture of a page of size (template pixels) keeps
// within MaxPicturePixels.
double PictureDpi(const QSizeF &size, double dpi);

// Text of an expression outside the data: [Date], [Time], [Page], ... Exposed for tests.
QString FormatValue(const QVariant &value, const QString &kind, const QString &format);

} // namespace Report
