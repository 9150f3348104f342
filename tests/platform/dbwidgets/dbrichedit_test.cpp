#include "platform/db/datasource.h"
#include "platform/dbwidgets/dbrichedit.h"
#include "platform/dbwidgets/richbytes.h"
#include "platform/rtf/listchain.h"
#include "platform/error.h"
#include "support/blobtable.h"
#include "support/scripted.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

namespace {

const QString kContent = QStringLiteral("Content");

// An editor bound to the Content field of a table, shown so that keys reach it.
struct Bound
{
    std::unique_ptr<MemDataSet> ds;
    DataSource source;
    DBRichEdit edit;
    explicit Bound(const QList<QByteArray> &contents, FieldType type = ftBlob)
        : ds(MakeBlobTable(contents, type))
    {
        source.setDataSet(ds.get());
        edit.setDataSource(&source);
        edit.setDataField(kContent);
        edit.show();
        edit.setFocus();
    }
    QString text() const { return edit.toPlainText(); }
    QByteArray stored() const { return ds->FieldByName(kContent)->AsBytes(); }
    // The stored content read back into a document.
    QString storedText() const
    {
        QTextDocument doc;
        SetDocumentBytes(&doc, stored());
        return doc.toPlainText();
    }
};

} // namespace

TEST(DBRichEditTest, ShowsTheFieldOfTheCurrentRecord)
{
    const QByteArray umlauts("{\\rtf1\\ansi\\ansicpg1252 Gr\\'fc\\'dfe aus K\\'f6ln\\par}");
    Bound b({SimpleRtf(QStringLiteral("first")), umlauts, QByteArray("plain text\r\nline 2"),
             QByteArray()});
    EXPECT_EQ(b.text(), QStringLiteral("first"));
    b.ds->Next();
    EXPECT_EQ(b.text(), QStringLiteral("Grüße aus Köln"));
    b.ds->Next();
    EXPECT_EQ(b.text(), QStringLiteral("plain text\nline 2"));
    b.ds->Next();
    EXPECT_EQ(b.text(), QString());
    b.ds->First();
    EXPECT_EQ(b.text(), QStringLiteral("first"));
    EXPECT_FALSE(b.edit.document()->isModified());
    EXPECT_FALSE(b.edit.document()->isUndoAvailable());   // nothing to undo into another record

    // Unbinding and closing show nothing.
    b.edit.setDataField(QString());
    EXPECT_EQ(b.text(), QString());
    b.edit.setDataField(kContent);
    EXPECT_EQ(b.text(), QStringLiteral("first"));
    b.ds->Close();
    EXPECT_EQ(b.text(), QString());
    EXPECT_TRUE(b.edit.isReadOnly());
}

TEST(DBRichEditTest, TypingEditsTheRecordAndAPostStoresIt)
{
    Bound b({SimpleRtf(QStringLiteral("abc")), SimpleRtf(QStringLiteral("other"))});
    b.edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&b.edit, QStringLiteral("def"));
    EXPECT_EQ(b.ds->State(), DataSetState::Edit);
    EXPECT_TRUE(b.ds->Modified());
    // Keystrokes do not encode the body: the field is written when the record is posted.
    EXPECT_EQ(b.storedText(), QStringLiteral("abc"));
    EXPECT_TRUE(b.edit.hasPendingChanges());
    QTextDocument pending;
    SetDocumentBytes(&pending, b.edit.currentBytes());
    EXPECT_EQ(pending.toPlainText(), QStringLiteral("abcdef"));
    EXPECT_EQ(b.text(), QStringLiteral("abcdef"));
    b.ds->Post();
    EXPECT_EQ(b.storedText(), QStringLiteral("abcdef"));
    EXPECT_FALSE(b.edit.hasPendingChanges());
    // Posting what is shown keeps the cursor where the user typed.
    EXPECT_EQ(b.edit.textCursor().position(), 6);
    b.ds->Next();
    EXPECT_EQ(b.text(), QStringLiteral("other"));
    b.ds->Prior();
    EXPECT_EQ(b.text(), QStringLiteral("abcdef"));
    EXPECT_TRUE(b.stored().startsWith("{\\rtf1"));
}

TEST(DBRichEditTest, FormattingIsStoredToo)
{
    Bound b({SimpleRtf(QStringLiteral("word"))});
    QTextCursor c = b.edit.textCursor();
    c.select(QTextCursor::WordUnderCursor);
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    c.mergeCharFormat(f);
    EXPECT_EQ(b.ds->State(), DataSetState::Edit);
    b.ds->Post();
    b.ds->Refresh();
    b.edit.reload();
    QTextCursor r(b.edit.document());
    r.setPosition(2);
    EXPECT_TRUE(r.charFormat().font().bold());
}

TEST(DBRichEditTest, NavigationPostsWhatWasTyped)
{
    Bound b({SimpleRtf(QStringLiteral("one")), SimpleRtf(QStringLiteral("two"))});
    b.edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&b.edit, QStringLiteral("!"));
    b.ds->Next();   // ends the edit by posting it
    EXPECT_EQ(b.ds->State(), DataSetState::Browse);
    b.ds->First();
    EXPECT_EQ(b.text(), QStringLiteral("one!"));
}

TEST(DBRichEditTest, PendingTextOutlivesRefreshesAndIsPostedWithControlsOff)
{
    Bound b({SimpleRtf(QStringLiteral("one")), SimpleRtf(QStringLiteral("two"))});
    b.edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&b.edit, QStringLiteral(" more"));
    // Switching controls off and on refreshes them: what was typed stays on screen.
    b.ds->DisableControls();
    b.ds->EnableControls();
    EXPECT_EQ(b.text(), QStringLiteral("one more"));
    QTest::keyClicks(&b.edit, QStringLiteral("!"));
    // A post while the controls are off (bulk work does that) still takes the typed text.
    {
        ControlsOff off(b.ds.get());
        b.ds->Post();
    }
    EXPECT_EQ(b.storedText(), QStringLiteral("one more!"));
    EXPECT_EQ(b.text(), QStringLiteral("one more!"));

    // Typing again after a post starts a new edit, and leaving the record posts it.
    QTest::keyClicks(&b.edit, QStringLiteral("?"));
    EXPECT_TRUE(b.ds->Modified());
    b.ds->Next();
    b.ds->First();
    EXPECT_EQ(b.storedText(), QStringLiteral("one more!?"));
}

TEST(DBRichEditTest, CancelShowsTheStoredTextAgain)
{
    Bound b({SimpleRtf(QStringLiteral("kept"))});
    b.edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&b.edit, QStringLiteral(" lost"));
    b.ds->Cancel();
    EXPECT_EQ(b.text(), QStringLiteral("kept"));
    EXPECT_EQ(b.storedText(), QStringLiteral("kept"));
}

TEST(DBRichEditTest, TypingIntoAnEmptyTableAppendsARecord)
{
    Bound b({});
    QTest::keyClicks(&b.edit, QStringLiteral("new"));
    EXPECT_EQ(b.ds->State(), DataSetState::Insert);
    EXPECT_EQ(b.text(), QStringLiteral("new"));
    b.ds->Post();
    EXPECT_EQ(b.ds->RecordCount(), 1);
    EXPECT_EQ(b.storedText(), QStringLiteral("new"));
}

TEST(DBRichEditTest, ReadOnlyDataIsNotChanged)
{
    Bound b({SimpleRtf(QStringLiteral("fixed"))});
    b.ds->ReadOnly = true;
    b.edit.reload();
    EXPECT_TRUE(b.edit.isReadOnly());
    QTest::keyClicks(&b.edit, QStringLiteral("x"));
    EXPECT_EQ(b.text(), QStringLiteral("fixed"));
    EXPECT_EQ(b.ds->State(), DataSetState::Browse);

    // A dataset that refuses the edit by its own rule: the text goes back and the reason shows,
    // once the key is handled. The document the key is typed into lives until then: the key's
    // handling still works on it after the text changed.
    ScriptedResponder answers;
    b.ds->ReadOnly = false;
    b.ds->BeforeEdit = [](DataSet &) { throw DbError(QStringLiteral("gesperrt")); };
    b.edit.reload();
    b.edit.moveCursor(QTextCursor::End);
    QPointer<QTextDocument> typedInto = b.edit.document();
    QTest::keyClicks(&b.edit, QStringLiteral("xy"));
    EXPECT_FALSE(typedInto.isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(b.text(), QStringLiteral("fixed"));
    EXPECT_EQ(b.ds->State(), DataSetState::Browse);
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_EQ(answers.messages[0].text, QStringLiteral("gesperrt"));
    EXPECT_FALSE(b.edit.isReadOnly());
}

// The editor's text reaches the field as part of the dataset's own post: a refusal of the field
// stops the post as an ordinary error of that call, and the text stays pending. Being part of
// the post, it does not depend on the source's notifications (here switched off).
TEST(DBRichEditTest, APostWritesTheTextOrReportsTheFieldsRefusal)
{
    Bound b({SimpleRtf(QStringLiteral("alt"))});
    b.edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&b.edit, QStringLiteral(" neu"));
    Field *content = b.ds->FieldByName(kContent);
    content->ReadOnly = true;
    try {
        b.ds->Post();
        ADD_FAILURE() << "the post went through";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(kContent)) << e.message().toStdString();
    }
    EXPECT_EQ(b.ds->State(), DataSetState::Edit);
    EXPECT_TRUE(b.edit.hasPendingChanges());
    EXPECT_EQ(b.text(), QStringLiteral("alt neu"));

    content->ReadOnly = false;
    b.source.blockSignals(true);
    b.ds->Post();
    b.source.blockSignals(false);
    EXPECT_EQ(b.storedText(), QStringLiteral("alt neu"));
    EXPECT_FALSE(b.edit.hasPendingChanges());

    // An emptied body is stored as null.
    b.edit.selectAll();
    QTest::keyClick(&b.edit, Qt::Key_Delete);
    b.ds->Post();
    EXPECT_TRUE(content->IsNull());
}

TEST(DBRichEditTest, PlainModeAndMemoFieldsStoreText)
{
    Bound b({QByteArray("memo")}, ftMemo);
    EXPECT_EQ(b.text(), QStringLiteral("memo"));
    b.edit.setPlainMode(true);
    b.edit.moveCursor(QTextCursor::End);
    b.edit.insertPlainText(QStringLiteral(" ä"));
    b.ds->Post();
    EXPECT_EQ(b.ds->FieldByName(kContent)->AsString(), QStringLiteral("memo ä"));
}

TEST(DBRichEditTest, ChangesOfTheFieldByOthersAreShown)
{
    Bound b({SimpleRtf(QStringLiteral("before"))});
    int changes = 0;
    QObject::connect(&b.edit, &DBRichEdit::dataChanged, [&] { ++changes; });
    b.ds->Edit();
    b.ds->FieldByName(kContent)->SetAsBytes(SimpleRtf(QStringLiteral("after")));
    EXPECT_EQ(b.text(), QStringLiteral("after"));
    EXPECT_GE(changes, 1);
    b.ds->FieldByName(kContent)->Clear();
    EXPECT_EQ(b.text(), QString());

    // Typed text meets a value written by someone else: the written value wins, also at post.
    QTest::keyClicks(&b.edit, QStringLiteral("typed"));
    b.ds->FieldByName(kContent)->SetAsBytes(SimpleRtf(QStringLiteral("written")));
    EXPECT_EQ(b.text(), QStringLiteral("written"));
    b.ds->Post();
    EXPECT_EQ(b.storedText(), QStringLiteral("written"));
}

namespace {

// RTF of at least the given size whose text is "<tag> 0 ... <tag> n", one paragraph each.
QByteArray LargeRtf(const QByteArray &tag, qsizetype bytes)
{
    QByteArray rtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard ");
    for (int i = 0; rtf.size() < bytes; ++i)
        rtf += tag + ' ' + QByteArray::number(i) + " {\\b fett} und etwas Text dazu\\par\n";
    rtf += '}';
    return rtf;
}

// Lets the event loop run until the editor shows what it reads, or a few seconds passed.
bool WaitLoaded(const DBRichEdit &edit)
{
    for (int i = 0; i < 1000 && edit.isLoading(); ++i)
        QTest::qWait(10);
    return !edit.isLoading();
}

} // namespace

TEST(DBRichEditTest, LargeBodiesAreReadInTheBackgroundAndNeverStoredHalfRead)
{
    const QByteArray first = LargeRtf("eins", DBRichEdit::kBackgroundBytes + 1000);
    const QByteArray second = LargeRtf("zwei", DBRichEdit::kBackgroundBytes * 2);
    Bound b({first, second, SimpleRtf(QStringLiteral("klein"))});
    // Until the body is ready the editor is empty, refuses keys, and keeps the record as it is.
    ASSERT_TRUE(b.edit.isLoading());
    EXPECT_TRUE(b.edit.isReadOnly());
    EXPECT_EQ(b.text(), QString());
    QTest::keyClicks(&b.edit, QStringLiteral("x"));
    EXPECT_EQ(b.ds->State(), DataSetState::Browse);
    EXPECT_EQ(b.edit.currentBytes(), first);
    ASSERT_TRUE(WaitLoaded(b.edit));
    EXPECT_FALSE(b.edit.isReadOnly());
    EXPECT_TRUE(b.text().startsWith(QStringLiteral("eins 0 fett und")));
    EXPECT_TRUE(b.text().endsWith(QStringLiteral(" fett und etwas Text dazu")));
    EXPECT_FALSE(b.edit.document()->isModified());

    // Once shown, typing and posting work as with any body.
    b.edit.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&b.edit, QStringLiteral(">"));
    b.ds->Post();
    EXPECT_TRUE(b.storedText().startsWith(QStringLiteral(">eins 0")));

    // A post while the next body is read leaves it whole, whatever else the record changes.
    b.ds->Next();
    ASSERT_TRUE(b.edit.isLoading());
    b.ds->Edit();
    b.ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(20);
    b.ds->Post();
    EXPECT_EQ(b.stored(), second);
    ASSERT_TRUE(WaitLoaded(b.edit));
    EXPECT_TRUE(b.text().startsWith(QStringLiteral("zwei 0")));

    // Moving on before a body is ready calls its reading off: it never shows up later.
    b.ds->First();
    ASSERT_TRUE(b.edit.isLoading());
    b.ds->Last();
    EXPECT_FALSE(b.edit.isLoading());
    EXPECT_EQ(b.text(), QStringLiteral("klein"));
    QTest::qWait(300);
    EXPECT_EQ(b.text(), QStringLiteral("klein"));
    EXPECT_FALSE(b.edit.isReadOnly());
    QTest::keyClicks(&b.edit, QStringLiteral("!"));
    b.ds->Post();
    EXPECT_EQ(b.storedText(), QStringLiteral("!klein"));

    // An editor that goes while it reads leaves nothing behind.
    {
        Bound gone({second});
        ASSERT_TRUE(gone.edit.isLoading());
    }
    QTest::qWait(100);
}

TEST(RichBytes, DocumentRoundTripAndPlainText)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("Zeile 1\nZeile 2 – €"));
    const QByteArray plain = DocumentBytes(&doc, true);
    EXPECT_EQ(plain, QStringLiteral("Zeile 1\r\nZeile 2 – €").toUtf8());
    const QByteArray rtf = DocumentBytes(&doc, false);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    QTextDocument back;
    SetDocumentBytes(&back, rtf);
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    // Bytes that are not UTF-8 are read as Windows-1252.
    SetDocumentBytes(&back, QByteArray("Gr\xFC\xDF" "e"));
    EXPECT_EQ(back.toPlainText(), QStringLiteral("Grüße"));
}

// A long numbered list is held as a chain of short lists; typing in it numbers on as in one list.
TEST(DBRichEditTest, EnterInALongNumberedListRenumbersTheItemsAfterIt)
{
    constexpr int kItems = 200;
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
    for (int i = 1; i <= kItems; ++i) {
        const QByteArray n = QByteArray::number(i);
        rtf += "{\\pntext\\f0 " + n + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}\\fi-360\\li720 item " + n + "\\par\r\n";
    }
    Bound b({rtf + "}"});
    const auto block = [&](const QString &text) {
        for (QTextBlock bl = b.edit.document()->begin(); bl.isValid(); bl = bl.next())
            if (bl.text() == text)
                return bl;
        return QTextBlock();
    };
    ListChains *chains = ListChains::of(b.edit.document());
    ASSERT_EQ(chains->numberOf(block(QStringLiteral("item 200"))), 200);
    ASSERT_NE(block(QStringLiteral("item 10")).textList(), block(QStringLiteral("item 200")).textList());

    QTextCursor c = b.edit.textCursor();
    const QTextBlock ten = block(QStringLiteral("item 10"));
    c.setPosition(ten.position() + ten.length() - 1);
    b.edit.setTextCursor(c);
    QTest::keyClick(&b.edit, Qt::Key_Return);
    QTest::keyClicks(&b.edit, QStringLiteral("neu"));
    ASSERT_TRUE(block(QStringLiteral("neu")).isValid());
    EXPECT_EQ(chains->numberOf(block(QStringLiteral("neu"))), 11);
    EXPECT_EQ(chains->numberOf(block(QStringLiteral("item 11"))), 12);
    EXPECT_EQ(chains->numberOf(block(QStringLiteral("item 200"))), 201);

    // Enter on the empty item below ends the list there; the items after it number on.
    QTest::keyClick(&b.edit, Qt::Key_Return);
    QTest::keyClick(&b.edit, Qt::Key_Return);
    const QTextBlock gap = block(QStringLiteral("neu")).next();
    EXPECT_EQ(gap.text(), QString());
    EXPECT_EQ(gap.textList(), nullptr);
    EXPECT_EQ(chains->numberOf(block(QStringLiteral("item 200"))), 201);

    // What is stored is one list numbered through.
    b.ds->Post();
    QTextDocument stored;
    SetDocumentBytes(&stored, b.stored());
    int expected = 0;
    ListChains *storedChains = ListChains::of(&stored);
    for (QTextBlock bl = stored.begin(); bl.isValid(); bl = bl.next()) {
        if (!bl.textList())
            continue;
        const int number = storedChains->numberOf(bl);
        ASSERT_EQ(number > 0 ? number : bl.textList()->itemNumber(bl) + 1, ++expected) << bl.text().toStdString();
    }
    EXPECT_EQ(expected, kItems + 1);
    EXPECT_EQ(b.stored().count("{\\listoverride"), 1);
}
