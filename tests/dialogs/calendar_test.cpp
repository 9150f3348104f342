#include "dialogs/kalform.h"

#include "common/texthelpers.h"
#include "platform/db/datasource.h"
#include "platform/db/memdataset.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "support/modal.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// 5 March 2012 as a date number.
constexpr double march5 = 40973;

class Calendar : public ::testing::Test
{
protected:
    TdbKalForm form;

    // Opens the picker and notes the day it starts on; then leaves with "&Abbruch".
    QDate startDay(const std::function<double()> &open)
    {
        QDate shown;
        OnModal([&](QDialog *) {
            shown = form.Calendar->selectedDate();
            QTest::mouseClick(form.btCancel, Qt::LeftButton);
        });
        EXPECT_EQ(open(), 0.0);
        EXPECT_EQ(form.datum, 0.0);
        return shown;
    }

    // Opens the picker, moves the selection to day and confirms with a click on "&Ok".
    void pick(const QDate &day)
    {
        OnModal([this, day](QDialog *) {
            form.Calendar->setSelectedDate(day);
            QTest::mouseClick(form.btOk, Qt::LeftButton);
        });
    }
};

TEST_F(Calendar, StartsOnTheGivenDayOrTodayWhenItIsNoDate)
{
    const QDate today = QDate::currentDate();
    const struct { const char *text; QDate start; } cases[] = {
        {"05.03.2012", QDate(2012, 3, 5)},
        {"29.02.2012", QDate(2012, 2, 29)},   // leap year
        {"31.02.2012", today},
        {"29.02.2013", today},
        {"abc", today},
        {"", today},
        {"12.xx.2012", today},
        {"05.03.12", QDate(2012, 3, 5)},   // the picker's own short form
        {"05.03.87", QDate(1987, 3, 5)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(startDay([&] { return form.exec(QString::fromLatin1(c.text)); }), c.start) << c.text;
    EXPECT_EQ(startDay([&] { return form.exec(0.0); }), today);
    EXPECT_EQ(startDay([&] { return form.exec(march5 + 0.75); }), QDate(2012, 3, 5));
}

TEST_F(Calendar, OkGivesTheDayInThreeForms)
{
    form.datum = 7;
    OnModal([this](QDialog *) {
        // Enter in the day grid confirms like the default button.
        QTest::keyClick(form.Calendar->findChild<QAbstractItemView *>(), Qt::Key_Return);
    });
    EXPECT_EQ(form.exec(march5 + 0.5), march5);   // whole days only
    EXPECT_EQ(form.datum, march5);
    EXPECT_EQ(form.datum6Pt, "05.03.12");
    EXPECT_EQ(form.datum8Pt, "05.03.2012");
}

// The short form the picker writes reads back as the same day, and "&Ok" keeps it.
TEST_F(Calendar, ItsOwnShortFormRoundTrips)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("05.03.12"));
    OnModal([this](QDialog *) { QTest::mouseClick(form.btOk, Qt::LeftButton); });
    EXPECT_EQ(form.exec(&edit), march5);
    EXPECT_EQ(form.datum6Pt, "05.03.12");
    EXPECT_EQ(edit.text(), "05.03.2012");
}

TEST_F(Calendar, DoubleClickAndEscapeDoNotPick)
{
    bool stillOpen = false;
    OnModal([&](QDialog *dlg) {
        QAbstractItemView *view = form.Calendar->findChild<QAbstractItemView *>();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
        stillOpen = dlg->isVisible();
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(form.exec(march5), 0.0);
    EXPECT_TRUE(stillOpen);
}

TEST_F(Calendar, EditBoxTakesThePickedDayOnlyWhenEnabled)
{
    QLineEdit edit;
    edit.setText("01.01.2020");
    pick(QDate(2012, 3, 5));
    EXPECT_EQ(form.exec(&edit), march5);
    EXPECT_EQ(edit.text(), "05.03.2012");

    edit.setEnabled(false);
    pick(QDate(2013, 4, 6));
    EXPECT_GT(form.exec(&edit), 0.0);
    EXPECT_EQ(edit.text(), "05.03.2012");

    // Cancelled: the box keeps its text.
    edit.setEnabled(true);
    OnModal([this](QDialog *) { QTest::mouseClick(form.btCancel, Qt::LeftButton); });
    EXPECT_EQ(form.exec(&edit), 0.0);
    EXPECT_EQ(edit.text(), "05.03.2012");
}

TEST_F(Calendar, DataAwareBoxStoresADateOrTypesItIntoATextField)
{
    MemDataSet ds;
    ds.AddFieldDef("Day", ftDate);
    ds.AddFieldDef("Note", ftString, 20);
    ds.CreateDataSet();
    DataSource src;
    src.setDataSet(&ds);
    DBEdit dayBox, noteBox;
    dayBox.setDataSource(&src);
    dayBox.setDataField("Day");
    noteBox.setDataSource(&src);
    noteBox.setDataField("Note");

    // An empty dataset gets a record ("editadd").
    pick(QDate(2012, 3, 5));
    EXPECT_EQ(form.exec(&dayBox), march5);
    ASSERT_EQ(ds.State(), DataSetState::Insert);
    EXPECT_EQ(ds.FieldByName("Day")->AsDateTime().date(), QDate(2012, 3, 5));
    EXPECT_TRUE(dayBox.isModified());

    pick(QDate(2012, 3, 6));
    form.exec(&noteBox);
    EXPECT_EQ(ds.FieldByName("Note")->AsString(), "06.03.2012");
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);

    // Cancelled or disabled: nothing is written.
    noteBox.setEnabled(false);
    pick(QDate(2012, 3, 7));
    form.exec(&noteBox);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.FieldByName("Note")->AsString(), "06.03.2012");
}

} // namespace
