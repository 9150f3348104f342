#pragma once
// The ruler above the editor: a line with tick marks and three markers for the first-line,
// left and right indents of the current paragraph. Markers are dragged with the mouse; a drop
// reports the new indents.

#include "richtext/richformat.h"

#include <QWidget>

class QFrame;
class Ruler;

class RulerMarker : public QWidget
{
    Q_OBJECT
public:
    enum Kind { First, Left, Right };
    RulerMarker(Kind kind, Ruler *ruler);
    Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Kind m_kind;
    Ruler *m_ruler;
};

class Ruler : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 26;
    static constexpr int kMarkerWidth = 9;

    explicit Ruler(QWidget *parent = nullptr);

    // Places the markers for the indents of the current paragraph.
    void showIndents(const ParaIndents &indents);
    ParaIndents shownIndents() const { return m_indents; }

    RulerMarker *firstInd() const { return m_first; }
    RulerMarker *leftInd() const { return m_left; }
    RulerMarker *rightInd() const { return m_right; }
    QFrame *rulerLine() const { return m_line; }
    bool dragging() const { return m_dragging; }
    int dragOffset() const { return m_dragOfs; }

    // The steps of a drag, x relative to the marker.
    void beginDrag(RulerMarker *marker, int x);
    void dragTo(RulerMarker *marker, int x);
    void endDrag(RulerMarker *marker);

Q_SIGNALS:
    // A marker was dropped: indents holds the new values of the parts named by mask (IndentPart).
    void indentsDropped(const ParaIndents &indents, int mask);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void moveMarker(RulerMarker *marker, int left);

    RulerMarker *m_first;
    RulerMarker *m_left;
    RulerMarker *m_right;
    QFrame *m_line;
    ParaIndents m_indents;
    int m_dragOfs = 0;
    bool m_dragging = false;
};
