/*
 * Tests small helpers: embedding a window in a host widget, handing addresses and files to the
 * system opener, URL encoding, typing into a control, building rectangles and the compiled-in
 * build time. SetUrlOpener swaps the function ShellOpen passes URLs to and returns the previous
 * one, which the test puts back so later tests see the usual opener.
 */
#include "common/embed.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(Embed, EmbedAndReleaseAgain)
{
    QWidget host;
    host.resize(300, 200);
    auto *window = new QWidget;
    window->setWindowTitle("Suche");
    // Embedding puts the window into the host's layout as a child; passing null makes it a hidden,
    // framed top-level window again.
    EmbedForm(window, &host);
    EXPECT_EQ(window->parentWidget(), &host);
    EXPECT_FALSE(window->isWindow());
    EXPECT_NE(host.layout()->indexOf(window), -1);
    EmbedForm(window, nullptr);
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(host.layout()->indexOf(window), -1);
    delete window;
}

TEST(Shell, OpenHandsTheRightUrlAndReportsFailure)
{
    QList<QUrl> opened;
    UrlOpener old = SetUrlOpener([&](const QUrl &u) { opened.append(u); return !u.toString().contains("fail"); });
    // An empty name calls no opener and gives 0; a result above 32 means the opener succeeded.
    EXPECT_EQ(ShellOpen(""), 0);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_GT(ShellOpen("https://example.org/a?b=1"), 32);
    EXPECT_GT(ShellOpen("/tmp/some folder/x.txt"), 32);
    EXPECT_GT(ShellOpen("www.example.org"), 32);
    EXPECT_EQ(ShellOpen("https://fail.example"), 0);
    SetUrlOpener(old);
    ASSERT_EQ(opened.size(), 4);
    EXPECT_EQ(opened[0].toString(), "https://example.org/a?b=1");
    EXPECT_EQ(opened[1].toLocalFile(), "/tmp/some folder/x.txt");
    EXPECT_EQ(opened[2].toString(), "http://www.example.org");
}

TEST(Shell, UrlEncode)
{
    EXPECT_EQ(UrlEncode("a b", true), "a+b");
    EXPECT_EQ(UrlEncode("a b", false), "a%20b");
    EXPECT_EQ(UrlEncode("&~", false), "%26%7E");
    // These characters pass unescaped, while "~" above is escaped.
    EXPECT_EQ(UrlEncode("{x}@Z-./:09_*", false), "{x}@Z-./:09_*");
    // A character above 127 is escaped as its single byte value, not as UTF-8.
    EXPECT_EQ(UrlEncode("\xE4", false), "%E4");
}

TEST(Typing, TypeTextReachesTheControl)
{
    QLineEdit edit;
    TypeText(&edit, "Hallo");
    EXPECT_EQ(edit.text(), "Hallo");
}

TEST(Geometry, MakeRectIsExclusiveOfRightBottom)
{
    // Right and bottom are exclusive: 1 to 11 is 10 wide, 2 to 22 is 20 high.
    const QRect r = MakeRect(1, 2, 11, 22);
    EXPECT_EQ(r.width(), 10);
    EXPECT_EQ(r.height(), 20);
    EXPECT_EQ(MakePoint(3, 4), QPoint(3, 4));
}

} // namespace

#include "common/buildinfo.h"
#include "common/texthelpers.h"

namespace {

TEST(BuildInfo, BuildDateIsTheCompiledInTime)
{
    const double d = ProgramBuildDate();
    // The build date as a number converts back to the same day as the build time.
    EXPECT_EQ(NumberToDateTime(d).date(), ProgramBuildTime().date());
    EXPECT_LE(ProgramBuildTime(), QDateTime::currentDateTimeUtc());
    EXPECT_GT(ProgramBuildTime().date().year(), 2020);
}

} // namespace
