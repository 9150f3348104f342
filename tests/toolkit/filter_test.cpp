// Date literals, filter conditions (checked against the dataset's filter evaluator and the
// engine), filters from typed values, and the record search.
#include "toolkitfixture.h"

#include "platform/error.h"
#include "support/scripted.h"
#include "toolkit/filter.h"

namespace {

// Afternoon has a time part; Midnight is the same day at 00:00, where literals drop the time.
const QDateTime Afternoon(QDate(2011, 12, 31), QTime(14, 5));
const QDateTime Midnight(QDate(2011, 12, 31), QTime(0, 0));

// Acc wraps yyyy-MM-dd in hashes, and MySQL and SQL wrap it in single quotes. MSSQL, in any case,
// writes quoted d/M/yyyy without leading zeros, so 3 February gives 3/2/2011. FBD or no dialect
// gives the bare text. The time is left out when withTime is false or the time is midnight, and an
// invalid QDateTime gives the fixed date #1899-12-30# in Acc.
TEST(DateLiterals, ByDialect)
{
    struct Case { bool withTime; const char *dialect; QDateTime value; const char *literal; };
    const Case cases[] = {
        {true, "Acc", Afternoon, "#2011-12-31 14:05:00#"},
        {true, "Acc", Midnight, "#2011-12-31#"},
        {false, "Acc", Afternoon, "#2011-12-31#"},
        {true, "MySQL", Afternoon, "'2011-12-31 14:05:00'"},
        {true, "SQL", Midnight, "'2011-12-31'"},
        {true, "MSSQL", Afternoon, "'31/12/2011 14:05:00'"},
        {false, "mssql", QDateTime(QDate(2011, 2, 3), QTime(0, 0)), "'3/2/2011'"},
        {true, "FBD", Afternoon, "2011-12-31 14:05:00"},
        {true, "", Midnight, "2011-12-31"},
        {true, "Acc", QDateTime(), "#1899-12-30#"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateTimeLiteral(c.withTime, QLatin1String(c.dialect), c.value), QLatin1String(c.literal)) << c.literal;
    // DateLiteral first reads the text as d.m.yyyy with an optional hh:mm; text it cannot read
    // falls back to the same fixed date as an invalid value.
    EXPECT_EQ(DateLiteral(QStringLiteral("no date"), true, QStringLiteral("Acc")), "#1899-12-30#");
    EXPECT_EQ(DateLiteral(QStringLiteral("31.12.2011 14:05"), true, QStringLiteral("Acc")), "#2011-12-31 14:05:00#");
}

// Three records in memory and the same three in the engine, so every condition can be run
// where it is meant to run.
class ConditionTest : public EngineFixture
{
protected:
    // Row 2 holds the apostrophe and the only note. Row 3 has no Amount, Price or Day but has a
    // blob. Only row 1 has a Price and Done set to true.
    void SetUp() override
    {
        EngineFixture::SetUp();
        mem = KindsTable();
        AddRow(*mem, {{"Id", 1}, {"Title", "Rechnung"}, {"Amount", 3.5}, {"Price", 12.5}, {"Done", true}, {"Day", Afternoon}});
        AddRow(*mem, {{"Id", 2}, {"Title", "O'Brien"}, {"Note", "x"}, {"Amount", 1.0}, {"Done", false},
                      {"Day", QDateTime(QDate(2012, 1, 1), QTime(0, 0))}});
        AddRow(*mem, {{"Id", 3}, {"Title", "Mahnung"}, {"Done", false}, {"Data", QByteArray("\x01", 1)}});
        // The engine table repeats the same rows, with 1 and 0 for the logical column and the
        // apostrophe doubled inside the literal.
        con.Execute(QStringLiteral(
            "create table Kinds ([Id] integer, [Title] varchar(50), [Note] memo, [Amount] double, [Price] currency,"
            " [Done] logical, [Day] datetime, [Data] image);"
            "insert into Kinds values (1, 'Rechnung', null, 3.5, 12.5, 1, '2011-12-31 14:05:00', null);"
            "insert into Kinds values (2, 'O''Brien', 'x', 1, null, 0, '2012-01-01 00:00:00', null);"
            "insert into Kinds values (3, 'Mahnung', null, null, null, 0, null, x'01')"));
        engine = open(QStringLiteral("select * from Kinds"));
    }
    // Filtering is switched off before the text is set and again after counting, so each count
    // starts and ends with all three records visible.
    int memMatches(const QString &condition)
    {
        mem->SetFiltered(false);
        mem->SetFilter(condition);
        mem->SetFiltered(true);
        const int n = mem->RecordCount();
        mem->SetFiltered(false);
        return n;
    }
    // Runs the condition as the where clause of a fresh query over the whole table and counts its
    // rows.
    int engineMatches(const QString &condition)
    {
        return open(QStringLiteral("select * from Kinds where ") + condition)->RecordCount();
    }
    std::unique_ptr<MemDataSet> mem;
    std::unique_ptr<SqlQuery> engine;
};

// An empty dialect builds a condition for the in-memory filter evaluator; any other dialect is
// checked against the engine. A matches value of -1 checks only the text, and an empty condition
// means the input was refused.
TEST_F(ConditionTest, BuildsConditionsThatTheFilterAndTheEngineAccept)
{
    struct Case { const char *field, *op, *value, *dialect, *condition; int matches; };
    // Star and question mark become like wildcards, apostrophes are doubled and MySQL also doubles
    // backslashes. Numbers must be written with a point, so 3,5 and +1 are refused while 1e0
    // passes, and a star after a number is dropped. Booleans become -1 or false by dialect. Dates
    // stay d.m.yyyy in quotes with the year widened to four digits, or take the dialect's literal.
    // Every condition ends with a blank.
    const Case cases[] = {
        {"Title", "=", "Rech*", "", "[Title] like 'Rech%' ", 1},
        {"Title", "=", "?ahnung", "", "[Title] like '_ahnung' ", 1},
        {"Title", "<", "N", "", "[Title] < 'N' ", 1},
        {"Title", "=", "O'Brien", "", "[Title] = 'O''Brien' ", 1},
        {"Title", "<>", "O'Brien", "Acc", "[Title] <> 'O''Brien' ", 2},
        {"Title", "=", "a\\b", "MySQL", "[Title] = 'a\\\\b' ", -1},
        {"Amount", "=", "3,5", "", "", 0},
        {"Amount", "=", "3.5", "", "[Amount] = 3.5 ", 1},
        {"Amount", ">=", "1*", "Acc", "[Amount] >= 1 ", 2},
        {"Amount", "=", "1e0", "", "[Amount] = 1e0 ", 1},
        {"Amount", "=", "+1", "", "", 0},
        {"Price", ">", "12", "", "[Price] > 12 ", 1},
        {"Note", "=", "null", "", "[Note] = null ", 2},
        {"Note", "=", "NULL", "Acc", "[Note] is NULL ", 2},
        {"Note", "<>", "null", "Acc", "[Note] is not null ", 1},
        {"Note", "=", "x*", "", "[Note] like 'x%' ", 1},
        {"Done", "=", "ja", "", "[Done] = -1 ", 1},
        {"Done", "=", "nein", "Acc", "[Done] = false ", 2},
        {"Day", "=", "31.12.2011 14:05:00", "", "[Day] = '31.12.2011 14:05:00' ", 1},
        {"Day", ">", "31.12.2011", "", "[Day] > '31.12.2011' ", 2},
        {"Day", ">", "31.12.11", "", "[Day] > '31.12.2011' ", 2},          // two-digit years: 00-49 are 20xx
        {"Day", "=", "31.12.11 14:05", "Acc", "[Day] = #2011-12-31 14:05:00# ", 1},
        {"Day", "=", "31.12.2011 14:05", "Acc", "[Day] = #2011-12-31 14:05:00# ", 1},
        {"Day", ">=", "01.01.2012", "FBD", "[Day] >= '2012-01-01' ", -1},
        {"Day", "=", "14:05", "", "", 0},
        {"Day", "=", "abc", "", "", 0},
        {"Data", "=", "0x01", "", "", 0},
        {"Nope", "=", "x", "", "", 0},
        {"Title", "=", "", "", "", 0},
        {"Title", "", "x", "", "", 0},
    };
    // Null text gives = null with no dialect, which the in-memory evaluator matches on both empty
    // notes. In Acc it gives is or is not null, keeping the case of the input. Time-only or
    // unreadable dates, blobs, unknown fields and an empty value or operator all give an empty
    // condition.
    for (const Case &c : cases) {
        const QString dialect = QLatin1String(c.dialect);
        // The cast gives both branches the common type DataSet, which the conditional operator
        // needs.
        DataSet *ds = dialect.isEmpty() ? static_cast<DataSet *>(mem.get()) : engine.get();
        const QString condition = FilterCondition(ds, QLatin1String(c.field), QLatin1String(c.op),
                                                  QString::fromUtf8(c.value), dialect);
        EXPECT_EQ(condition, QString::fromUtf8(c.condition)) << c.field << " " << c.op << " " << c.value;
        if (condition.isEmpty() || c.matches < 0)
            continue;
        if (dialect.isEmpty()) {
            EXPECT_EQ(memMatches(condition), c.matches) << condition.toStdString();
        } else {
            EXPECT_EQ(engineMatches(condition), c.matches) << condition.toStdString();
        }
    }
}

// With filtering off, AddFilter replaces the old text and switches filtering on, as the single
// matching record shows. With filtering on, the condition goes in front, joined by and. The old
// text is bracketed unless it is already one bracketed group, and a condition already in front is
// not added twice. An empty condition is accepted.
TEST_F(ConditionTest, AddFilterPutsTheConditionInFront)
{
    mem->SetFilter(QStringLiteral("Title like 'R%' or Title like 'M%'"));
    // Not filtered: the stale text is dropped.
    EXPECT_TRUE(AddFilter(mem.get(), QStringLiteral("[Id] = 3")));
    EXPECT_EQ(mem->Filter(), "[Id] = 3");
    EXPECT_EQ(mem->RecordCount(), 1);

    mem->SetFilter(QStringLiteral("Title like 'R%'"));
    EXPECT_TRUE(AddFilter(mem.get(), QStringLiteral("[Id] = 1")));
    EXPECT_EQ(mem->Filter(), "[Id] = 1 and (Title like 'R%')");
    EXPECT_TRUE(AddFilter(mem.get(), QStringLiteral("[Id] = 1")));
    EXPECT_EQ(mem->Filter(), "[Id] = 1 and (Title like 'R%')");
    EXPECT_TRUE(AddFilter(mem.get(), QString()));

    // Two groups joined by "or" are bracketed as a whole, so the condition restricts both.
    mem->SetFilter(QStringLiteral("(Title like 'R%') or (Title like 'M%')"));
    EXPECT_TRUE(AddFilter(mem.get(), QStringLiteral("[Id] = 1")));
    EXPECT_EQ(mem->Filter(), "[Id] = 1 and ((Title like 'R%') or (Title like 'M%'))");
    // Only record 1 meets both the Id and either title, so one record remains.
    EXPECT_EQ(mem->RecordCount(), 1);
    mem->SetFilter(QStringLiteral("(Title like 'R%')"));
    AddFilter(mem.get(), QStringLiteral("[Id] = 2"));
    EXPECT_EQ(mem->Filter(), "[Id] = 2 and (Title like 'R%')");

    // A condition the evaluator refuses changes nothing.
    mem->SetFiltered(false);
    mem->SetFilter(QStringLiteral("[Id] = 1"));
    // The unknown field makes the evaluator refuse the combined text, so the filter text and the
    // filtered flag keep their earlier values.
    EXPECT_FALSE(AddFilter(mem.get(), QStringLiteral("[Nope] = 1")));
    EXPECT_FALSE(mem->Filtered());
    EXPECT_EQ(mem->Filter(), "[Id] = 1");
    mem->SetFiltered(true);
    // With filtering on, an incomplete condition still returns true and leaves the filter text as
    // it was.
    EXPECT_TRUE(AddFilter(mem.get(), QStringLiteral("[Id] = ")));
    EXPECT_EQ(mem->Filter(), "[Id] = 1");
}

// Remembers the caption of the prompt too.
class PromptRecorder : public ScriptedResponder
{
public:
    // The caption is recorded before the scripted answer is taken, so every prompt is counted,
    // even one that is cancelled.
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override
    {
        captions << caption;
        return ScriptedResponder::inputQuery(caption, prompt, value);
    }
    QStringList captions;
};

// A value may start with an operator; with none, or with = on a text field, it becomes a prefix
// like. A leading + joins the condition to the current filter with and; otherwise the filter is
// replaced. Blanks around the value are trimmed. A star or a blank value switches filtering off
// and keeps the text. An unreadable value or an unknown field returns false and leaves the earlier
// filter active.
TEST_F(ConditionTest, FilterByValue)
{
    struct Case { const char *field, *value, *before; bool result; const char *filter; bool filtered; int count; };
    const Case cases[] = {
        {"Title", "=Rech", "", true, "[Title] like 'Rech%'", true, 1},
        {"Title", "Rech", "", true, "[Title] like 'Rech%'", true, 1},
        {"Title", "<>Rech", "", true, "[Title] <> 'Rech'", true, 3},
        {"Title", " =O'Brien ", "", true, "[Title] like 'O''Brien%'", true, 1},
        {"Note", "=x", "", true, "[Note] like 'x%'", true, 1},
        {"Note", "=null", "", true, "[Note] = null", true, 2},
        {"Amount", "+>=3", "[Id] > 0", true, "[Id] > 0 and [Amount] >= 3", true, 1},
        {"Amount", "<=1", "[Id] > 1", true, "[Amount] <= 1", true, 1},
        {"Day", "<01.01.2012", "", true, "[Day] < '01.01.2012'", true, 1},
        {"Amount", "abc", "[Id] > 1", false, "[Id] > 1", true, 2},
        {"Amount", ">", "[Id] > 1", false, "[Id] > 1", true, 2},
        {"Title", "*", "[Id] > 1", true, "[Id] > 1", false, 3},
        {"Title", "  ", "[Id] > 1", true, "[Id] > 1", false, 3},
        {"Nope", "=x", "[Id] > 1", false, "[Id] > 1", true, 2},
    };
    for (const Case &c : cases) {
        mem->SetFiltered(false);
        mem->SetFilter(QLatin1String(c.before));
        mem->SetFiltered(true);
        EXPECT_EQ(FilterByValue(mem.get(), QLatin1String(c.field), QString::fromUtf8(c.value)), c.result) << c.value;
        EXPECT_EQ(mem->Filter(), QString::fromUtf8(c.filter)) << c.value;
        EXPECT_EQ(mem->Filtered(), c.filtered) << c.value;
        EXPECT_EQ(mem->RecordCount(), c.count) << c.value;
    }

    // A ? value asks for the text. The first answer, >=3, sets the filter; the second,
    // std::nullopt, cancels the prompt, so FilterByValue returns false and the filter stays.
    PromptRecorder responder;
    responder.inputs = {QStringLiteral(">=3"), std::nullopt};
    mem->SetFiltered(false);
    EXPECT_TRUE(FilterByValue(mem.get(), QStringLiteral("Amount"), QStringLiteral("?")));
    EXPECT_EQ(mem->Filter(), "[Amount] >= 3");
    EXPECT_FALSE(FilterByValue(mem.get(), QStringLiteral("Amount"), QStringLiteral("?")));
    EXPECT_EQ(mem->Filter(), "[Amount] >= 3");
    // Each ? shows one prompt, with the field name in the caption and the accepted forms in the
    // prompt text.
    ASSERT_EQ(responder.captions.size(), 2);
    EXPECT_EQ(responder.captions.first(), "Datensatz filtern: (Amount)");
    EXPECT_EQ(responder.prompts.first(),
              "Feld: Amount\n= , < , > , <= , >= , <>  (Vergleich und Wert)\n\nleer  (Filter aufheben)\n+     (Filter erweitern)");
    mem->Close();
    // A closed dataset is refused.
    EXPECT_FALSE(FilterByValue(mem.get(), QStringLiteral("Amount"), QStringLiteral("1")));
}

// Direction 0 searches from the first record, 1 from the record after the current one, and -1
// backwards from the one before it; when nothing is found the cursor stays. Matching ignores case
// and finds parts of values unless whole is set. It compares each field's export text, so numbers
// and blobs are found by forms such as 3,5, 12,50 or 0x01.
TEST_F(ConditionTest, FindRecord)
{
    // Record 1 gets a note containing mahnung, so a part search from the start finds it before the
    // title of record 3.
    mem->First();
    mem->Edit();
    mem->FieldByName(QStringLiteral("Note"))->SetValue(QStringLiteral("mahnung folgt"));
    mem->Post();

    struct Case { const char *text; int direction; bool whole; int startAt; bool found; int endAt; };
    // Field=text limits the search to that field and *= searches all fields; surrounding double
    // quotes are removed. An unknown field reads as empty text, so an empty search text after it
    // matches the first record, while an empty text alone finds nothing.
    const Case cases[] = {
        {"mahnung", 0, false, 2, true, 1},        // part of the note of record 1
        {"Mahnung", 0, true, 1, true, 3},         // whole values only
        {"Title=mahn", 0, false, 2, true, 3},     // only in Title
        {"*=brien", 0, false, 3, true, 2},
        {"\"O'BRIEN\"", 0, true, 1, true, 2},
        {"3,5", 0, true, 3, true, 1},             // a float's text
        {"12,50", 0, true, 3, true, 1},           // currency with two decimals
        {"0x01", 0, true, 1, true, 3},            // a blob's hex text
        {"rechnung", 1, false, 1, false, 1},      // forward skips the current record
        {"mahnung", 1, true, 1, true, 3},
        {"mahnung", 1, true, 3, false, 3},        // nothing after the last record
        {"rechnung", -1, false, 3, true, 1},
        {"rechnung", -1, false, 1, false, 1},
        {"Note=", 0, true, 3, true, 3},           // the first record with an empty note
        {"Nope=", 0, true, 2, true, 1},           // not a field: an empty text
        {"Title=nothing", 0, false, 2, false, 2},
        {"", 0, false, 2, false, 2},
    };
    for (const Case &c : cases) {
        mem->SetRecNo(c.startAt);
        EXPECT_EQ(FindRecord(mem.get(), QString::fromUtf8(c.text), c.direction, c.whole), c.found) << c.text;
        EXPECT_EQ(mem->RecNo(), c.endAt) << c.text;
        // FindRecord must enable controls again on every path, found or not.
        EXPECT_FALSE(mem->ControlsDisabled());
    }
}

} // namespace
