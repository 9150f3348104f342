#pragma once
// The about box: program title, version and build date, owner text, the maker's contact
// lines and links to its pages.

#include <QDialog>
#include <QList>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    // Shows the box modally; both texts are ignored.
    void exec(const QString &, const QString &);
    using QDialog::exec;
    // Fills the texts that change with the program values; every showing runs it.
    void refresh();

    QLabel *Prog = nullptr;
    QLabel *Ver = nullptr;
    QLabel *lNotice = nullptr;
    QFrame *pWhite = nullptr;
    QLabel *Logo = nullptr;
    QLabel *adr2 = nullptr, *adr3 = nullptr, *adr4 = nullptr, *adr5 = nullptr;
    QFrame *Rule = nullptr;
    QLabel *lbHomepage = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QLabel *lbShop = nullptr;
    QPushButton *btSupport = nullptr;
    QPushButton *btOk = nullptr;
    QToolButton *btDonate = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> m_homeTargets;   // clicks on these open the homepage
};

extern TAboutBox *AboutBox;
