#include "support/modal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

void OnModal(std::function<void(QDialog *dialog)> work, int timeoutMs)
{
    auto *timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, work = std::move(work), timeoutMs]() {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (clock->elapsed() > timeoutMs) {
                ADD_FAILURE() << "no modal dialog was shown";
                timer->deleteLater();
                timer->stop();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        QPointer<QDialog> guard(dialog);
        work(dialog);
        if (guard && guard->isVisible())
            guard->reject();
    });
    timer->start();
}
