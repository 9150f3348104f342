/*
 * Checks that FormPlacement saves a named window's position under its object name and restores it.
 * A second argument of true saves and false restores, and the third also keeps the size. Restoring
 * applies a saved value only if it is a whole number that keeps the window on the screen; a window
 * with a parent saves nothing.
 */
#include "app/formplacement.h"
#include "app/startup.h"
#include "support/tempdir.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(FormPlacement, SavesAndRestoresPositionWithinLimits)
{
    ProgramSandbox box;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QWidget w;
    w.setObjectName("MeriloMain");
    w.setGeometry(50, 60, 300, 200);
    FormPlacement(&w, true, false);
    EXPECT_EQ(ReadSetting("", "MeriloMain.top", ""), QString::number(w.geometry().top()));
    EXPECT_EQ(ReadSetting("", "MeriloMain.left", ""), QString::number(w.geometry().left()));
    EXPECT_EQ(ReadSetting("", "MeriloMain.Height", "none"), "none");   // without size

    // Each row gives a saved top and left and where a window first moved to (7, 5) ends up. A
    // refused value leaves its axis at 5 or 7, as with -10, the screen height minus 100, 12.5 and
    // abc.
    struct Row { QString top, left; QPoint expected; };
    const Row rows[] = {
        {"20", "30", QPoint(30, 20)},
        {"-10", "-9", QPoint(-9, 5)},                                       // top -10 is not applied
        {QString::number(screen.height() - 100), "1", QPoint(1, 5)},       // too low on the screen
        {"12.5", "abc", QPoint(7, 5)},                                      // not whole numbers
    };
    for (const Row &r : rows) {
        WriteSetting("", "MeriloMain.top", r.top);
        WriteSetting("", "MeriloMain.left", r.left);
        QWidget f;
        f.setObjectName("MeriloMain");
        f.move(7, 5);
        FormPlacement(&f, false, false);
        EXPECT_EQ(f.pos(), r.expected) << r.top.toStdString();
    }
}

TEST(FormPlacement, EmbeddedWindowIsLeftAlone)
{
    ProgramSandbox box;
    QWidget host;
    QWidget child(&host);
    child.setObjectName("Child");
    FormPlacement(&child, true, true);
    EXPECT_EQ(ReadSetting("", "Child.top", "none"), "none");
}

} // namespace

namespace {

// Three starts and closes leave the window where it was, size included.
TEST(FormPlacement, WindowComesBackWhereItWasLeft)
{
    ProgramSandbox box;
    QRect first;
    for (int start = 0; start < 3; ++start) {
        QWidget w;
        w.setObjectName("MeriloMain");
        if (start == 0)
            w.setGeometry(80, 60, 500, 400);
        FormPlacement(&w, false, true);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        if (start == 0) {
            first = w.frameGeometry();
            // Without a frame, frame and client geometry are the same, and the comparison below
            // could not tell them apart.
            ASSERT_NE(w.geometry().topLeft(), first.topLeft()) << "the platform shows no frame";
            // The size is changed after the window is shown, so starts 1 and 2 must bring back 520
            // by 410 and not the 500 by 400 set first.
            w.setGeometry(QRect(w.geometry().topLeft(), QSize(520, 410)));
            first = w.frameGeometry();
        }
        EXPECT_EQ(w.frameGeometry(), first) << "start " << start;
        FormPlacement(&w, true, true);
    }
}

} // namespace
