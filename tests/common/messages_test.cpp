/*
 * Exercises the message helpers: translation-table lookups, message kinds mapped to dialog types
 * and buttons, "/n" line breaks, protected file names, translated captions and buttons, German
 * captions and the desktop dialog's default button. ScriptedResponder records every shown message
 * with its type, buttons and texts, and hands out the answers queued in messageAnswers. The
 * translation table is global state, so each test that sets one resets it with std::nullopt before
 * other tests run.
 */
#include "common/messages.h"
#include "support/modal.h"
#include "support/scripted.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Messages, TranslateWithoutTableGivesDefault)
{
    // With no table, every lookup yields the default text given in the call.
    SetTranslationTable(std::nullopt);
    EXPECT_EQ(Translate("e_not_found", "Nicht gefunden", 0), "Nicht gefunden");
}

TEST(Messages, TranslateIndirectionIsLimited)
{
    SetTranslationTable(QHash<QString, QString>{{"a", "{b}"}, {"b", "{c}"}, {"c", "{d}"}, {"d", "plain"},
                                               {"x", "{y}"}, {"y", "eins~zwei"}, {"z", ""}});
    // A chain a→{b}→{c}→{d}→plain needs three hops and falls back to the default. From "b" it
    // needs only two hops ({c}, then {d}) and resolves to "plain", so two indirections are the
    // most allowed.
    EXPECT_EQ(Translate("a", "dflt", 0), "dflt");   // needs three indirections
    EXPECT_EQ(Translate("b", "dflt", 0), "plain");
    // A "~" in a translation becomes CR LF.
    EXPECT_EQ(Translate("x", "dflt", 0), "eins\r\nzwei");
    // An empty translation counts as missing, as does an empty key on the next line.
    EXPECT_EQ(Translate("z", "dflt", 0), "dflt");
    EXPECT_EQ(Translate("", "dflt", 0), "dflt");
    QString t = "x";
    // TranslateInPlace uses the text itself as the key; without a table it leaves the text
    // unchanged.
    TranslateInPlace(t);
    EXPECT_EQ(t, "eins\r\nzwei");
    SetTranslationTable(std::nullopt);
    QString u = "x";
    TranslateInPlace(u);
    EXPECT_EQ(u, "x");
}

TEST(Messages, KindsChooseDialogTypeAndButtons)
{
    ScriptedResponder r;
    // Only "?" answered Yes gives true. "c" and "q" show the same Yes/No confirmation, and No or
    // Cancel both give false. Kinds are matched exactly, so "E" falls through to Information, and
    // the empty kind gives a Custom dialog.
    struct Row { const char *kind; MsgType type; int buttons; int answer; bool result; };
    const Row rows[] = {
        {"?", MsgType::Confirmation, mbYes | mbNo, mrYes, true},
        {"c", MsgType::Confirmation, mbYes | mbNo, mrNo, false},
        {"q", MsgType::Confirmation, mbYes | mbNo, mrCancel, false},
        {"e", MsgType::Error, mbOK, mrOk, false},
        {"E", MsgType::Information, mbOK, mrOk, false},   // kinds compare exactly
        {"w", MsgType::Warning, mbOK, mrOk, false},
        {"i", MsgType::Information, mbOK, mrOk, false},
        {"", MsgType::Custom, mbOK, mrOk, false},
    };
    for (const Row &row : rows) {
        // The answer is queued before the call so the responder can return it when the dialog is
        // shown.
        r.messageAnswers.push_back(row.answer);
        EXPECT_EQ(MessageByKind(QStringLiteral("Text"), QString::fromUtf8(row.kind)), row.result) << row.kind;
        ASSERT_FALSE(r.messages.isEmpty());
        EXPECT_EQ(r.messages.last().type, row.type) << row.kind;
        EXPECT_EQ(r.messages.last().buttons, row.buttons) << row.kind;
    }
}

TEST(Messages, LineBreaksNullValuesAndQuestions)
{
    ScriptedResponder r;
    // "/n" in message text is turned into CR LF.
    ShowMessageBox("eins/nzwei", MsgType::Information, mbOK);
    EXPECT_EQ(r.messages.last().text, "eins\r\nzwei");
    // A null QVariant is shown as an empty error text.
    ShowError(QVariant());
    EXPECT_EQ(r.messages.last().text, "");
    EXPECT_EQ(r.messages.last().type, MsgType::Error);
    r.messageAnswers.push_back(mrYes);
    EXPECT_TRUE(AskYesNo("Löschen?"));
    // Only one answer was queued, so the second dialog gets none and counts as not confirmed.
    EXPECT_FALSE(AskYesNo("Löschen?"));   // closed without a choice
}

// Names on this platform hold "/n" ("/home/nina"): a name put in with MessagePath is shown as
// it is, while the message's own "/n" still breaks the line.
TEST(Messages, FileNamesKeepTheirSlashN)
{
    ScriptedResponder r;
    struct Case { QString path; QString shown; };
    const Case cases[] = {
        {"/home/nina/neu/notizen.txt", "/home/nina/neu/notizen.txt"},
        {"/n", "/n"},
        {"relativ/nah", "relativ/nah"},
        {"", ""},
    };
    for (const Case &c : cases) {
        // The template's "/n" breaks the line, while a "/n" inside the wrapped path, even a path
        // that is only "/n", is shown literally.
        ShowMessageBox(QStringLiteral("Die Datei \"%1\" fehlt./nWeiter?").arg(MessagePath(c.path)), MsgType::Warning, mbOK);
        EXPECT_EQ(r.messages.last().text, QStringLiteral("Die Datei \"%1\" fehlt.\r\nWeiter?").arg(c.shown)) << c.path.toStdString();
    }
    ShowError(QStringLiteral("Fehler Backup: ") + MessagePath(QStringLiteral("/nfs/nacht.bak")));
    EXPECT_EQ(r.messages.last().text, "Fehler Backup: /nfs/nacht.bak");
}

TEST(Messages, TableTranslatesTextCaptionAndButtons)
{
    ScriptedResponder r;
    SetTranslationTable(QHash<QString, QString>{{"Frage", "Question"}, {"Confirmation", "Confirm"},
                                               {"bt.Ja", "Yes"}, {"Nein", "No"}});
    // The table is reset right after the call, so the checks see the texts captured while the
    // dialog was shown. The caption is looked up by the English type name, the Yes button under
    // "bt.Ja" and the No button under "Nein".
    ShowMessageBox("Frage", MsgType::Confirmation, mbYes | mbNo);
    SetTranslationTable(std::nullopt);
    EXPECT_EQ(r.messages.last().text, "Question");
    EXPECT_EQ(r.lastTexts.caption, "Confirm");
    EXPECT_EQ(r.lastTexts.yes, "Yes");
    EXPECT_EQ(r.lastTexts.no, "No");
}

TEST(Messages, GermanCaptions)
{
    EXPECT_EQ(MsgTypeCaption(MsgType::Error), "Fehler");
    EXPECT_EQ(MsgTypeCaption(MsgType::Warning), "Warnung");
    EXPECT_EQ(MsgTypeCaption(MsgType::Information), "Information");
    EXPECT_EQ(MsgTypeCaption(MsgType::Confirmation), QStringLiteral("Bestätigung"));
}

// The desktop dialog: Enter presses the button the caller names as default, else "Ja".
TEST(Messages, EnterPressesTheNamedDefaultButton)
{
    // A defaultButton of 0 names no default, so Enter presses "Ja" and the result is mrYes.
    for (const int defaultButton : {0, int(mbNo), int(mbYes)}) {
        // The callback presses Return on the modal box once it appears, so ShowMessageBox returns
        // without a real user.
        OnModalWidget([](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); });
        const int answer = ShowMessageBox(QStringLiteral("Alles löschen?"), MsgType::Confirmation, mbYes | mbNo,
                                          defaultButton);
        EXPECT_EQ(answer, defaultButton == mbNo ? mrNo : mrYes) << defaultButton;
    }
}

} // namespace
