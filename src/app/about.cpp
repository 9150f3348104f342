/*
 * Builds and runs the about box. The constructor lays out a sunken panel with the title and
 * version labels, a white contact block with a painted logo, a rule, the homepage link, a
 * read-only licence memo and the shop link, with a button row below the panel. The texts that
 * depend on program values and settings start empty and are filled by refresh, which showEvent
 * runs on every showing. Clicks reach the maker's pages through eventFilter: a left-button release
 * on lbShop opens the shop, and one on any widget in m_homeTargets opens the homepage.
 */
#include "app/about.h"

#include "app/donate.h"
#include "app/makerpages.h"
#include "app/startup.h"
#include "common/embed.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The single instance, created in main and deleted after the event loop ends.
TAboutBox *AboutBox = nullptr;

namespace {

// Paints the logo into a 56×56 transparent pixmap. A 52-pixel disc at (2,2) and a 32-pixel disc at
// (12,12) share the centre at 28,28, since 2 + 52/2 = 12 + 32/2 = 28. A bold letter is centred
// over the whole pixmap.
QPixmap logoPixmap()
{
    QPixmap pix(56, 56);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2B, 0x5C, 0xA8));
    p.drawEllipse(QRectF(2, 2, 52, 52));
    p.setBrush(QColor(0xA6, 0xCA, 0xF0));
    p.drawEllipse(QRectF(12, 12, 32, 32));
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x1A, 0x2A, 0x6A));
    p.drawText(QRectF(0, 0, 56, 56), Qt::AlignCenter, QStringLiteral("M"));
    return pix;
}

// Styles a label to look like a link, but the label opens nothing itself. Its text comes from
// refresh, and its click is caught by the dialog's event filter.
QLabel *linkLabel(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(9);
    f.setUnderline(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: blue;"));
    l->setCursor(Qt::PointingHandCursor);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// MakerAddress is empty when neither the page's own setting nor Host is set, and then the fallback
// text is shown instead.
QString addressOr(MakerPage page, const QString &fallback)
{
    const QString a = MakerAddress(page);
    return a.isEmpty() ? fallback : a;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    setFixedSize(360, 422);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Stretch 1 gives the panel all the spare height, so the button row keeps its natural height.
    outer->addWidget(panel, 1);
    auto *pl = new QVBoxLayout(panel);
    pl->setContentsMargins(8, 6, 8, 8);
    pl->setSpacing(4);

    Prog = new QLabel(panel);
    Prog->setObjectName(QStringLiteral("Prog"));
    QFont tf(QStringLiteral("Verdana"));
    tf.setPixelSize(16);
    tf.setBold(true);
    tf.setItalic(true);
    Prog->setFont(tf);
    Prog->setAlignment(Qt::AlignCenter);
    pl->addWidget(Prog);
    Ver = new QLabel(panel);
    Ver->setObjectName(QStringLiteral("Ver"));
    Ver->setAlignment(Qt::AlignCenter);
    pl->addWidget(Ver);
    lNotice = new QLabel(QStringLiteral("Notizen im Baum – frei für jeden Gebrauch"), panel);
    lNotice->setAlignment(Qt::AlignCenter);
    pl->addWidget(lNotice);

    pWhite = new QFrame(panel);
    pWhite->setObjectName(QStringLiteral("pWhite"));
    pWhite->setAutoFillBackground(true);
    QPalette wp = pWhite->palette();
    wp.setColor(QPalette::Window, Qt::white);
    wp.setColor(QPalette::WindowText, Qt::black);
    pWhite->setPalette(wp);
    pWhite->setCursor(Qt::PointingHandCursor);
    auto *wl = new QHBoxLayout(pWhite);
    wl->setContentsMargins(8, 6, 8, 6);
    Logo = new QLabel(pWhite);
    Logo->setPixmap(logoPixmap());
    wl->addWidget(Logo, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    // Every contact line joins m_homeTargets, so a click on any of them opens the homepage. This
    // must happen before the filter loop further down.
    auto line = [&](const char *name, const QString &text) {
        auto *l = new QLabel(text, pWhite);
        l->setObjectName(QLatin1String(name));
        lines->addWidget(l);
        m_homeTargets << l;
        return l;
    };
    adr2 = line("adr2", QStringLiteral("Tessaro"));
    adr3 = line("adr3", QStringLiteral("Software für kleine Datenbanken"));
    adr4 = line("adr4", QStringLiteral("Fragen und Wünsche:"));
    adr5 = line("adr5", QStringLiteral("über die Support-Seite"));
    QFont bold = adr2->font();
    bold.setBold(true);
    adr2->setFont(bold);
    wl->addLayout(lines, 1);
    pl->addWidget(pWhite);

    Rule = new QFrame(panel);
    Rule->setObjectName(QStringLiteral("Rule"));
    Rule->setFixedHeight(2);
    Rule->setAutoFillBackground(true);
    QPalette rp = Rule->palette();
    rp.setColor(QPalette::Window, Qt::red);
    Rule->setPalette(rp);
    pl->addWidget(Rule);

    lbHomepage = linkLabel(QStringLiteral("lbHomepage"), panel);
    pl->addWidget(lbHomepage);
    Memo = new QPlainTextEdit(panel);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setFrameStyle(QFrame::NoFrame);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without this, the viewport fills its own background instead of showing the panel's.
    Memo->viewport()->setAutoFillBackground(false);
    Memo->setPlainText(QStringLiteral(
        "Dieses Programm ist Freeware: Sie dürfen es privat und beruflich kostenlos nutzen und "
        "unverändert weitergeben.\n\nDas Programm wird ohne Gewähr geliefert. Für Schäden, die aus "
        "seiner Nutzung entstehen, wird keine Haftung übernommen.\n\nAlle Rechte beim Hersteller."));
    // Centred lines in the memo.
    QTextOption opt = Memo->document()->defaultTextOption();
    opt.setAlignment(Qt::AlignHCenter);
    Memo->document()->setDefaultTextOption(opt);
    pl->addWidget(Memo, 1);
    lbShop = linkLabel(QStringLiteral("lbShop"), panel);
    pl->addWidget(lbShop);

    auto *buttons = new QHBoxLayout;
    btSupport = new QPushButton(QStringLiteral("&Support"), this);
    btSupport->setObjectName(QStringLiteral("btSupport"));
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    QFont okFont = btOk->font();
    okFont.setBold(true);
    btOk->setFont(okFont);
    btOk->setDefault(true);
    // The same image button as in the donation dialog; a click opens the donation page.
    btDonate = MakeDonateButton(this);
    buttons->addWidget(btSupport);
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addStretch(1);
    buttons->addWidget(btDonate);
    outer->addLayout(buttons);

    connect(btSupport, &QPushButton::clicked, this, []() { OpenMakerPage(MakerPage::Support); });
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    // m_homeTargets now holds the four contact lines plus these four widgets. lbShop is kept out
    // of the list and gets its own filter, so its click opens the shop rather than the homepage.
    m_homeTargets << lbHomepage << Logo << pWhite << Rule;
    for (QWidget *w : m_homeTargets)
        w->installEventFilter(this);
    lbShop->installEventFilter(this);
}

// The title falls back to AppTitle when no ProgTitle is set. The version label holds the version
// and the build date, then the owner text on a second line.
void TAboutBox::refresh()
{
    const ProgramValues &pv = ::Prog();
    Prog->setText(pv.ProgTitle.isEmpty() ? pv.AppTitle : pv.ProgTitle);
    Ver->setText(pv.ProgVersion + QStringLiteral(", ") + BuildDateText()
                 + QLatin1Char('\n') + pv.Owner);
    // The addresses are settings: show what a click would open.
    lbHomepage->setText(addressOr(MakerPage::Homepage, QStringLiteral("Homepage")));
    lbShop->setText(QStringLiteral("Shop: ") + addressOr(MakerPage::Shop, QStringLiteral("(nicht eingestellt)")));
    QTextCursor c = Memo->textCursor();
    c.setPosition(1);
    Memo->setTextCursor(c);
}

// The result of QDialog::exec is dropped here. The overload with no arguments stays callable
// through the using declaration.
void TAboutBox::exec(const QString &, const QString &)
{
    CentreOnMain(this);
    QDialog::exec();
}

// Runs refresh before the base class shows the box, so settings changed since the last showing
// appear at once.
void TAboutBox::showEvent(QShowEvent *event)
{
    refresh();
    QDialog::showEvent(event);
}

// Only left-button releases are handled, and returning true consumes them. lbShop is tested first;
// every other event goes on to QDialog's filter.
bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == lbShop) {
            OpenMakerPage(MakerPage::Shop);
            return true;
        }
        // The cast holds because the filter is installed only on widgets.
        if (m_homeTargets.contains(static_cast<QWidget *>(watched))) {
            OpenMakerPage(MakerPage::Homepage);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
