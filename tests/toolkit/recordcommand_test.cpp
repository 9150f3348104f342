/*
 * Tests RecordCommand, which carries out the dataset action named by a command word, in any letter
 * case, and returns whether it acted. The tests also cover how it reports failed posts, and the
 * helpers PostPending and DeleteAllRecords. The ScriptedResponder objects supply the answers to
 * dialogs and collect the messages shown, which the tests count. In-memory tables from
 * MakeMemTable cover navigation, editing and deleting. Database files in a temporary directory
 * cover the words that reload an engine query and keep its record.
 */
#include "toolkit/recordcommand.h"

#include "platform/db/memdataset.h"
#include "platform/db/sqldataset.h"
#include "platform/error.h"
#include "support/memtable.h"
#include "support/entrydb.h"
#include "support/scripted.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Navigation words return false when the cursor cannot move: first on the first record, and next
// at the end, where Eof is set and the record kept. Unknown or empty words, a null dataset and a
// closed dataset also return false.
TEST(RecordCommand, NavigationWordsAndFlags)
{
    auto ds = MakeMemTable(3);                                // stands on the first record
    EXPECT_FALSE(RecordCommand(ds.get(), "first"));         // Bof set: nothing to do
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_TRUE(RecordCommand(ds.get(), "next"));
    EXPECT_TRUE(RecordCommand(ds.get(), "FIRST"));
    EXPECT_TRUE(RecordCommand(ds.get(), "Last"));
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_FALSE(RecordCommand(ds.get(), "next"));          // sets Eof, stays
    EXPECT_TRUE(ds->Eof());
    EXPECT_FALSE(RecordCommand(ds.get(), "next"));
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_TRUE(RecordCommand(ds.get(), "prior"));
    EXPECT_FALSE(RecordCommand(ds.get(), "bogus"));
    EXPECT_FALSE(RecordCommand(ds.get(), ""));
    EXPECT_FALSE(RecordCommand(nullptr, "next"));
    ds->Close();
    EXPECT_FALSE(RecordCommand(ds.get(), "next"));          // closed: only opening words act
}

// edit needs a record. editadd appends and leaves the table inserting, and a further edit reports
// true without leaving the insert. postx posts only a record with changes and returns false while
// browsing, whereas post returns true while browsing. None of these words shows a message.
TEST(RecordCommand, EditingWords)
{
    ScriptedResponder dialogs;
    auto ds = MakeMemTable(0);
    EXPECT_FALSE(RecordCommand(ds.get(), "edit"));           // empty table
    EXPECT_TRUE(RecordCommand(ds.get(), "editadd"));         // appends
    EXPECT_EQ(ds->State(), DataSetState::Insert);
    EXPECT_TRUE(RecordCommand(ds.get(), "edit"));            // already inserting: no second edit
    EXPECT_EQ(ds->State(), DataSetState::Insert);
    EXPECT_FALSE(RecordCommand(ds.get(), "postx"));          // untouched insert is not posted
    ds->FieldByName("Id")->SetAsInteger(7);
    EXPECT_TRUE(RecordCommand(ds.get(), "postx"));
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_TRUE(RecordCommand(ds.get(), "post"));            // browsing: true without posting
    EXPECT_FALSE(RecordCommand(ds.get(), "postx"));
    EXPECT_TRUE(RecordCommand(ds.get(), "New"));
    EXPECT_EQ(ds->State(), DataSetState::Insert);
    EXPECT_TRUE(RecordCommand(ds.get(), "cancel"));
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// del asks first and deletes only on mrYes; del1 deletes without asking. On an empty table del
// returns false before asking.
TEST(RecordCommand, DeleteAsksAndDel1DoesNot)
{
    ScriptedResponder dialogs;
    auto ds = MakeMemTable(3);
    dialogs.messageAnswers.push_back(mrNo);
    EXPECT_FALSE(RecordCommand(ds.get(), "del"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages.last().text, QStringLiteral("Datensatz löschen?"));
    EXPECT_EQ(ds->RecordCount(), 3);
    dialogs.messageAnswers.push_back(mrYes);
    EXPECT_TRUE(RecordCommand(ds.get(), "del"));
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_TRUE(RecordCommand(ds.get(), "del1"));
    EXPECT_EQ(dialogs.messages.size(), 2);
    // Deletes the last record, leaving the table empty.
    RecordCommand(ds.get(), "del1");
    EXPECT_FALSE(RecordCommand(ds.get(), "del"));            // empty: no question
    EXPECT_EQ(dialogs.messages.size(), 2);
}

// The BeforePost handler makes every post fail. Mode 0 keeps the edit silently, 1 also shows the
// message, 2 rethrows it as RecordError and -1 cancels the edit; RecordCommand returns false in
// each mode. Every mode stores the text as LastRecordError, sets the flag and adds one log entry.
TEST(RecordCommand, ErrorModes)
{
    ScriptedResponder dialogs;
    auto ds = MakeMemTable(1);
    ds->BeforePost = [](DataSet &) { throw DbError("Titel fehlt!"); };
    // The log is cleared first, so the four failures below are its only entries.
    RecordErrorLog().clear();

    struct Row { int mode; bool throws; bool shown; DataSetState after; };
    const Row rows[] = {
        {0, false, false, DataSetState::Edit},
        {1, false, true, DataSetState::Edit},
        {2, true, false, DataSetState::Edit},
        {-1, false, false, DataSetState::Browse},
    };
    for (const Row &r : rows) {
        dialogs.messages.clear();
        RecordCommand(ds.get(), "edit");
        ds->FieldByName("Title")->SetAsString("x");
        bool threw = false;
        try {
            EXPECT_FALSE(RecordCommand(ds.get(), "post", r.mode));
        } catch (const RecordError &e) {
            threw = true;
            EXPECT_EQ(e.message(), "Titel fehlt!");
        }
        EXPECT_EQ(threw, r.throws) << r.mode;
        EXPECT_EQ(!dialogs.messages.isEmpty(), r.shown) << r.mode;
        EXPECT_EQ(LastRecordError(), "Titel fehlt!");
        EXPECT_TRUE(RecordErrorFlag());
        EXPECT_EQ(ds->State(), r.after) << r.mode;
        if (r.after == DataSetState::Edit) {
            EXPECT_EQ(ds->FieldByName("Title")->AsString(), "x");   // the user's value stays
        }
        // Cancel leaves the table browsing, so the next row's edit starts the same way.
        ds->Cancel();
    }
    EXPECT_EQ(RecordErrorLog().size(), 4);
    // A later call, here a plain next, clears the last error and the flag.
    RecordCommand(ds.get(), "next");
    EXPECT_TRUE(LastRecordError().isEmpty());                // every call starts clean
    EXPECT_FALSE(RecordErrorFlag());
}

// open opens the query. apost then reloads the current record, so the outside update is seen while
// the cursor stays on Id 4. Once that row is deleted, reopenx falls back to the first record. On
// an in-memory table refreshx keeps the record number.
TEST(RecordCommand, RefreshxKeepsTheRecordOfAnEngineQuery)
{
    QTemporaryDir dir;
    SqlConnection conn;
    // The connection points at a new database file in the temporary directory, which
    // CreateDatabase makes before Open.
    conn.ConnectionString = "DRIVER=Microsoft Access Driver (*.mdb); DBQ=" + dir.filePath("t.mdb") + ";";
    SqlConnection::CreateDatabase(dir.filePath("t.mdb"));
    conn.Open();
    conn.Execute("create table T ([Id] integer not null, [Title] varchar(20))");
    // The primary index makes Id the key by which the reloaded query finds its record again.
    conn.Execute("create index pk on [T] ([Id]) with primary");
    for (int i = 1; i <= 5; ++i)
        conn.Execute("insert into T (Id, Title) values (?, ?)", {i, QString("t%1").arg(i)});
    SqlQuery q;
    q.Connection = &conn;
    q.SetSQL("select * from T order by Id");
    ASSERT_TRUE(RecordCommand(&q, "open"));
    q.SetRecNo(4);
    conn.Execute("update T set Title='changed' where Id=4");
    EXPECT_TRUE(RecordCommand(&q, "apost"));
    EXPECT_EQ(q.FieldByName("Id")->AsInteger(), 4);
    EXPECT_EQ(q.FieldByName("Title")->AsString(), "changed");
    conn.Execute("delete from T where Id=4");
    EXPECT_TRUE(RecordCommand(&q, "reopenx"));               // record gone: first record
    EXPECT_EQ(q.FieldByName("Id")->AsInteger(), 1);

    auto mem = MakeMemTable(3);
    mem->SetRecNo(2);
    EXPECT_TRUE(RecordCommand(mem.get(), "refreshx"));       // in place for other datasets
    EXPECT_EQ(mem->RecNo(), 2);
}

// Without a key column the record is kept by its position; with one, by its key, and only a
// deleted record sends the cursor to the first.
TEST(RecordCommand, RefreshxKeepsTheRecordOfQueriesWithoutKey)
{
    QTemporaryDir dir;
    SqlConnection conn;
    ConnectNewDatabase(conn, dir.filePath("t.mdb"));
    conn.Execute("create table T ([Id] integer not null, [Title] varchar(20))");
    conn.Execute("create index pk on [T] ([Id]) with primary");
    conn.Execute("create table U ([Id] integer, [Title] varchar(20))");
    for (int i = 1; i <= 5; ++i) {
        conn.Execute("insert into T (Id, Title) values (?, ?)", {i, QString("t%1").arg(i)});
        conn.Execute("insert into U (Id, Title) values (?, ?)", {i, QString("t%1").arg(i)});
    }
    struct Row { const char *sql; bool deleteIt; const char *expected; };
    // The rows are a result without Id, a table without a key, a join and the keyed table; each
    // must land on t3 again. The deleting row comes last because it removes Id 3 from T for any
    // row after it.
    const Row rows[] = {
        {"select Title from T order by Id", false, "t3"},
        {"select * from U order by Id", false, "t3"},
        {"select T.Title, U.Id from T join U on U.Id = T.Id order by T.Id", false, "t3"},
        {"select * from T order by Id", false, "t3"},
        {"select * from T order by Id", true, "t1"},
    };
    for (const Row &r : rows) {
        // Each row opens a new query and moves it to record 3, so no row depends on the cursor
        // another left.
        SqlQuery q;
        q.Connection = &conn;
        q.SetSQL(r.sql);
        q.Open();
        q.SetRecNo(3);
        if (r.deleteIt)
            conn.Execute("delete from T where Id=3");
        EXPECT_TRUE(RecordCommand(&q, "refreshx"));
        EXPECT_EQ(q.FieldByName("Title")->AsString(), r.expected) << r.sql;
    }
}

// PostPending returns false with nothing to post and true after posting an edit. When BeforePost
// throws, with both flags false it returns false and keeps the edit; with both true it throws the
// DbError and leaves the table browsing.
TEST(RecordCommand, PostPendingAndDeleteAll)
{
    ScriptedResponder dialogs;
    auto ds = MakeMemTable(5);
    EXPECT_FALSE(PostPending(ds.get(), false, false));
    ds->Edit();
    ds->FieldByName("Title")->SetAsString("neu");
    EXPECT_TRUE(PostPending(ds.get(), false, false));
    ds->BeforePost = [](DataSet &) { throw DbError("nein"); };
    ds->Edit();
    ds->FieldByName("Title")->SetAsString("y");
    EXPECT_FALSE(PostPending(ds.get(), false, false));
    EXPECT_EQ(ds->State(), DataSetState::Edit);
    EXPECT_THROW(PostPending(ds.get(), true, true), DbError);
    EXPECT_EQ(ds->State(), DataSetState::Browse);
    ds->BeforePost = nullptr;

    // DeleteAllRecords deletes only the records the filter shows and returns how many. With true
    // it reports the count in a message.
    ds->SetFilter("[Id] > 2");
    ds->SetFiltered(true);
    EXPECT_EQ(DeleteAllRecords(ds.get(), true), 3);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages.last().text, QStringLiteral("3 gelöscht"));
    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 2);
    // A record whose delete throws is kept and not counted, so only one of the two is deleted.
    ds->BeforeDelete = [](DataSet &d) {
        if (d.FieldByName("Id")->AsInteger() == 1)
            throw DbError("geschützt");
    };
    EXPECT_EQ(DeleteAllRecords(ds.get(), false), 1);         // the protected one stays
    EXPECT_EQ(ds->RecordCount(), 1);
}

} // namespace
