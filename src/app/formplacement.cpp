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
        const QRect g = form->geometry();
        WriteSetting(QString(), name + QStringLiteral(".top"), g.top());
        WriteSetting(QString(), name + QStringLiteral(".left"), g.left());
        if (withSize) {
            WriteSetting(QString(), name + QStringLiteral(".Height"), g.height());
            WriteSetting(QString(), name + QStringLiteral(".Width"), g.width());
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
