// What was typed into an entry and not saved comes back after a crash, unsaved until "Ok".
#include "app/draftwiring.h"
#include "app/merilomain.h"
#include "data/drafts.h"
#include "data/infostore.h"
#include "platform/db/sqldataset.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/dbwidgets/dbrichedit.h"
#include "richtext/dbrtfform.h"
#include "support/appfixture.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

QString storedTitle(int id)
{
    SqlQuery q;
    q.Connection = dbm->ADOConnection1.get();
    q.SetSQL(QStringLiteral("select Title from Info where Id=%1").arg(id));
    q.Open();
    return q.IsEmpty() ? QString() : q.FieldAt(0)->AsString();
}

TEST(Drafts, TypedTitleIsOfferedBackAfterACrashAndSavedOnlyByOk)
{
    AppFixture app;
    auto *keeper = MeriloMain->findChild<DraftKeeper *>();
    ASSERT_NE(keeper, nullptr);
    MeriloMain->DBEdit1->setFocus();
    QTest::keyClick(MeriloMain->DBEdit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(MeriloMain->DBEdit1, "Nicht gespeichert");
    EXPECT_TRUE(keeper->waiting());
    keeper->save();                                   // what the pause after typing does

    // The crash: the window's keeper is gone with the process, the edit with it.
    delete keeper;
    dbm->aInfo->Cancel();
    dbm->DBOpen();
    ASSERT_EQ(storedTitle(1), "01 Home");

    app.dialogs.messageAnswers.push_back(mrYes);
    keeper = SetUpDrafts(MeriloMain);
    ASSERT_FALSE(app.dialogs.messages.isEmpty());
    EXPECT_TRUE(app.dialogs.messages.last().text.startsWith("Nicht gespeicherte Änderungen vom "));
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Edit);
    EXPECT_EQ(MeriloMain->DBEdit1->text(), "Nicht gespeichert");
    EXPECT_EQ(storedTitle(1), "01 Home");            // shown, not saved

    MeriloMain->btOkClick();
    EXPECT_EQ(storedTitle(1), "Nicht gespeichert");
    EXPECT_FALSE(keeper->pending());                  // the save removed the draft
}

TEST(Drafts, TypingIntoTheBodyOfAnotherEntryIsKeptToo)
{
    // The editor shows each entry in a document of its own: the keeper follows the editor, not
    // the document it showed first.
    AppFixture app;
    auto *keeper = MeriloMain->findChild<DraftKeeper *>();
    ASSERT_NE(keeper, nullptr);
    DBRichEdit *body = MeriloMain->RtfForm->Editor;
    dbm->aInfo->Next();
    dbm->aInfo->Edit();
    dbm->aInfo->FieldByName("Content")->SetAsBytes("{\\rtf1 Text\\par}");
    dbm->aInfo->Post();
    body->setFocus();
    QTest::keyClicks(body, "Neu");
    EXPECT_EQ(dbm->aInfo->State(), DataSetState::Edit);
    keeper->save();                                   // what the pause after typing does
    EXPECT_FALSE(keeper->waiting());
    // Typing on in the body alone, the entry already being edited, calls for a newer draft.
    QTest::keyClicks(body, " im Text");
    EXPECT_TRUE(keeper->waiting());
    dbm->aInfo->Cancel();
}

} // namespace
