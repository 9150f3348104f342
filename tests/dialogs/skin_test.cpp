/*
 * Tests the colour scheme: splitting packed colour values into red, green and blue, applying a
 * stored colour to the windows, and the TSkin dialog that previews, mixes and saves a colour. The
 * Colours fixture builds a main window holding a gradient toolbar and a label, plus a second
 * window, and registers main with SetMainWidget for the life of each test. Dialog tests queue
 * their user actions with OnModal before calling Exec, because Exec blocks until the dialog is
 * closed. The colour is stored as text under FormColor in the unnamed section, and each test
 * starts with none stored.
 */
#include "dialogs/colours.h"
#include "dialogs/skin.h"

#include "app/startup.h"
#include "common/embed.h"
#include "support/modal.h"
#include "support/scripted.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Reads the background role, which is the role ApplyColour and Ini are checked against.
QColor windowColour(const QWidget *w)
{
    return w->palette().color(QPalette::Window);
}

// Blue sits above green and red in the low three bytes, so 0x00332211 splits into red 0x11, green
// 0x22 and blue 0x33; anything above 0x02FFFFFF, negative values included, gives black.
TEST(SplitColour, PlainSystemAndOutOfRangeValues)
{
    const struct { int colour; int r, g, b; } cases[] = {
        {0x00332211, 0x11, 0x22, 0x33},
        {15780518, 0xA6, 0xCA, 0xF0},
        {0x02FFFFFF, 0xFF, 0xFF, 0xFF},   // the highest plain value
        {0x03000000, 0, 0, 0},            // above it: black
        {int(0x80000000u), 0, 0, 0},
    };
    for (const auto &c : cases) {
        const ColourParts p = SplitColour(c.colour);
        EXPECT_EQ(p.red, c.r) << c.colour;
        EXPECT_EQ(p.green, c.g) << c.colour;
        EXPECT_EQ(p.blue, c.b) << c.colour;
    }
    // clBtnFace is not split as bytes but mapped to the running style's button face, so the
    // expectation is read from the palette rather than fixed.
    const QColor face = QApplication::palette().color(QPalette::Button);
    const ColourParts p = SplitColour(clBtnFace);
    EXPECT_EQ(QColor(p.red, p.green, p.blue), face);
}

// Two windows, one with a gradient toolbar and a label, as the program has them.
class Colours : public ::testing::Test
{
protected:
    // SetGradientToolBar makes the toolbar take part in colouring, so its gradient end and
    // hot-track colours follow each applied colour.
    Colours()
    {
        bar = new QToolBar(&main);
        SetGradientToolBar(bar);
        label = new QLabel("Text", &main);
        SetMainWidget(&main);
    }
    // Clears the registration so it does not outlive main, which is destroyed with the fixture.
    ~Colours() override { SetMainWidget(nullptr); }

    // Writes the value where Ini reads it; as a string so that text which is no number can be
    // stored too.
    void store(const QString &value) { WriteSetting(QString(), "FormColor", value); }

    // Records message boxes, which lets the read-only save test count them without showing a real
    // one.
    ScriptedResponder dialogs;
    ProgramSandbox sandbox;
    QWidget main, other;
    QToolBar *bar;
    QLabel *label;
    TSkin skin;
};

TEST_F(Colours, IniAppliesTheStoredColourToEveryWindow)
{
    skin.Ini(clDefaultForm);   // nothing stored yet
    for (const QWidget *w : {&main, &other, static_cast<QWidget *>(&skin)})
        EXPECT_EQ(windowColour(w), QColor("#A6CAF0"));
    EXPECT_EQ(WindowColour(&main), clDefaultForm);
    EXPECT_EQ(GradientEndColour(bar), clDefaultForm);
    EXPECT_EQ(HotTrackColour(bar), clDefaultForm);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));

    // Not a number: black, and the text turns light so it can still be read.
    store("abc");
    skin.Ini(clDefaultForm);
    EXPECT_EQ(windowColour(&other), QColor(Qt::black));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(bar->palette().color(QPalette::ButtonText), QColor(Qt::white));

    // The classic grey is the system's button face; gradient toolbars end in #D6D6D6.
    store(QString::number(clBtnFace));
    skin.Ini(clDefaultForm);
    EXPECT_EQ(windowColour(&main), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(GradientEndColour(bar), 14079702);
    EXPECT_EQ(WindowColour(&main), clBtnFace);
}

// A window embedded into main after a colour was applied is still recoloured by the next
// ApplyColour, here one the check shows as white; it is unembedded before the local is destroyed.
TEST_F(Colours, AWindowEmbeddedAfterColouringFollowsTheNextColour)
{
    QWidget form;
    ApplyColour(clDefaultForm);
    EmbedForm(&form, &main);
    ApplyColour(16777215);
    EXPECT_EQ(windowColour(&form), QColor(Qt::white));
    EmbedForm(&form, nullptr);
}

// Clicking a row previews on the dialog only, and main keeps its colour; the sliders and caption
// show the row's own values while the windows get #FF485A. Saving recolours every window and
// stores 5916927.
TEST_F(Colours, DialogPreviewsARowAndSavesIt)
{
    ApplyColour(clDefaultForm);
    QColor shownOnDialog, shownOnMain;
    int r = 0, g = 0, b = 0;
    QString caption;
    OnModal([&](QDialog *) {
        QListWidget *list = skin.ListBox1;
        // The row is clicked at its visual position so the selection goes through the mouse path,
        // as a user's would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(9)).center());   // "Rot"
        shownOnDialog = windowColour(&skin);
        shownOnMain = windowColour(&main);
        r = skin.trR->value();
        g = skin.trG->value();
        b = skin.trB->value();
        caption = skin.pColWahl->text();
        // btSave is an action, so the click goes to the toolbar button Qt created for it.
        QTest::mouseClick(skin.findChild<QToolBar *>()->widgetForAction(skin.btSave), Qt::LeftButton);
    });
    EXPECT_TRUE(skin.Exec());
    EXPECT_EQ(skin.ListBox1->item(9)->text(), "Rot");
    EXPECT_EQ(shownOnDialog, QColor("#FF485A"));
    EXPECT_EQ(shownOnMain, QColor("#A6CAF0"));   // only the dialog previews
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 120);
    EXPECT_EQ(b, 120);
    EXPECT_EQ(caption, "#ff7878");
    EXPECT_EQ(windowColour(&main), QColor("#FF485A"));
    EXPECT_EQ(windowColour(&other), QColor("#FF485A"));
    EXPECT_EQ(ReadSetting(QString(), "FormColor"), "5916927");

    // Read back at the next start.
    ApplyColour(clBtnFace);
    skin.Ini(clDefaultForm);
    EXPECT_EQ(windowColour(&main), QColor("#FF485A"));
}

// The list taking the focus is no choice of a colour: the dialog stays on the current one (a
// listed or a mixed colour) and "Speichern" keeps it.
TEST_F(Colours, DialogOpensOnTheCurrentColourAndSavesItUnchanged)
{
    // A listed colour reopens with its row current; a colour mixed with the sliders matches no
    // row, so currentRow is -1, and row starts at -2 to tell that apart from an unset value.
    const struct { int colour; int row; const char *stored; } cases[] = {
        {15780518, 17, "15780518"},                          // "Himmelblau"
        {RgbColour(0x12, 0x34, 0x56), -1, "5649426"},       // mixed with the sliders
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        ApplyColour(c.colour);
        QColor shown;
        int row = -2;
        OnModal([&](QDialog *) {
            QListWidget *list = skin.ListBox1;
            list->setFocus(Qt::TabFocusReason);
            // A FocusIn is also sent directly, so the list's focus handling runs whether or not
            // setFocus delivers one.
            QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(list, &focusIn);
            shown = windowColour(&skin);
            row = list->currentRow();
            QTest::mouseClick(skin.findChild<QToolBar *>()->widgetForAction(skin.btSave), Qt::LeftButton);
        });
        skin.Exec();
        EXPECT_EQ(shown, ToQColor(c.colour));
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(ReadSetting(QString(), "FormColor"), c.stored);
        EXPECT_EQ(windowColour(&main), ToQColor(c.colour));
    }
}

// Moving the sliders previews on the dialog alone; Escape rejects, Exec returns false, main keeps
// #A6CAF0, and the "none" default shows that nothing was written.
TEST_F(Colours, SlidersMixAColourAndCancelKeepsTheWindows)
{
    ApplyColour(15780518);
    OnModal([&](QDialog *dlg) {
        skin.trR->setValue(100);   // below the range: held at 120
        skin.trG->setValue(0xC0);
        skin.trB->setValue(0xFF);
        EXPECT_EQ(skin.pColWahl->text(), "#78c0ff");
        EXPECT_EQ(windowColour(&skin), QColor(0x78, 0xC0, 0xFF));
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    EXPECT_FALSE(skin.Exec());
    EXPECT_EQ(windowColour(&main), QColor("#A6CAF0"));
    EXPECT_EQ(ReadSetting(QString(), "FormColor", "none"), "none");
}

// The settings folder lies below a path where a plain file stands, so it cannot be created and the
// save fails; the colour is still applied to main, and exactly one message is recorded.
TEST_F(Colours, SaveToAReadOnlyFolderSaysSoAndStillRecolours)
{
    Prog().SettingsFolder = sandbox.path() + "missing/sub/";
    writeFile(sandbox.path() + "missing", "a file where the folder should be");
    OnModal([&](QDialog *) {
        skin.ListBox1->setCurrentRow(19);   // "Weiss"
        skin.btSave->trigger();
    });
    skin.Exec();
    EXPECT_EQ(windowColour(&main), QColor(Qt::white));
    EXPECT_EQ(dialogs.messages.size(), 1);
}

} // namespace
