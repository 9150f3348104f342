#pragma once
// The donation dialog: a few words and the image button that opens the donation page.

#include <QDialog>

class QLabel;
class QToolButton;

// The image button "Freiwillige Spende" that the about box and the donation dialog share.
QToolButton *MakeDonateButton(QWidget *parent);

class TDonateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDonateForm(QWidget *parent = nullptr);
    int exec() override;

    QLabel *Label1 = nullptr;
    QToolButton *btDonate = nullptr;
};

extern TDonateForm *DonateForm;
