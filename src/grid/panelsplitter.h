#pragma once
// A thin bar beside a panel that resizes the panel when dragged: the frame's side splitters,
// which the owner can show or hide independently of their panels.

#include <QWidget>

class PanelSplitter : public QWidget
{
public:
    // edge: the side of the splitter the panel lies on (Qt::LeftEdge: the panel is to its left).
    PanelSplitter(QWidget *panel, Qt::Edge edge, QWidget *parent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QWidget *m_panel;
    Qt::Edge m_edge;
    QPoint m_start;
    int m_startSize = 0;
};
