// The database library: create statements for the four dialects, the engine map, dialect
// detection, statements, queries, counts and the schema text of the info store.
#include "data/adolib.h"

#include "common/texthelpers.h"
#include "platform/error.h"
#include "support/scripted.h"
#include "support/tempdir.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Separator the create statements use between lines; the info store's statement is split on it so
// each line is compared on its own.
const QString CRLF = QStringLiteral("\r\n");

QStringList lines(std::initializer_list<const char *> l)
{
    // Keeps order and empty strings, which the schema text needs to separate sections.
    QStringList out;
    for (const char *s : l)
        out << QString::fromUtf8(s);
    return out;
}

// The schema text of the info store.
QStringList infoSchema()
{
    // Section layout: [DBVersion], [Tables] naming the four tables, then for each table a section
    // of field lines "name,type,size,constraint" and an idx_ section of "name,kind,fields" lines.
    // A section runs up to the next bracketed header, as the ReadSection test shows, so the empty
    // lines are dropped only when the reader is told to drop them.
    return lines({"[DBVersion]", "DBVersion=3", "", "[Tables]", "Info", "InfoCat", "InfoRel", "Ini", "",
                  "[Info]", "Id,integer,,not null", "Oid,integer", "Title,varchar,255,not null", "Sort,integer",
                  "Content,blob", "Text,memo", "Note,memo", "Date,datetime", "DateMut,datetime", "Uid,varchar,20",
                  "Status,varchar,3", "Cat,integer", "Link,varchar,255", "Tag,memo", "Img,blob", "",
                  "[idx_Info]", "idx_Info,p,Id", "", "[InfoCat]", "Id,integer", "Oid,integer", "Title,varchar,50", "",
                  "[idx_InfoCat]", "idx_InfoCat,p,Id", "", "[InfoRel]", "Oid,integer", "Mid,integer", "Status,varchar,3", "",
                  "[idx_InfoRel]", "idx_InfoRel,p,Oid,Mid", "", "[Ini]", "Name,varchar,60,not null", "Value,varchar,255", "",
                  "[idx_Ini]", "idx_Ini,p,Name", ""});
}

TEST(ADOLibSchema, CreateTableForEachDialect)
{
    // MySQL statements carry this table option text after the closing bracket; the other dialects
    // add nothing.
    const QString myOpt = QStringLiteral(" ENGINE=MyISAM DEFAULT CHARSET=latin1 COLLATE=latin1_german1_ci");
    struct Case { const char *dialect; QStringList fields; QString expected; };
    // The cases show the field-line rules: quotes per dialect ([ ] for Acc, backticks for MySQL,
    // double quotes for SQL and FBD), lines starting with // and empty lines are dropped, text
    // after // is cut off, a leading number or blank item is skipped ("3,Sort,integer" gives
    // [Sort]), a size may stand inside the type item, and boolean, memo, blob, image, autoinc,
    // date, float and double are mapped per dialect.
    const Case cases[] = {
        {"Acc", lines({"Name,varchar,60,not null", "Value,varchar,255"}),
         "create table T (\r\n [Name] varchar(60) not null,\r\n [Value] varchar(255)\r\n)"},
        {"MySQL", lines({"Name,varchar,60,not null", "Value,varchar,255"}),
         "create table T (\r\n `Name` varchar(60) not null,\r\n `Value` varchar(255)\r\n)" + myOpt},
        {"Acc", lines({"// comment first", "3,Sort,integer", "Title,varchar(80),not null // trailing", "", "  ,Flag,boolean"}),
         "create table T (\r\n [Sort] integer,\r\n [Title] varchar(80) not null,\r\n [Flag] logical\r\n)"},
        {"MySQL", lines({"Flag,boolean", "Pic,image", "Body,memo", "Nr,autoinc", "Blob,blob"}),
         "create table T (\r\n `Flag` tinyint(1),\r\n `Pic` blob,\r\n `Body` text,\r\n `Nr` int(11) auto_increment,\r\n `Blob` blob\r\n)" + myOpt},
        {"SQL", lines({"Flag,boolean", "D,date", "X,double", "M,memo", "B,blob", "Id,integer,,not null"}),
         "create table T (\r\n \"Flag\" logical,\r\n \"D\" datetime,\r\n \"X\" float,\r\n \"M\" text,\r\n \"B\" image,\r\n \"Id\" integer not null\r\n)"},
        {"FBD", lines({"D,datetime", "M,memo", "X,double", "F,float"}),
         "create table T (\r\n \"D\" timestamp,\r\n \"M\" varchar(32000),\r\n \"X\" float,\r\n \"F\" float\r\n)"},
        {"Acc", lines({"F,float", "A,autoinc", "B,blob", "D,date"}),
         "create table T (\r\n [F] double,\r\n [A] autoincrement,\r\n [B] image,\r\n [D] date\r\n)"},
    };
    // A fresh TADOLib for each case, so no map entry of an earlier dialect carries over.
    for (const Case &c : cases) {
        TADOLib lib;
        // Must come before getCreateTable: it sets the quote characters and the type map the
        // statement is built from.
        lib.CreaEngMap(QString::fromLatin1(c.dialect));
        EXPECT_EQ(lib.getCreateTable(QStringLiteral("T"), c.fields), c.expected) << c.dialect;
    }

    // The statement of the info store's table of entries, line by line.
    TADOLib lib;
    lib.CreaEngMap(QStringLiteral("Acc"));
    QStringList section;
    // Fourth argument true clears the output first, fifth false drops empty lines, as the
    // ReadSection test shows; the section ends at "[idx_Info]".
    ASSERT_TRUE(ReadSection(infoSchema(), section, QStringLiteral("Info"), true, false));
    // In Acc, blob becomes image and memo stays memo; sizes come from the third item, so
    // "Title,varchar,255,not null" gives " [Title] varchar(255) not null,".
    EXPECT_EQ(lib.getCreateTable(QStringLiteral("Info"), section).split(CRLF),
              lines({"create table Info (", " [Id] integer not null,", " [Oid] integer,", " [Title] varchar(255) not null,",
                     " [Sort] integer,", " [Content] image,", " [Text] memo,", " [Note] memo,", " [Date] datetime,",
                     " [DateMut] datetime,", " [Uid] varchar(20),", " [Status] varchar(3),", " [Cat] integer,",
                     " [Link] varchar(255),", " [Tag] memo,", " [Img] image", ")"}));
}

TEST(ADOLibSchema, CreateIndexForEachDialectAndKind)
{
    struct Case { const char *dialect, *line, *expected; };
    // Kinds p, i and u give primary, plain and unique indexes. Acc adds "with primary"; SQL and
    // FBD make the key an added constraint; MySQL adds every kind through alter table. Field items
    // are trimmed, empty ones dropped, and "desc" stays after the quoted name. An empty dialect
    // gives unquoted names, but an unknown one, and any line without name, kind or fields or with
    // another kind, gives an empty string.
    const Case cases[] = {
        {"Acc", "idx_Ini,p,Name", "create index idx_Ini on [Ini] ([Name]) with primary"},
        {"Acc", "i1,i,Title desc, Oid ", "create index i1 on [Ini] ([Title] desc,[Oid])"},
        {"Acc", "u1,u,Name", "create unique index u1 on [Ini] ([Name])"},
        {"SQL", "pk,p,A,B", "alter table \"Ini\" add constraint pk primary key (\"A\",\"B\")"},
        {"SQL", "i1,i,A", "create index i1 on \"Ini\" (\"A\")"},
        {"FBD", "pk,p,A", "alter table \"Ini\" add constraint pk primary key (\"A\")"},
        {"FBD", "u1,u,A", "create unique index u1 on \"Ini\" (\"A\")"},
        {"", "pk,p,A", "alter table Ini add constraint pk primary key (A)"},
        {"MySQL", "idx_Ini,p,Name", "alter table `Ini` add primary key idx_Ini (`Name`)"},
        {"MySQL", "i1,i,A,,B", "alter table `Ini` add index i1 (`A`,`B`)"},
        {"MySQL", "u1,u,A desc", "alter table `Ini` add unique index u1 (`A` desc)"},
        {"Acc", "x1,x,A", ""},        // unknown kind
        {"Acc", "x1,p", ""},          // no fields
        {"Acc", ",p,A", ""},          // no name
        {"Acc", "x1,,A", ""},         // no kind
        {"Other", "x1,p,A", ""},      // unknown dialect
    };
    for (const Case &c : cases) {
        TADOLib lib;
        lib.CreaEngMap(QString::fromLatin1(c.dialect));
        EXPECT_EQ(lib.getCreateIndex(QStringLiteral("Ini"), QString::fromLatin1(c.line)), QString::fromLatin1(c.expected))
            << c.dialect << " " << c.line;
    }
    TADOLib lib;
    lib.CreaEngMap(QStringLiteral("Acc"));
    // An empty table name gives an empty statement as well.
    EXPECT_EQ(lib.getCreateIndex(QString(), QStringLiteral("i,p,A")), "");
}

TEST(ADOLibSchema, EngineMapKeepsForeignEntriesOnlyForTheSameEngine)
{
    TADOLib lib;
    lib.CreaEngMap(QStringLiteral("MySQL"));
    EXPECT_EQ(lib.SQLDialect, "MySQL");
    EXPECT_EQ(lib.FieldStart, "`");
    EXPECT_EQ(lib.FieldEnd, "`");
    // The map lines are "name=value"; both lookups compare names ignoring case.
    EXPECT_EQ(lib.EngValue(QStringLiteral("LOGICAL")), "tinyint(1)");   // names ignore case
    // MySQL has no blob entry, so "Blob,blob" stays blob in the create statement, while image is
    // mapped to blob.
    EXPECT_FALSE(lib.HasEngValue(QStringLiteral("blob")));
    lib.EngMap << QStringLiteral("money=decimal(12,2)");
    // "*" rebuilds for the current engine and keeps lines added to EngMap, so money is still
    // found.
    lib.CreaEngMap(QStringLiteral("*"));
    EXPECT_EQ(lib.EngValue(QStringLiteral("money")), "decimal(12,2)");
    // Switching to another engine drops the added line together with the MySQL types.
    lib.CreaEngMap(QStringLiteral("Acc"));
    EXPECT_FALSE(lib.HasEngValue(QStringLiteral("money")));
    EXPECT_FALSE(lib.HasEngValue(QStringLiteral("logical")));
    EXPECT_EQ(lib.EngValue(QStringLiteral("Engine")), "Acc");
    EXPECT_EQ(lib.FieldStart + lib.FieldEnd, "[]");
    lib.CreaEngMap(QStringLiteral("SQL"));
    EXPECT_EQ(lib.FieldStart + lib.FieldEnd, "\"\"");
    // An unknown dialect leaves only the Engine line and no quote characters.
    lib.CreaEngMap(QStringLiteral("Nope"));
    EXPECT_EQ(lib.FieldStart + lib.FieldEnd, "");
    EXPECT_EQ(lib.EngMap, QStringList{"Engine=Nope"});
}

TEST(ADOLibSchema, ReadSectionFindsSectionsIgnoringCase)
{
    // Sections a, B (header with trailing text), c (empty, followed at once by a header) and a
    // second b that must not be read.
    const QStringList src = lines({"[a]", "1", "", "  ", "[B] trailing text", "x", "", "y", "[c]", "[b]", "second"});
    QStringList out{QStringLiteral("kept")};
    // Headers match ignoring case and trailing text; with false, false the lines are appended to
    // "kept" and the empty line is dropped.
    EXPECT_TRUE(ReadSection(src, out, QStringLiteral("b"), false, false));
    EXPECT_EQ(out, (QStringList{"kept", "x", "y"}));   // the first section of that name only
    EXPECT_TRUE(ReadSection(src, out, QStringLiteral("B"), true, true));
    EXPECT_EQ(out, (QStringList{"x", "", "y"}));
    EXPECT_TRUE(ReadSection(src, out, QStringLiteral("c"), true, true));
    EXPECT_TRUE(out.isEmpty());
    // A missing section and a name that is not the whole bracketed text both give false.
    EXPECT_FALSE(ReadSection(src, out, QStringLiteral("zz"), true, true));
    EXPECT_FALSE(ReadSection(src, out, QStringLiteral("a]"), true, true));
}

class ADOLibDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sandbox path ends with a separator; each test gets a new empty database file.
        file = sandbox.path() + QStringLiteral("data/info.mdb");
        SqlConnection::CreateDatabase(file);
        // CreateAllTables takes its tables and indexes from DBCom, so the schema is put there
        // before any test creates tables.
        lib.DBCom = infoSchema();
    }
    // Reads column 0 of the first row of lib's own query, which QueryOpen leaves open on the
    // result.
    int count(const QString &sql)
    {
        lib.QueryOpen(sql, QString());
        return lib.ADOQuery->FieldAt(0)->AsInteger();
    }
    ProgramSandbox sandbox;
    QString file;
    SqlConnection con;
    TADOLib lib;
};

TEST_F(ADOLibDb, OpenCompletesFileNamesAndDetectsTheDialect)
{
    EXPECT_TRUE(lib.ADOOpen(&con, file, QString(), QString(), QString()));
    // A plain file name is completed to a driver text naming the Access driver, and the dialect
    // becomes Acc.
    EXPECT_EQ(lib.ConStr, "DRIVER=Microsoft Access Driver (*.mdb); DBQ=" + file + ";");
    EXPECT_EQ(lib.SQLDialect, "Acc");
    EXPECT_EQ(lib.ADOCon, &con);
    EXPECT_EQ(lib.FieldStart, "[");

    lib.Exclusive = true;
    // Exclusive adds ";Exclusive=1;" to the completed text.
    EXPECT_TRUE(lib.ADOOpen(&con, file, QString(), QString(), QString()));
    EXPECT_TRUE(lib.ConStr.endsWith(QLatin1String(";Exclusive=1;")));
    lib.Exclusive = false;

    // Reopening with an empty text keeps the connection and reads its text for the dialect.
    EXPECT_TRUE(lib.ADOOpen(&con, QString(), QString(), QString(), QString()));
    EXPECT_EQ(lib.SQLDialect, "Acc");

    // Each text is kept as given in ConStr, its dialect is set before the connect fails with
    // DbError, and con stays closed. Firebird or InterBase wins over MySQL in the same text; texts
    // naming neither, a Jet provider among them, give SQL.
    struct Case { QString text; const char *dialect; };
    const Case cases[] = {
        {file.left(file.size() - 3) + "MDB", "SQL"},   // extension test is case-sensitive: passed on unchanged
        {"DRIVER={MySQL ODBC 5.1 Driver};SERVER=h;DATABASE=d", "MySQL"},
        {"DRIVER=MySQL;Firebird", "FBD"},
        {"Provider=InterBase;Data Source=x.gdb", "FBD"},
        {"Provider=SQLOLEDB;Data Source=srv", "SQL"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + sandbox.path() + "missing.mdb", "SQL"},
    };
    for (const Case &c : cases) {
        EXPECT_THROW(lib.ADOOpen(&con, c.text, QString(), QString(), QString()), DbError) << c.text.toStdString();
        EXPECT_EQ(lib.SQLDialect, c.dialect) << c.text.toStdString();
        EXPECT_EQ(lib.ConStr, c.text);
        EXPECT_FALSE(con.Connected());
    }
    try {
        // The error message must name MySQL, so the user sees which kind of server was meant.
        lib.ADOOpen(&con, QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=h"), QString(), QString(), QString());
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("MySQL"))) << e.what();
    }
    // After the failed opens, ADOExec returns -1 instead of throwing.
    EXPECT_EQ(lib.ADOExec(QStringLiteral("select 1"), QString()), -1);   // not connected
}

TEST_F(ADOLibDb, CreatesTheInfoStoreTablesReadableByTheCommandLineTool)
{
    ASSERT_TRUE(lib.ADOOpen(&con, file, QString(), QString(), QString()));
    // An empty list creates every table of [Tables] with its indexes; true means something was
    // created.
    EXPECT_TRUE(lib.CreateAllTables(QString()));
    // Names come in alphabetical order, each followed by a comma.
    EXPECT_EQ(lib.GetTableNames(), "Info,InfoCat,InfoRel,Ini,");
    EXPECT_EQ(lib.GetFieldNames(QStringLiteral("Ini")), "Name,Value,");
    EXPECT_EQ(lib.getRecCt(QStringLiteral("Info")), 0);
    // getMaxId gives the largest value plus the step, an empty table counting as 0: 0 + 1 = 1
    // here, and 41 + 1 = 42 in a later test.
    EXPECT_EQ(lib.getMaxId(QStringLiteral("Info"), QStringLiteral("Id"), 1), 1);

    // Nothing is sent when every table exists.
    lib.Log = 2;
    EXPECT_FALSE(lib.CreateAllTables(QString()));
    EXPECT_FALSE(QFile::exists(sandbox.path() + QStringLiteral("data/log.txt")));
    lib.Log = 0;

    // Closed before the sqlite3 tool opens the same file.
    con.Close();
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        GTEST_SKIP() << "sqlite3 command-line tool not installed";
    QProcess p;
    // Lists the primary key columns of each table, showing that the p lines of the idx_ sections
    // became real keys.
    p.start(tool, {file, QStringLiteral("select m.name || ':' || group_concat(c.name) from sqlite_master m, "
                                        "pragma_table_info(m.name) c where m.type = 'table' and c.pk > 0 "
                                        "group by m.name order by m.name;")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"Info:Id", "InfoCat:Id", "InfoRel:Oid,Mid", "Ini:Name"}));
}

TEST_F(ADOLibDb, CreatesOnlyMissingTablesByWholeName)
{
    ASSERT_TRUE(lib.ADOOpen(&con, file, QString(), QString(), QString()));
    // A name list limits creation to those tables.
    lib.CreateAllTables(QStringLiteral("InfoCat"));
    EXPECT_EQ(lib.GetTableNames(), "InfoCat,");
    con.Execute(QStringLiteral("insert into InfoCat (Id) values (5)"));
    // Items are trimmed and empty ones skipped; "Info" does not count as found because "InfoCat"
    // exists.
    lib.CreateAllTables(QStringLiteral(" Info ,InfoCat,,Ini"));
    EXPECT_EQ(lib.GetTableNames(), "Info,InfoCat,Ini,");
    EXPECT_EQ(lib.getRecCt(QStringLiteral("InfoCat")), 1);   // existing table untouched
}

TEST_F(ADOLibDb, ExecRunsSectionsTranslatesAndLogs)
{
    ASSERT_TRUE(lib.ADOOpen(&con, file, QString(), QString(), QString()));
    lib.CreateAllTables(QStringLiteral("Ini"));
    // A section put into DBCom and run by its name: its lines, the empty one skipped, make one
    // statement, which inserts 2 rows.
    lib.DBCom << QStringLiteral("[Seed]") << QStringLiteral("insert into Ini (Name, Value)") << QString()
              << QStringLiteral("values ('a', '1'), ('b', '2')") << QStringLiteral("[Empty]");
    EXPECT_EQ(lib.ADOExec(QStringLiteral("Seed"), QString()), 2);
    // An empty section, an unknown name and blank text all give 0.
    EXPECT_EQ(lib.ADOExec(QStringLiteral("Empty"), QString()), 0);
    EXPECT_EQ(lib.ADOExec(QStringLiteral("NoSuchSection"), QString()), 0);
    EXPECT_EQ(lib.ADOExec(QStringLiteral("   "), QStringLiteral("*")), 0);

    // SqlChg holds "from=to" replacements; with "*" as the second argument "'one'" becomes "'1'",
    // so the update hits the row b... a, whose Value is '1', and gives 1.
    lib.SqlChg << QStringLiteral("TabX=Ini") << QStringLiteral("'one'='1'");
    EXPECT_EQ(lib.ADOExec(QStringLiteral("update TabX set Value = 'x' where Value = 'one'"), QStringLiteral("*")), 1);
    // With an empty second argument no replacement is made, and the table TabX does not exist.
    EXPECT_THROW(lib.ADOExec(QStringLiteral("update TabX set Value = 'y'"), QString()), DbError);   // untranslated
    // Only "TabX" in exactly that case is replaced.
    EXPECT_EQ(lib.getSql(QStringLiteral("TabX tabx")), "Ini tabx");   // case-sensitive

    lib.Log = 2;
    // The list form runs each statement and returns the sum, 1 + 1.
    EXPECT_EQ(lib.ADOExec(QStringList{QStringLiteral("delete from Ini where Name = 'a'"), QStringLiteral("delete from Ini where Name = 'b'")},
                          QString()),
              2);
    // The dialect name "Acc" also applies SqlChg, so the log shows the translated "select * from
    // Ini".
    EXPECT_TRUE(lib.QueryOpen(QStringLiteral("select * from TabX"), QStringLiteral("Acc")));
    QFile log(sandbox.path() + QStringLiteral("data/log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("delete from Ini where Name = 'a'\r\ndelete from Ini where Name = 'b'\r\nselect * from Ini\r\n"));

    ScriptedResponder answers;
    // Log 1 shows each statement as an information message, which the ScriptedResponder records.
    lib.Log = 1;
    lib.ADOExec(QStringLiteral("delete from Ini"), QString());
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_EQ(answers.messages[0].text, "delete from Ini");
    EXPECT_EQ(answers.messages[0].type, MsgType::Information);
}

TEST_F(ADOLibDb, QueriesCountsAndErrors)
{
    ASSERT_TRUE(lib.ADOOpen(&con, file, QString(), QString(), QString()));
    lib.CreateAllTables(QString());
    con.Execute(QStringLiteral("insert into Info (Id, Title) values (3, 'a'), (41, 'b')"));
    // Ids 3 and 41: step 1 gives 42, step 0 gives 41.
    EXPECT_EQ(lib.getMaxId(QStringLiteral("Info"), QStringLiteral("Id"), 1), 42);
    EXPECT_EQ(lib.getMaxId(QStringLiteral("Info"), QStringLiteral("Id"), 0), 41);
    EXPECT_EQ(lib.getRecCt(QStringLiteral("Info")), 2);
    // getMaxId and getRecCt leave lib's own query closed.
    EXPECT_FALSE(lib.ADOQuery->Active());

    SqlQuery own;
    // QueryOpen gives a caller's query lib's connection and opens it editable.
    EXPECT_TRUE(lib.QueryOpen(&own, QStringLiteral("select * from Info where Id=41"), QStringLiteral("*")));
    EXPECT_EQ(own.Connection, &con);
    EXPECT_EQ(own.FieldByName(QStringLiteral("Title"))->AsString(), "b");
    EXPECT_TRUE(own.CanModify());
    // A failed open throws and leaves the query inactive.
    EXPECT_THROW(lib.QueryOpen(&own, QStringLiteral("select * from Nope"), QString()), DbError);
    EXPECT_FALSE(own.Active());
    EXPECT_THROW(lib.getRecCt(QStringLiteral("Nope")), DbError);
    // Id 3 already exists, so the primary key refuses the insert.
    EXPECT_THROW(lib.ADOExec(QStringLiteral("insert into Info (Id, Title) values (3, 'dup')"), QString()), DbError);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Info")), 2);
    // Both rows have a NULL Oid, so 2 rows change; the bracketed name is accepted as written.
    EXPECT_EQ(lib.ADOExec(QStringLiteral("update [Info] set Oid=7 where Oid is null"), QStringLiteral("*")), 2);
}

TEST_F(ADOLibDb, ChangeCaptureReopensAfterAnInsertAndStaysOnTheRecord)
{
    ASSERT_TRUE(lib.ADOOpen(&con, file, QString(), QString(), QString()));
    lib.CreateAllTables(QStringLiteral("Ini"));
    con.Execute(QStringLiteral("insert into Ini values ('b', '2'), ('d', '4')"));
    TMyAdo capture;
    SqlQuery q;
    q.Name = QStringLiteral("qIni");
    int ownPosts = 0;
    SqlQuery other;
    other.AfterPost = [&ownPosts](DataSet &) { ++ownPosts; };
    capture.Assign(&other);
    // Assign puts its own handlers on the dataset, AfterEdit among them.
    EXPECT_TRUE(other.AfterEdit != nullptr);
    capture.Assign(&q);
    // Assigned before the query is opened.
    lib.QueryOpen(&q, QStringLiteral("select * from Ini order by Name"), QString());

    int opens = 0;
    // Attached after QueryOpen, so the first open is not counted.
    q.AfterOpen = [&opens](DataSet &) { ++opens; };
    q.Edit();
    // State is looked up by the dataset's Name: "0" while editing, "1" after Append, "0" again
    // after the post.
    EXPECT_EQ(capture.State(QStringLiteral("qIni")), "0");
    q.FieldByName(QStringLiteral("Value"))->SetAsString(QStringLiteral("22"));
    q.Post();
    EXPECT_EQ(opens, 0);   // an edit is not followed by a reopen

    q.Append();
    EXPECT_EQ(capture.State(QStringLiteral("qIni")), "1");
    q.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("c"));
    q.Post();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(capture.State(QStringLiteral("qIni")), "0");
    // Rows b, c, d in Name order: the new c is record 2.
    EXPECT_EQ(q.RecNo(), 2);   // reopened in the statement's order, on the new record
    EXPECT_EQ(q.FieldByName(QStringLiteral("Name"))->AsString(), "c");
    // Calls the handler that Assign left on the other dataset; it must still call the dataset's
    // own AfterPost.
    other.AfterPost(other);
    EXPECT_EQ(ownPosts, 1);   // a handler of the dataset's own is kept
}

// The way the info store uses the library: a rule run before every post asks the library's own
// query for the next free number while the dataset is being posted.
TEST_F(ADOLibDb, RulesBeforePostMayQueryThroughTheLibrary)
{
    ASSERT_TRUE(lib.ADOOpen(&con, file, QString(), QString(), QString()));
    lib.CreateAllTables(QString());
    SqlQuery info;
    info.Connection = &con;
    // Refuses blank titles. On insert, an Id already in the table is set to 0, and 0 is replaced
    // by the next free Id. The check runs through lib's own query, which is not the posting
    // dataset.
    info.BeforePost = [this](DataSet &ds) {
        if (ds.FieldByName(QStringLiteral("Title"))->AsString().trimmed().isEmpty())
            throw DbError(QStringLiteral("Titel fehlt!"));
        int n = ds.FieldByName(QStringLiteral("Id"))->AsInteger();
        if (ds.State() == DataSetState::Insert && n != 0
            && lib.QueryOpen(QStringLiteral("select * from Info where Id=") + QString::number(n), QStringLiteral("*"))
            && lib.ADOQuery->RecordCount() > 0)
            n = 0;
        if (n == 0)
            ds.FieldByName(QStringLiteral("Id"))->SetAsInteger(lib.getMaxId(QStringLiteral("Info"), QStringLiteral("Id"), 1));
    };
    // Each new row gets Oid 0 before the fields are typed in.
    info.OnNewRecord = [](DataSet &ds) { ds.FieldByName(QStringLiteral("Oid"))->SetAsInteger(0); };
    ASSERT_TRUE(lib.QueryOpen(&info, QStringLiteral("select * from Info"), QStringLiteral("*")));
    struct Case { int id; const char *title; int stored; };
    // Id 0 on an empty table gives 0 + 1 = 1; 500 is free and kept; 1 is taken, so max 500 + 1 =
    // 501; then 0 gives 501 + 1 = 502.
    const Case cases[] = {{0, "01 Home", 1}, {500, "frei", 500}, {1, "vergeben", 501}, {0, "weiter", 502}};
    for (const Case &c : cases) {
        info.Append();
        info.FieldByName(QStringLiteral("Id"))->SetAsInteger(c.id);
        info.FieldByName(QStringLiteral("Title"))->SetAsString(QString::fromUtf8(c.title));
        info.Post();
        EXPECT_EQ(info.FieldByName(QStringLiteral("Id"))->AsInteger(), c.stored) << c.title;
    }
    info.Append();
    info.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("   "));
    EXPECT_THROW(info.Post(), DbError);
    // The refused post leaves the row pending in insert; Cancel drops it, so 4 rows remain in the
    // table and in the dataset.
    EXPECT_EQ(info.State(), DataSetState::Insert);
    info.Cancel();
    EXPECT_EQ(lib.getRecCt(QStringLiteral("Info")), 4);
    EXPECT_EQ(info.RecordCount(), 4);
}

} // namespace
