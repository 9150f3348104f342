// The desktop's message dialogs as the user sees them.

#include "common/ui.h"
#include "support/modal.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

// The width of a shown dialog; the dialog is closed again.
int shownWidth(const QString &text, MsgType type)
{
    DialogResponder *previous = SetDialogResponder(nullptr);   // the desktop's own dialogs
    int width = 0;
    OnModal([&](QDialog *box) { width = box->width(); });
    Dialogs().messageBox(text, type, mbOK);
    SetDialogResponder(previous);
    return width;
}

TEST(MessageDialog, ShortMessageLeavesRoomForTheWholeCaption)
{
    // A window manager's title bar holds the caption, an icon and three buttons; a box as narrow
    // as a short text cuts the caption to a few letters.
    for (MsgType type : {MsgType::Error, MsgType::Confirmation, MsgType::Warning}) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int caption = QFontMetrics(bold).horizontalAdvance(MsgTypeCaption(type));
        EXPECT_GE(shownWidth(QStringLiteral("Titel fehlt!"), type), caption + 3 * 24 + 40)
            << MsgTypeCaption(type).toStdString();
    }
}

} // namespace
