/*
 * Modal calendar dialog that picks one day. Each exec overload clears datum, turns its input into
 * a start day and calls run, which selects that day (today when the day is invalid), centres the
 * dialog and shows it. Only ok, reached by the Ok button or by Enter in the day grid, fills datum
 * and the two text forms before accepting, so leaving the dialog any other way returns 0. The
 * edit-box overloads then write a picked day back into their box, the data-bound one through its
 * record field.
 */
#include "dialogs/kalform.h"

#include "common/embed.h"
#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/error.h"
#include "toolkit/recordcommand.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cmath>

TdbKalForm *dbKalForm = nullptr;

// Formats with the default locale and the format SystemDateFormat gives; this is the form that
// exec writes into edit boxes.
QString ShortDateText(const QDate &date)
{
    return QLocale().toString(date, SystemDateFormat());
}

TdbKalForm::TdbKalForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dbKalForm"));
    setWindowTitle(QStringLiteral("Kalender"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    resize(260, 240);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    Calendar = new QCalendarWidget(this);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setGridVisible(true);
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    l->addWidget(Calendar, 1);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 0);
    btOk = new QPushButton(QStringLiteral("&Ok"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btOk->setAutoDefault(true);
    btCancel = new QPushButton(QStringLiteral("&Abbruch"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    bar->addStretch(1);
    bar->addWidget(btOk);
    bar->addWidget(btCancel);
    l->addLayout(bar);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(6);
    l->addWidget(StatusBar1);

    connect(btOk, &QPushButton::clicked, this, &TdbKalForm::ok);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the day grid picks the day, as the default button would; a double click does not.
    if (auto *view = Calendar->findChild<QAbstractItemView *>())
        view->installEventFilter(this);
}

// Only the grid view found at construction is filtered; Return and Enter there are consumed after
// ok, and all other events go on as usual.
bool TdbKalForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ok();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TdbKalForm::ok()
{
    const QDate d = Calendar->selectedDate();
    // Two-digit and four-digit year forms of the same day, for callers of the dialog to read.
    datum6Pt = d.toString(QStringLiteral("dd.MM.yy"));
    datum8Pt = d.toString(QStringLiteral("dd.MM.yyyy"));
    // Midnight of the day is converted to its day number and floored, so datum holds whole days
    // only.
    datum = std::floor(DateTimeToNumber(QDateTime(d, QTime(0, 0))));
    accept();
}

double TdbKalForm::run(const QDate &start)
{
    Calendar->setSelectedDate(start.isValid() ? start : QDate::currentDate());
    CentreOnMain(this);
    // The dialog's result code is not used: datum alone tells whether a day was picked, since the
    // exec overloads reset it to 0 first and only ok sets it.
    QDialog::exec();
    return datum;
}

double TdbKalForm::exec(double date)
{
    datum = 0;
    // A date of 0 means no date, so run opens on today.
    return run(date == 0 ? QDate() : NumberToDateTime(date).date());
}

double TdbKalForm::exec(const QString &date)
{
    datum = 0;
    // Only a real day counts: "31.02." or letters open on today.
    return run(TextToDate(date.trimmed()));
}

double TdbKalForm::exec(QLineEdit *edit)
{
    // With no box the calendar still runs and its answer is returned, but nothing is written.
    if (!edit)
        return exec(QString());
    const double r = exec(edit->text());
    // The box is rewritten only for a picked day and only while it is enabled; otherwise its text
    // stays as it was.
    if (r != 0 && edit->isEnabled())
        edit->setText(ShortDateText(NumberToDateTime(r).date()));
    return r;
}

double TdbKalForm::exec(DBEdit *edit)
{
    if (!edit)
        return exec(QString());
    const double r = exec(edit->text());
    if (r == 0 || !edit->isEnabled())
        return r;
    try {
        Field *field = edit->field();
        // The field's dataset must first be put into edit or insert mode; with no field, or if
        // that command fails, the day is returned but not stored.
        if (!field || !RecordCommand(field->Owner(), QStringLiteral("editadd"), 0))
            return r;
        edit->setFocus();
        const QDate day = NumberToDateTime(r).date();
        try {
            // This error is caught just below, so a field that is not a date takes the same path
            // as one that refuses the value.
            if (!IsDateType(field->DataType()))
                throw DbError(QStringLiteral("no date field"));
            field->SetValue(QDateTime(day, QTime(0, 0)));
        } catch (const DbError &) {
            // A field that takes no date gets the date as typed text.
            edit->selectAll();
            TypeText(edit, ShortDateText(day));
        }
        // Marked modified on both paths, so the box counts as changed by the user.
        edit->setModified(true);
    } catch (const DbError &) {
    }
    // A DbError from the record command or from typing the text is swallowed; the picked day is
    // still answered.
    return r;
}
