#pragma once
// Window embedding, shell opening, typed input and small constructors shared by the windows.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// The program's main window, where released windows are centred. Set once by the program.
void SetMainWidget(QWidget *window);
QWidget *MainWidget();

// Shows window borderless inside host, filling it; without host takes it out again as a free,
// sizeable window centred on the main window for its next showing.
void EmbedForm(QWidget *window, QWidget *host);
// Puts a free window in the middle of the main window (of the screen without one).
void CentreOnMain(QWidget *window);

// Hands a file, folder or web address to the desktop. Returns a value above 32 on success,
// 0 when target is empty or opening failed.
int ShellOpen(const QString &target, const QString &parameters = QString());
// Replaces what opens URLs (tests); returns the previous opener. nullptr restores the desktop's.
using UrlOpener = std::function<bool(const QUrl &)>;
UrlOpener SetUrlOpener(UrlOpener opener);
// The URL ShellOpen hands on for a target.
QUrl ShellUrl(const QString &target);

void TypeText(QWidget *window, const QString &text);
void PostTabKey(QWidget *window);

QByteArray UrlEncode(const QByteArray &text, bool spaceAsPlus);

inline QPoint MakePoint(int x, int y) { return QPoint(x, y); }
inline QRect MakeRect(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
