/*
 * Draws the ruler's tick marks and moves its three triangular markers. A press, move and release
 * on a marker go to the Ruler, which keeps the marker inside the ruler's width. On release, the
 * Ruler turns marker positions into indents with the richformat arithmetic and emits
 * indentsDropped. m_indents holds the indents last shown: showIndents and every resize place the
 * markers from it, and a drop changes only some of its parts. dragTo and endDrag do nothing until
 * beginDrag has set m_dragging.
 */
#include "richtext/ruler.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace {

// The line starts this far from the left; resizeEvent uses the line's x twice, so the right margin
// equals the left one.
constexpr int kLineLeft = 4;
constexpr int kMarkerHeight = 10;
constexpr int kTextOrigin = 6;   // where the text's left edge lies on the ruler

} // namespace

RulerMarker::RulerMarker(Kind kind, Ruler *ruler) : QWidget(ruler), m_kind(kind), m_ruler(ruler)
{
    setFixedSize(Ruler::kMarkerWidth, kMarkerHeight);
    setCursor(Qt::SizeHorCursor);
    // Indexed by Kind (First 0, Left 1, Right 2), so this order must follow the enum.
    static const char *const names[] = {"FirstInd", "LeftInd", "RightInd"};
    setObjectName(QLatin1String(names[kind]));
}

void RulerMarker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(QColor(64, 64, 64));
    // One less than the width, so the outer vertices lie on the last pixel column; with width 9, w
    // is 8 and the tip sits at 4.
    const int w = width() - 1;
    QPolygon shape;
    if (m_kind == First) // points down at the first line
        shape << QPoint(0, 0) << QPoint(w, 0) << QPoint(w / 2, 6);
    else                 // points up at the following lines and the right edge
        shape << QPoint(w / 2, 0) << QPoint(w, 6) << QPoint(0, 6);
    p.drawPolygon(shape);
}

void RulerMarker::mousePressEvent(QMouseEvent *event)
{
    // Only the left button starts a drag; moves always reach dragTo, which ignores them while no
    // drag is under way.
    if (event->button() == Qt::LeftButton)
        m_ruler->beginDrag(this, int(event->position().x()));
}

void RulerMarker::mouseMoveEvent(QMouseEvent *event)
{
    // The position is in the marker's coordinates; the Ruler adds the marker's x.
    m_ruler->dragTo(this, int(event->position().x()));
}

void RulerMarker::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_ruler->endDrag(this);
}

Ruler::Ruler(QWidget *parent)
    : QWidget(parent),
      m_first(new RulerMarker(RulerMarker::First, this)),
      m_left(new RulerMarker(RulerMarker::Left, this)),
      m_right(new RulerMarker(RulerMarker::Right, this)),
      m_line(new QFrame(this))
{
    setObjectName(QStringLiteral("Ruler"));
    setFixedHeight(kHeight);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    setFont(f);
    m_line->setObjectName(QStringLiteral("RulerLine"));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    // The width 100 stands only until the first resizeEvent stretches the line to the ruler.
    m_line->setGeometry(kLineLeft, 12, 100, 2);
    m_first->move(2, 2);
    m_left->move(2, 12);
    // These positions stand only until showIndents places the markers; the y values keep the
    // first-line marker above the line and the other two below it.
    m_right->move(100, 14);
}

void Ruler::showIndents(const ParaIndents &indents)
{
    m_indents = indents;
    const RulerMarkers m = MarkerPositions(indents, width());
    m_first->move(m.first, m_first->y());
    m_left->move(m.left, m_left->y());
    m_right->move(m.right, m_right->y());
}

void Ruler::moveMarker(RulerMarker *marker, int left)
{
    // Keep the marker on the ruler so that it can always be grabbed again.
    left = std::clamp(left, 0, std::max(0, width() - marker->width()));
    marker->move(left, marker->y());
}

void Ruler::beginDrag(RulerMarker *marker, int x)
{
    // The marker is centred under the mouse: with width 9 the offset is 4; a marker at 50 pressed
    // at x 7 gives 50 + 7 - 4 = 53 as its new left edge.
    m_dragOfs = marker->width() / 2;
    moveMarker(marker, x + marker->x() - m_dragOfs);
    m_dragging = true;
}

void Ruler::dragTo(RulerMarker *marker, int x)
{
    if (m_dragging)
        moveMarker(marker, x + marker->x() - m_dragOfs);
}

void Ruler::endDrag(RulerMarker *marker)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    // Starting from the indents last shown keeps the parts the mask does not name.
    ParaIndents n = m_indents;
    int mask = 0;
    // The left indent counts from the first line, so a moved first-line marker also changes the
    // left indent read from the unmoved left marker; both are reported.
    switch (marker->kind()) {
    case RulerMarker::First:
        n.first = FirstIndentAt(m_first->x(), m_dragOfs);
        mask |= ipFirst;
        [[fallthrough]];
    case RulerMarker::Left:
        n.left = LeftIndentAt(m_left->x(), m_dragOfs, n.first);
        mask |= ipLeft;
        break;
    case RulerMarker::Right:
        n.right = RightIndentAt(m_right->x(), m_dragOfs, width());
        mask |= ipRight;
        break;
    }
    Q_EMIT indentsDropped(n, mask);
}

void Ruler::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_line->resize(width() - 2 * m_line->x(), m_line->height());
    showIndents(m_indents);
}

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(Qt::black);
    // A tick every quarter centimetre, longer at half and whole ones, numbered by centimetre.
    const double cm = logicalDpiX() / 2.54;
    const int right = m_line->x() + m_line->width();
    for (int q = 1;; ++q) {
        const int x = kTextOrigin + int(q * cm / 4);
        if (x >= right)
            break;
        // At q 4 the digit "1" is centred on x = 6 + 37 = 43; odd quarters get short ticks from 8,
        // half centimetres longer ones from 6, both down to 10.
        if (q % 4 == 0) {
            const QString n = QString::number(q / 4);
            const int w = fontMetrics().horizontalAdvance(n);
            p.drawText(x - w / 2, 11, n);
        } else {
            p.drawLine(x, q % 2 ? 8 : 6, x, 10);
        }
    }
}
