/*
 * Keeps the main window and a replaceable URL opener in function-local statics that the helpers
 * share. EmbedForm moves a window into or out of a host's layout, and CentreOnMain places it over
 * the main window or the screen. ShellOpen turns a target into a URL through ShellUrl and hands it
 * to the opener or the desktop, starting executables with parameters itself. The rest sends
 * synthetic key events and percent-encodes bytes.
 */
#include "common/embed.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QPointer<QWidget> &mainWidget()
{
    // A QPointer, so a destroyed main window reads as null and CentreOnMain falls back to the
    // screen.
    static QPointer<QWidget> w;
    return w;
}

UrlOpener &opener()
{
    // Empty until a test sets it; ShellOpen then uses QDesktopServices.
    static UrlOpener o;
    return o;
}

} // namespace

void SetMainWidget(QWidget *window)
{
    mainWidget() = window;
}

QWidget *MainWidget()
{
    return mainWidget();
}

void EmbedForm(QWidget *window, QWidget *host)
{
    if (!window)
        return;
    if (host) {
        window->setParent(host, Qt::Widget);
        QLayout *layout = host->layout();
        if (!layout) {
            // A host without a layout gets a vertical one without margins or spacing, so the
            // window fills it.
            layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        // Embedding again does not add the window a second time.
        if (layout->indexOf(window) < 0)
            layout->addWidget(window);
        window->show();
        return;
    }
    // Released: closed, removed from the old host's layout, made top-level and centred; showing it
    // again is left to the caller.
    window->close();
    if (QWidget *parent = window->parentWidget()) {
        if (parent->layout())
            parent->layout()->removeWidget(window);
    }
    window->setParent(nullptr, Qt::Window);
    CentreOnMain(window);
}

void CentreOnMain(QWidget *window)
{
    QWidget *main = MainWidget();
    // The main != window test keeps the main window from being centred on itself.
    const QRect area = main && main != window
                           ? main->frameGeometry()
                           : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect());
    if (area.isValid()) {
        const QSize s = window->size();
        // Example: area centre (500,400) and a 200×100 window move it to (400,350).
        window->move(area.center() - QPoint(s.width() / 2, s.height() / 2));
    }
}

QUrl ShellUrl(const QString &target)
{
    const QString t = target.trimmed();
    // Anything with a scheme separator, or mailto:, is used as written.
    if (t.contains(QLatin1String("://")) || t.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return QUrl(t);
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("http://") + t);
    QString path = t;
    // Backslashes become slashes, and a relative path is resolved against the current directory.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

UrlOpener SetUrlOpener(UrlOpener o)
{
    UrlOpener old = opener();
    opener() = std::move(o);
    // The previous opener is returned so a test can put it back.
    return old;
}

int ShellOpen(const QString &target, const QString &parameters)
{
    if (target.isEmpty())
        return 0;
    try {
        const QUrl url = ShellUrl(target);
        // An executable with parameters is started with them; anything else goes to the
        // desktop's handler for its kind.
        if (!parameters.isEmpty() && url.isLocalFile() && QFileInfo(url.toLocalFile()).isExecutable()
            && QFileInfo(url.toLocalFile()).isFile() && !opener()) {
            // 42 meets the header's rule of a value above 32 for success. An executable is started
            // only with non-empty parameters and no test opener.
            return QProcess::startDetached(url.toLocalFile(), QProcess::splitCommand(parameters)) ? 42 : 0;
        }
        const bool ok = opener() ? opener()(url) : QDesktopServices::openUrl(url);
        return ok ? 42 : 0;
    } catch (...) {
        // Any exception becomes the failure value 0.
        return 0;
    }
}

void TypeText(QWidget *window, const QString &text)
{
    if (!window)
        return;
    for (QChar c : text) {
        // Each character becomes one key press, with key code 0 and the character as text,
        // delivered at once; no release is sent.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
    }
}

void PostTabKey(QWidget *window)
{
    if (!window)
        return;
    // Posted, not sent, so the Tab arrives after events already queued.
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

QByteArray UrlEncode(const QByteArray &text, bool spaceAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // The worst case is three output bytes per input byte.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += spaceAsPlus ? "+" : "%20";
        } else if (c == '*' || (c >= '-' && c <= ':') || (c >= '@' && c <= 'Z') || c == '_'
                   || (c >= 'a' && c <= '{') || c == '}') {
            // Kept as they are: * - . / digits : @ A-Z _ a-z { and }. Everything else becomes %XX,
            // so & (0x26) becomes %26.
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
