// The engine datasets: field types from declared column types, writing changes back by key or
// by original values, read-only results, engine errors on post, bookmarks across a reopen.
#include "dbfixture.h"

#include "platform/db/sqldataset.h"
#include "platform/error.h"

#include <gtest/gtest.h>

namespace {

// Each declared column type maps to a field type, and only string types with a length in brackets
// get a size. Bare "text" is a memo while "text(40)" is a string, "tinyint(1)" is a boolean, and
// an empty declaration gives ftUnknown.
TEST(SqlFieldTypes, DeclaredTypesGiveFieldTypes)
{
    struct Case { const char *decl; FieldType type; int size; };
    const Case cases[] = {
        {"integer", ftInteger, 0},      {"int", ftInteger, 0},          {"long", ftInteger, 0},
        {"counter", ftAutoInc, 0},      {"autoincrement", ftAutoInc, 0}, {"varchar(50)", ftString, 50},
        {"VARCHAR (20)", ftString, 20}, {"char(3)", ftString, 3},        {"text(40)", ftString, 40},
        {"memo", ftMemo, 0},            {"text", ftMemo, 0},             {"image", ftBlob, 0},
        {"blob", ftBlob, 0},            {"double", ftFloat, 0},          {"float", ftFloat, 0},
        {"real", ftFloat, 0},           {"currency", ftCurrency, 0},     {"logical", ftBoolean, 0},
        {"boolean", ftBoolean, 0},      {"bit", ftBoolean, 0},           {"tinyint(1)", ftBoolean, 0},
        {"datetime", ftDateTime, 0},    {"date", ftDate, 0},             {"time", ftTime, 0},
        {"timestamp", ftTimeStamp, 0},  {"smallint", ftSmallint, 0},     {"bigint", ftLargeint, 0},
        {"", ftUnknown, 0},
    };
    for (const Case &c : cases) {
        const FieldDef d = FieldDefFromDeclType(QStringLiteral("F"), QString::fromLatin1(c.decl));
        EXPECT_EQ(d.DataType, c.type) << c.decl;
        EXPECT_EQ(d.Size, c.size) << c.decl;
    }
}

class SqlDataSetTest : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Id has a primary index, which the test below sees as the dataset's key field, and Title
        // is not null, which makes its field Required. Only row 1 has a Date.
        con.Execute(QStringLiteral("create table Info ([Id] integer not null, [Oid] integer, [Title] varchar(20) not null,"
                                   " [Content] image, [Date] datetime, [Tag] memo, [Done] logical);"
                                   "create index idx_Info on [Info] ([Id]) with primary;"
                                   "insert into Info (Id, Oid, Title, Date) values (1, 0, 'Home', '2011-12-31 14:05:00');"
                                   "insert into Info (Id, Oid, Title) values (2, 1, 'ToDo'), (3, 1, 'Infos');"));
        // Each test points q at the fresh database and then sets its own SQL.
        q.Connection = &con;
    }
    SqlQuery q;
};

TEST_F(SqlDataSetTest, OpensWithTypedFieldsAndWritesChangesBack)
{
    q.SetSQL(QStringLiteral("select * from Info order by Id"));
    q.Open();
    // A plain select over one keyed table is modifiable.
    EXPECT_TRUE(q.IsEngineDataSet());
    EXPECT_TRUE(q.CanModify());
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(q.KeyFields(), QStringList{"Id"});
    EXPECT_EQ(q.FieldByName(QStringLiteral("Title"))->DataType(), ftString);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Title"))->Size(), 20);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("Title"))->Required);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Content"))->DataType(), ftBlob);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Tag"))->DataType(), ftMemo);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Done"))->DataType(), ftBoolean);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Date"))->AsDateTime(), QDateTime(QDate(2011, 12, 31), QTime(14, 5)));

    q.Append();
    q.FieldByName(QStringLiteral("Id"))->SetAsInteger(4);
    // The quote and semicolon must reach the table as plain text, and the check below reads back
    // the same string.
    q.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("O'Brien; drop"));
    // These 8 bytes include a leading zero byte, and the engine must store them as a blob, not as
    // text.
    q.FieldByName(QStringLiteral("Content"))->SetAsBytes(QByteArray("\x00\x01{\\rtf}", 8));
    q.FieldByName(QStringLiteral("Date"))->SetAsDateTime(QDateTime(QDate(2024, 2, 29), QTime(8, 0)));
    q.FieldByName(QStringLiteral("Done"))->SetAsBoolean(true);
    q.Post();
    EXPECT_EQ(scalar(QStringLiteral("select Title from Info where Id = 4")), "O'Brien; drop");
    // Date-times are stored as year-month-day text with seconds, and true is stored as 1.
    EXPECT_EQ(scalar(QStringLiteral("select Date from Info where Id = 4")), "2024-02-29 08:00:00");
    EXPECT_EQ(scalar(QStringLiteral("select length(Content) || typeof(Content) from Info where Id = 4")), "8blob");
    EXPECT_EQ(scalar(QStringLiteral("select Done from Info where Id = 4")), "1");

    q.First();
    q.Edit();
    q.FieldByName(QStringLiteral("Id"))->SetAsInteger(10);   // the key itself changes: old key in where
    q.FieldByName(QStringLiteral("Tag"))->SetAsString(QStringLiteral("x"));
    // The row is found by its old key 1, so afterwards no row has Id 1 and Id 10 carries the new
    // Tag.
    q.Post();
    EXPECT_EQ(scalar(QStringLiteral("select Tag from Info where Id = 10")), "x");
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Info where Id = 1")), "0");

    // Next from the edited first row reaches Id 2, which is deleted, leaving 3, 4 and 10.
    q.Next();
    q.Delete();
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(Id) from (select Id from Info order by Id)")), "3,4,10");
}

TEST_F(SqlDataSetTest, EngineRefusalsKeepTheRecordInEdit)
{
    // Params fill the ? placeholder, so only row 2 is opened.
    q.SetSQL(QStringLiteral("select Id, Title from Info where Id = ?"));
    q.Params = {2};
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    q.Edit();
    q.FieldByName(QStringLiteral("Id"))->SetAsInteger(3);   // taken
    try {
        q.Post();
        ADD_FAILURE() << "duplicate key posted";
    } catch (const DbError &e) {
        // The engine's duplicate-key refusal comes back as a DbError, and the record stays in Edit
        // with the value 3 kept.
        EXPECT_TRUE(e.message().contains(QStringLiteral("bereits einen Eintrag mit diesem Schlüssel"))) << e.what();
    }
    EXPECT_EQ(q.State(), DataSetState::Edit);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Id"))->AsInteger(), 3);
    q.FieldByName(QStringLiteral("Title"))->SetAsString(QString(21, QLatin1Char('x')));
    // Restoring Id 2 leaves the 21-character title, one over varchar(20), as the only fault.
    q.FieldByName(QStringLiteral("Id"))->SetAsInteger(2);
    EXPECT_THROW(q.Post(), DbError);   // longer than varchar(20)
    EXPECT_EQ(q.State(), DataSetState::Edit);
    q.Cancel();
    // Cancel after the failed posts leaves the stored title unchanged.
    EXPECT_EQ(scalar(QStringLiteral("select Title from Info where Id = 2")), "ToDo");

    // A record that another statement removed meanwhile.
    q.Edit();
    q.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("neu"));
    con.Execute(QStringLiteral("delete from Info where Id = 2"));
    // The update finds no row under the old key, and that is reported as an error.
    EXPECT_THROW(q.Post(), DbError);
}

TEST_F(SqlDataSetTest, ResultsOverSeveralTablesOrExpressionsAreReadOnly)
{
    con.Execute(QStringLiteral("create table Cat (Id integer, Name varchar(10)); insert into Cat values (1, 'a')"));
    struct Case { const char *sql; bool modifiable; };
    // Results over a join or an aggregate come out read-only, while a computed column alone does
    // not stop editing.
    const Case cases[] = {
        {"select Info.Id, Cat.Name from Info join Cat on Cat.Id = Info.Oid", false},
        {"select count(*) as Ct from Info", false},
        {"select Id, Title || '!' as T from Info", true},
        {"select Id from Info", true},
    };
    for (const Case &c : cases) {
        q.SetSQL(QString::fromLatin1(c.sql));
        q.Open();
        EXPECT_EQ(q.CanModify(), c.modifiable) << c.sql;
        if (!c.modifiable) {
            EXPECT_THROW(q.Edit(), DbError) << c.sql;
        }
    }
    q.SetSQL(QStringLiteral("select count(*) as Ct from Info"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Ct"))->AsInteger(), 3);
    q.SetSQL(QStringLiteral("select Id, Title || '!' as T from Info"));
    q.Open();
    // The computed column itself is read-only even though the result can be modified.
    EXPECT_TRUE(q.FieldByName(QStringLiteral("T"))->ReadOnly);
}

TEST_F(SqlDataSetTest, TablesWithoutKeyUpdateOneRowByItsValues)
{
    // Pairs has no key and two identical rows (1, 'x'), so an update that matches by all original
    // values must still change only one of them.
    con.Execute(QStringLiteral("create table Pairs (A integer, B varchar(5)); insert into Pairs values (1, 'x'), (1, 'x'), (2, null)"));
    SqlTable t;
    t.Connection = &con;
    t.SetTableName(QStringLiteral("Pairs"));
    t.Open();
    EXPECT_TRUE(t.CanModify());
    t.Edit();
    t.FieldByName(QStringLiteral("B"))->SetAsString(QStringLiteral("y"));
    t.Post();
    // One x remains and the other became y.
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(B) from (select B from Pairs where A = 1 order by B)")), "x,y");
    t.Last();
    // The last row is (2, null), and the delete must match the null B, leaving 2 rows.
    t.Delete();   // matched on a null value
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Pairs")), "2");
}

TEST_F(SqlDataSetTest, BookmarksFindTheRecordAgainAfterAReopen)
{
    SqlTable t;
    t.Connection = &con;
    t.SetTableName(QStringLiteral("Info"));
    t.Open();
    ASSERT_TRUE(t.Locate(QStringLiteral("Title"), QStringLiteral("infos"), loCaseInsensitive));
    // The mark is taken on Id 3 (Infos, found case-insensitively), and a new row with Id 0 is
    // added while the table is closed.
    const QByteArray mark = t.GetBookmark();
    t.Close();
    con.Execute(QStringLiteral("insert into Info (Id, Title) values (0, 'first')"));
    t.Open();
    t.GotoBookmark(mark);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Id"))->AsInteger(), 3);

    con.Execute(QStringLiteral("update Info set Title = 'changed' where Id = 3"));
    t.Refresh();   // keeps the record and shows the new values
    EXPECT_EQ(t.FieldByName(QStringLiteral("Title"))->AsString(), "changed");
    con.Execute(QStringLiteral("delete from Info where Id = 3"));
    t.Refresh();
    // Once the row is deleted and the table refreshed, the bookmark has nothing to find and
    // throws.
    EXPECT_THROW(t.GotoBookmark(mark), DbError);
}

TEST_F(SqlDataSetTest, AutoNumbersAreReadBackAfterInsert)
{
    con.Execute(QStringLiteral("create table Log ([Nr] autoincrement, [Msg] memo)"));
    SqlQuery log;
    log.Connection = &con;
    log.SetSQL(QStringLiteral("select * from Log"));
    log.Open();
    EXPECT_EQ(log.FieldByName(QStringLiteral("Nr"))->DataType(), ftAutoInc);
    // The autoincrement column maps to ftAutoInc and is read-only, so the test never sets it.
    EXPECT_TRUE(log.FieldByName(QStringLiteral("Nr"))->ReadOnly);
    for (const char *m : {"a", "b"}) {
        log.Append();
        log.FieldByName(QStringLiteral("Msg"))->SetAsString(QString::fromLatin1(m));
        log.Post();
    }
    // After the second insert, the number 2 the engine assigned is read back into the current
    // record.
    EXPECT_EQ(log.FieldByName(QStringLiteral("Nr"))->AsInteger(), 2);
    // A select changes no rows, while the delete removes both rows and ExecSQL returns that count.
    EXPECT_EQ(log.ExecSQL(), -1);   // a select reports no changed rows
    SqlQuery del;
    del.Connection = &con;
    del.SetSQL(QStringLiteral("delete from Log where Nr > ?"));
    del.Params = {0};
    EXPECT_EQ(del.ExecSQL(), 2);
}

// After a post the record shows the row as the engine stored it, whatever filled or changed
// columns on the way: defaults, the row number, generated columns, triggers; time stamps
// keep whole seconds as stored.
TEST_F(SqlDataSetTest, InsertedRowShowsWhatTheEngineStored)
{
    struct Case { const char *schema; const char *field; const char *expected; };
    // Each case has the engine fill or change a column: a default, an integer primary key numbered
    // 1, a generated length of "abc" = 3, or a trigger that upper-cases A. Two cases lose 457
    // milliseconds on storage, and the last checks that A stays as given.
    const Case cases[] = {
        {"create table T (A varchar(10), B varchar(10) default 'vorgabe')", "B", "vorgabe"},
        {"create table T (A varchar(10), B integer primary key)", "B", "1"},
        {"create table T (A varchar(10), B integer, C integer generated always as (length(A)) stored)", "C", "3"},
        {"create table T (A varchar(10), B varchar(10));"
         "create trigger T_up after insert on T begin update T set A = upper(new.A) where rowid = new.rowid; end", "A", "ABC"},
        {"create table T (A varchar(10), B datetime)", "B", "2012-01-02 08:00:00"},
        {"create table T (A varchar(10), B time)", "B", "08:00:00"},
        {"create table T (A varchar(10), B integer)", "A", "abc"},
    };
    for (const Case &c : cases) {
        con.Execute(QStringLiteral("drop table if exists T"));
        con.Execute(QString::fromLatin1(c.schema));
        SqlQuery t;
        t.Connection = &con;
        t.SetSQL(QStringLiteral("select * from T"));
        t.Open();
        t.Append();
        t.FieldByName(QStringLiteral("A"))->SetAsString(QStringLiteral("abc"));
        Field *b = t.FieldByName(QStringLiteral("B"));
        // The 457 milliseconds show whether the record keeps only the whole seconds the engine
        // stored.
        if (b->DataType() == ftDateTime)
            b->SetAsDateTime(QDateTime(QDate(2012, 1, 2), QTime(8, 0, 0, 457)));
        else if (b->DataType() == ftTime)
            b->SetValue(QTime(8, 0, 0, 457));
        t.Post();
        auto shown = [&t, &c] {
            const Field *f = t.FieldByName(QString::fromLatin1(c.field));
            if (f->DataType() == ftDateTime)
                return f->AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            if (f->DataType() == ftTime)
                return f->Value().toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
            return f->AsString();
        };
        const FieldType type = t.FieldByName(QString::fromLatin1(c.field))->DataType();
        // Date and time fields are shown with milliseconds, so their expected text gets ".000"
        // appended.
        const QString expected = QString::fromLatin1(c.expected) + (type == ftDateTime || type == ftTime ? QStringLiteral(".000") : QString());
        EXPECT_EQ(shown().toStdString(), expected.toStdString()) << c.schema;
        t.Refresh();   // the engine's own copy
        EXPECT_EQ(shown().toStdString(), expected.toStdString()) << c.schema;
    }
}

TEST_F(SqlDataSetTest, FilterWorksOnEngineRows)
{
    q.SetSQL(QStringLiteral("select * from Info"));
    q.SetFilter(QStringLiteral("[Date] >= '2011-12-31 00:00:00' or [Title] like '%DO'"));
    q.SetFiltered(true);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    q.SetSQL(QStringLiteral("select * from Nope"));
    // Setting new SQL closes the query, and a failed Open on a missing table leaves it closed.
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(q.Open(), DbError);
    EXPECT_FALSE(q.Active());
}

} // namespace
