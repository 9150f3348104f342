/*
 * Tests the addresses of the maker's pages and the info strip shown below the main window.
 * TestServer is a local HTTP server whose mode picks the answer for every request and which
 * records each request path. The WebStrip fixture points the Gateway setting at it before the main
 * window is shown, so the strip's first load goes there. waitLoad polls until the strip has no
 * load running and is used after go(), a reload click or showing the window. Failed loads are
 * expected to hide the strip without a message in the fixture's dialog log.
 */
#include "app/makerpages.h"
#include "app/merilomain.h"
#include "app/webinfo.h"

#include "app/startup.h"
#include "common/embed.h"
#include "support/appfixture.h"
#include "support/tempdir.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A small HTTP server on 127.0.0.1 that answers every request the way the test asks.
class TestServer : public QObject
{
public:
    // Page serves small HTML, NotFound a 404, Binary a non-HTML type, NulInHtml HTML holding zero
    // bytes, Silent never answers, and Drip promises a large body and sends it one byte at a time.
    enum Mode { Page, NotFound, Binary, NulInHtml, Silent, Drip };
    Mode mode = Page;
    QStringList paths;   // request targets received

    TestServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TestServer::accept);
        // A drip-fed answer gets one more byte on every tick, for as long as the client listens.
        m_drip.setInterval(20);
        // QPointer turns sockets deleted meanwhile into null, and those are skipped.
        connect(&m_drip, &QTimer::timeout, this, [this]() {
            for (QTcpSocket *s : m_dripping)
                if (s && s->state() == QAbstractSocket::ConnectedState)
                    s->write("x");
        });
        // With no port given the system picks a free one, which base() reads back.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    // Closing the listener refuses new connections and aborting open sockets cuts answers in
    // progress, so the next load fails.
    void stop()
    {
        m_server.close();
        for (QTcpSocket *s : m_sockets)
            if (s)
                s->abort();
    }

private:
    void accept()
    {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            m_sockets << s;
            connect(s, &QTcpSocket::readyRead, this, [this, s]() { answer(s); });
        }
    }
    void answer(QTcpSocket *s)
    {
        // A request may arrive in pieces, so bytes are collected per socket until the blank line
        // that ends the headers appears.
        m_buffer[s] += s->readAll();
        if (!m_buffer[s].contains("\r\n\r\n"))
            return;
        // The target is the second space-separated word of the request line: "GET /gw/?cmd=info
        // HTTP/1.1" gives "/gw/?cmd=info".
        paths << QString::fromLatin1(m_buffer[s].split(' ').value(1));
        QByteArray status = "200 OK", type = "text/html; charset=utf-8";
        // The body holds a UTF-8 umlaut, so a test can see the page was decoded by its charset.
        QByteArray body = "<html><body><b>Neuigkeiten</b> f\xc3\xbcr Sie</body></html>";
        switch (mode) {
        case Page: break;
        case NotFound: status = "404 Not Found"; body = "<html>weg</html>"; break;
        // Explicit lengths keep the embedded zero bytes that a C string would cut off.
        case Binary: type = "application/octet-stream"; body = QByteArray("\x89PNG\r\n\x1a\n\0\0", 10); break;
        case NulInHtml: body = QByteArray("<html>\0\0\0</html>", 16); break;
        // The request is read but never answered, so only the strip's time-out ends the load.
        case Silent: return;
        case Drip:
            // A Content-Length far beyond what is sent keeps the answer open while the timer adds
            // a byte every 20 ms.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000000\r\n\r\n<html>");
            m_dripping << s;
            m_drip.start();
            return;
        }
        // "Connection: close" and the disconnect end each exchange, so each load asks on a new
        // connection.
        s->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QTimer m_drip;
    QList<QPointer<QTcpSocket>> m_dripping;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_buffer;
};

// Waits until the strip has no load in progress.
bool waitLoad(TWebInfo *w)
{
    // qWaitFor gives false once 5000 ms pass with a load still running.
    return QTest::qWaitFor([w]() { return !w->loading(); }, 5000);
}

TEST(MakerPages, AddressesCarryTheirKeysWithTheTitleEncoded)
{
    ProgramSandbox sandbox;
    Prog().ProgTitle = "Mein Merilo";
    Prog().ProgVersion = "1.2.3";
    Prog().ProgId = "ID";
    // A file name with several dots shows that e= takes the part before the first one:
    // "mer.ilo.bin" gives "mer".
    Prog().ExePath = sandbox.path() + "mer.ilo.bin";
    // With no Host setting, each address comes back empty.
    EXPECT_EQ(InfoAddress(), "");
    EXPECT_EQ(DonationAddress(), "");
    EXPECT_EQ(UpdateCheckAddress(), "");

    WriteSetting("Web", "Host", "https://maker.example");
    const QString d = BuildDateText();
    // The space in the title is percent-encoded, and tst carries the time stamp of the given time,
    // 5000 for noon.
    EXPECT_EQ(InfoAddress(QTime(12, 0)), "https://maker.example/gw/?cmd=info&p=ID&v=1.2.3&d=" + d
                                             + "&t=Mein%20Merilo&tst=5000");
    EXPECT_EQ(DonationAddress(), "https://maker.example/donate/?text=Mein%20Merilo");
    EXPECT_EQ(UpdateCheckAddress(), "https://maker.example/ver.php?e=mer&v=1.2.3&d=" + d + "&t=Mein%20Merilo");
    EXPECT_EQ(MakerAddress(MakerPage::Homepage), "https://maker.example/");
    EXPECT_EQ(MakerAddress(MakerPage::Support), "https://maker.example/support");
    // A page's own setting wins over the host.
    WriteSetting("Web", "Shop", "https://shop.example/merilo");
    EXPECT_EQ(MakerAddress(MakerPage::Shop), "https://shop.example/merilo");

    // The stamp scales the time of day to 0..10000: 06:00 is a quarter, 2500. One second is
    // 10000/86400, about 0.116, yet gives 1, and 23:59:59.999 gives 10000, so fractions are
    // rounded up.
    const struct { QTime t; int stamp; } stamps[] = {
        {QTime(0, 0), 0}, {QTime(0, 0, 1), 1}, {QTime(12, 0), 5000}, {QTime(23, 59, 59, 999), 10000}, {QTime(6, 0), 2500}};
    for (const auto &s : stamps)
        EXPECT_EQ(TimeStamp(s.t), s.stamp) << s.t.toString().toStdString();
}

TEST(MakerPages, OpeningWithoutAnAddressSaysSo)
{
    AppFixture app(false);
    QStringList opened;
    // Addresses are collected instead of opened; the previous opener is put back at the end.
    const UrlOpener old = SetUrlOpener([&](const QUrl &u) { opened << u.toString(); return true; });
    OpenUpdateCheck();
    EXPECT_TRUE(opened.isEmpty());
    // Nothing is opened and one message says that no address is set.
    ASSERT_EQ(app.dialogs.messages.size(), 1);
    EXPECT_TRUE(app.dialogs.messages[0].text.startsWith("Für die Update-Prüfung ist keine Adresse eingestellt."));

    WriteSetting("Web", "Host", "https://maker.example/");
    OpenDonationPage();
    OpenMakerPage(MakerPage::Homepage);
    // A Host ending in a separator gives no doubled slash in the derived addresses.
    EXPECT_EQ(opened, QStringList({"https://maker.example/donate/?text=Merilo", "https://maker.example/"}));
    SetUrlOpener(old);
}

class WebStrip : public ::testing::Test
{
protected:
    WebStrip() : app(false)
    {
        Prog().ProgId = "ID";
        WriteSetting("Web", "Gateway", server.base() + "gw/");
    }
    TWebInfo *strip() { return WebInfo; }

    // The server is declared before the application fixture, so it is built first and destroyed
    // last.
    TestServer server;
    AppFixture app;
};

TEST_F(WebStrip, ShowsTheInfoPageUnderTheMainWindowAndFollowsIt)
{
    app.showMain();
    ASSERT_NE(strip(), nullptr);
    ASSERT_TRUE(waitLoad(strip()));
    EXPECT_TRUE(strip()->isVisible());
    EXPECT_TRUE(strip()->wb->toPlainText().contains("Neuigkeiten für Sie"));
    ASSERT_EQ(server.paths.size(), 1);
    EXPECT_TRUE(server.paths[0].startsWith("/gw/?cmd=info&p=ID&v="));
    EXPECT_TRUE(server.paths[0].contains("&t=Merilo&tst="));
    // 360000 ms, six minutes, is the refresh interval after the first show.
    EXPECT_EQ(strip()->Timer1->interval(), 360000);
    EXPECT_TRUE(strip()->Timer1->isActive());

    // The strip is glued when it sits right under the main window's frame with the same left edge
    // and width and a height of 90.
    auto glued = [this]() {
        const QRect m = MeriloMain->frameGeometry();
        const QRect s = strip()->geometry();
        return s.left() == m.left() && s.top() == m.top() + m.height() && s.width() == m.width() && s.height() == 90;
    };
    EXPECT_TRUE(glued());
    MeriloMain->move(MeriloMain->pos() + QPoint(37, 21));
    MeriloMain->resize(MeriloMain->width() - 50, MeriloMain->height() - 30);
    // The strip follows the move and resize only once the events have been processed.
    QApplication::processEvents();
    EXPECT_TRUE(glued());

    // The server goes away: the next reload hides the strip without a message; the timer
    // keeps running.
    server.stop();
    QTest::mouseClick(strip()->btReload, Qt::LeftButton);
    ASSERT_TRUE(waitLoad(strip()));
    EXPECT_FALSE(strip()->isVisible());
    EXPECT_TRUE(strip()->Timer1->isActive());
    EXPECT_TRUE(app.dialogs.messages.isEmpty());
}

TEST_F(WebStrip, PagesThatFailHideTheStripQuietly)
{
    app.showMain();
    ASSERT_TRUE(waitLoad(strip()));
    strip()->TimeoutMs = 300;
    for (TestServer::Mode mode : {TestServer::NotFound, TestServer::Binary, TestServer::NulInHtml, TestServer::Silent}) {
        server.mode = mode;
        strip()->go();
        // go() shows the strip before the load ends, so each failure must hide it again.
        EXPECT_TRUE(strip()->isVisible());
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(waitLoad(strip())) << mode;
        // The 3000 ms bound shows the Silent case ends by the 300 ms time-out, not by waitLoad's
        // 5000 ms limit.
        EXPECT_LT(clock.elapsed(), 3000) << mode;
        EXPECT_FALSE(strip()->isVisible()) << mode;
        EXPECT_TRUE(strip()->wb->toPlainText().isEmpty()) << mode;
    }
    EXPECT_TRUE(app.dialogs.messages.isEmpty());
    // A tick while hidden loads nothing.
    const int asked = server.paths.size();
    // Emits the timer's timeout at once, as a tick would, without waiting for the interval.
    QMetaObject::invokeMethod(strip()->Timer1, "timeout", Qt::DirectConnection);
    EXPECT_FALSE(strip()->loading());
    EXPECT_EQ(server.paths.size(), asked);
}

// The time-out holds for the whole answer: bytes that keep trickling in do not keep an empty
// strip open.
TEST_F(WebStrip, ADripFedPageFailsAtTheDeadline)
{
    app.showMain();
    ASSERT_TRUE(waitLoad(strip()));
    strip()->TimeoutMs = 300;
    server.mode = TestServer::Drip;
    // The spy records each loadFinished with its success flag as first argument.
    QSignalSpy finished(strip(), &TWebInfo::loadFinished);
    strip()->go();
    ASSERT_TRUE(waitLoad(strip()));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_FALSE(strip()->isVisible());
    EXPECT_TRUE(strip()->wb->toPlainText().isEmpty());
    EXPECT_TRUE(app.dialogs.messages.isEmpty());
    // The next load gets a deadline of its own.
    strip()->TimeoutMs = 10000;
    server.mode = TestServer::Page;
    strip()->go();
    ASSERT_TRUE(waitLoad(strip()));
    EXPECT_TRUE(strip()->isVisible());
    EXPECT_TRUE(strip()->wb->toPlainText().contains("Neuigkeiten"));
}

TEST_F(WebStrip, IntervalsAndCloseButton)
{
    app.showMain();
    ASSERT_TRUE(waitLoad(strip()));
    // The last argument counts minutes: 2 gives 120000 ms, 0 keeps the current interval and -1
    // stops the timer.
    strip()->exec(MeriloMain, 2);
    EXPECT_EQ(strip()->Timer1->interval(), 120000);
    EXPECT_TRUE(strip()->Timer1->isActive());
    strip()->exec(MeriloMain, 0);
    EXPECT_EQ(strip()->Timer1->interval(), 120000);   // 0 keeps the interval
    strip()->exec(MeriloMain, -1);
    EXPECT_FALSE(strip()->Timer1->isActive());
    strip()->exec(MeriloMain, 0);
    ASSERT_TRUE(waitLoad(strip()));
    // The close button hides the strip and also stops its timer.
    QTest::mouseClick(strip()->btClose, Qt::LeftButton);
    EXPECT_FALSE(strip()->isVisible());
    EXPECT_FALSE(strip()->Timer1->isActive());

    // Embedded in a panel, "x" hides the panel too.
    QWidget window;
    auto *panel = new QWidget(&window);
    window.show();
    // Embedded in a widget other than the main window, the strip is parented there and MainForm is
    // cleared.
    strip()->exec(panel, -1);
    EXPECT_EQ(strip()->parentWidget(), panel);
    EXPECT_EQ(strip()->MainForm, nullptr);
    ASSERT_TRUE(waitLoad(strip()));
    EXPECT_TRUE(strip()->isVisible());
    QTest::mouseClick(strip()->btClose, Qt::LeftButton);
    EXPECT_TRUE(panel->isHidden());
    // Released before the test ends, so deleting window with its child panel does not take the
    // strip with it.
    EmbedForm(strip(), nullptr);
}

TEST_F(WebStrip, NoStripWhenTheDataFolderIsMovedOrNoGatewayIsSet)
{
    // The Doc override moves the data folder and sets EnvFlag to 1; the strip then stays hidden
    // and the server gets no request.
    qputenv("Orvanta_Doc", (app.folder() + "doc/").toUtf8());
    InitFolders(true);
    qunsetenv("Orvanta_Doc");
    ASSERT_EQ(Prog().EnvFlag, 1);
    ASSERT_EQ(Prog().DataFolder, app.folder() + "doc/Merilo/");
    app.showMain();
    EXPECT_TRUE(strip() == nullptr || !strip()->isVisible());
    EXPECT_TRUE(server.paths.isEmpty());

    // With EnvFlag cleared, an empty Gateway alone keeps a fresh strip hidden and idle.
    Prog().EnvFlag = 0;
    WriteSetting("Web", "Gateway", "");
    TWebInfo w;
    w.exec(MeriloMain, 0);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.loading());
}

} // namespace
