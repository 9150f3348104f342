#include "app/formplacement.h"

#include "app/startup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// A stored value that is not a whole number is treated as absent.
bool wholeNumber(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

void FormPlacement(QWidget *form, bool save, bool withSize)
{
    if (!form || form->parentWidget())
        return;
    const QString name = form->objectName();
    if (save) {
        // The frame's corner, as move() takes it back: the client area's corner would put the
        // window lower and further right by the frame on every start. The size is the client
        // area's, as resize() takes it. A maximised window keeps its normal place and size.
        const QRect g = form->geometry();
        const QPoint margin = g.topLeft() - form->frameGeometry().topLeft();
        const bool normal = !(form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
        const QRect client = normal || form->normalGeometry().isEmpty() ? g : form->normalGeometry();
        const QPoint corner = client.topLeft() - margin;
        WriteSetting(QString(), name + QStringLiteral(".top"), corner.y());
        WriteSetting(QString(), name + QStringLiteral(".left"), corner.x());
        if (withSize) {
            WriteSetting(QString(), name + QStringLiteral(".Height"), client.height());
            WriteSetting(QString(), name + QStringLiteral(".Width"), client.width());
        }
        return;
    }
    QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    QPoint pos = form->pos();
    int top = 0, left = 0;
    if (wholeNumber(ReadSetting(QString(), name + QStringLiteral(".top"), QStringLiteral("-10")), top)
        && top >= -9 && top < screenSize.height() - 100)
        pos.setY(top);
    if (wholeNumber(ReadSetting(QString(), name + QStringLiteral(".left"), QStringLiteral("-10")), left)
        && left >= -9 && left < screenSize.width() - 100)
        pos.setX(left);
    form->move(pos);
    if (withSize) {
        int h = 0, w = 0;
        QSize size = form->size();
        if (wholeNumber(ReadSetting(QString(), name + QStringLiteral(".Height"), QStringLiteral("10")), h) && h > 10)
            size.setHeight(h);
        if (wholeNumber(ReadSetting(QString(), name + QStringLiteral(".Width"), QStringLiteral("10")), w) && w > 10)
            size.setWidth(w);
        form->resize(size);
    }
}
