#pragma once
// The calendar picker: one day from a month calendar, started from a date number, a text or
// an edit box; the edit box variants write the picked day back into their box.

#include <QDate>
#include <QDialog>

class DBEdit;
class QCalendarWidget;
class QLineEdit;
class QPushButton;
class QStatusBar;

class TdbKalForm : public QDialog
{
    Q_OBJECT
public:
    explicit TdbKalForm(QWidget *parent = nullptr);

    // Each returns datum: the picked day, or 0 when the dialog was left without "&Ok".
    double exec(double date);
    double exec(const QString &date);
    double exec(QLineEdit *edit);
    double exec(DBEdit *edit);
    using QDialog::exec;

    QString datum6Pt;   // "dd.mm.yy"
    QString datum8Pt;   // "dd.mm.yyyy"
    double datum = 0;   // whole days since 30.12.1899; 0 when nothing was picked

    QCalendarWidget *Calendar = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;
    QStatusBar *StatusBar1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double run(const QDate &start);
    void ok();
};

// The short date text the boxes show.
QString ShortDateText(const QDate &date);

extern TdbKalForm *dbKalForm;
