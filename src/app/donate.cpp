/*
 * Makes the shared donation button and the small donation dialog. MakeDonateButton paints a
 * labelled rounded image and wraps it in an auto-raise tool button whose click opens the donation
 * page. TDonateForm places wrapped thanks text above one such button. Its exec centres the dialog
 * on the main window before running it modally.
 */
#include "app/donate.h"

#include "app/makerpages.h"
#include "common/embed.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

// The single instance, created in main and deleted after the event loop ends.
TDonateForm *DonateForm = nullptr;

QToolButton *MakeDonateButton(QWidget *parent)
{
    QPixmap pix(120, 34);
    pix.fill(Qt::transparent);
    {
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The 118×32 box at (1,1) leaves one pixel on each side of the 120×34 pixmap, so the
        // one-pixel outline is not clipped.
        box.addRoundedRect(QRectF(1, 1, 118, 32), 8, 8);
        QLinearGradient g(0, 0, 0, 34);
        g.setColorAt(0, QColor(0xFF, 0xE0, 0x7A));
        g.setColorAt(1, QColor(0xF5, 0xB0, 0x1E));
        p.fillPath(box, g);
        p.setPen(QPen(QColor(0xB0, 0x78, 0x00), 1));
        p.drawPath(box);
        QFont f(QStringLiteral("Verdana"));
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x1A, 0x2A, 0x6A));
        p.drawText(QRectF(0, 0, 120, 34), Qt::AlignCenter, QStringLiteral("Spenden"));
    }
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("btDonate"));
    b->setIcon(QIcon(pix));
    // The icon size equals the pixmap size, so the image is shown unscaled.
    b->setIconSize(pix.size());
    b->setAutoRaise(true);
    b->setToolTip(QStringLiteral("Freiwillige Spende"));
    b->setCursor(Qt::PointingHandCursor);
    QObject::connect(b, &QToolButton::clicked, b, []() { OpenDonationPage(); });
    return b;
}

TDonateForm::TDonateForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DonateForm"));
    setWindowTitle(QStringLiteral("DonateForm"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setFixedSize(252, 135);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(8, 8, 8, 0);
    Label1 = new QLabel(QStringLiteral("Wenn Ihnen das Programm gefällt, können Sie eine Spende machen "
                                       "(auch Kleinbeträge sind willkommen).\n\nHerzlichen Dank."),
                        this);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignCenter);
    l->addWidget(Label1, 1);
    auto *bottom = new QWidget(this);
    // The fixed 57-pixel strip holds the button, and the label's stretch takes the rest of the
    // dialog's 135-pixel height.
    bottom->setFixedHeight(57);
    auto *bl = new QHBoxLayout(bottom);
    btDonate = MakeDonateButton(bottom);
    bl->addWidget(btDonate, 0, Qt::AlignCenter);
    l->addWidget(bottom);
}

int TDonateForm::exec()
{
    CentreOnMain(this);
    return QDialog::exec();
}
