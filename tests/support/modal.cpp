/*
 * Polls for a modal window from a timer created before the code that opens it runs, then hands it
 * to the test's work. OnModalWidget gives up with a test failure after the timeout, and OnModal
 * also rejects a dialog the work left visible, so the modal exec returns.
 */
#include "support/modal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

void OnModalWidget(std::function<void(QWidget *window)> work, int timeoutMs)
{
    // The timer has no parent and removes itself with deleteLater once it finds a window or times
    // out.
    auto *timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, work = std::move(work), timeoutMs]() {
        QWidget *window = QApplication::activeModalWidget();
        if (!window || !window->isVisible()) {
            // The timeout is checked only while no visible modal window exists; polling runs every
            // 5 ms until then.
            if (clock->elapsed() > timeoutMs) {
                ADD_FAILURE() << "no modal window was shown";
                timer->deleteLater();
                timer->stop();
            }
            return;
        }
        // Stopped before work runs, because work may open its own event loop, and a timer still
        // running would hand the window over a second time.
        timer->stop();
        timer->deleteLater();
        work(window);
    });
    timer->start();
}

void OnModal(std::function<void(QDialog *dialog)> work, int timeoutMs)
{
    OnModalWidget(
        [work = std::move(work)](QWidget *window) {
            auto *dialog = qobject_cast<QDialog *>(window);
            if (!dialog) {
                ADD_FAILURE() << "the modal window is not a dialog";
                return;
            }
            // The work may close and delete the dialog, so the guard is checked before touching
            // it.
            QPointer<QDialog> guard(dialog);
            work(dialog);
            // Rejecting a dialog the work left open ends its exec, so the test never blocks.
            if (guard && guard->isVisible())
                guard->reject();
        },
        timeoutMs);
}
