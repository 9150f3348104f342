/*
 * Draws the navigator bar's and menus' pictures in code. A static table maps each component name
 * to a painter function that draws on a 16-unit square with a shared palette. NaviIcon looks the
 * name up and renders that function twice, into a 16×16 and a 32×32 transparent pixmap, scaling
 * the painter so the same coordinates serve both sizes. Both pixmaps go into one QIcon. Small
 * helpers (Triangle, Bar, Cross, Page, Arrow) are combined by the painters, and several names
 * share one painter.
 */
#include "grid/naviicons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// kInk serves both as the outline pen and as the solid fill of most pictures, so the set reads as
// one style; green and red are kept for positive and negative actions.
const QColor kInk(0x2b, 0x4a, 0x6f);      // blue-grey lines
const QColor kGo(0x2e, 0x7d, 0x32);       // green: add, save
const QColor kStop(0xc6, 0x28, 0x28);     // red: delete, cancel
const QColor kFill(0xe3, 0xec, 0xf6);

// Draws on a 16 × 16 grid at twice the resolution.
using Painter = void (*)(QPainter &);

// Fills a triangle 6 units wide spanning y 3 to 13 with its point at y 8; left puts the point at
// x, otherwise at x + 6. Prior with x 5 gives the corners (11,3), (5,8), (11,13).
void Triangle(QPainter &p, bool left, qreal x)
{
    QPainterPath t;
    if (left) {
        t.moveTo(x + 6, 3);
        t.lineTo(x, 8);
        t.lineTo(x + 6, 13);
    } else {
        t.moveTo(x, 3);
        t.lineTo(x + 6, 8);
        t.lineTo(x, 13);
    }
    t.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(t);
}

// The bar spans y 3 to 13, the same height as the triangles, so the two read as one mark in First
// and Last.
void Bar(QPainter &p, qreal x)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(x, 3, 2, 10));
}

// First places the bar at x 3–5 and the triangle from 6 to 12; Last mirrors it with the triangle
// from 4 to 10 and the bar at 11–13.
void First(QPainter &p) { Bar(p, 3); Triangle(p, true, 6); }
void Prior(QPainter &p) { Triangle(p, true, 5); }
void Next(QPainter &p) { Triangle(p, false, 5); }
void Last(QPainter &p) { Triangle(p, false, 4); Bar(p, 11); }

// A circle in the upper left (2 to 10) with a round-capped handle running from its edge to the
// lower right corner.
void Lens(QPainter &p)
{
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(kFill);
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
}

void Funnel(QPainter &p)
{
    QPainterPath f;
    f.moveTo(2, 3);
    f.lineTo(14, 3);
    f.lineTo(9.5, 8.5);
    f.lineTo(9.5, 13.5);
    f.lineTo(6.5, 12);
    f.lineTo(6.5, 8.5);
    f.closeSubpath();
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kFill);
    p.drawPath(f);
}

// Draws both diagonals of r in red. FilterDel puts a small cross over the funnel's lower right;
// Close draws a large one across the middle.
void Cross(QPainter &p, const QRectF &r, qreal width = 2)
{
    p.setPen(QPen(kStop, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void FilterDel(QPainter &p) { Funnel(p); Cross(p, QRectF(10, 9, 4.5, 4.5), 1.6); }

// A downward arrow at x 4.5 beside three lines at y 4, 7.5 and 11 whose lengths grow 2, 4, 6.
void Sort(QPainter &p)
{
    p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4.5, 2.5), QPointF(4.5, 13));
    p.drawLine(QPointF(2, 10.5), QPointF(4.5, 13.5));
    p.drawLine(QPointF(7, 10.5), QPointF(4.5, 13.5));
    p.setPen(QPen(kInk, 1.4));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(9, 4 + i * 3.5), QPointF(9 + 2 + i * 2, 4 + i * 3.5));
}

// drawArc takes angles in sixteenths of a degree, counterclockwise from three o'clock. Starting at
// 60° with a span of 280° leaves the gap from 340° to 60° at the upper right, where the arrow head
// is drawn.
void Refresh(QPainter &p)
{
    p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(10.5, 1.5);
    head.lineTo(14, 4.5);
    head.lineTo(9.5, 6);
    head.closeSubpath();
    // The pen is removed so the head is only filled and keeps its sharp corners.
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(head);
}

// Round caps on width-3 strokes keep the plus and minus within the 3 to 13 range at both sizes.
void Plus(QPainter &p)
{
    p.setPen(QPen(kGo, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 3), QPointF(8, 13));
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
}

void Minus(QPainter &p)
{
    p.setPen(QPen(kStop, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
}

// A closed pencil outline from the tip at (3,13) up to the upper right, filled yellow.
void Pencil(QPainter &p)
{
    QPainterPath s;
    s.moveTo(3, 13);
    s.lineTo(4, 10);
    s.lineTo(11, 3);
    s.lineTo(13, 5);
    s.lineTo(6, 12);
    s.closeSubpath();
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(QColor(0xf9, 0xc7, 0x4f));
    p.drawPath(s);
}

// Three rounded bars stacked at y 2.5, 6.5 and 10.5.
void Tools(QPainter &p)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kFill);
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(2.5, 2.5 + i * 4, 11, 3), 1, 1);
}

// A red curve from (4,7) bending over to (13,10), with a filled head at its left end.
void Undo(QPainter &p)
{
    p.setPen(QPen(kStop, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath a;
    a.moveTo(4, 7);
    a.cubicTo(7, 3, 14, 4, 13, 10);
    p.drawPath(a);
    QPainterPath head;
    head.moveTo(1.5, 7.5);
    head.lineTo(6.5, 4);
    head.lineTo(6, 9.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kStop);
    p.drawPath(head);
}

// The tick is an open path; with no brush it is only stroked, not filled.
void Check(QPainter &p)
{
    p.setPen(QPen(kGo, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath c;
    c.moveTo(3, 8.5);
    c.lineTo(6.5, 12);
    c.lineTo(13, 4);
    p.setBrush(Qt::NoBrush);
    p.drawPath(c);
}

// Drawing order builds the picture: the top sheet first, then the body over its lower part, then
// the output sheet over the body.
void Printer(QPainter &p)
{
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(kFill);
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 5), 1, 1);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
}

// A page with its upper right corner cut off. New shows it alone; Export and Import draw their
// arrows over it.
void Page(QPainter &p)
{
    QPainterPath d;
    d.moveTo(3.5, 1.5);
    d.lineTo(9.5, 1.5);
    d.lineTo(12.5, 4.5);
    d.lineTo(12.5, 14.5);
    d.lineTo(3.5, 14.5);
    d.closeSubpath();
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(Qt::white);
    p.drawPath(d);
}

// Two sheets; the second, drawn later, covers the lower right of the first.
void Copy(QPainter &p)
{
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 7, 9));
    p.drawRect(QRectF(6.5, 5.5, 7, 9));
}

void Paste(QPainter &p)
{
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(QColor(0xd7, 0xb8, 0x8a));
    p.drawRoundedRect(QRectF(2.5, 2.5, 10, 12), 1, 1);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 6.5, 7, 8));
}

void Scissors(QPainter &p)
{
    p.setPen(QPen(kInk, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 10, 4, 4));
    p.drawEllipse(QRectF(10, 10, 4, 4));
    p.drawLine(QPointF(5.5, 10.5), QPointF(11, 2));
    p.drawLine(QPointF(10.5, 10.5), QPointF(5, 2));
}

// A folder outline with its tab on the left, filled yellow.
void Folder(QPainter &p)
{
    QPainterPath f;
    f.moveTo(1.5, 4.5);
    f.lineTo(6, 4.5);
    f.lineTo(7.5, 6);
    f.lineTo(14.5, 6);
    f.lineTo(14.5, 13.5);
    f.lineTo(1.5, 13.5);
    f.closeSubpath();
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(QColor(0xf4, 0xd0, 0x6f));
    p.drawPath(f);
}

// A disk body filled in ink with two white rectangles over it: the shutter at the top and the
// label at the bottom.
void Disk(QPainter &p)
{
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1, 1);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 2.5, 6, 4));
    p.drawRect(QRectF(4.5, 9, 7, 4.5));
}

// A circle with a bold "?" centred in it, sized by pixels so it scales with the painter.
void Help(QPainter &p)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kFill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont f;
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
}

// Up puts the tip at y 2.5 and the shaft's end at 13.5; down swaps them. The head's base lies at y
// 8 in both directions, the head spans x 3 to 13 and the shaft x 6 to 10.
void Arrow(QPainter &p, bool up)
{
    QPainterPath a;
    const qreal tip = up ? 2.5 : 13.5, base = up ? 8 : 8;
    a.moveTo(8, tip);
    a.lineTo(13, base);
    a.lineTo(10, base);
    a.lineTo(10, up ? 13.5 : 2.5);
    a.lineTo(6, up ? 13.5 : 2.5);
    a.lineTo(6, base);
    a.lineTo(3, base);
    a.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(a);
}
void Up(QPainter &p) { Arrow(p, true); }
void Down(QPainter &p) { Arrow(p, false); }
void Close(QPainter &p) { Cross(p, QRectF(3.5, 3.5, 9, 9), 2.6); }

void Duplicate(QPainter &p) { Copy(p); }
// A ribbon from y 1.5 to 14.5 with a notch cut to (8,10.5) at its bottom.
void Bookmark(QPainter &p)
{
    QPainterPath b;
    b.moveTo(4, 1.5);
    b.lineTo(12, 1.5);
    b.lineTo(12, 14.5);
    b.lineTo(8, 10.5);
    b.lineTo(4, 14.5);
    b.closeSubpath();
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(QColor(0xe5, 0x73, 0x73));
    p.drawPath(b);
}
// A green frame of 13 by 11 with two inner lines each way, 4.3 apart across and 3.7 apart down,
// giving three by three cells.
void Sheet(QPainter &p)
{
    p.setPen(QPen(kGo, 1.1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    for (int i = 1; i < 3; ++i) {
        p.drawLine(QPointF(1.5 + i * 4.3, 2.5), QPointF(1.5 + i * 4.3, 13.5));
        p.drawLine(QPointF(1.5, 2.5 + i * 3.7), QPointF(14.5, 2.5 + i * 3.7));
    }
}
// Export draws a green arrow leaving the page to the right, ending at x 14. Import draws an ink
// arrow entering it from x 1 to x 9.
void Export(QPainter &p)
{
    Page(p);
    p.setPen(QPen(kGo, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 9), QPointF(14, 9));
    p.drawLine(QPointF(11.5, 6.5), QPointF(14, 9));
    p.drawLine(QPointF(11.5, 11.5), QPointF(14, 9));
}
void Import(QPainter &p)
{
    Page(p);
    p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1, 9), QPointF(9, 9));
    p.drawLine(QPointF(6.5, 6.5), QPointF(9, 9));
    p.drawLine(QPointF(6.5, 11.5), QPointF(9, 9));
}

// The table is a function-local static, built once on the first call. Keys are matched
// case-sensitively. Several names share a painter: Pencil, Copy, Disk, Folder, Printer, Minus,
// Paste and Bookmark each serve a button and one or more menu entries.
const QHash<QString, Painter> &Painters()
{
    static const QHash<QString, Painter> map = {
        {QStringLiteral("btFirst"), First}, {QStringLiteral("btPrior"), Prior},
        {QStringLiteral("btNext"), Next}, {QStringLiteral("btLast"), Last},
        {QStringLiteral("btSearch"), Lens}, {QStringLiteral("btFilter"), Funnel},
        {QStringLiteral("btFilterDel"), FilterDel}, {QStringLiteral("btSort"), Sort},
        {QStringLiteral("btRefresh"), Refresh}, {QStringLiteral("btInsert"), Plus},
        {QStringLiteral("btUpdate"), Pencil}, {QStringLiteral("btDelete"), Minus},
        {QStringLiteral("btTool"), Tools}, {QStringLiteral("btCancel"), Undo},
        {QStringLiteral("btPost"), Check}, {QStringLiteral("btPrint"), Printer},
        {QStringLiteral("btCut"), Scissors}, {QStringLiteral("btCopy"), Copy},
        {QStringLiteral("btPaste"), Paste}, {QStringLiteral("btNew"), Page},
        {QStringLiteral("btOpen"), Folder}, {QStringLiteral("btSave"), Disk},
        {QStringLiteral("btHelp"), Help}, {QStringLiteral("btUp"), Up},
        {QStringLiteral("btDown"), Down}, {QStringLiteral("btClose"), Close},
        {QStringLiteral("mnDuplicate"), Duplicate}, {QStringLiteral("mnSet"), Pencil},
        {QStringLiteral("mnDelAll"), Minus}, {QStringLiteral("mnSetBook"), Bookmark},
        {QStringLiteral("mnGoBook"), Bookmark}, {QStringLiteral("mnExport"), Export},
        {QStringLiteral("mnExcel"), Sheet}, {QStringLiteral("mnImport"), Import},
        {QStringLiteral("mnCopy"), Copy}, {QStringLiteral("mnCopyAll"), Copy},
        {QStringLiteral("mnPaste"), Paste}, {QStringLiteral("mnBackup"), Disk},
        {QStringLiteral("mnRestore"), Folder}, {QStringLiteral("mnPrint"), Printer},
    };
    return map;
}

}   // namespace

QIcon NaviIcon(const QString &name)
{
    // For an unknown name, value() gives a null function pointer, so the caller gets a null icon
    // rather than an empty picture.
    const Painter paint = Painters().value(name);
    if (!paint)
        return QIcon();
    QIcon icon;
    // The 16 and 32 pixel pixmaps let QIcon choose the sharper one on screens with a higher device
    // pixel ratio.
    for (int scale : {1, 2}) {
        QPixmap pm(16 * scale, 16 * scale);
        // A new QPixmap's contents are undefined, so it is cleared to transparent before drawing.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling lets every painter keep its 16-unit coordinates; at scale 2 they fill the
        // 32-pixel pixmap.
        p.scale(scale, scale);
        paint(p);
        // The painter must be ended before the pixmap is handed to the icon, so that the drawing
        // on it is complete.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}
