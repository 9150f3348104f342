/*
 * Tests the main window's maker menus and colour choice by driving a full application fixture. The
 * MakerMenus fixture sets the version, owner and web host, then swaps the URL opener for one that
 * records every requested address in `opened`, so no page is really opened. Dialogs are handled by
 * callbacks given to OnModal before the action that shows them; each callback acts inside the
 * dialog while it is open. The last test runs without the fixture to check a colour stored before
 * the first showing.
 */
#include "app/about.h"
#include "app/donate.h"
#include "app/merilomain.h"

#include "app/startup.h"
#include "common/buildinfo.h"
#include "common/embed.h"
#include "dialogs/colours.h"
#include "dialogs/skin.h"
#include "richtext/dbrtfform.h"
#include "support/appfixture.h"
#include "support/modal.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class MakerMenus : public ::testing::Test
{
protected:
    MakerMenus() : app(false)
    {
        // Set before showMain, so the windows shown there already see this version, owner and
        // host.
        Prog().ProgVersion = "2.5.0";
        Prog().Owner = "Freeware";
        WriteSetting("Web", "Host", "https://maker.example/");
        // SetUrlOpener hands back the previous opener, which the destructor puts back; returning
        // true reports each open as done.
        m_old = SetUrlOpener([this](const QUrl &u) { opened << u.toString(); return true; });
        app.showMain();
    }
    ~MakerMenus() override { SetUrlOpener(m_old); }

    AppFixture app;
    QStringList opened;

private:
    UrlOpener m_old;
};

TEST_F(MakerMenus, AboutBoxShowsVersionBuildDateAndOwnerAndOpensThePages)
{
    QString title, version;
    OnModal([&](QDialog *dlg) {
        EXPECT_EQ(dlg, AboutBox);
        title = AboutBox->Prog->text();
        version = AboutBox->Ver->text();
        // Homepage and adr3 both open the bare host, shop and support append their path, as the
        // expected list below shows.
        QTest::mouseClick(AboutBox->lbHomepage, Qt::LeftButton);
        QTest::mouseClick(AboutBox->adr3, Qt::LeftButton);
        QTest::mouseClick(AboutBox->lbShop, Qt::LeftButton);
        QTest::mouseClick(AboutBox->btSupport, Qt::LeftButton);
        QTest::mouseClick(AboutBox->btOk, Qt::LeftButton);
    });
    MeriloMain->mnInfo->trigger();
    EXPECT_FALSE(AboutBox->isVisible());
    EXPECT_EQ(title, "Merilo");
    // Formatted with the current locale, as the version label shows the build date.
    const QString date = QLocale().toString(ProgramBuildTime().toLocalTime().date(), "dd.MM.yyyy");
    EXPECT_EQ(version, "2.5.0, " + date + "\nFreeware");
    EXPECT_EQ(opened, QStringList({"https://maker.example/", "https://maker.example/", "https://maker.example/shop",
                                   "https://maker.example/support"}));

    // The toolbar's "Info" shows the same box.
    bool shown = false;
    OnModal([&](QDialog *dlg) { shown = dlg == AboutBox; });
    MeriloMain->btInfo->trigger();
    EXPECT_TRUE(shown);
}

TEST_F(MakerMenus, DonationUpdateCheckAndPagesFromTheMenu)
{
    OnModal([&](QDialog *dlg) {
        EXPECT_EQ(dlg, DonateForm);
        QTest::mouseClick(DonateForm->btDonate, Qt::LeftButton);
    });
    MeriloMain->mnDonate->trigger();
    MeriloMain->mnUpdate->trigger();
    MeriloMain->mnSupport->trigger();
    // One address each from the donate button, the update check and the support item, in that
    // order.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], "https://maker.example/donate/?text=Merilo");
    // Only the ends of the update address are pinned, since its d= part varies.
    EXPECT_TRUE(opened[1].startsWith("https://maker.example/ver.php?e=merilo&v=2.5.0&d="));
    EXPECT_TRUE(opened[1].endsWith("&t=Merilo"));
    EXPECT_EQ(opened[2], "https://maker.example/support");
    // None of these actions may raise a message box.
    EXPECT_TRUE(app.dialogs.messages.isEmpty());
}

TEST_F(MakerMenus, ChosenColourRecoloursEveryWindowAndSurvivesARestart)
{
    // First showing: the default colour everywhere, the body panel included.
    EXPECT_EQ(WindowColour(MeriloMain), clDefaultForm);
    EXPECT_EQ(WindowColour(MeriloMain->RtfForm), clDefaultForm);
    EXPECT_EQ(WindowColour(AboutBox), clDefaultForm);

    OnModal([&](QDialog *) {
        QListWidget *list = Skin->ListBox1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());   // "Hellgrün"
        Skin->btSave->trigger();
    });
    MeriloMain->mnColor->trigger();
    // DonateForm is checked too, though never shown in this test; the object name is printed on
    // failure.
    for (QWidget *w : {static_cast<QWidget *>(MeriloMain), static_cast<QWidget *>(MeriloMain->RtfForm),
                       static_cast<QWidget *>(AboutBox), static_cast<QWidget *>(DonateForm)})
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor("#D5FFD5")) << w->objectName().toStdString();
    EXPECT_EQ(GradientEndColour(MeriloMain->ToolBar1), 14024661);
    // The colour is stored as a number, which is what a restart reads back.
    EXPECT_EQ(ReadSetting(QString(), "FormColor"), "14024661");
}

TEST(MainWindowColour, StoredColourIsAppliedAtTheFirstShowing)
{
    AppFixture app(false);
    // Written before showMain, so the first showing must already apply it.
    WriteSetting(QString(), "FormColor", "12639424");   // "Mischgrün"
    app.showMain();
    EXPECT_EQ(MeriloMain->palette().color(QPalette::Window), QColor("#C0DCC0"));
    EXPECT_EQ(WindowColour(MeriloMain->RtfForm), 12639424);
}

} // namespace
