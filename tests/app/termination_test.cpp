#include "app/termination.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// A termination signal while a question sits on top of a modal window: both end as if
// cancelled and the main window closes, so the program does not linger after a logout.
TEST(Termination, SignalEndsModalWindowsAndClosesTheWindow)
{
    QWidget window;
    window.show();
    CloseOnTermination(&window);

    bool gaveUp = false;
    QTimer safety;   // without the fix the loops below would never end
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] {
        gaveUp = true;
        while (QWidget *m = QApplication::activeModalWidget())
            m->hide();
        window.close();
    });
    safety.start(5000);

    QDialog outer(&window);
    int question = -2;
    QTimer::singleShot(0, &outer, [&] {
        QMessageBox box(QMessageBox::Question, "Frage", "Speichern?", QMessageBox::Yes | QMessageBox::No, &outer);
        QTimer::singleShot(0, &box, [] { std::raise(SIGTERM); });
        question = box.exec();
    });
    const int outerResult = outer.exec();

    for (int i = 0; i < 100 && window.isVisible() && !gaveUp; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(outerResult, QDialog::Rejected);
    EXPECT_NE(question, int(QMessageBox::Yes));
    EXPECT_NE(question, -2);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
