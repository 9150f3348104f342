#pragma once
// Drives a modal window from a timer: waits until a modal widget is shown, then hands it to
// the test's action (which closes it). Fails the test instead of blocking when none comes.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

inline void WhenModal(std::function<void(QWidget *)> act, int waitMs = 5000)
{
    auto *timer = new QTimer;
    auto started = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, started, act, waitMs] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
            return;
        }
        if ((*started += 10) > waitMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window appeared";
        }
    });
    timer->start();
}
