#include "support/modal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void poll(std::function<void(QDialog *)> script, int triesLeft)
{
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog) {
        if (triesLeft <= 0) {
            ADD_FAILURE() << "no modal dialog was shown";
            return;
        }
        QTimer::singleShot(5, [script = std::move(script), triesLeft] { poll(script, triesLeft - 1); });
        return;
    }
    QPointer<QDialog> guard(dialog);
    script(dialog);
    if (guard && guard->isVisible())
        guard->reject();
}

} // namespace

void WhenModal(std::function<void(QDialog *)> script)
{
    QTimer::singleShot(0, [script = std::move(script)] { poll(script, 400); });
}
