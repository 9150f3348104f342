#include "app/termination.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_fds[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // Only async-signal-safe work here: wake the event loop.
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &c, 1);
}

// A modal window (a question, the print preview) runs a loop of its own, and the main window's
// close would wait behind it: each is ended first, the innermost first, as if cancelled.
void endModalWindows(const QWidget *window)
{
    for (int i = 0; i < 32; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == window)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            return;   // it refuses to go; the rest waits for it
    }
}

} // namespace

void CloseOnTermination(QWidget *window)
{
    if (g_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_fds) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, window);
    QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [target]() {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_fds[1], &c, 1);
        endModalWindows(target);
        // Once the modal loops have unwound.
        QTimer::singleShot(0, target, [target]() {
            if (target)
                target->close();
        });
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}
