/*
 * Tests the text helpers: token cutting and delimiter guessing, list membership, case-insensitive
 * positions, replacing, stripping and padding. It also covers parsing of numbers, booleans, dates
 * and times (including the two-digit-year window), variant formatting, HTML entities, hex,
 * file-type detection, saving and decoding. Expected texts assume the German default locale. The
 * one test that switches locales restores the previous default afterwards.
 */
#include "common/texthelpers.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(TextHelpers, CutTokenWalksAndGuesses)
{
    QString text = QStringLiteral("a,b");
    QString token;
    // CutToken moves the first token into token and leaves the text after the delimiter. On empty
    // text it yields an empty token.
    CutToken(text, QStringLiteral(","), token);
    EXPECT_EQ(token, "a");
    EXPECT_EQ(text, "b");
    CutToken(text, QStringLiteral(","), token);
    EXPECT_EQ(token, "b");
    EXPECT_EQ(text, "");
    CutToken(text, QStringLiteral(","), token);
    EXPECT_EQ(token, "");

    struct Row { const char *text, *token, *rest; };
    const Row rows[] = {
        {"x;y,z", "x", "y,z"},   // ";" beats ","
        {"a|b", "a", "b"},
        {"abc", "abc", ""},      // no candidate: tab, so the whole text
        {"a\tb;c", "a", "b;c"},  // tab beats everything
        {"1<br>2,3", "1", "2,3"},
    };
    for (const Row &r : rows) {
        QString t = QString::fromUtf8(r.text);
        // With an empty delimiter one is guessed. Tab wins whenever present, then ";" over ",",
        // and "<br>" also beats ",". With no candidate present the guess is tab, so the whole text
        // becomes the token.
        CutToken(t, QString(), token);
        EXPECT_EQ(token, QString::fromUtf8(r.token)) << r.text;
        EXPECT_EQ(t, QString::fromUtf8(r.rest)) << r.text;
    }
}

TEST(TextHelpers, TokenAtAndDropToken)
{
    // Indexes start at 1 and 0 gives empty. Empty tokens count, so "a,,b" has "b" third and "a,b,"
    // has an empty third. An empty delimiter is guessed, here ";".
    EXPECT_EQ(TokenAt("a,,b", ",", 2), "");
    EXPECT_EQ(TokenAt("a,,b", ",", 3), "b");
    EXPECT_EQ(TokenAt("a,b,", ",", 3), "");
    EXPECT_EQ(TokenAt("a,b", ",", 0), "");
    EXPECT_EQ(TokenAt("a;b;c", "", 2), "b");
    EXPECT_EQ(DropToken("a,b,c", ",", 2), "a,c");
    EXPECT_EQ(DropToken("a,b,c", ",", 1), "b,c");
    // Dropping the 4th of ",,b,c" gives "b", not ",,b".
    EXPECT_EQ(DropToken(",,b,c", ",", 4), "b");   // empty tokens before the first kept one are lost
}

TEST(TextHelpers, GuessDelimiterWithCandidates)
{
    // Among the candidates, the one listed first that occurs wins, so "," beats ";". If none
    // occurs, the first candidate is returned, and with no candidates tab is returned.
    EXPECT_EQ(GuessDelimiter("a;b,c", ",;"), ",");
    EXPECT_EQ(GuessDelimiter("abc", ";,"), ";");
    EXPECT_EQ(GuessDelimiter("abc"), "\t");
}

TEST(TextHelpers, InListAndPositions)
{
    // Matching is case-sensitive unless the third argument is true. A needle with commas matches a
    // consecutive run of entries, and an empty needle matches only an empty entry.
    EXPECT_TRUE(InList("Id", "Title,Id"));
    EXPECT_FALSE(InList("id", "Title,Id"));
    EXPECT_TRUE(InList("id", "Title,Id", true));
    EXPECT_TRUE(InList("c,i", "c,i,n,f"));
    EXPECT_FALSE(InList("", "a,b"));
    EXPECT_TRUE(InList("", "a,,b"));
    // Positions start at 1 and 0 means not found. An empty needle also gives 0, and "b" searched
    // from 2 in "abcb" gives 4.
    EXPECT_EQ(PosNoCase("B", "abcb"), 2);
    EXPECT_EQ(PosNoCase("", "abc"), 0);
    EXPECT_EQ(LastPosNoCase("B", "abcb"), 4);
    EXPECT_EQ(PosNoCaseFrom("b", "abcb", 2), 4);
    EXPECT_EQ(PosNoCaseFrom("x", "abcb", 0), 0);
}

TEST(TextHelpers, ReplaceRemoveStripPad)
{
    // Replacement is case-sensitive unless the flag is true, and an empty pattern leaves the text
    // unchanged.
    EXPECT_EQ(ReplaceAll("aAa", "a", "b"), "bAb");
    EXPECT_EQ(ReplaceAll("aAa", "a", "b", true), "bbb");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    QString t = QStringLiteral("x-y");
    ReplaceAllIn(t, "-", "+");
    EXPECT_EQ(t, "x+y");
    // "aab" minus "ab" leaves "a".
    EXPECT_EQ(RemoveAll("aab", "ab"), "a");
    EXPECT_EQ(RemoveAll("abc", ""), "abc");
    EXPECT_EQ(StripEnds("--a--", "-"), "a");
    // Stripping "x" from "XaX" keeps the leading "X" but removes the trailing one.
    EXPECT_EQ(StripEnds("XaX", "x"), "Xa");   // start case-sensitive, end ignores case
    EXPECT_EQ(StripEnds("abc", "z"), "abc");
    EXPECT_EQ(PadRight("ab", 4, '.'), "ab..");
    // PadRight only lengthens and never cuts.
    EXPECT_EQ(PadRight("abcdef", 4, '.'), "abcdef");
}

TEST(TextHelpers, NumberConversions)
{
    struct IntRow { const char *text; int value; };
    // The leading integer is read after blanks and a sign, and no digits give 0. The overflowing
    // 99999999999 yields 999999999, while 2147483647 reads exactly.
    for (const IntRow &r : {IntRow{"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"+5", 5}, {"", 0},
                            {"-", 0}, {"99999999999", 999999999}, {"2147483647", 2147483647}}) {
        EXPECT_EQ(TextToInt(QString::fromUtf8(r.text)), r.value) << r.text;
    }
    struct FloatRow { const char *text; double value; };
    // An apostrophe is skipped and a lone comma acts as the decimal mark. "1.234,5" reads as
    // 1.2345, not 1234.5, and trailing letters are ignored.
    for (const FloatRow &r : {FloatRow{"1'234.50", 1234.5}, {"3,5", 3.5}, {"1.234,5", 1.2345},
                              {"abc", 0.0}, {"2.5kg", 2.5}, {"-0.25", -0.25}, {"1e3", 1000.0}}) {
        EXPECT_DOUBLE_EQ(TextToFloat(QString::fromUtf8(r.text)), r.value) << r.text;
    }
    // The empty text counts as all digits.
    EXPECT_TRUE(IsDigits(""));
    EXPECT_TRUE(IsDigits("0123"));
    EXPECT_FALSE(IsDigits("12a"));
    EXPECT_EQ(IntToText(-42), "-42");
}

TEST(TextHelpers, Booleans)
{
    // Besides "Ja", "TRUE", "on" and "wahr", any non-zero digit and even "x" count as true, but
    // "abc" does not.
    for (const char *t : {"Ja", "2", "x", "TRUE", "on", "wahr"})
        EXPECT_TRUE(TextToBool(QString::fromUtf8(t))) << t;
    for (const char *t : {"nein", "", "0", "false", "abc"})
        EXPECT_FALSE(TextToBool(QString::fromUtf8(t))) << t;
    // An empty pair gives "1"/"0". Otherwise the part after ";" is used for false.
    EXPECT_EQ(BoolText(true, ""), "1");
    EXPECT_EQ(BoolText(false, ""), "0");
    EXPECT_EQ(BoolText(false, "Ja;Nein"), "Nein");
}

TEST(TextHelpers, Dates)
{
    EXPECT_EQ(TextToDate("31.12.2012"), QDate(2012, 12, 31));
    EXPECT_EQ(TextToDate("2012-12-31"), QDate(2012, 12, 31));
    EXPECT_EQ(TextToDate("12/31/2012"), QDate(2012, 12, 31));
    // An impossible day gives a null date rather than a rolled-over one.
    EXPECT_EQ(TextToDate("31.02.2012"), QDate());
    EXPECT_EQ(TextToDate(""), QDate());
    EXPECT_EQ(TextToDate("hello"), QDate());
    EXPECT_EQ(TextToTime("13:45:10"), QTime(13, 45, 10));
    // A time is found after leading text, and text with no time gives midnight.
    EXPECT_EQ(TextToTime("x 08:30"), QTime(8, 30));
    EXPECT_EQ(TextToTime("nonsense"), QTime(0, 0));
    EXPECT_EQ(TextToDateTime(" 2012-12-31 10:11:12 "), QDateTime(QDate(2012, 12, 31), QTime(10, 11, 12)));
    EXPECT_EQ(TextToDateTime("31.12.2012 10:11"), QDateTime(QDate(2012, 12, 31), QTime(10, 11)));
    EXPECT_FALSE(TextToDateTime("").isValid());
    // The number counts days from 30 December 1899, with the time of day as the fraction. Noon on
    // that day is 0.5, and 25569.25 is 06:00 on 1 January 1970.
    EXPECT_DOUBLE_EQ(DateTimeToNumber(QDateTime(QDate(1899, 12, 30), QTime(12, 0))), 0.5);
    EXPECT_EQ(NumberToDateTime(25569.25), QDateTime(QDate(1970, 1, 1), QTime(6, 0)));
}

// Two-digit years, as the locale's short form and the calendar write them, fall in a window:
// 00-49 are 2000-2049, 50-99 are 1950-1999; four digits stay as written.
TEST(TextHelpers, TwoDigitYearsFollowTheCenturyWindow)
{
    // "12-3-5" is read year-month-day. "29.02.50" is refused because it maps to 1950, which had no
    // 29 February.
    const struct { const char *text; QDate date; } cases[] = {
        {"05.03.12", QDate(2012, 3, 5)},
        {"5.3.12", QDate(2012, 3, 5)},
        {"05.03.00", QDate(2000, 3, 5)},
        {"29.02.00", QDate(2000, 2, 29)},   // 1900 had no 29 February, 2000 had
        {"31.12.49", QDate(2049, 12, 31)},
        {"01.01.50", QDate(1950, 1, 1)},
        {"05.03.99", QDate(1999, 3, 5)},
        {"3/5/12", QDate(2012, 3, 5)},
        {"12-3-5", QDate(2012, 3, 5)},
        {"05.03.1912", QDate(1912, 3, 5)},
        {"05.03.2099", QDate(2099, 3, 5)},
        {"29.02.50", QDate()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TextToDate(QString::fromLatin1(c.text)), c.date) << c.text;
        // TextToDateTime agrees with TextToDate, giving midnight for a bare date and null for an
        // invalid one.
        EXPECT_EQ(TextToDateTime(QString::fromLatin1(c.text)), c.date.isValid() ? QDateTime(c.date, QTime(0, 0)) : QDateTime())
            << c.text;
    }
    // A time after a two-digit-year date is kept, and the window places 87 in 1987.
    EXPECT_EQ(TextToDateTime("05.03.12 14:30"), QDateTime(QDate(2012, 3, 5), QTime(14, 30)));
    EXPECT_EQ(TextToDateTime("05.03.87 14:30:15"), QDateTime(QDate(1987, 3, 5), QTime(14, 30, 15)));
}

TEST(TextHelpers, VariantToText)
{
    EXPECT_EQ(VariantToText(QVariant()), "");
    EXPECT_EQ(VariantToText(QVariant(12)), "12");
    EXPECT_EQ(VariantToText(QVariant(2.5)), "2,5");   // German locale in tests
    EXPECT_EQ(VariantToText(QVariant(QStringLiteral("x"))), "x");
    // Dates keep their century, so the text reads back as the same date.
    const QDateTime dt(QDate(2011, 12, 31), QTime(14, 5));
    EXPECT_EQ(VariantToText(QVariant(dt.date())), "31.12.2011");
    EXPECT_EQ(VariantToText(QVariant(dt)), "31.12.2011 14:05:00");
    // The text of a date-time reads back to the same value.
    EXPECT_EQ(TextToDateTime(VariantToText(QVariant(dt))), dt);
}

TEST(TextHelpers, DateTimesReadBackInLocalesWhoseDatesHoldBlanks)
{
    // The short date of the C and English locales ("d MMM yyyy") holds blanks, so the time is
    // not simply what follows the first blank.
    const QLocale kept;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedKingdom),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        // Midnight and a time with seconds are both checked, in each locale set as default just
        // above.
        for (const QDateTime &dt : {QDateTime(QDate(2023, 2, 1), QTime(0, 0)),
                                    QDateTime(QDate(2023, 2, 1), QTime(10, 0, 5))}) {
            const QString text = VariantToText(QVariant(dt));
            EXPECT_EQ(TextToDateTime(text), dt) << locale.name().toStdString() << " " << text.toStdString();
        }
    }
    QLocale::setDefault(kept);
}

TEST(TextHelpers, DatesWithMoreThanFourYearDigitsAreRefused)
{
    // More than four year digits, or a negative year, makes both parsers return invalid values.
    for (const char *text : {"01.02.20232", "2/1/20232", "20232-02-01", "01.02.20232 10:00", "01.02.-5"}) {
        EXPECT_FALSE(TextToDate(QString::fromLatin1(text)).isValid()) << text;
        EXPECT_FALSE(TextToDateTime(QString::fromLatin1(text)).isValid()) << text;
    }
    EXPECT_EQ(TextToDate("01.02.9999"), QDate(9999, 2, 1));
}

TEST(TextHelpers, Entities)
{
    // Mode 1 also escapes blanks as &nbsp; and "<" as &lt;. Mode 0 converts umlauts and ß but
    // leaves "&". Mode 2 turns CR LF into <br>. Mode -1 decodes letters but keeps &lt;, and -2
    // decodes everything, &nbsp; becoming a blank.
    EXPECT_EQ(ConvertEntities("a < b", 1), "a&nbsp;&lt;&nbsp;b");
    EXPECT_EQ(ConvertEntities(QStringLiteral("Größe & Maß"), 0), "Gr&ouml;&szlig;e & Ma&szlig;");
    EXPECT_EQ(ConvertEntities("a\r\nb", 2), "a<br>b");
    EXPECT_EQ(ConvertEntities("&Auml;&lt;", -1), QStringLiteral("Ä&lt;"));
    EXPECT_EQ(ConvertEntities("&Auml;&lt;&nbsp;", -2), QStringLiteral("Ä< "));
}

TEST(TextHelpers, HexAndFileTypes)
{
    EXPECT_EQ(BytesToHex(QByteArray("\x01\xAB", 2)), "01AB");
    QByteArray buf;
    // A "0x" prefix is skipped and the odd trailing digit ignored, so two bytes result. The byte
    // after them in buf is zero.
    EXPECT_EQ(HexToBytes("0x41424", buf), 2);
    EXPECT_EQ(buf.left(2), QByteArray("AB"));
    EXPECT_EQ(buf.at(2), '\0');
    // Hex digits are accepted in lowercase as well as uppercase.
    EXPECT_EQ(HexToBytes("ff00", buf), 2);
    EXPECT_EQ(buf.left(2), QByteArray("\xFF\x00", 2));

    struct Row { QByteArray bytes; const char *type; };
    // Only "GIF89a" is recognised as gif, not "GIF87a". Unknown or empty input gives an empty
    // type.
    const Row rows[] = {
        {"BM\x10\x00", "bmp"}, {"\xFF\xD8\xFF\xE0", "jpg"}, {"\x89PNG\r\n", "png"},
        {"GIF89a..", "gif"}, {"GIF87a..", ""}, {"%PDF-1.4", "pdf"}, {"{\\rtf1\\ansi", "rtf"},
        {QByteArray("\x00\x01\x00\x00Standard Jet", 16), "mdb"},
        {QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00", 9), "doc"}, {"hello", ""}, {"", ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(DetectFileType(r.bytes), QString::fromUtf8(r.type)) << r.bytes.toHex().constData();
}

TEST(TextHelpers, SaveTextToFileAndDecode)
{
    QTemporaryDir dir;
    const QString f = dir.filePath("t.txt");
    // Appending to a missing file creates it, later appends add to the end, false overwrites, and
    // a missing directory makes saving fail.
    EXPECT_TRUE(SaveTextToFile("ab", f, true));   // append to a missing file creates it
    EXPECT_TRUE(SaveTextToFile("cd", f, true));
    QFile in(f);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray("abcd"));
    in.close();
    EXPECT_TRUE(SaveTextToFile("x", f, false));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray("x"));
    EXPECT_FALSE(SaveTextToFile("x", dir.filePath("no/such/dir/f.txt"), false));

    // Bytes with the leading marker are read as UTF-8. Bytes that are not valid UTF-8 are read as
    // Windows-1252, and EncodeCp1252 gives the same bytes back.
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF\xC3\xA4"), QStringLiteral("ä"));
    EXPECT_EQ(DecodeText("\xE4\x80"), QStringLiteral("ä€"));   // not UTF-8: Windows-1252
    EXPECT_EQ(EncodeCp1252(QStringLiteral("ä€")), QByteArray("\xE4\x80"));
}

} // namespace
