// Field lists, field kinds and the conversions between field values and text.
#include "toolkitfixture.h"

#include "common/texthelpers.h"
#include "toolkit/fieldlist.h"

namespace {

// Items are split on comma, semicolon, pipe, tab or <br>, and a final delimiter adds nothing. An
// empty list or a star expands to every field. A star after named items adds only the fields not
// yet listed, and a minus item removes a field already listed and is itself dropped. A second
// spelling of a listed name that differs only in case is dropped, and the first is kept. Unknown
// names, alias items with -> and items with blanks are kept as written.
TEST(FieldList, ExpandsItemsAsWritten)
{
    // all is the expansion expected for an empty list or a star, so it must follow the order in
    // which KindsTable defines its fields.
    auto ds = KindsTable();
    const QString all = QStringLiteral("Id,Title,Note,Amount,Price,Done,Day,Data");
    struct Case { const char *list; QString expected; };
    const Case cases[] = {
        {"", all},
        {"*", all},
        {"Title,Note", "Title,Note"},
        {"Title;Note", "Title,Note"},
        {"Title|Note", "Title,Note"},
        {"Title\tNote", "Title,Note"},
        {"Title<br>Note", "Title,Note"},
        {"Title, Note", "Title, Note"},                 // the blank stays: no field matches it
        {"*,-Data", "Id,Title,Note,Amount,Price,Done,Day"},
        {"-Data", ""},
        {"Title,*", "Title,Id,Note,Amount,Price,Done,Day,Data"},
        {"title,Title", "title"},
        {"Title->Titel,Note", "Title->Titel,Note"},
        {"*,-Title,Title->Titel", "Id,Note,Amount,Price,Done,Day,Data,Title->Titel"},
        {"Id;Title;", "Id,Title"},                       // a final delimiter adds no item
        {"Nope,Id", "Nope,Id"},                          // names are not checked
    };
    for (const Case &c : cases) {
        QStringList items;
        // ExpandFieldList fills the list passed in; each case starts from a fresh, empty list.
        ExpandFieldList(ds.get(), items, QString::fromUtf8(c.list));
        EXPECT_EQ(items.join(QLatin1Char(',')), c.expected) << c.list;
    }
    // FieldListText puts a comma after each expanded item, the last one included, so Id;Title
    // gives Id,Title with a trailing comma.
    EXPECT_EQ(FieldListText(ds.get(), QStringLiteral("Id;Title")), "Id,Title,");
    // Once the table is closed no field can be read. ExpandFieldList must still empty the list it
    // is handed, dropping the stale item, and FieldListText gives empty text.
    ds->Close();
    QStringList items{QStringLiteral("stale")};
    ExpandFieldList(ds.get(), items, QString());
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(FieldListText(ds.get(), QStringLiteral("Id;Title")), "");
}

// FieldKind gives one letter per field type: s for strings, n for numbers, b, d, x and m for
// boolean, date, blob and memo, and nothing for other types such as ftGraphic. FieldIsKind also
// accepts finer letters in either case: i for ftInteger, ftAutoInc, ftCurrency and ftBCD, a for
// ftAutoInc alone, f for ftFloat, ftCurrency and ftBCD, and c for ftCurrency and ftBCD.
TEST(FieldKind, LettersByTypeAndPosition)
{
    MemDataSet ds;
    const FieldType types[] = {ftString, ftWideString, ftInteger, ftAutoInc, ftFloat, ftCurrency, ftBCD,
                               ftBoolean, ftDate, ftTimeStamp, ftBlob, ftMemo, ftWideMemo, ftGraphic};
    // Each field is named by FieldTypeName of its type, and the cases rely on names like ftString.
    // The order of the array fixes the positions 0 to 13.
    for (FieldType t : types)
        ds.AddFieldDef(FieldTypeName(t), t);
    ds.CreateDataSet();
    struct Case { const char *field; const char *kind; const char *matches; };
    const Case cases[] = {
        {"ftString", "s", "s"},     {"ftWideString", "s", "s"}, {"ftInteger", "n", "in"},
        {"ftAutoInc", "n", "ina"},  {"ftFloat", "n", "nf"},      {"ftCurrency", "n", "cinf"},
        {"ftBCD", "n", "cinf"},     {"ftBoolean", "b", "b"},     {"ftDate", "d", "d"},
        {"ftTimeStamp", "d", "d"},  {"ftBlob", "x", "x"},        {"ftMemo", "m", "m"},
        {"ftWideMemo", "m", "m"},   {"ftGraphic", "", ""},       {"missing", "", ""},
        {"0", "s", "s"},            {"3", "n", "ina"},           {"14", "", ""},
        {"", "", ""},
    };
    // A field can also be named by its zero-based position as text. 0 is ftString and 3 is
    // ftAutoInc, while 14 lies past the last of the fourteen fields and gives no kind, like an
    // unknown or empty name.
    for (const Case &c : cases) {
        const QString field = QString::fromLatin1(c.field);
        EXPECT_EQ(FieldKind(&ds, field), QLatin1String(c.kind)) << c.field;
        // All ten letters are tried on every field, so any letter missing from matches must be
        // refused; the upper-case letter must give the same answer.
        for (const char letter : QByteArray("sinafcbdxm")) {
            const bool expected = QByteArray(c.matches).contains(letter);
            EXPECT_EQ(FieldIsKind(&ds, field, QString(QLatin1Char(letter))), expected) << c.field << " " << letter;
            EXPECT_EQ(FieldIsKind(&ds, field, QString(QLatin1Char(letter)).toUpper()), expected) << c.field;
        }
    }
}

// Text is converted by the field's kind. Booleans take ja or 2 as true. Dates read d.m.yyyy with
// an optional hh:mm. Strings lose surrounding double quotes. Memos turn pipe, tab and <br> into
// CRLF but keep commas and semicolons. Numbers take a decimal comma and an apostrophe as thousands
// mark. Blobs decode text after a 0x prefix as hex and otherwise store the raw bytes.
TEST(SetFieldValue, ConvertsTextByKind)
{
    auto ds = KindsTable();
    AddRow(*ds, {{"Id", 1}, {"Title", "old"}, {"Done", false}, {"Day", QDateTime(QDate(2000, 1, 1), QTime(0, 0))}});
    struct Case { const char *field; QVariant input; QVariant stored; };
    const QVariant null;
    // Unreadable or empty date text and empty or quote-only string text store null, while
    // unreadable number text stores 0.0. An integer field rounds, so 41,6 is stored as 42.
    const Case cases[] = {
        {"Done", "ja", true},
        {"Done", "2", true},
        {"Done", "nein", false},
        {"Day", "31.12.2011", QDateTime(QDate(2011, 12, 31), QTime(0, 0))},
        {"Day", "31.12.2011 14:05", QDateTime(QDate(2011, 12, 31), QTime(14, 5))},
        {"Day", "abc", null},
        {"Day", "", null},
        {"Title", "\"quoted\"", "quoted"},
        {"Title", "\"", null},
        {"Title", "", null},
        {"Note", "Zeile1|Zeile2", "Zeile1\r\nZeile2"},
        {"Note", "a,b", "a,b"},
        {"Note", "a;b", "a;b"},
        {"Note", "a\tb;c", "a\r\nb;c"},
        {"Note", "a<br>b", "a\r\nb"},
        {"Amount", "3,25", 3.25},
        {"Amount", "1'234.5", 1234.5},
        {"Amount", "abc", 0.0},
        {"Id", "41,6", qlonglong(42)},
        {"Price", "12,5", 12.5},
        {"Data", "0x01AB", QByteArray("\x01\xAB", 2)},
        {"Data", "raw", QByteArray("raw")},
    };
    for (const Case &c : cases) {
        const QString field = QString::fromLatin1(c.field);
        // SetFieldValue reports success for every case here, including those that store null or
        // zero.
        EXPECT_TRUE(SetFieldValue(ds.get(), field, c.input)) << c.field << " " << c.input.toString().toStdString();
        const QVariant v = ds->FieldByName(field)->Value();
        // Null expectations are checked with isNull, so any null value the field reports passes.
        if (c.stored.isNull()) {
            EXPECT_TRUE(v.isNull()) << c.field << " " << c.input.toString().toStdString();
        } else {
            EXPECT_EQ(v, c.stored) << c.field << " " << c.input.toString().toStdString();
        }
    }
    // The calls put the record into edit and leave it there; nothing is posted until the test
    // posts.
    EXPECT_EQ(ds->State(), DataSetState::Edit);
    ds->Post();
}

// Each refusal returns false and leaves the stored value unchanged.
TEST(SetFieldValue, RefusesWithoutWriting)
{
    auto ds = KindsTable();
    // An empty table gets no record.
    EXPECT_FALSE(SetFieldValue(ds.get(), QStringLiteral("Title"), QStringLiteral("x")));
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_EQ(ds->State(), DataSetState::Browse);

    AddRow(*ds, {{"Title", "keep"}});
    // Field names are matched as given: an unknown name and a name with a leading blank are both
    // refused, with no trimming.
    EXPECT_FALSE(SetFieldValue(ds.get(), QStringLiteral("Missing"), QStringLiteral("x")));
    EXPECT_FALSE(SetFieldValue(ds.get(), QStringLiteral(" Title"), QStringLiteral("x")));
    // Longer than the field holds: refused at once, the old value stays.
    EXPECT_FALSE(SetFieldValue(ds.get(), QStringLiteral("Title"), QString(51, QLatin1Char('x'))));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Title"))->AsString(), "keep");
    // A read-only field refuses even text that would otherwise be stored.
    ds->FieldByName(QStringLiteral("Title"))->ReadOnly = true;
    EXPECT_FALSE(SetFieldValue(ds.get(), QStringLiteral("Title"), QStringLiteral("x")));
    ds->Cancel();

    MemDataSet odd;
    odd.AddFieldDef(QStringLiteral("Pic"), ftGraphic);
    odd.CreateDataSet();
    odd.Append();
    // ftGraphic has no kind, so SetFieldValue refuses its text even on a freshly appended record.
    EXPECT_FALSE(SetFieldValue(&odd, QStringLiteral("Pic"), QStringLiteral("x")));
}

// For null fields FieldValue gives typed defaults: 0 for numbers and dates, false for booleans,
// and empty text for strings, blobs and an unknown field name. FieldText and FieldExportText give
// empty text for null values.
TEST(FieldValueText, NullsAndExportForms)
{
    auto ds = KindsTable();
    AddRow(*ds, {{"Id", 7}});
    const struct { const char *field; QVariant value; } nulls[] = {
        {"Price", 0}, {"Amount", 0}, {"Day", 0}, {"Done", false}, {"Title", QString()}, {"Data", QString()},
        {"Missing", QString()}};
    for (const auto &n : nulls)
        EXPECT_EQ(FieldValue(ds.get(), QLatin1String(n.field)), n.value) << n.field;
    for (const char *f : {"Title", "Day", "Data", "Missing"}) {
        EXPECT_EQ(FieldText(ds.get(), QLatin1String(f)), "") << f;
        EXPECT_EQ(FieldExportText(ds.get(), QLatin1String(f)), "") << f;
    }

    ds->Edit();
    struct Case { const char *field; QVariant value; const char *exported; };
    // Export forms use a decimal comma. Currency always has two decimals and no thousands
    // grouping, and floats take their short form. Booleans are written True and date-times
    // dd.MM.yyyy hh:mm:ss, with the time left out at midnight. Blobs become 0x with upper-case
    // hex, and memo text is unchanged.
    const Case cases[] = {
        {"Price", 12.5, "12,50"},
        {"Price", 1234567.891, "1234567,89"},
        {"Amount", 3.25, "3,25"},
        {"Done", true, "True"},
        {"Day", QDateTime(QDate(2011, 12, 31), QTime(14, 5)), "31.12.2011 14:05:00"},
        {"Day", QDateTime(QDate(2011, 12, 31), QTime(0, 0)), "31.12.2011"},
        {"Data", QByteArray("\x01\xAB", 2), "0x01AB"},
        {"Data", QByteArray(""), ""},
        {"Note", "a\r\nb", "a\r\nb"},
    };
    for (const Case &c : cases) {
        ds->FieldByName(QLatin1String(c.field))->SetValue(c.value);
        EXPECT_EQ(FieldExportText(ds.get(), QLatin1String(c.field)), QString::fromUtf8(c.exported)) << c.field;
    }
    // Writing the other fields leaves the record's Id as it was; Cancel then drops every edit.
    EXPECT_EQ(FieldValue(ds.get(), QStringLiteral("Id")).toInt(), 7);
    ds->Cancel();

    // A float with a defined precision is written with exactly that many decimals.
    MemDataSet p;
    // With three decimals defined, 2.5 is written as 2,500, still with the decimal comma.
    p.FieldDefs().push_back(FieldDef{QStringLiteral("Rate"), ftFloat, 0, 3, false});
    p.CreateDataSet();
    AddRow(p, {{"Rate", 2.5}});
    EXPECT_EQ(FieldExportText(&p, QStringLiteral("Rate")), "2,500");
}

} // namespace

namespace {

// Exports write dates without the locale's formatter: the text must be the one it gives.
TEST(FieldValueText, DatesAsTheLocaleWritesThem)
{
    // Each locale is made the default in turn. Every value is written through FieldExportText and
    // compared with VariantToText for the same value. The values include a three-digit year,
    // milliseconds, a leap day and one second past midnight.
    MemDataSet ds;
    ds.AddFieldDef(QStringLiteral("Day"), ftDateTime);
    ds.AddFieldDef(QStringLiteral("Date"), ftDate);
    ds.CreateDataSet();
    const QDateTime values[] = {QDateTime(QDate(2011, 12, 31), QTime(14, 5, 9)), QDateTime(QDate(2011, 1, 2), QTime(0, 0)),
                                QDateTime(QDate(905, 7, 8), QTime(23, 59, 59, 999)), QDateTime(QDate(2000, 2, 29), QTime(0, 0, 1))};
    // A default-constructed QLocale holds the default locale of that moment, so german keeps the
    // default from before the loop and restores it at the end for later tests.
    const QLocale german;
    for (const QLocale &locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Swedish, QLocale::Sweden), QLocale(QLocale::Chinese, QLocale::China),
                                  QLocale(QLocale::Bulgarian, QLocale::Bulgaria)}) {
        QLocale::setDefault(locale);
        for (const QDateTime &v : values) {
            // Append gives a fresh record for each value, and Cancel discards it, so the table
            // stays empty.
            ds.Append();
            ds.FieldByName(QStringLiteral("Day"))->SetValue(v);
            ds.FieldByName(QStringLiteral("Date"))->SetValue(v.date());
            EXPECT_EQ(FieldExportText(&ds, QStringLiteral("Day")), VariantToText(v)) << locale.name().toStdString();
            EXPECT_EQ(FieldExportText(&ds, QStringLiteral("Date")), VariantToText(v.date())) << locale.name().toStdString();
            ds.Cancel();
        }
    }
    QLocale::setDefault(german);
}

} // namespace
