// The embedded engine as the program talks to it: the Access dialect, letter case in "like",
// affected rows, and the errors for bad statements and for files that are no database.
#include "dbfixture.h"

#include "platform/db/likematch.h"
#include "platform/db/sqldataset.h"
#include "platform/db/sqltext.h"
#include "platform/error.h"

#include <QFile>
#include <sqlite3.h>

// Runs one statement and returns the first column of its first row as text, or the marker "<null>"
// when there is no row or the value is NULL. Tests compare against that marker, so an empty string
// result stays distinct from a missing one.
QString DbFixture::scalar(const QString &sql, const QVariantList &params)
{
    // The statement is stepped only once, so a query that yields several rows is judged by its
    // first row alone.
    StatementPtr st = con.Prepare(sql, params);
    // The type is checked before reading text because sqlite3_column_text gives a null pointer for
    // a NULL value, and converting that would produce an empty string instead of the marker.
    if (sqlite3_step(st.get()) != SQLITE_ROW || sqlite3_column_type(st.get(), 0) == SQLITE_NULL)
        return QStringLiteral("<null>");
    // The text pointer is only valid until the statement is stepped again or released, so it is
    // copied into a QString here while st is still alive.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
}

namespace {

using Engine = DbFixture;

// Access-style table definition with bracketed names, CRLF line breaks and the memo, image and
// datetime types. It declares no key; the later "with primary" index has to turn Id into the real
// primary key.
const char *const kInfoTable =
    "create table Info (\r\n [Id] integer not null,\r\n [Oid] integer,\r\n [Title] varchar(255) not null,\r\n"
    " [Sort] integer,\r\n [Content] image,\r\n [Text] memo,\r\n [Note] memo,\r\n [Date] datetime,\r\n"
    " [DateMut] datetime,\r\n [Uid] varchar(20),\r\n [Status] varchar(3),\r\n [Cat] integer,\r\n"
    " [Link] varchar(255),\r\n [Tag] memo,\r\n [Img] image\r\n)";

// Each case shows what the dialect translation makes of one statement fragment, followed by
// failure, statement splitting and column type mapping.
TEST(SqlText, TranslatesTheAccessDialect)
{
    struct Case { const char *in, *out; };
    // Brackets become double-quoted names, and date literals become quoted text with missing parts
    // filled in: #12/31/2011# is read as month/day/year and becomes '2011-12-31 00:00:00', and
    // #14:05# gains seconds to become '14:05:00'. A double quote inside brackets is doubled, so [a
    // "q"] becomes "a ""q""". Text after -- stays as written.
    const Case cases[] = {
        {"select [Title] from [Info] where [Id]=1", "select \"Title\" from \"Info\" where \"Id\"=1"},
        {"select * from Info where Date >= #2011-12-31#", "select * from Info where Date >= '2011-12-31 00:00:00'"},
        {"where d = #2011-12-31 14:05:00#", "where d = '2011-12-31 14:05:00'"},
        {"where d = #12/31/2011#", "where d = '2011-12-31 00:00:00'"},
        {"where t = #14:05#", "where t = '14:05:00'"},
        {"where x = '[not] a #name#'", "where x = '[not] a #name#'"},   // literals untouched
        {"select [a \"q\"] -- [c]", "select \"a \"\"q\"\"\" -- [c]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SqlText::TranslateAccess(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // A date that cannot exist, here month 13, raises DbError instead of passing through
    // untranslated.
    EXPECT_THROW(SqlText::TranslateAccess(QStringLiteral("where d = #31.13.2011#")), DbError);
    // Semicolons inside quotes or parentheses do not split, and the empty statement between ";;"
    // is dropped, so the input yields three statements with surrounding spaces trimmed.
    EXPECT_EQ(SqlText::SplitStatements(QStringLiteral("a; b ';' ;; (c;d)")), (QStringList{"a", "b ';'", "(c;d)"}));
    // A trigger body keeps its inner semicolons, so the split only happens after its "end".
    EXPECT_EQ(SqlText::SplitStatements(QStringLiteral("create trigger t after insert on x begin select 1; select 2; end; e")),
              (QStringList{"create trigger t after insert on x begin select 1; select 2; end", "e"}));
    // memo becomes text and image becomes blob. Text columns, varchar included, gain "collate
    // nocase", while the primary key clause is left as it is.
    EXPECT_EQ(SqlText::MapColumnTypes(QStringLiteral("create table T (\"A\" memo not null, B image, C varchar(3), primary key (C))")),
              "create table T (\"A\" text collate nocase not null, B blob, C varchar(3) collate nocase, primary key (C))");
}

TEST(SqlText, LikeIgnoresCaseForAllOfUnicode)
{
    struct Case { const char *pattern, *text; bool match; };
    // σοφια does not match ΣΟΦΊΑ because ί differs from ι by its accent, not by case. The emoji is
    // one code point made of two UTF-16 units, so one "_" matches it and two do not. "%" matches
    // the empty text, while "_" needs exactly one character.
    const Case cases[] = {
        {"%ärger%", "VIEL ÄRGER HEUTE", true},
        {"ärger", "ÄRGER", true},
        {"σοφια", "ΣΟΦΊΑ", false},   // accents are not letter case
        {"σοφία", "ΣΟΦΊΑ", true},
        {"а_в%", "АБВГД", true},     // Cyrillic
        {"a_c", "a😀c", true},       // "_" is one character, also beyond the BMP
        {"a__c", "a😀c", false},
        {"%b%c", "abxbyc", true},
        {"a%", "ba", false},
        {"%", "", true},
        {"_", "", false},
        {"abc", "abcd", false},
        {"%abc", "xxABC", true},
        {"ab%", "ABx", true},
    };
    // The same table is run through the one-off match and through a prepared pattern, so both must
    // agree on every case.
    for (const Case &c : cases) {
        const QString p = QString::fromUtf8(c.pattern), t = QString::fromUtf8(c.text);
        EXPECT_EQ(LikeMatch(p, t), c.match) << c.pattern << " / " << c.text;
        EXPECT_EQ(LikePattern(p).Matches(t), c.match) << c.pattern << " / " << c.text;
    }
    // With "!" as the escape, "!%" stands for a literal percent sign, so "10%" matches and "100"
    // does not.
    EXPECT_TRUE(LikeMatch(u"10!%", u"10%", QChar(u'!')));
    EXPECT_FALSE(LikeMatch(u"10!%", u"100", QChar(u'!')));
}

TEST_F(Engine, RunsTheStatementsOfTheProgram)
{
    // Statements that change no rows, such as this create table, report -1. Inserts, updates and
    // deletes report their affected row count.
    EXPECT_EQ(con.Execute(QString::fromUtf8(kInfoTable)), -1);
    // "with primary" is not kept as a plain index: the checks below find Id as the key column,
    // marked not null, and a named primary key constraint in the stored table definition.
    con.Execute(QStringLiteral("create index idx_Info on [Info] ([Id]) with primary"));
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(name) from pragma_table_info('Info') where pk > 0")), "Id");
    EXPECT_EQ(scalar(QStringLiteral("select \"notnull\" from pragma_table_info('Info') where name = 'Id'")), "1");
    EXPECT_TRUE(scalar(QStringLiteral("select sql from sqlite_master where name = 'Info'")).contains(
        QStringLiteral("constraint \"idx_Info\" primary key (\"Id\")")));

    // The date literal and the bracketed names are translated before the insert runs. It reports
    // one affected row.
    EXPECT_EQ(con.Execute(QStringLiteral("insert into [Info] ([Id], [Oid], [Title], [Date], [Text]) values (1, 0, 'Ärger', #2011-12-31#, '00123')")), 1);
    // Values are bound by position, so the apostrophe in O'Brien needs no quoting.
    EXPECT_EQ(con.Execute(QStringLiteral("insert into Info (Id, Oid, Title) values (?, ?, ?)"), {2, 1, QStringLiteral("O'Brien")}), 1);
    // The memo column has text affinity, so '00123' keeps its leading zeros instead of becoming
    // the integer 123.
    EXPECT_EQ(scalar(QStringLiteral("select Text from Info where Id = 1")), "00123");   // memo keeps text as text
    // The row was stored with an ISO date literal and is found with a month/day/year one, because
    // both translate to the same text.
    EXPECT_EQ(scalar(QStringLiteral("select Title from Info where Date = #12/31/2011#")), "Ärger");
    // "like" with a lowercase ä finds the stored Ä, so case folding is not limited to ASCII.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Info where Title like '%ärger%'")), "1");
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Info where upper(Title) = 'ÄRGER'")), "1");
    EXPECT_EQ(scalar(QStringLiteral("select max([Id]) as Idx from [Info]")), "2");
    EXPECT_EQ(con.Execute(QStringLiteral("update [Info] set Oid=5 where Oid=0")), 1);
    // An update that matches no rows reports 0, not -1.
    EXPECT_EQ(con.Execute(QStringLiteral("update [Info] set Oid=5 where Oid=99")), 0);
    // Deleting the two rows inserted above reports 2.
    EXPECT_EQ(con.Execute(QStringLiteral("delete from Info")), 2);

    // The key is a real primary key: unique and not null.
    con.Execute(QStringLiteral("insert into Info (Id, Title) values (7, 'a')"));
    // The duplicate must fail with the program's own message about an existing entry with this
    // key, not just any error.
    try {
        con.Execute(QStringLiteral("insert into Info (Id, Title) values (7, 'b')"));
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("bereits einen Eintrag mit diesem Schlüssel"))) << e.what();
    }
    // Leaving out Id fails because the key column is not null.
    EXPECT_THROW(con.Execute(QStringLiteral("insert into Info (Title) values ('no key')")), DbError);
    EXPECT_EQ(con.TableNames(), QStringList{"Info"});
}

TEST_F(Engine, KeysOnExistingRowsAndOtherIndexForms)
{
    // This time the key is created after rows and another index already exist. The checks confirm
    // the key columns keep the order Oid, Mid and that both the rows and idx_Status survive.
    con.Execute(QStringLiteral("create table [InfoRel] ([Oid] integer, [Mid] integer, [Status] varchar(3))"));
    con.Execute(QStringLiteral("create index idx_Status on [InfoRel] ([Status] desc)"));
    con.Execute(QStringLiteral("insert into InfoRel values (1, 2, 'a'), (1, 3, 'b')"));
    con.Execute(QStringLiteral("create index idx_InfoRel on [InfoRel] ([Oid],[Mid]) with primary"));
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(name) from pragma_table_info('InfoRel') where pk > 0 order by pk")), "Oid,Mid");
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from InfoRel")), "2");   // rows kept
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sqlite_master where name = 'idx_Status'")), "1");   // index kept
    // A table can have only one primary key, so a second "with primary" is refused.
    EXPECT_THROW(con.Execute(QStringLiteral("create index k2 on [InfoRel] ([Status]) with primary")), DbError);

    con.Execute(QStringLiteral("create table T (A integer, B varchar(5))"));
    con.Execute(QStringLiteral("insert into T values (1, 'x'), (1, 'y')"));
    // Two rows share A = 1, so the key cannot be created. The count afterwards shows the table was
    // left with both rows.
    EXPECT_THROW(con.Execute(QStringLiteral("create index pk on [T] ([A]) with primary")), DbError);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T")), "2");   // failed key: table as before
    // "with disallow null" on a unique index still enforces uniqueness, so a second 'x' in B is
    // rejected.
    con.Execute(QStringLiteral("create unique index u on [T] ([B]) with disallow null"));
    EXPECT_THROW(con.Execute(QStringLiteral("insert into T values (2, 'x')")), DbError);
    // The standard "add constraint ... primary key" form is also accepted, and it moves the key to
    // B.
    con.Execute(QStringLiteral("alter table \"T\" add constraint pk_T primary key (\"B\")"));
    EXPECT_EQ(scalar(QStringLiteral("select name from pragma_table_info('T') where pk > 0")), "B");
}

TEST_F(Engine, AutoNumberColumnsCount)
{
    // autoincrement, logical and currency are all accepted as column types.
    con.Execute(QStringLiteral("create table [Log] ([Nr] autoincrement, [Msg] memo, [Ok] logical, [Amount] currency)"));
    con.Execute(QStringLiteral("insert into Log (Msg) values ('a'), ('b')"));
    con.Execute(QStringLiteral("insert into Log (Nr, Msg) values (10, 'c')"));
    con.Execute(QStringLiteral("insert into Log (Msg) values ('d')"));
    // An explicit 10 moves the counter, so the next generated number is 11: 1, 2, 10, 11.
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(Nr) from (select Nr from Log order by rowid)")), "1,2,10,11");
}

// An auto-numbered key counts 1, 2, 3 whether the key comes with the table or later, for rows
// inserted through SQL and through a dataset's post.
TEST_F(Engine, AutoNumberedKeysCount)
{
    // These are the three ways the key can arrive: in the create statement, through a later "with
    // primary" index, or through an added constraint on a counter column.
    const char *const schemas[] = {
        "create table [Log] ([Nr] autoincrement not null primary key, [Msg] memo)",
        "create table [Log] ([Nr] autoincrement not null, [Msg] memo); create index pk on [Log] ([Nr]) with primary",
        "create table [Log] ([Nr] counter, [Msg] memo); alter table [Log] add constraint pk primary key ([Nr])",
    };
    // Each round drops Log at its end, so the next schema starts from an empty database.
    for (const char *schema : schemas) {
        SCOPED_TRACE(schema);
        con.Execute(QString::fromUtf8(schema));
        con.Execute(QStringLiteral("insert into Log (Msg) values ('a')"));
        con.Execute(QStringLiteral("insert into Log (Msg) values ('b')"));
        SqlQuery q;
        q.Connection = &con;
        q.SetSQL(QStringLiteral("select * from Log"));
        q.Open();
        q.Append();
        q.FieldByName(QStringLiteral("Msg"))->SetAsString(QStringLiteral("c"));
        // A row posted through a dataset gets its number from the engine, and the number is read
        // back into the field, so Nr shows 3 right after Post.
        q.Post();
        EXPECT_EQ(q.FieldByName(QStringLiteral("Nr"))->AsInteger(), 3);
        q.Close();
        EXPECT_EQ(scalar(QStringLiteral("select group_concat(Nr) from (select Nr from Log order by rowid)")), "1,2,3");
        // Exactly one trigger must exist per schema, and dropping the table at the end of the
        // round removes it with the table.
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from sqlite_master where type = 'trigger'")), "1");
        // Generated numbers are still key values, so reusing 2 is rejected.
        EXPECT_THROW(con.Execute(QStringLiteral("insert into Log (Nr, Msg) values (2, 'twice')")), DbError);
        con.Execute(QStringLiteral("drop table Log"));
    }
}

// One table of conditions, run through the engine and through the client filter: both
// ignore letter case for all of Unicode and select the same rows.
TEST_F(Engine, TextComparisonsMatchTheClientFilter)
{
    // Two statements in one Execute call are split and run in order.
    con.Execute(QStringLiteral("create table T ([Id] integer not null, [Title] varchar(50), [Tag] memo);"
                               "create index pk on [T] ([Id]) with primary"));
    // The rows differ only in letter case, so that each condition shows whether case is ignored.
    const char *const rows[][2] = {{"Rechnung", "büro"}, {"rechnung", "BÜRO"}, {"Apfel", "Büro"},
                                   {"apfel", "küche"}, {"Birne", "KÜCHE"}, {"Ärger", "bürokratie"}};
    for (int i = 0; i < 6; ++i)
        con.Execute(QStringLiteral("insert into T values (?, ?, ?)"),
                    {i + 1, QString::fromUtf8(rows[i][0]), QString::fromUtf8(rows[i][1])});
    struct Case { const char *condition, *ids; };
    // For example, "[Title] >= 'B'" selects Rechnung, rechnung, Birne and Ärger, which gives
    // 1,2,5,6. Apfel and apfel fall below B whatever their case.
    const Case cases[] = {
        {"[Title] = 'rechnung'", "1,2"},
        {"[Tag] = 'büro'", "1,2,3"},
        {"[Tag] <> 'KÜCHE'", "1,2,3,6"},
        {"[Title] < 'b'", "3,4"},
        {"[Title] >= 'B'", "1,2,5,6"},
        {"[Title] <= 'APFEL'", "3,4"},
        {"[Title] > 'rechnung'", "6"},                 // letters beyond ASCII come after z
        {"[Tag] like 'BÜRO%'", "1,2,3,6"},
    };
    SqlQuery q;
    q.Connection = &con;
    q.SetSQL(QStringLiteral("select * from T order by Id"));
    q.Open();
    for (const Case &c : cases) {
        const QString condition = QString::fromUtf8(c.condition);
        // group_concat over no rows gives NULL, so ifnull turns it into an empty string to compare
        // with an empty id list. The same condition text is used as the filter below.
        const QString engine = scalar(QStringLiteral("select ifnull(group_concat(Id), '') from (select Id from T where ")
                                      + condition + QStringLiteral(" order by Id)"));
        // The dataset holds every row of T, and the filter is evaluated on the client, so it must
        // choose the same ids as the engine.
        q.SetFilter(condition);
        q.SetFiltered(true);
        QStringList ids;
        for (q.First(); !q.Eof(); q.Next())
            ids << q.FieldByName(QStringLiteral("Id"))->AsString();
        EXPECT_EQ(engine, QString::fromUtf8(c.ids)) << c.condition;
        EXPECT_EQ(ids.join(QLatin1Char(',')), QString::fromUtf8(c.ids)) << c.condition;
    }
    // Order and keys ignore letter case too.
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(Id) from (select Id from T order by Title, Id)")), "3,4,5,1,2,6");
    con.Execute(QStringLiteral("create table K ([Name] varchar(20) not null); create index pk on [K] ([Name]) with primary"));
    con.Execute(QStringLiteral("insert into K values ('Müller')"));
    // The key column compares without case, so MÜLLER counts as a duplicate of Müller.
    EXPECT_THROW(con.Execute(QStringLiteral("insert into K values ('MÜLLER')")), DbError);
}

TEST_F(Engine, BadStatementsReportTheEngineMessageAndChangeNothing)
{
    con.Execute(QStringLiteral("create table T (A integer)"));
    con.Execute(QStringLiteral("insert into T values (1)"));
    struct Case { const char *sql, *message; };
    // A syntax error keeps the engine's own English text, while a missing table or column is
    // reported in the program's German wording with the name quoted.
    const Case cases[] = {
        {"selekt * from T", "syntax error"},
        {"select * from Nope", "fehlt die Tabelle \"Nope\""},
        {"update T set Missing = 2", "fehlt die Spalte \"Missing\""},
        {"insert into T values (2); insert into T values (", "incomplete input"},
    };
    for (const Case &c : cases) {
        try {
            con.Execute(QString::fromUtf8(c.sql));
            ADD_FAILURE() << "accepted " << c.sql;
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
    // The first statement of the last case ran before the second failed: statements run one by one.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T")), "2");
}

TEST(EngineFiles, FilesThatAreNoDatabaseAreRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    struct Case { const char *name; QByteArray content; };
    // The byte pattern is deterministic, so a failure can be repeated with the same content.
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    // Each case is a file that exists but is not a database: an empty file, delimited text,
    // patterned bytes, and a file holding only the first bytes of a database header.
    const Case cases[] = {
        {"empty.mdb", QByteArray()},
        {"text.mdb", QByteArray("Id;Title\r\n1;Home\r\n")},
        {"random.mdb", random},
        {"short.mdb", QByteArray("SQLite format 3")},
    };
    for (const Case &c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        SqlConnection con;
        // The Jet-style connection string is accepted, and its Data Source names the file to open.
        con.ConnectionString = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file;
        try {
            con.Open();
            ADD_FAILURE() << "opened " << c.name;
        } catch (const DbError &e) {
            // The error must name the path of the file that was refused.
            EXPECT_TRUE(e.message().contains(file)) << e.what();
        }
        EXPECT_FALSE(con.Connected());
        // After the failed open the file must hold exactly what was written, and no -wal side file
        // may appear next to it.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.content) << c.name;
        f.close();
        EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    }
    SqlConnection missing;
    // The ODBC form with DBQ is also read, and opening a file that does not exist fails without
    // creating it.
    missing.ConnectionString = QStringLiteral("DRIVER=Microsoft Access Driver (*.mdb); DBQ=") + dir.filePath(QStringLiteral("none.mdb")) + QStringLiteral(";");
    EXPECT_THROW(missing.Open(), DbError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.mdb"))));
}

TEST(EngineFiles, ServerConnectionTextsNameTheServer)
{
    struct Case { const char *text, *server; };
    // Each connection string points at a server instead of a file. Opening fails, and the message
    // must name the kind of server.
    const Case cases[] = {
        {"DRIVER={MySQL ODBC 5.1 Driver};SERVER=localhost;DATABASE=x;", "MySQL"},
        {"Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=x", "SQL Server"},
        {"DRIVER=Firebird/InterBase(r) driver;DBNAME=x.fdb", "Firebird"},
    };
    for (const Case &c : cases) {
        SqlConnection con;
        con.ConnectionString = QString::fromUtf8(c.text);
        try {
            con.Open();
            ADD_FAILURE() << c.text;
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.server))) << e.what();
        }
    }
}

TEST_F(Engine, WritesWalAndCompactsIntoACopy)
{
    // The fixture's database is in WAL mode.
    EXPECT_EQ(scalar(QStringLiteral("pragma journal_mode")), "wal");
    con.Execute(QStringLiteral("create table T (A integer)"));
    const QString copy = dir.filePath(QStringLiteral("~temp~info.mdb"));
    // The compacted copy is opened by a second connection, and it must still hold the table and
    // its single column.
    con.CompactInto(copy);
    SqlConnection other;
    other.ConnectionString = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + copy;
    other.Open();
    EXPECT_EQ(other.TableNames(), QStringList{"T"});
    EXPECT_EQ(other.FieldNames(QStringLiteral("T")), QStringList{"A"});
}

} // namespace
