#pragma once
// A small borderless strip that shows the maker's info page: glued under the main window
// (following its moves and width) or embedded in a panel. The page is fetched asynchronously
// within an overall deadline and shown as rich text; nothing on it runs, and a page that
// cannot be loaded hides the strip without a message.

#include <QPointer>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;
class QTimer;
class QToolButton;

class TWebInfo : public QWidget
{
    Q_OBJECT
public:
    explicit TWebInfo(QWidget *parent = nullptr);
    ~TWebInfo() override;

    // Shows the strip for a top-level window (glued under it) or a panel (embedded in it);
    // minutes > 0 sets the reload interval, a negative value switches reloading off.
    void exec(QWidget *host, int minutes);
    // Shows the strip and loads an address; an empty one loads the info page. Without an
    // address to load the strip stays hidden.
    void go(const QString &address = QString());
    // Puts the strip directly under the window it is glued to, at that window's width.
    void MainResize();

    QPointer<QWidget> MainForm;      // the window the strip is glued to; null when embedded
    QTextBrowser *wb = nullptr;
    QToolButton *btReload = nullptr; // "o"
    QToolButton *btClose = nullptr;  // "x"
    QTimer *Timer1 = nullptr;
    int TimeoutMs = 10000;           // the whole answer must be in by then, else the load failed
    qint64 MaxBytes = 512 * 1024;    // a larger page counts as failed

    // The address of the page shown last, or being loaded.
    QString address() const { return m_address; }
    bool loading() const;

Q_SIGNALS:
    // The load in progress ended: shown or failed (then the strip is hidden).
    void loadFinished(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void stop();
    void failed();
    void finished();
    void tick();
    void linkClicked(const QUrl &url);
    void placeButtons();

    QNetworkAccessManager *m_net = nullptr;
    QTimer *m_deadline = nullptr;    // one per load, from its start: a slow drip of bytes does not reset it
    QPointer<QNetworkReply> m_reply;
    QString m_address;
};

extern TWebInfo *WebInfo;
