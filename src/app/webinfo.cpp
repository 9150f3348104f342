/*
 * Fetches one text or HTML page at a time and shows it in a strip that either follows a top-level
 * host window or sits in a panel's layout. exec chooses the host and reload interval, go starts a
 * request, and the request ends in finished, in the deadline timer's handler, or in stop. m_reply
 * holds the only live reply, so an answer to an earlier go is ignored. A failed load clears and
 * hides the strip. The event filter on the host window moves the strip each time the host moves or
 * resizes.
 */
#include "app/webinfo.h"

#include "app/makerpages.h"
#include "common/embed.h"
#include "common/texthelpers.h"

#include <QCloseEvent>
#include <QFrame>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The single shared strip; the destructor sets it back to null when it points at the strip being
// destroyed.
TWebInfo *WebInfo = nullptr;

namespace {

// Shows the page's text and nothing else: no image, style sheet or file is fetched on the
// page's behalf, so a page can neither reach local files nor make the strip wait.
class PageView : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

// One NUL byte is enough: finished() rejects such a body even when the content type claims text.
bool looksBinary(const QByteArray &body)
{
    return body.contains('\0');
}

QString decodePage(const QByteArray &body, const QString &contentType)
{
    // The Content-Type's charset wins. For text/html; charset="ISO-8859-1" the part after the 8
    // characters of charset= is cut at the next semicolon, trimmed and stripped of quotes, giving
    // ISO-8859-1. A name the decoder does not know falls through to DecodeText.
    const int at = contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString name = contentType.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
        name.remove(QLatin1Char('"'));
        QStringDecoder dec(name.toLatin1().constData());
        if (dec.isValid())
            return dec.decode(body);
    }
    return DecodeText(body);
}

} // namespace

TWebInfo::TWebInfo(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("WebInfo"));
    // The strip appears without taking focus from the window it is glued to.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The 90 pixels stay the strip's height, since MainResize takes position and width from the
    // host but keeps height().
    resize(600, 90);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->addWidget(panel);
    auto *inner = new QVBoxLayout(panel);
    // The page starts right of the two buttons, which would cover its first letters.
    inner->setContentsMargins(24, 1, 1, 1);
    wb = new PageView(panel);
    wb->setObjectName(QStringLiteral("wb"));
    // Clicks go to linkClicked instead of the view following the link itself.
    wb->setOpenLinks(false);
    wb->setFrameStyle(QFrame::NoFrame);
    inner->addWidget(wb);
    connect(wb, &QTextBrowser::anchorClicked, this, &TWebInfo::linkClicked);

    // The two buttons are not in the layout; placeButtons puts them in the 24-pixel left margin.
    auto tiny = [panel](const QString &text, const QString &tip) {
        auto *b = new QToolButton(panel);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        QFont f = b->font();
        f.setPixelSize(10);
        b->setFont(f);
        b->setStyleSheet(QStringLiteral("QToolButton { background: white; color: black; border: 1px solid #a0a0a0; "
                                        "padding: 0; }"));
        b->setFixedSize(11, 13);
        return b;
    };
    btReload = tiny(QStringLiteral("o"), QStringLiteral("Neu laden"));
    btClose = tiny(QStringLiteral("x"), QStringLiteral("Schließen"));
    // Reload calls go() with no address, so it fetches InfoAddress() again, not m_address.
    connect(btReload, &QToolButton::clicked, this, [this]() { go(); });
    connect(btClose, &QToolButton::clicked, this, &QWidget::close);

    Timer1 = new QTimer(this);
    // 360000 ms is 6 minutes; exec may replace it.
    Timer1->setInterval(360000);
    connect(Timer1, &QTimer::timeout, this, &TWebInfo::tick);

    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    // Only a still pending reply counts as failed. stop detaches it before aborting, so its own
    // finished signal does not report a second time.
    connect(m_deadline, &QTimer::timeout, this, [this]() {
        if (!m_reply)
            return;
        stop();
        failed();
    });

    m_net = new QNetworkAccessManager(this);
    // Redirects are followed unless they lower security, for example from https to http.
    m_net->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

TWebInfo::~TWebInfo()
{
    // Aborts a pending load while the members it uses still exist.
    stop();
    if (WebInfo == this)
        WebInfo = nullptr;
}

void TWebInfo::placeButtons()
{
    btReload->move(1, 1);
    btClose->move(12, 1);
    btReload->raise();
    btClose->raise();
}

void TWebInfo::exec(QWidget *host, int minutes)
{
    if (!host)
        return;
    if (host->isHidden())
        host->show();
    // The filter moves from the previous host to the new one, so only one window's moves drive
    // MainResize.
    if (MainForm)
        MainForm->removeEventFilter(this);
    if (host->isWindow()) {
        // Reparenting is skipped when already a tool window of this host, because setParent hides
        // the widget.
        if (parentWidget() != host || !isWindow())
            setParent(host, Qt::Tool | Qt::FramelessWindowHint);
        MainForm = host;
        host->installEventFilter(this);
    } else {
        MainForm = nullptr;
        EmbedForm(this, host);
    }
    // Example: 5 minutes gives 300000 ms. 0 keeps the current interval but still starts the timer,
    // and a negative value stops it.
    if (minutes > 0)
        Timer1->setInterval(minutes * 60000);
    if (minutes >= 0)
        Timer1->start();
    else
        Timer1->stop();
    go();
}

void TWebInfo::go(const QString &address)
{
    const QString target = address.isEmpty() ? InfoAddress() : address;
    // Runs before the empty check, so an empty address also ends a pending load.
    stop();
    if (target.isEmpty()) {
        hide();
        return;
    }
    m_address = target;
    if (isHidden())
        show();
    QNetworkRequest request{QUrl(target)};
    // The cache is bypassed, so every reload asks the server again.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_net->get(request);
    m_reply = reply;
    // The size cap acts while bytes arrive: past MaxBytes (524288 by default) the reply is
    // aborted, which ends in finished() as an error. The reply check keeps a stale reply's
    // progress from acting.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > MaxBytes && reply == m_reply)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, &TWebInfo::finished);
    // qMax keeps a negative TimeoutMs out; 0 fires on the next pass of the event loop.
    m_deadline->start(qMax(0, TimeoutMs));
}

void TWebInfo::stop()
{
    m_deadline->stop();
    // m_reply is cleared and the reply disconnected before abort, so the finished signal that
    // abort emits never reaches finished() or failed().
    if (QNetworkReply *r = m_reply) {
        m_reply = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

void TWebInfo::finished()
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    // A reply that is no longer the current one, or a call with no reply as sender, is ignored.
    if (!reply || reply != m_reply)
        return;
    m_reply = nullptr;
    m_deadline->stop();
    // deleteLater leaves the reply readable for the rest of this call.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    // A missing content type counts as text, as does any type containing html, such as
    // application/xhtml+xml.
    const bool textual = type.isEmpty() || type.startsWith(QLatin1String("text/"), Qt::CaseInsensitive)
                         || type.contains(QLatin1String("html"), Qt::CaseInsensitive);
    // Status 0 (no HTTP status) passes; otherwise only 2xx, so 404 fails. An error, a non-text
    // type, a body over the cap or a NUL byte also fails.
    if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299)) || !textual
        || body.size() > MaxBytes || looksBinary(body)) {
        failed();
        return;
    }
    const QString page = decodePage(body, type);
    // text/plain is shown literally, so markup characters appear as written; every other type is
    // rendered as HTML.
    if (type.startsWith(QLatin1String("text/plain"), Qt::CaseInsensitive))
        wb->setPlainText(page);
    else
        wb->setHtml(page);
    Q_EMIT loadFinished(true);
}

void TWebInfo::failed()
{
    // The reload timer keeps running; its ticks do nothing while the strip is hidden.
    wb->clear();
    hide();
    Q_EMIT loadFinished(false);
}

void TWebInfo::tick()
{
    // Once hidden, the strip only returns through go or exec.
    if (isVisible())
        go();
}

void TWebInfo::linkClicked(const QUrl &url)
{
    // A link on the page opens in the browser; only web addresses, so a page cannot make the
    // program open a local file or start a program.
    const QUrl target = QUrl(m_address).resolved(url);
    // A relative link is resolved against m_address first, so it takes the page's scheme and host.
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        ShellOpen(target.toString());
}

void TWebInfo::MainResize()
{
    // Embedded strips follow their panel's layout; only a visible top-level strip with a host is
    // moved.
    if (!isVisible() || !MainForm || !isWindow())
        return;
    const QRect f = MainForm->frameGeometry();
    // frameGeometry includes the host's title bar. A frame at (100,50) sized 800×600 puts the
    // strip at (100,650), 800 wide.
    setGeometry(f.left(), f.top() + f.height(), f.width(), height());
}

bool TWebInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MainForm && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        MainResize();
    // The host's events are passed on, never swallowed.
    return QWidget::eventFilter(watched, event);
}

void TWebInfo::closeEvent(QCloseEvent *event)
{
    // Closing ends reloading as well; only exec starts the timer again.
    Timer1->stop();
    stop();
    // When embedded, closing hides the host panel too.
    if (!isWindow() && parentWidget())
        parentWidget()->hide();
    QWidget::closeEvent(event);
}

void TWebInfo::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeButtons();
    // Placed again on each showing, since the host may have moved while the strip was hidden.
    MainResize();
}

void TWebInfo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The resize may lay out the page view over the buttons, so placeButtons raises them again.
    placeButtons();
}

bool TWebInfo::loading() const
{
    // True from go until finished, the deadline or stop clears m_reply.
    return !m_reply.isNull();
}
