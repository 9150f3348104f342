// Duplicating, copying and pasting records, and the bulk value changes.
#include "toolkitfixture.h"

#include "platform/error.h"
#include "toolkit/copypaste.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class CopyPasteTest : public EngineFixture
{
protected:
    // Chains to EngineFixture::SetUp first, so the engine and the Info table exist before the two
    // rows are inserted.
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The first row carries each kind of value the tests check: a memo with a CR LF line
        // break, a timestamp and two bytes of binary Content. The second row has Oid 1 and leaves
        // Note, Date and Content null, and the clipboard test expects these as empty columns.
        con.Execute(QStringLiteral(
            "insert into Info (Id, Oid, Title, Note, Date, Content) values (1, 0, 'Home', 'Zeile1' || char(13,10) || 'Zeile2',"
            " '2011-12-31 14:05:00', x'01AB');"
            "insert into Info (Id, Oid, Title, Tag) values (2, 1, 'ToDo', 'a;b')"));
        // q stays open over these two rows. A test that deletes rows must close and reopen q, or
        // refresh it, before q shows the change.
        q = open(QStringLiteral("select * from Info order by Id"));
    }
    std::unique_ptr<SqlQuery> q;
};

// DuplicateRecord returns the number of fields it copied and leaves the dataset in Insert state
// without posting. The table still holds two rows until Post. Every field of the query is
// writable, so the count equals FieldCount.
TEST_F(CopyPasteTest, DuplicateCopiesEveryWritableFieldIntoAnUnpostedRecord)
{
    EXPECT_EQ(DuplicateRecord(q.get()), q->FieldCount());
    EXPECT_EQ(q->State(), DataSetState::Insert);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Title"))->AsString(), "Home");
    EXPECT_EQ(q->FieldByName(QStringLiteral("Content"))->AsBytes(), QByteArray("\x01\xAB", 2));
    EXPECT_EQ(count(), 2);   // not posted
    // Cancel drops the unposted copy, so the dataset returns to Browse before the second half of
    // the test.
    q->Cancel();

    // Of the three fields, only Free is counted. Key is an AutoInc field and Fixed is marked
    // read-only, so DuplicateRecord returns 1.
    MemDataSet m;
    m.AddFieldDef(QStringLiteral("Key"), ftAutoInc);
    m.AddFieldDef(QStringLiteral("Fixed"), ftString, 10);
    m.AddFieldDef(QStringLiteral("Free"), ftString, 10);
    m.CreateDataSet();
    m.Append();
    m.FieldByName(QStringLiteral("Free"))->SetValue(QStringLiteral("f"));
    m.Post();
    // ReadOnly is set only after the row has been posted, so it affects the copy and not the
    // appended record.
    m.FieldByName(QStringLiteral("Fixed"))->ReadOnly = true;
    EXPECT_EQ(DuplicateRecord(&m), 1);
    EXPECT_EQ(m.FieldByName(QStringLiteral("Free"))->AsString(), "f");
    m.Cancel();

    // A read-only dataset makes DuplicateRecord throw DbError. A closed dataset returns 0 without
    // throwing.
    m.ReadOnly = true;
    EXPECT_THROW(DuplicateRecord(&m), DbError);
    m.Close();
    EXPECT_EQ(DuplicateRecord(&m), 0);
}

TEST_F(CopyPasteTest, ClipboardRoundTrip)
{
    // The list leaves out Id on purpose, so the first paste below lacks the required key.
    const QString fields = QStringLiteral("Oid,Title,Note,Date,Content");
    // With 0 as the third argument, both records are copied. With 1 after Last below, only the
    // current record is copied.
    EXPECT_EQ(CopyRecordsToClipboard(q.get(), fields, 0), 2);
    const QString text = QGuiApplication::clipboard()->text();
    // The expected text has a heading line, tab delimiters and CR LF line ends. The memo's line
    // break is kept inside quotes, the date is written as dd.MM.yyyy hh:mm:ss and the bytes as 0x
    // followed by hex digits. Null values become empty columns.
    EXPECT_EQ(text, "Oid\tTitle\tNote\tDate\tContent\r\n"
                    "0\tHome\t\"Zeile1\r\nZeile2\"\t31.12.2011 14:05:00\t0x01AB\r\n"
                    "1\tToDo\t\t\t\r\n");
    // Copying walks every record, but the cursor is put back where it was.
    EXPECT_EQ(q->RecNo(), 1);   // back on the record it started on

    q->Last();
    EXPECT_EQ(CopyRecordsToClipboard(q.get(), QStringLiteral("Title"), 1), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Title\r\nToDo\r\n");

    // The saved two-record text goes back onto the clipboard, to be pasted into a table emptied on
    // the next lines.
    QGuiApplication::clipboard()->setText(text);
    con.Execute(QStringLiteral("delete from Info"));
    q->Close();
    // Close and Open reread the table, which is now empty.
    q->Open();
    // Each refused record adds two log entries, its message and then its line. Two refusals
    // therefore give 4 entries.
    EXPECT_EQ(PasteRecordsFromClipboard(q.get()), 0);   // Id is required and missing: both refused
    EXPECT_EQ(RecordErrorLog().size(), 4);
    // The log is cleared, so the next check sees only entries from the second paste.
    RecordErrorLog().clear();

    QString withIds = text;
    // An Id column is added to the heading, and Ids 5 and 6 go in front of the data lines. Each
    // pattern starts with "\n" and includes the title, so it only matches the start of the
    // intended line.
    withIds.replace(QLatin1String("Oid\t"), QLatin1String("Id\tOid\t"))
        .replace(QLatin1String("\n0\tHome"), QLatin1String("\n5\t0\tHome"))
        .replace(QLatin1String("\n1\tToDo"), QLatin1String("\n6\t1\tToDo"));
    QGuiApplication::clipboard()->setText(withIds);
    EXPECT_EQ(PasteRecordsFromClipboard(q.get()), 2);
    EXPECT_TRUE(RecordErrorLog().isEmpty());
    // A fresh query reads back what the paste posted, independent of q's buffer.
    auto back = open(QStringLiteral("select * from Info order by Id"));
    ASSERT_EQ(back->RecordCount(), 2);
    EXPECT_EQ(back->FieldByName(QStringLiteral("Id"))->AsInteger(), 5);
    EXPECT_EQ(back->FieldByName(QStringLiteral("Note"))->AsString(), "Zeile1\r\nZeile2");
    EXPECT_EQ(back->FieldByName(QStringLiteral("Date"))->AsDateTime(), QDateTime(QDate(2011, 12, 31), QTime(14, 5)));
    EXPECT_EQ(back->FieldByName(QStringLiteral("Content"))->AsBytes(), QByteArray("\x01\xAB", 2));
    // The second record had no Note or Date. Its empty columns come back as null, not as empty
    // strings.
    back->Next();
    EXPECT_TRUE(back->FieldByName(QStringLiteral("Note"))->IsNull());
    EXPECT_TRUE(back->FieldByName(QStringLiteral("Date"))->IsNull());
}

TEST_F(CopyPasteTest, PasteReadsColumnsFromTheFirstLine)
{
    // fieldList is empty when the first line names the columns. titles is the comma-joined Title
    // of the added rows in Id order, and added is the count PasteRecords returns.
    struct Case { QStringList lines; const char *fieldList; int added; const char *titles; };
    const Case cases[] = {
        // The first line's delimiter holds for every line, tabs in later lines included.
        {{"Id;Title", "10;a\tb", "", "11;c"}, "", 2, "a\tb,c"},
        // A line with more or fewer values than columns is refused: its values would fill the
        // wrong fields.
        {{"Id|Title", "12|d|extra", "13", "18|i"}, "", 1, "i"},
        // A quoted value holds the delimiter and line breaks; its record goes on over lines.
        {{"Id;Title", "19;\"j;k\"", "20;\"l", "m\"", "21;n"}, "", 3, "j;k,l\r\nm,n"},
        // Columns that name no field are skipped; "->" names the field a column fills.
        {{"Id,Name->Title,Junk", "14,e,x"}, "", 1, "e"},
        // A field list names the columns by position; columns beyond its end are skipped.
        {{"Id,Title,Note", "17,h,n"}, "Id", 0, ""},
        {{"x,y", "15,f"}, "Id;Name->Title", 1, "f"},
        // No column names a field: nothing happens.
        {{"x,y", "16,g"}, "", 0, ""},
        {{}, "", 0, ""},
    };
    for (const Case &c : cases) {
        // Rows above Id 2 are removed before each case, so each case's additions are counted on
        // their own. Close and Open make q see the deletion.
        con.Execute(QStringLiteral("delete from Info where Id > 2"));
        q->Close();
        q->Open();
        // The failure message joins the case's lines with "/", so a failing case can be told apart
        // from the others.
        EXPECT_EQ(PasteRecords(c.lines, q.get(), QLatin1String(c.fieldList)), c.added) << c.lines.join('/').toStdString();
        auto added = open(QStringLiteral("select * from Info where Id > 2 order by Id"));
        QStringList titles;
        for (added->First(); !added->Eof(); added->Next())
            titles << added->FieldByName(QStringLiteral("Title"))->AsString();
        EXPECT_EQ(titles.join(QLatin1Char(',')), QLatin1String(c.titles)) << c.lines.join('/').toStdString();
    }
    // Controls must be enabled again after every case, including cases with refused lines or no
    // work at all.
    EXPECT_FALSE(q->ControlsDisabled());
}

// "kein Datum" is no date, so that value is cleared and record 20 is still posted. Id 1 already
// exists and "21;;" is refused as well, so two records give four log entries, and the bad date
// adds none.
TEST_F(CopyPasteTest, RejectedLinesGoToTheLogAfterTheirMessage)
{
    const QStringList lines{QStringLiteral("Id;Title;Date"), QStringLiteral("20;ok;kein Datum"),
                            QStringLiteral("1;duplicate key;"), QStringLiteral("21;;")};
    EXPECT_EQ(PasteRecords(lines, q.get()), 1);
    ASSERT_EQ(RecordErrorLog().size(), 4);
    // Odd log positions hold the raw refused lines, each after its message.
    EXPECT_EQ(RecordErrorLog().at(1), "1;duplicate key;");
    EXPECT_EQ(RecordErrorLog().at(3), "21;;");
    // No pending insert is left behind after a refused record.
    EXPECT_EQ(q->State(), DataSetState::Browse);
    auto added = open(QStringLiteral("select * from Info where Id = 20"));
    ASSERT_EQ(added->RecordCount(), 1);
    EXPECT_TRUE(added->FieldByName(QStringLiteral("Date"))->IsNull());   // not a date: cleared
    // 3 is the two fixture rows plus record 20.
    EXPECT_EQ(count(), 3);
}

TEST_F(CopyPasteTest, RefusedValueIsLoggedWithItsOwnReason)
{
    // At 300 characters the title is over the 255 limit named in the expected message. The whole
    // record is refused, and record 31 is still added.
    const QString longTitle(300, QLatin1Char('x'));
    const QStringList lines{QStringLiteral("Id;Title;Sort"), QStringLiteral("30;") + longTitle + QStringLiteral(";1"),
                            QStringLiteral("31;ok;2")};
    EXPECT_EQ(PasteRecords(lines, q.get()), 1);
    ASSERT_EQ(RecordErrorLog().size(), 2);
    // The log entry names the field and both lengths; the refused line follows at position 1.
    EXPECT_EQ(RecordErrorLog().at(0), "Feld 'Title': Text zu lang (300 Zeichen, höchstens 255)");
    EXPECT_EQ(RecordErrorLog().at(1), lines.at(1));
    EXPECT_EQ(q->State(), DataSetState::Browse);
    EXPECT_EQ(count(), 3);
}

TEST(BulkValues, SetFieldValuesVisitsTheViewOnce)
{
    auto ds = KindsTable();
    // Ids run from 1 to 5 and Done is true for the even ones, so the filter below keeps Ids 1, 3
    // and 5.
    for (int i = 1; i <= 5; ++i)
        AddRow(*ds, {{"Id", i}, {"Done", i % 2 == 0}});
    ds->SetFilter(QStringLiteral("[Done] = false"));
    ds->SetFiltered(true);
    ASSERT_EQ(ds->RecordCount(), 3);

    // Records stay in the view: the cursor moves on.
    EXPECT_EQ(SetFieldValues(ds.get(), QStringLiteral("Title=x;Amount=1,5")), 3);
    // Records leave the view: the one taking its place is next; still three in all.
    EXPECT_EQ(SetFieldValues(ds.get(), QStringLiteral("Done=ja~Title=y=z")), 3);
    // All three records now have Done set, so none is left in the filtered view, yet each was
    // changed exactly once.
    EXPECT_EQ(ds->RecordCount(), 0);
    ds->SetFiltered(false);
    QStringList titles;
    for (ds->First(); !ds->Eof(); ds->Next())
        titles << ds->FieldByName(QStringLiteral("Title"))->AsString() + QLatin1Char('/')
                      + ds->FieldByName(QStringLiteral("Amount"))->AsString();
    // In Id order without the filter, the odd rows hold Title y and Amount 1,5. The even rows were
    // never visited and stay empty.
    EXPECT_EQ(titles.join(QLatin1Char(',')), "y/1,5,/,y/1,5,/,y/1,5");
    // An unknown field name changes no record and returns 0.
    EXPECT_EQ(SetFieldValues(ds.get(), QStringLiteral("Nope=1")), 0);
    EXPECT_FALSE(ds->ControlsDisabled());
    ds->Close();
    // A closed dataset returns 0.
    EXPECT_EQ(SetFieldValues(ds.get(), QStringLiteral("Title=x")), 0);
}

TEST(BulkValues, ReplaceInField)
{
    // ReplaceInField returns the number of records it changed. With part true, only the first
    // occurrence is replaced ("abcab" becomes "xycab"). With part false, the whole value must
    // equal the search text.
    struct Case { const char *value; const char *search, *replacement; bool part; const char *result; int changed; };
    const Case cases[] = {
        {"abcab", "ab", "xy", true, "xycab", 1},
        {"abcab", "ab", "xy", false, "abcab", 0},
        {"ab", "ab", "xy", false, "xy", 1},
        {"AB", "ab", "xy", true, "AB", 0},   // letter case counts
        {"ab", "ab", "ab", true, "ab", 0},
        {"ab", "", "x", true, "ab", 0},
    };
    for (const Case &c : cases) {
        auto ds = KindsTable();
        // The tested value sits between two other rows. The cursor starts on row 3, so the test
        // can check that it is restored.
        AddRow(*ds, {{"Title", "other"}});
        AddRow(*ds, {{"Title", c.value}});
        AddRow(*ds, {{"Title", "last"}});
        ds->SetRecNo(3);
        EXPECT_EQ(ReplaceInField(ds.get(), QStringLiteral("Title"), QLatin1String(c.search), QLatin1String(c.replacement), c.part),
                  c.changed) << c.value << " " << c.search;
        EXPECT_EQ(ds->RecNo(), 3);
        ds->SetRecNo(2);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("Title"))->AsString(), QLatin1String(c.result)) << c.value << " " << c.search;
    }
}

TEST(TextLines, LineEnds)
{
    // CR LF, LF and CR each end a line.
    EXPECT_EQ(TextToLines(QStringLiteral("a\r\nb\nc\rd")), (QStringList{"a", "b", "c", "d"}));
    // Empty lines in the middle are kept, but a final line end adds no empty line.
    EXPECT_EQ(TextToLines(QStringLiteral("a\r\n\r\nb\r\n")), (QStringList{"a", "", "b"}));
    // A null string gives an empty list.
    EXPECT_EQ(TextToLines(QString()), QStringList());
}

} // namespace
