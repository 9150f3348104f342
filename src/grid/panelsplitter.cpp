/*
 * A 4-pixel bar that resizes a neighbouring panel. A press records the global mouse position and
 * the panel's size; each move with the left button held sets the panel's fixed width or height to
 * that size plus or minus the distance dragged, never below zero.
 */
#include "grid/panelsplitter.h"

#include <QMouseEvent>

PanelSplitter::PanelSplitter(QWidget *panel, Qt::Edge edge, QWidget *parent)
    : QWidget(parent), m_panel(panel), m_edge(edge)
{
    const bool across = edge == Qt::LeftEdge || edge == Qt::RightEdge;
    setCursor(across ? Qt::SplitHCursor : Qt::SplitVCursor);
    if (across)
        setFixedWidth(4);
    else
        setFixedHeight(4);
}

void PanelSplitter::mousePressEvent(QMouseEvent *event)
{
    // Global positions are used because the bar itself moves while the panel resizes.
    m_start = event->globalPosition().toPoint();
    const bool across = m_edge == Qt::LeftEdge || m_edge == Qt::RightEdge;
    m_startSize = across ? m_panel->width() : m_panel->height();
}

void PanelSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint d = event->globalPosition().toPoint() - m_start;
    switch (m_edge) {
    // Starting at 200 wide, a drag of 30 to the right gives 230 for a panel on the left and 170
    // for one on the right.
    case Qt::LeftEdge: m_panel->setFixedWidth(std::max(0, m_startSize + d.x())); break;
    case Qt::RightEdge: m_panel->setFixedWidth(std::max(0, m_startSize - d.x())); break;
    case Qt::TopEdge: m_panel->setFixedHeight(std::max(0, m_startSize + d.y())); break;
    case Qt::BottomEdge: m_panel->setFixedHeight(std::max(0, m_startSize - d.y())); break;
    }
}
