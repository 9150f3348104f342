#include "app/merilomain.h"

#include "app/formplacement.h"
#include "common/messages.h"
#include "platform/error.h"

#include <QCloseEvent>

TMeriloMain *MeriloMain = nullptr;

TMeriloMain::TMeriloMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MeriloMain"));
    setWindowTitle(QStringLiteral("Merilo"));
    resize(900, 620);
}

void TMeriloMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormPlacement(this, false, false);
}

void TMeriloMain::closeEvent(QCloseEvent *event)
{
    try {
        FormPlacement(this, true, false);
    } catch (const DbError &e) {
        // The window still closes; the user learns why its place was not kept.
        ShowError(e.message());
    }
    QMainWindow::closeEvent(event);
}
