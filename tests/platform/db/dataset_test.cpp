// Dataset semantics the toolkit is written against, checked on the memory dataset (the engine
// datasets share the same base and are checked for their own part in sqldataset_test).
#include "platform/db/datasource.h"
#include "platform/db/memdataset.h"
#include "platform/error.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Each test starts from an open, empty memory dataset with four fields. fill() adds Ids 1 to 4 in
// that order, with Active true only for 1 and 3, and leaves the cursor on the first record.
class DataSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.Name = QStringLiteral("people");
        ds.AddFieldDef(QStringLiteral("Id"), ftInteger);
        ds.AddFieldDef(QStringLiteral("Name"), ftString, 10);
        ds.AddFieldDef(QStringLiteral("Born"), ftDateTime);
        ds.AddFieldDef(QStringLiteral("Active"), ftBoolean);
        ds.CreateDataSet();
    }
    // Born is never set here, so it stays null in every row, and the "is null" filter cases below
    // rely on that.
    void add(int id, const QString &name, bool active = true)
    {
        ds.Append();
        ds.FieldByName(QStringLiteral("Id"))->SetValue(id);
        ds.FieldByName(QStringLiteral("Name"))->SetAsString(name);
        ds.FieldByName(QStringLiteral("Active"))->SetAsBoolean(active);
        ds.Post();
    }
    void fill()
    {
        add(1, QStringLiteral("Anna"));
        add(2, QStringLiteral("Bernd"), false);
        add(3, QStringLiteral("Clara"));
        // The Ä row checks that letter case is ignored beyond ASCII in filters and string
        // comparisons.
        add(4, QStringLiteral("Ärger"), false);
        ds.First();
    }
    int id() const { return ds.FieldByName(QStringLiteral("Id"))->AsInteger(); }
    // Walks the whole current view from First, so it moves the cursor and, under a filter, lists
    // only the visible rows.
    QList<int> ids()
    {
        QList<int> out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << id();
        return out;
    }
    MemDataSet ds;
};

TEST_F(DataSetTest, CursorFlagsFollowTheMoves)
{
    // A new empty dataset starts with both Bof and Eof set, and RecNo reports 0 when there is no
    // record.
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 0);
    ds.Next();   // empty: both stay set
    EXPECT_TRUE(ds.Bof() && ds.Eof());

    fill();
    ds.Close();
    ds.Open();   // memory rows are dropped by Close
    EXPECT_EQ(ds.RecordCount(), 0);

    fill();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    ds.Prior();   // on the first: Bof stays, no move
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(id(), 1);
    ds.Next();
    EXPECT_FALSE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 2);
    // Last sets Eof at once, before any attempt to move past the end.
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.Bof());
    ds.Next();   // on the last: Eof stays, no move
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 4);
    ds.SetRecNo(2);
    EXPECT_FALSE(ds.Bof() || ds.Eof());
    EXPECT_EQ(id(), 2);
    // MoveBy returns the steps actually taken: from record 2 of 4 it can move only 2 steps to the
    // last, not 5.
    EXPECT_EQ(ds.MoveBy(5), 2);
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(DataSetTest, AppendInsertPostCancelDelete)
{
    fill();
    ds.SetRecNo(2);
    ds.Insert();   // before the current record
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    EXPECT_FALSE(ds.Modified());
    ds.FieldByName(QStringLiteral("Id"))->SetValue(9);
    EXPECT_TRUE(ds.Modified());
    ds.Post();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    // The inserted record takes the position of the record it was inserted before, which moves on
    // to 3.
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ids(), (QList<int>{1, 9, 2, 3, 4}));

    // Position 3 now holds Id 2 (Bernd), because the insert shifted it.
    ds.SetRecNo(3);
    ds.Edit();
    ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Berta"));
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Name"))->AsString(), "Bernd");

    ds.Append();
    ds.Cancel();   // nothing is left behind
    EXPECT_EQ(ds.RecordCount(), 5);

    // Position 2 is the inserted Id 9, and after it is deleted Id 2 moves up into its place.
    ds.SetRecNo(2);
    ds.Delete();
    EXPECT_EQ(id(), 2);   // the next record becomes current
    ds.Last();
    // Deleting the last record leaves the new last record, Id 3, current with Eof set.
    ds.Delete();
    EXPECT_EQ(id(), 3);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3}));

    ds.Append();
    ds.Delete();   // deleting a record being inserted cancels the insert
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(DataSetTest, NavigationPostsModifiedAndCancelsUntouchedEdits)
{
    fill();
    // The hook is set after fill(), so only the records appended below get this default.
    ds.OnNewRecord = [](DataSet &d) { d.FieldByName(QStringLiteral("Active"))->SetAsBoolean(true); };
    ds.Append();   // defaults from OnNewRecord do not count as a change
    EXPECT_FALSE(ds.Modified());
    // Leaving an unchanged new record cancels it, so the count stays at 4.
    ds.First();
    EXPECT_EQ(ds.RecordCount(), 4);

    ds.Append();
    ds.FieldByName(QStringLiteral("Id"))->SetValue(5);
    ds.First();   // modified: posted
    EXPECT_EQ(ds.RecordCount(), 5);

    ds.Edit();
    ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Anja"));
    // Moving away from a modified edit posts it, and the return to First shows the stored name.
    ds.Next();
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Name"))->AsString(), "Anja");

    ds.Edit();
    ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Lost"));
    ds.Close();   // a pending edit is discarded
    EXPECT_EQ(ds.State(), DataSetState::Inactive);
}

TEST_F(DataSetTest, EventsRunInOrderAndBeforePostAborts)
{
    QStringList log;
    // note builds a hook that appends a fixed label to log, so the expected list below is the
    // exact order of the calls.
    auto note = [&log](const char *what) { return [&log, what](DataSet &) { log << QString::fromLatin1(what); }; };
    ds.OnNewRecord = note("new");
    ds.AfterInsert = note("afterInsert");
    ds.AfterEdit = note("afterEdit");
    ds.AfterPost = note("afterPost");
    ds.BeforeDelete = note("beforeDelete");
    ds.AfterDelete = note("afterDelete");
    ds.AfterScroll = note("scroll");
    ds.BeforePost = [&log](DataSet &d) {
        log << QStringLiteral("beforePost");
        // Throwing from BeforePost on a blank Name makes the first Post fail even though Id is
        // already set.
        if (d.FieldByName(QStringLiteral("Name"))->AsString().trimmed().isEmpty())
            throw DbError(QStringLiteral("Titel fehlt!"));
    };
    ds.Append();
    ds.FieldByName(QStringLiteral("Id"))->SetValue(1);
    EXPECT_THROW(ds.Post(), DbError);
    EXPECT_EQ(ds.State(), DataSetState::Insert);   // the record stays in insert with its values
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Id"))->AsInteger(), 1);
    ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("X"));
    ds.Post();
    ds.Edit();
    ds.Delete();
    // No scroll follows a post, the failed post still logs its BeforePost, and Delete from Edit
    // logs the delete events and a scroll but no AfterPost.
    EXPECT_EQ(log, (QStringList{"new", "afterInsert", "scroll", "beforePost", "beforePost", "afterPost", "afterEdit",
                                "beforeDelete", "afterDelete", "scroll"}));
}

TEST_F(DataSetTest, ValuesThatDoNotFitFailOnPostAndStayInEdit)
{
    fill();
    struct Case { const char *field; QVariant value; const char *messagePart; };
    // Each value reaches the field unchecked and fails only at Post: a word and a fraction for the
    // integer, 11 characters for a 10-character field, and text that is neither a date nor a
    // boolean. In every case except the length case, the message names the field.
    const Case cases[] = {
        {"Id", QStringLiteral("zwölf"), "Id"},
        {"Id", QStringLiteral("3.5"), "Id"},
        {"Name", QStringLiteral("elf Zeichen"), "zu lang"},
        {"Born", QStringLiteral("kein Datum"), "Born"},
        {"Active", QStringLiteral("vielleicht"), "Active"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        ds.Edit();
        Field *f = ds.FieldByName(QString::fromLatin1(c.field));
        f->SetValue(c.value);
        try {
            ds.Post();
            ADD_FAILURE() << "post accepted " << c.value.toString().toStdString();
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.what();
        }
        EXPECT_EQ(ds.State(), DataSetState::Edit);
        EXPECT_EQ(f->Value(), c.value);   // the user's value is kept for correction
        // Cancel restores the stored row, so the next case starts from the original values.
        ds.Cancel();
    }
    ds.Edit();
    // Blanks around an integer are trimmed, and date text is read as day.month.year with hours and
    // minutes.
    ds.FieldByName(QStringLiteral("Id"))->SetAsString(QStringLiteral(" 42 "));
    ds.FieldByName(QStringLiteral("Born"))->SetAsString(QStringLiteral("31.12.2011 14:05"));
    ds.Post();
    EXPECT_EQ(id(), 42);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Born"))->AsDateTime(), QDateTime(QDate(2011, 12, 31), QTime(14, 5)));
    EXPECT_THROW(ds.FieldByName(QStringLiteral("Id"))->SetValue(1), DbError);   // not editing
}

TEST_F(DataSetTest, FieldsConvertAndDisplay)
{
    ds.Append();
    Field *id = ds.FieldByName(QStringLiteral("id"));   // names ignore case
    Field *born = ds.FieldByName(QStringLiteral("Born"));
    Field *active = ds.FieldByName(QStringLiteral("Active"));
    EXPECT_TRUE(id->IsNull());
    // A whole float goes into the integer field and reads back as "7".
    id->SetAsFloat(7);
    born->SetAsDateTime(QDateTime(QDate(2020, 2, 29), QTime(0, 0)));
    // The text "-1" is accepted as true for a boolean.
    active->SetValue(QStringLiteral("-1"));
    EXPECT_EQ(id->AsString(), "7");
    EXPECT_EQ(born->DisplayText(), "29.02.2020");   // dates keep a four-digit year
    // 43890 is the number of days from 30.12.1899 to 29.02.2020, and that is the float the field
    // reports for this midnight.
    EXPECT_DOUBLE_EQ(born->AsFloat(), 43890.0);
    EXPECT_TRUE(active->AsBoolean());
    EXPECT_EQ(active->DisplayText(), "True");
    id->Clear();
    EXPECT_TRUE(id->IsNull());
    EXPECT_EQ(ds.FindField(QStringLiteral("nope")), nullptr);
    EXPECT_THROW(ds.FieldByName(QStringLiteral("nope")), DbError);
    EXPECT_EQ(ds.FieldNames(), (QStringList{"Id", "Name", "Born", "Active"}));
    // Width and label come from the definition: the size of 10 and the field name, since SetUp
    // sets no label.
    EXPECT_EQ(ds.FieldAt(1)->DisplayWidth, 10);
    EXPECT_EQ(ds.FieldAt(1)->DisplayLabel, "Name");
}

TEST_F(DataSetTest, BookmarksSurviveInsertsAndFailWhenTheRecordIsGone)
{
    fill();
    ds.SetRecNo(3);
    // The mark is taken on Id 3, and the record inserted at the front then shifts it to position
    // 4, yet GotoBookmark must still land on Id 3.
    const QByteArray mark = ds.GetBookmark();
    ds.First();
    ds.Insert();
    ds.FieldByName(QStringLiteral("Id"))->SetValue(0);
    ds.Post();
    ds.GotoBookmark(mark);
    EXPECT_EQ(id(), 3);
    EXPECT_FALSE(ds.Bof() || ds.Eof());
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(mark));
    EXPECT_THROW(ds.GotoBookmark(mark), DbError);
    EXPECT_THROW(ds.GotoBookmark(QByteArray()), DbError);
}

TEST_F(DataSetTest, FilterSelectsRowsAndKeepsTheOldTextOnError)
{
    fill();
    struct Case { const char *filter; QList<int> ids; };
    const Case cases[] = {
        {"[Name] like '%ER%'", {2, 4}},          // letter case ignored, also for Ä
        {"[Name] like 'är%'", {4}},
        {"Name like '_nna'", {1}},
        {"[Id] >= 2 and [Id] <> 3", {2, 4}},
        {"not ([Id] < 3) or [Name] = 'anna'", {1, 3, 4}},
        {"[Active] = true", {1, 3}},
        {"[Active] = -1", {1, 3}},
        {"[Born] is null", {1, 2, 3, 4}},
        {"[Born] is not null", {}},
        {"[Born] = null", {1, 2, 3, 4}},
        {"[Name] not like 'A%'", {2, 3, 4}},
        {"[Name] < 'C'", {1, 2}},
    };
    // Filtered is switched on once, and each SetFilter then filters the open view at once, so
    // RecordCount counts only matching rows.
    ds.SetFiltered(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        ds.SetFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(ds.RecordCount(), c.ids.size());
        EXPECT_EQ(ids(), c.ids);
    }
    // This valid filter, showing rows 2, 3 and 4, must survive every failed SetFilter below.
    ds.SetFilter(QStringLiteral("[Id] > 1"));
    struct Bad { const char *filter; const char *position; };
    // Positions count from 1 and point at the offending character or one past the end. "[Id] > "
    // has 7 characters, so the missing operand is reported at 8, the unclosed quote in "[Name] =
    // 'open" starts at 10, and "!" in "[Id] ! 1" is at 6.
    const Bad bad[] = {
        {"[Id] > ", "Position 8"},
        {"[Id] = 1 and", "Position 13"},
        {"[Name] = 'open", "Position 10"},
        {"[Nope] = 1", "Nope"},
        {"[Id] = 'abc'", "abc"},
        {"([Id] = 1", "Position 10"},
        {"[Id] ! 1", "Position 6"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.filter);
        try {
            ds.SetFilter(QString::fromUtf8(b.filter));
            ADD_FAILURE() << "accepted";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(b.position))) << e.what();
        }
        EXPECT_EQ(ds.Filter(), "[Id] > 1");
        EXPECT_EQ(ds.RecordCount(), 3);
    }
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 4);
    // A record edited out of the filter leaves the view.
    ds.SetFiltered(true);
    // Under "[Id] > 1" the first visible row is Id 2, and setting it to 0 drops it from the view
    // after Post.
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("Id"))->SetValue(0);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 2);
    // A record posted into a filter that hides everything is stored, just not shown.
    ds.SetFilter(QStringLiteral("[Id] > 100"));
    ds.Append();
    ds.FieldByName(QStringLiteral("Id"))->SetValue(5);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_TRUE(ds.Bof() && ds.Eof());
    ds.SetFiltered(false);
    // Unfiltered, the view holds 1, 0, 3 and 4 plus the new 5.
    EXPECT_EQ(ds.RecordCount(), 5);
}

// Filters pasted or generated far beyond what anyone types: long and/or lists work, deep
// nesting is refused with the parser's message instead of running out of stack.
TEST_F(DataSetTest, LongFilterListsWorkAndDeepNestingIsRefused)
{
    fill();
    ds.SetFiltered(true);
    // With 100000 terms each list is far longer than the 256-level nesting limit checked below,
    // and flat lists must not count against that limit.
    constexpr int terms = 100000;
    QStringList ors;
    for (int i = 0; i < terms; ++i)
        ors << QStringLiteral("[Id] = %1").arg(i == terms / 2 ? 3 : 1000 + i);
    ds.SetFilter(ors.join(QStringLiteral(" or ")));
    EXPECT_EQ(ids(), QList<int>({3}));
    QStringList ands(terms, QStringLiteral("[Id] > 1"));
    // The and chain is true for Ids 2 to 4 and the trailing or term is true for Anna, so all four
    // rows show.
    ds.SetFilter(ands.join(QStringLiteral(" and ")) + QStringLiteral(" or [Name] = 'Anna'"));
    EXPECT_EQ(ids(), QList<int>({1, 2, 3, 4}));
    // Negating the chain keeps only Id 1, the one row the chain is false for.
    ds.SetFilter(QStringLiteral("not (") + ands.join(QStringLiteral(" and ")) + QStringLiteral(")"));
    EXPECT_EQ(ids(), QList<int>({1}));
    // "and" still binds closer than "or" inside and between the lists.
    ds.SetFilter(QStringLiteral("[Id] = 1 or [Id] > 1 and [Active] = true or [Id] = 4 and not [Id] = 4"));
    EXPECT_EQ(ids(), QList<int>({1, 3}));
    // Nesting a person could write still parses.
    ds.SetFilter(QString(200, u'(') + QStringLiteral("[Id] = 2") + QString(200, u')'));
    EXPECT_EQ(ids(), QList<int>({2}));

    struct Deep { QString text; int refusedAt; };   // the position of the 257th opener
    // refusedAt counts from 1. With 30000 "(" the 257th is at 257. "not " has 4 characters, so the
    // 257th starts at 256*4+1 = 1025. "([Id] = 1 or " has 13 characters, which gives 3329.
    const Deep deep[] = {
        {QString(30000, u'(') + QStringLiteral("[Id] = 2") + QString(30000, u')'), 257},
        {QStringLiteral("not ").repeated(30000) + QStringLiteral("[Id] = 2"), 256 * 4 + 1},
        {QStringLiteral("([Id] = 1 or ").repeated(30000) + QStringLiteral("[Id] = 2") + QString(30000, u')'), 256 * 13 + 1},
    };
    for (const Deep &d : deep) {
        SCOPED_TRACE(d.text.left(20).toStdString());
        try {
            ds.SetFilter(d.text);
            ADD_FAILURE() << "accepted";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("Filter ungültig an Position %1: mehr als 256 Klammern oder \"not\" ineinander").arg(d.refusedAt)))
                << e.what();
            EXPECT_LT(e.message().size(), 1000);   // quotes only the beginning of the text
        }
        // A refused filter leaves the earlier 200-parenthesis filter in place, so still only Id 2
        // shows.
        EXPECT_EQ(ids(), QList<int>({2}));
    }
}

TEST_F(DataSetTest, LocateMatchesByValueCaseAndPrefix)
{
    fill();
    // loCaseInsensitive lets "clara" find Clara, and the same search with no options fails.
    EXPECT_TRUE(ds.Locate(QStringLiteral("Name"), QStringLiteral("clara"), loCaseInsensitive));
    EXPECT_EQ(id(), 3);
    EXPECT_FALSE(ds.Locate(QStringLiteral("Name"), QStringLiteral("clara"), 0));
    EXPECT_EQ(id(), 3);   // stays where it was
    // loPartialKey matches a prefix, so "be" finds Bernd.
    EXPECT_TRUE(ds.Locate(QStringLiteral("Name"), QStringLiteral("be"), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(id(), 2);
    // Several fields are joined by ";" and take a list of values in the same order.
    EXPECT_TRUE(ds.Locate(QStringLiteral("Id;Active"), QVariantList{4, false}));
    EXPECT_EQ(id(), 4);
    // The text "1" matches the integer field by value.
    EXPECT_TRUE(ds.Locate(QStringLiteral("Id"), QStringLiteral("1")));
    EXPECT_EQ(id(), 1);
}

TEST_F(DataSetTest, DataSourceHearsNothingWhileControlsAreDisabled)
{
    fill();
    DataSource src;
    src.setDataSet(&ds);
    // Each spy counts one DataSource signal, so the counts below show which signal each dataset
    // action sends.
    QSignalSpy changed(&src, &DataSource::dataSetChanged);
    QSignalSpy moved(&src, &DataSource::recordChanged);
    QSignalSpy state(&src, &DataSource::stateChanged);
    QSignalSpy field(&src, &DataSource::fieldChanged);
    // A move sends one recordChanged, entering Edit and posting each send stateChanged, and
    // setting a field value sends fieldChanged.
    ds.Next();
    EXPECT_EQ(moved.count(), 1);
    ds.Edit();
    ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("B"));
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(field.count(), 1);
    ds.Post();
    EXPECT_EQ(state.count(), 2);

    changed.clear();
    moved.clear();
    // Disabling is counted, so two calls need two EnableControls before the source hears anything
    // again.
    ds.DisableControls();
    ds.DisableControls();
    for (ds.First(); !ds.Eof(); ds.Next()) {
    }
    ds.EnableControls();
    EXPECT_TRUE(ds.ControlsDisabled());   // counted
    EXPECT_EQ(changed.count() + moved.count(), 0);
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    // Re-enabling reports the whole walk as one dataSetChanged instead of one recordChanged per
    // move.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(moved.count(), 0);
}

TEST_F(DataSetTest, EditOnEmptyAppendsAndReadOnlyRefuses)
{
    // Edit on an empty dataset starts an insert instead of failing, and Delete with no record
    // throws.
    ds.Edit();
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    ds.Cancel();
    EXPECT_THROW(ds.Delete(), DbError);
    // ReadOnly blocks starting an append or an edit, and a closed dataset refuses even navigation.
    ds.ReadOnly = true;
    EXPECT_THROW(ds.Append(), DbError);
    EXPECT_THROW(ds.Edit(), DbError);
    ds.Close();
    EXPECT_THROW(ds.First(), DbError);
}

} // namespace
