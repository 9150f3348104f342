// The data tools pages that search, filter, sort, change values and choose fields, driven as a
// user drives them: the buttons clicked and the boxes typed into while the dialog is modal.
#include "grid/dbtool.h"

#include "support/dbtoolview.h"
#include "support/entrydb.h"
#include "support/gridtable.h"
#include "support/modal.h"
#include "support/qtprint.h"
#include "support/scripted.h"

#include "platform/db/sqldataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh fixture: `dialogs` records the messages the tool shows and supplies
// scripted answers, `tool` is the dialog under test, and `ds` is a new in-memory grid table. The
// tests below rely on that table having three records.
class DbToolPages : public ::testing::Test
{
protected:
    ScriptedResponder dialogs;
    TdbTool tool;
    // Built anew for each test. Tests that change records call `MakeGridTable` again so that
    // earlier writes do not carry over.
    std::unique_ptr<MemDataSet> ds = MakeGridTable();

    // Reads the Title of the current record, so a test can see where a search or filter left the
    // cursor.
    QString title() const { return ds->FieldByName(QStringLiteral("Title"))->AsString(); }
    QStringList visibleTabs() const { return VisibleTabs(tool); }
    // Returns the item texts in box order, so history entries come out newest first when the tool
    // puts used values on top.
    static QStringList items(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    static QStringList items(QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Exactly one exact match is required, so a misspelt or duplicated entry fails the test
    // instead of selecting the wrong row. Inside this void helper a failed `ASSERT` returns only
    // from the helper.
    static void select(QListWidget *list, const QString &text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list->setCurrentItem(found.first());
    }
};

// Each operation shows its own page (search and field filter together), sized as the page asks,
// with the application's title, on top; the field boxes hold the fields of the page's kinds.
TEST_F(DbToolPages, EachOperationShowsItsPageWithItsSizeAndFieldKinds)
{
    // A case pairs the call that opens the page with what must hold while it is modal. A null
    // `box` skips the check on the field list.
    struct Case
    {
        const char *name;
        std::function<void()> run;
        QStringList tabs;
        QSize size;
        QComboBox *box;
        QStringList fields;
    };
    // Unlike Search and getField, these pages leave out Note and Pic, so the test shows that each
    // page fills its box by field kind.
    const QStringList valueFields = {"Id", "Title", "Tag", "Price", "Day"};
    // Receives selField's result; only the opening of the page is checked here.
    QString out;
    // FieldFilter is given "Title,Note,Pic" but offers only Title, because the allowed kinds
    // narrow the given list too.
    const std::vector<Case> cases = {
        {"Search", [&] { tool.Search(ds.get(), "", "Title"); }, {"Suchen"}, {512, 188}, tool.eSuchFeld,
         {"*", "Id", "Title", "Tag", "Price", "Day", "Note"}},
        {"SearchFilter", [&] { tool.SearchFilter(ds.get(), "", "Tag"); }, {"Suchen", "Feld filtern"}, {512, 188}, tool.edFField,
         valueFields},
        {"FieldFilter", [&] { tool.FieldFilter(ds.get(), "Title,Note,Pic", "Title"); }, {"Feld filtern"}, {512, 188},
         tool.edFField, {"Title"}},
        {"Filter", [&] { tool.Filter(ds.get(), "", false, ""); }, {"Filtern"}, {508, 304}, tool.edFeld2, valueFields},
        {"Sort", [&] { tool.Sort(ds.get(), "", 3); }, {"Sortieren"}, {292, 216}, tool.eSort1, valueFields},
        {"setValue", [&] { tool.setValue(ds.get(), ""); }, {"Werte setzen"}, {364, 192}, tool.eFieldSetV, valueFields},
        {"chgValue", [&] { tool.chgValue(ds.get(), ""); }, {"Werte ersetzen"}, {507, 239}, tool.eFieldChgV, valueFields},
        {"selFields", [&] { tool.selFields("a,b", ds.get(), ""); }, {"Felder"}, {548, 384}, nullptr, {}},
        {"selField", [&] { tool.selField(ds.get(), out); }, {"Felder"}, {316, 376}, nullptr, {}},
        {"getField", [&] { tool.getField(ds.get()); }, {"Feld"}, {268, 168}, tool.edField,
         {"Id", "Title", "Tag", "Price", "Day", "Note", "Pic"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        // The callback runs while the tool is modal. `seen` shows it ran at all, so none of the
        // checks inside can silently be skipped.
        WhenModal([&](QDialog *d) {
            seen = true;
            EXPECT_EQ(d, &tool);
            EXPECT_EQ(visibleTabs(), c.tabs);
            EXPECT_EQ(tool.size(), c.size);
            EXPECT_EQ(tool.windowTitle(), QStringLiteral("Merilo"));
            EXPECT_TRUE(tool.windowFlags() & Qt::WindowStaysOnTopHint);
            if (c.box) {
                EXPECT_EQ(items(c.box), c.fields);
            }
        });
        // Setting `Resu` true beforehand shows that the later false comes from the showing itself,
        // not from a leftover state.
        tool.Resu = true;
        c.run();
        EXPECT_TRUE(seen);
        EXPECT_FALSE(tool.Resu) << "every showing starts with Resu false";
    }
}

TEST_F(DbToolPages, SearchMovesToMatchesAndReportsWhatItDoesNotFind)
{
    // Starting on the last record shows that the search button begins at the first record: the
    // first hit is Apfel, not a record after the cursor.
    ds->Last();
    WhenModal([&](QDialog *) {
        tool.eSuch->setCurrentText("obst");
        tool.btSuchen->click();   // from the first record, all fields
        EXPECT_EQ(title(), "Apfel");
        // The next and previous buttons step between the matches of the same value from the
        // current record.
        tool.btNaechster->click();
        EXPECT_EQ(title(), "Birne");
        tool.btVorher->click();
        EXPECT_EQ(title(), "Apfel");

        // Whole values only: "obs" is part of a value, never a whole one.
        tool.eSuchGenau->setChecked(true);
        tool.eSuch->setCurrentText("obs");
        tool.btNaechster->click();
        EXPECT_EQ(title(), "Apfel") << "the cursor stays where it was";
        // Exactly one message, from the failed whole-value search. The successful searches stay
        // silent.
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages.last().text, "Nicht gefunden \"obs\"");
        EXPECT_EQ(dialogs.messages.last().type, MsgType::Error);
        // With whole values off again, "obs" matches inside "obst", so the next match after Apfel
        // is Birne.
        tool.eSuchGenau->setChecked(false);
        tool.btNaechster->click();
        EXPECT_EQ(title(), "Birne");

        // An empty value does nothing; used values lead the history.
        tool.eSuch->setCurrentText("");
        tool.btSuchen->click();
        EXPECT_EQ(title(), "Birne");
        // "obs" was used last and leads the list. The empty search added nothing.
        EXPECT_EQ(items(tool.eSuch).mid(0, 2), QStringList({"obs", "obst"}));
        EXPECT_TRUE(tool.isVisible()) << "the page stays open for searching on";
    });
    // "*" is the all-fields entry that the search field box offers first.
    tool.Search(ds.get(), "", "*");
}

TEST_F(DbToolPages, FieldFilterSetsExtendsAndRemovesTheFilter)
{
    WhenModal([&](QDialog *) {
        // Price > 3 keeps two of the three records.
        tool.eVerg->setCurrentText(">");
        tool.eFilter->setCurrentText("3");
        tool.btFFilterSet->click();
    });
    // A set filter answers true and leaves the chosen field name in `Fields`.
    EXPECT_TRUE(tool.FieldFilter(ds.get(), "", "Price"));
    EXPECT_EQ(tool.Fields, "Price");
    EXPECT_TRUE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 2);

    // Extending puts the new condition beside the old one.
    WhenModal([&](QDialog *) {
        tool.eVerg->setCurrentText(">");
        tool.eFilter->setCurrentText("5");
        tool.btFFilterAdd->click();
    });
    EXPECT_TRUE(tool.FieldFilter(ds.get(), "", "Price"));
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(title(), "Birne");
    EXPECT_TRUE(ds->Filter().contains("3")) << ds->Filter().toStdString();
    // The newest value leads the filter history.
    EXPECT_EQ(items(tool.eFilter).mid(0, 2), QStringList({"5", "3"}));

    // SearchFilter shows the same field-filter page, so its off button clears the filter and all
    // three records return.
    WhenModal([&](QDialog *) { tool.btFFilterOff->click(); });
    EXPECT_TRUE(tool.SearchFilter(ds.get(), "", "Price"));
    EXPECT_FALSE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 3);

    // Closing without a button changes nothing and answers false.
    WhenModal([](QDialog *) {});
    EXPECT_FALSE(tool.FieldFilter(ds.get(), "", "Price"));
}

TEST_F(DbToolPages, FilterPagePreviewsRowsAndAppliesThem)
{
    WhenModal([&](QDialog *) {
        // With a single row there is no line break yet, and the count label follows the boxes at
        // once, before any button is pressed.
        tool.edFeld1->setCurrentText("Tag");
        tool.edWert1->setCurrentText("obst");
        EXPECT_EQ(tool.FilterStr->toPlainText().count('\n'), 0);
        EXPECT_EQ(tool.lFilterCount->text(), "2 Datensätze");
        // Filling row 2 with a joiner makes row 1 end with that joiner and start a second line.
        tool.edFeld2->setCurrentText("Price");
        tool.edVer2->setCurrentText(">");
        tool.edWert2->setCurrentText("5");
        tool.edAnd2->setCurrentText("and");
        const QStringList lines = tool.FilterStr->toPlainText().split('\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.at(0).endsWith(" and ")) << lines.at(0).toStdString();
        EXPECT_TRUE(lines.at(0).startsWith("[Tag]")) << lines.at(0).toStdString();
        EXPECT_TRUE(lines.at(1).startsWith("[Price] >")) << lines.at(1).toStdString();
        // The count label uses the singular for one record.
        EXPECT_EQ(tool.lFilterCount->text(), "1 Datensatz");
        EXPECT_EQ(ds->RecordCount(), 3) << "the preview leaves the dataset alone";
        tool.btFilterSet->click();
    });
    // The third argument asks for the filter to be applied to the dataset, not just built.
    EXPECT_TRUE(tool.Filter(ds.get(), "", true, ""));
    EXPECT_TRUE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(title(), "Birne");
    EXPECT_TRUE(ds->Filter().contains("and \r\n")) << "the filter's lines end with CR LF";
    // Row 1's value ends on top of the history, and all three value boxes share it.
    EXPECT_EQ(items(tool.edWert1), QStringList({"obst", "5"}));
    // All three value boxes share one history, so the third matches the first.
    EXPECT_EQ(items(tool.edWert3), items(tool.edWert1));

    // The old filter is remembered; "Filter aufheben" removes the dataset's filter.
    WhenModal([&](QDialog *) {
        EXPECT_EQ(tool.edFeld1->currentText(), "Tag") << "field boxes keep their texts";
        tool.btFilterOff->click();
    });
    EXPECT_TRUE(tool.Filter(ds.get(), "", true, ""));
    // After the off button `FilterOld` still holds text, while the dataset itself is unfiltered.
    EXPECT_FALSE(tool.FilterOld.isEmpty());
    EXPECT_FALSE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 3);

    // Without apply the dataset is left alone.
    WhenModal([&](QDialog *) { tool.btFilterSet->click(); });
    // With apply false, pressing set leaves the dataset unfiltered and `FilterOld` empty.
    EXPECT_TRUE(tool.Filter(ds.get(), "", false, ""));
    EXPECT_FALSE(ds->Filtered());
    EXPECT_TRUE(tool.FilterOld.isEmpty());
}

TEST_F(DbToolPages, FilterTheDatasetRefusesKeepsTheOldOneAndSaysWhy)
{
    // The starting filter keeps two records, so keeping it shows as a count of two afterwards.
    ds->SetFilter("[Tag] = 'obst'");
    ds->SetFiltered(true);
    WhenModal([&](QDialog *) {
        // A typed field name the dataset does not have: the preview takes it as it stands.
        tool.edFeld1->setCurrentText("Nix");
        tool.edWert1->setCurrentText("null");
        EXPECT_EQ(tool.lFilterCount->text(), "Filter ungültig");
        tool.btFilterSet->click();
    });
    // The call still answers true, yet the filter text, the filtered state and the count stay as
    // they were. The single error message explains why.
    EXPECT_TRUE(tool.Filter(ds.get(), "", true, ""));
    EXPECT_EQ(ds->Filter(), "[Tag] = 'obst'");
    EXPECT_TRUE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 2);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages.first().type, MsgType::Error);
}

TEST_F(DbToolPages, SortJoinsTheChosenFields)
{
    // The temporary directory holds a new database, so the SQL query gives a second dataset type
    // whose sort separator differs from the memory dataset's.
    QTemporaryDir dir;
    SqlConnection con;
    ConnectNewDatabase(con, dir.filePath("s.mdb"));
    CreateEntryTable(con);
    SqlQuery query;
    query.Connection = &con;
    query.SetSQL("select * from Info");
    query.Open();

    struct Case
    {
        DataSet *data;
        QString s1, s2, s3, expected;
    };
    // An empty middle box is skipped without leaving a gap, and an empty first box leaves only the
    // later fields.
    const std::vector<Case> cases = {
        {&query, "Title", "", "Tag", "Title,Tag"},
        {ds.get(), "Title", "", "Tag", "Title;Tag"},   // the memory dataset's index separator
        {&query, "", "", "Tag", "Tag"},
        {&query, "Title", "Tag", "Id", "Title,Tag,Id"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        WhenModal([&](QDialog *) {
            // The boxes are emptied at every showing, even after an earlier sort filled them.
            EXPECT_EQ(tool.eSort1->currentText(), "") << "the boxes start empty";
            tool.eSort1->setCurrentText(c.s1);
            tool.eSort2->setCurrentText(c.s2);
            tool.eSort3->setCurrentText(c.s3);
            tool.btSort->click();
        });
        EXPECT_TRUE(tool.Sort(c.data, "", 3));
        EXPECT_EQ(tool.SortStr, c.expected);
    }

    // With a count of 1 only the first sort box is shown.
    WhenModal([&](QDialog *) {
        EXPECT_TRUE(tool.eSort1->isVisible());
        EXPECT_FALSE(tool.eSort2->isVisible());
        EXPECT_FALSE(tool.eSort3->isVisible());
    });
    EXPECT_FALSE(tool.Sort(ds.get(), "", 1)) << "closed without OK";
}

TEST_F(DbToolPages, SetValueAsksFirstAndSetsEveryFilteredRecord)
{
    // Filtering to "obst" limits the change to two records; the "gemüse" record must stay as it
    // is.
    ds->SetFilter("[Tag] = 'obst'");
    ds->SetFiltered(true);
    WhenModal([&](QDialog *) {
        tool.btSetV->click();   // no field: nothing
        EXPECT_TRUE(dialogs.messages.isEmpty());
        tool.eFieldSetV->setCurrentText("Tag");
        tool.eValueSetV->setCurrentText("frucht");
        // Answers are used in order: the first click gets No, the second Yes.
        dialogs.messageAnswers = {mrNo, mrYes};
        tool.btSetV->click();
        EXPECT_TRUE(tool.isVisible()) << "No leaves the page open";
        // After No the current record still holds its old value.
        EXPECT_EQ(ds->FieldByName("Tag")->AsString(), "obst");
        tool.btSetV->click();
    });
    EXPECT_TRUE(tool.setValue(ds.get(), ""));
    // One confirmation per click that had a field, so two in all.
    EXPECT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages.first().text, "Werte für alle gefilterte Datensätze setzen?");
    // Removing the filter shows all three records: the two filtered ones changed and the third
    // kept "gemüse".
    ds->SetFiltered(false);
    QStringList tags;
    for (ds->First(); !ds->Eof(); ds->Next())
        tags << ds->FieldByName("Tag")->AsString();
    EXPECT_EQ(tags, QStringList({"frucht", "frucht", "gemüse"}));
    // The set value goes to the top of the value history.
    EXPECT_EQ(items(tool.eValueSetV).first(), "frucht");
}

// The typed value is the value: characters that separate or quote assignments are stored too.
TEST_F(DbToolPages, SetValueStoresTheValueAsTyped)
{
    for (const QString value : {"Meier; Hans", "a=b", "x~y", "\"q\"", "a|b"}) {
        SCOPED_TRACE(value.toStdString());
        // Each value starts from a fresh table, so a title left by the previous value cannot make
        // the check pass.
        ds = MakeGridTable();
        WhenModal([&](QDialog *) {
            tool.eFieldSetV->setCurrentText("Title");
            tool.eValueSetV->setCurrentText(value);
            dialogs.messageAnswers = {mrYes};
            tool.btSetV->click();
        });
        EXPECT_TRUE(tool.setValue(ds.get(), ""));
        QStringList titles;
        for (ds->First(); !ds->Eof(); ds->Next())
            titles << title();
        EXPECT_EQ(titles, QStringList({value, value, value}));
    }
    // Values that are no text still go through their field's conversion.
    ds = MakeGridTable();
    WhenModal([&](QDialog *) {
        tool.eFieldSetV->setCurrentText("Price");
        // The comma form is expected to come out as 2.5 through the Price field's own conversion.
        tool.eValueSetV->setCurrentText("2,5");
        dialogs.messageAnswers = {mrYes};
        tool.btSetV->click();
    });
    EXPECT_TRUE(tool.setValue(ds.get(), ""));
    for (ds->First(); !ds->Eof(); ds->Next())
        EXPECT_DOUBLE_EQ(ds->FieldByName("Price")->AsFloat(), 2.5);
}

TEST_F(DbToolPages, ReplaceValuesInWholeOrInPart)
{
    struct Case
    {
        bool part;
        QString oldValue, newValue;
        QStringList expected;
    };
    // Part mode replaces "bs" inside "obst", giving "oBSt". Whole mode touches only values equal
    // to the old value as a whole.
    const std::vector<Case> cases = {
        {true, "bs", "BS", {"oBSt", "oBSt", "gemüse"}},
        {false, "bs", "BS", {"obst", "obst", "gemüse"}},   // "bs" is no whole value
        {false, "obst", "Obst", {"Obst", "Obst", "gemüse"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.oldValue.toStdString());
        ds = MakeGridTable();
        WhenModal([&](QDialog *) {
            // Only the first showing must have part mode checked. Later showings may keep the
            // choice made by the previous case.
            EXPECT_TRUE(tool.eValueChgPart->isChecked() || &c != &cases.front());
            tool.eFieldChgV->setCurrentText("Tag");
            tool.eValueChgOld->setCurrentText(c.oldValue);
            tool.eValueChgNew->setCurrentText(c.newValue);
            (c.part ? tool.eValueChgPart : tool.eValueChgWhole)->setChecked(true);
            dialogs.messageAnswers = {mrYes};
            tool.btChgV->click();
        });
        EXPECT_TRUE(tool.chgValue(ds.get(), ""));
        QStringList tags;
        for (ds->First(); !ds->Eof(); ds->Next())
            tags << ds->FieldByName("Tag")->AsString();
        EXPECT_EQ(tags, c.expected);
    }
}

TEST_F(DbToolPages, PairingMatchesNamesAndKeepsTheSourceOrder)
{
    // Auto pairing ignores letter case; an unpaired source column keeps its empty place.
    WhenModal([&](QDialog *) {
        // The source list " Title ,tag,Extra" is trimmed, and "tag" pairs with "Tag" despite case.
        // Extra is left on the source side and Id on the target side.
        EXPECT_EQ(items(tool.ListX), QStringList({"tag->Tag", "Title->Title"}));
        EXPECT_EQ(items(tool.List1), QStringList({"Extra"}));
        EXPECT_EQ(items(tool.List2), QStringList({"Id"}));
        tool.btPairOk->click();
    });
    EXPECT_TRUE(tool.selFields(" Title ,tag,Extra", ds.get(), "Title,Tag,Id"));
    // Pairs follow the source order Title, tag, Extra. Extra's empty place leaves the trailing
    // comma.
    EXPECT_EQ(tool.Fields, "Title->Title,tag->Tag,");

    // By hand: undo one pair, pair the free ones differently.
    WhenModal([&](QDialog *) {
        // Undoing "tag->Tag" returns tag and Tag to the free lists, so tag can then pair with Id.
        select(tool.ListX, "tag->Tag");
        tool.btUnpair->click();
        select(tool.List1, "tag");
        select(tool.List2, "Id");
        tool.btPair->click();
        select(tool.List1, "Extra");
        tool.List2->setCurrentItem(nullptr);
        tool.btPair->click();   // nothing chosen on the right: no pair
        EXPECT_EQ(items(tool.ListX), QStringList({"tag->Id", "Title->Title"}));
        tool.btPairOk->click();
    });
    // The source list's ";" separator carries over into `Fields`.
    EXPECT_TRUE(tool.selFields("Title;tag;Extra", ds.get(), "Title,Tag,Id"));
    EXPECT_EQ(tool.Fields, "Title->Title;tag->Id;");

    // A source dataset's field names, all target fields when none are given.
    auto other = MakeGridTable({});
    WhenModal([&](QDialog *) { tool.btPairOk->click(); });
    // With an empty target list every target field is offered. Each source name pairs with the
    // same name, in field order.
    EXPECT_TRUE(tool.selFields(other.get(), ds.get(), ""));
    EXPECT_EQ(tool.Fields.split(','),
              QStringList({"Id->Id", "Title->Title", "Tag->Tag", "Price->Price", "Day->Day", "Note->Note", "Pic->Pic"}));

    WhenModal([](QDialog *) {});
    // Closing the page without OK answers false.
    EXPECT_FALSE(tool.selFields("a,b", ds.get(), ""));
}

TEST_F(DbToolPages, TickingAndOrderingFields)
{
    QString fields;
    WhenModal([&](QDialog *) {
        // Row 2 is Tag. Two clicks on up move it to the top, giving Tag, Id, Title, Price.
        tool.ListField->setCurrentRow(2);
        tool.btUp->click();
        tool.btUp->click();
        tool.btUp->click();   // already first: stays
        // Item 1 is now Id. The other fields were ticked from the start, so the result is Tag,
        // Title, Price in list order.
        tool.ListField->item(1)->setCheckState(Qt::Unchecked);
        tool.btSelFieldOk->click();
    });
    EXPECT_TRUE(tool.selField("Id,Title,Tag,Price", fields));
    EXPECT_EQ(fields, "Tag,Title,Price");

    WhenModal([&](QDialog *) {
        // Each showing rebuilds the list from the argument, so item 3 is Price again. The none
        // button clears every tick first.
        tool.btNone->click();
        tool.ListField->item(3)->setCheckState(Qt::Checked);
        tool.ListField->setCurrentRow(3);
        tool.btDown->click();   // already last: stays
        tool.btSelFieldOk->click();
    });
    EXPECT_TRUE(tool.selField("Id,Title,Tag,Price", fields));
    EXPECT_EQ(fields, "Price");

    // The sentinel shows that leaving without OK does not write the output, even after ticking all
    // fields.
    fields = "unchanged";
    WhenModal([&](QDialog *) { tool.btAll->click(); });
    EXPECT_FALSE(tool.selField(ds.get(), fields));
    EXPECT_EQ(fields, "unchanged");
}

TEST_F(DbToolPages, GetFieldNeedsOkAndAField)
{
    WhenModal([&](QDialog *) {
        tool.edField->setCurrentText("Tag");
        tool.btFieldOk->click();
    });
    // `Field` receives the chosen name only when OK is pressed with a field chosen.
    EXPECT_TRUE(tool.getField("Title,Tag"));
    EXPECT_EQ(tool.Field, "Tag");

    WhenModal([&](QDialog *) {
        tool.edField->setCurrentText("");
        tool.btFieldOk->click();
    });
    // An empty field answers false even after OK.
    EXPECT_FALSE(tool.getField("Title,Tag"));
}

// Each page opens with its first input focused, and Return typed into a value presses the page's
// default button, also in the editable boxes that would keep it to themselves.
TEST_F(DbToolPages, PagesOpenOnTheirFirstInputAndReturnPressesTheDefaultButton)
{
    // Focus in an editable combo box lands on its inner line edit, so the box itself or any widget
    // inside it counts.
    auto focusedIn = [&](QComboBox *box) {
        QWidget *w = tool.focusWidget();
        return w && (w == box || box->isAncestorOf(w));
    };
    // Real key events are sent rather than a button click, so the Return handling of the editable
    // box is what gets tested.
    auto typeAndReturn = [](QComboBox *box, const QString &text) {
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    };

    bool stillOpen = false;
    WhenModal([&](QDialog *) {
        EXPECT_TRUE(focusedIn(tool.eSuchFeld));
        // Focus starts on the field box, yet Return in the value box runs the search and moves to
        // Birne.
        typeAndReturn(tool.eSuch, "birne");
        EXPECT_EQ(title(), "Birne");
        stillOpen = tool.isVisible();   // the search page stays for the next search
    });
    tool.Search(ds.get(), "", "Title");
    EXPECT_TRUE(stillOpen);

    WhenModal([&](QDialog *) {
        EXPECT_TRUE(focusedIn(tool.edFField));
        typeAndReturn(tool.eFilter, "Bir");
    });
    EXPECT_TRUE(tool.FieldFilter(ds.get(), "", "Title"));
    EXPECT_EQ(ds->RecordCount(), 1);
    // The filter is removed so the next page starts from all three records.
    ds->SetFiltered(false);

    WhenModal([&](QDialog *) {
        EXPECT_TRUE(focusedIn(tool.edFeld1));
        tool.edFeld1->setCurrentText("Title");
        // Return in row 1's value applies the filter, and only Kohl remains.
        typeAndReturn(tool.edWert1, "Kohl");
    });
    EXPECT_TRUE(tool.Filter(ds.get(), "", true, ""));
    EXPECT_EQ(ds->RecordCount(), 1);
    ds->SetFiltered(false);

    WhenModal([&](QDialog *) {
        EXPECT_TRUE(focusedIn(tool.eSort1));
        // Return in a sort box is enough to press the sort button.
        typeAndReturn(tool.eSort1, "Price");
    });
    EXPECT_TRUE(tool.Sort(ds.get(), "", 1));
    EXPECT_EQ(tool.SortStr, "Price");

    WhenModal([&](QDialog *) {
        EXPECT_TRUE(focusedIn(tool.eFieldSetV));
        tool.eFieldSetV->setCurrentText("Tag");
        // Return presses the set button, which still asks first; the scripted Yes confirms.
        dialogs.messageAnswers = {mrYes};
        typeAndReturn(tool.eValueSetV, "neu");
    });
    EXPECT_TRUE(tool.setValue(ds.get(), ""));
    // No filter is active, so every record gets the new value.
    for (ds->First(); !ds->Eof(); ds->Next())
        EXPECT_EQ(ds->FieldByName("Tag")->AsString(), "neu");

    WhenModal([&](QDialog *) {
        EXPECT_TRUE(focusedIn(tool.edField));
        // Return in the field box presses OK, so the typed name is accepted.
        typeAndReturn(tool.edField, "Tag");
    });
    EXPECT_TRUE(tool.getField("Title,Tag"));
    EXPECT_EQ(tool.Field, "Tag");
}

} // namespace
