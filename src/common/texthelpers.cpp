/*
 * Text, number, date, encoding and byte helpers shared across the program. Token functions treat a
 * text as a list split by a delimiter and guess the delimiter with GuessDelimiter when none is
 * given. Text-to-value conversions try the system locale first and fall back to fixed rules, and
 * they return 0, false or an invalid or midnight value instead of failing. Dates written back out
 * always use four-digit years, so that reading them again cannot land in the wrong century.
 * Date-times also map to numbers of days from a fixed epoch with the time as a fraction.
 */
#include "common/texthelpers.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QStringList>

#include <cmath>
#include <limits>

bool InList(const QString &item, const QString &list, bool ignoreCase)
{
    QString needle = QLatin1Char(',') + item + QLatin1Char(',');
    QString hay = QLatin1Char(',') + list + QLatin1Char(',');
    if (ignoreCase) {
        needle = needle.toLower();
        hay = hay.toLower();
    }
    // Commas are put around both texts so only whole entries match: "doc" in "*,doc,*doc" finds
    // ",doc," while "oc" finds nothing.
    return hay.contains(needle);
}

int PosNoCase(const QString &part, const QString &text)
{
    if (part.isEmpty() || text.isEmpty())
        return 0;
    // The position is 1-based, and a text not found gives 0, because indexOf's -1 plus 1 is 0.
    return text.toLower().indexOf(part.toLower()) + 1;
}

int LastPosNoCase(const QString &part, const QString &text)
{
    if (part.isEmpty() || text.isEmpty())
        return 0;
    return text.toLower().lastIndexOf(part.toLower()) + 1;
}

int PosNoCaseFrom(const QString &part, const QString &text, int skip)
{
    if (part.isEmpty() || text.isEmpty())
        return 0;
    if (skip < 0)
        skip = 0;
    if (skip >= text.size())
        return 0;
    // skip counts characters passed over from the start, and the result is still a 1-based
    // position in the whole text.
    return text.toLower().indexOf(part.toLower(), skip) + 1;
}

QString ReplaceAll(const QString &text, const QString &oldPart, const QString &newPart,
                   bool ignoreCase)
{
    // An empty oldPart would match between every two characters, so the text comes back unchanged.
    if (oldPart.isEmpty())
        return text;
    QString result = text;
    result.replace(oldPart, newPart, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return result;
}

void ReplaceAllIn(QString &text, const QString &oldPart, const QString &newPart, bool ignoreCase)
{
    text = ReplaceAll(text, oldPart, newPart, ignoreCase);
}

QString RemoveAll(const QString &text, const QString &part)
{
    if (part.isEmpty())
        return text;
    QString result = text;
    // The loop repeats because a removal can join a new occurrence: "aabb" without "ab" gives
    // "ab", then an empty text.
    while (result.contains(part))
        result.remove(part);
    return result;
}

QString StripEnds(const QString &text, const QString &part)
{
    if (part.isEmpty())
        return text;
    QString result = text;
    // Every repeat is removed at each end: "--a--" with "-" gives "a".
    while (result.startsWith(part))
        result.remove(0, part.size());
    while (!result.isEmpty() && result.endsWith(part, Qt::CaseInsensitive))
        result.chop(part.size());
    return result;
}

QString PadRight(const QString &text, int width, QChar fill)
{
    // Longer texts are not cut back to width.
    if (text.size() >= width)
        return text;
    return text + QString(width - text.size(), fill);
}

QString GuessDelimiter(const QString &line, const QString &candidates)
{
    if (!candidates.isEmpty()) {
        // Given candidates, the first one found in the line wins; when none is found, the first
        // candidate is used anyway.
        for (QChar c : candidates)
            if (line.contains(c))
                return QString(c);
        return QString(candidates.at(0));
    }
    static const char *const fixed[] = {",", "<br>", "|", ";", "\t"};
    QString result = QStringLiteral("\t");
    // The loop does not stop at a hit, so a later entry in the fixed list overrides an earlier
    // one: "a,b;c" gives ";". With no hit the result is a tab.
    for (const char *c : fixed)
        if (line.contains(QLatin1String(c)))
            result = QLatin1String(c);
    return result;
}

void CutToken(QString &text, QString delimiter, QString &token)
{
    if (text.isEmpty()) {
        token.clear();
        return;
    }
    if (delimiter.isEmpty())
        delimiter = GuessDelimiter(text);
    const int at = text.indexOf(delimiter);
    if (at < 0) {
        token = text;
        text.clear();
        return;
    }
    token = text.left(at);
    // The delimiter is removed with the token, so "a,b" leaves "b" and gives "a"; with no
    // delimiter the whole text is the token and the text ends empty.
    text.remove(0, at + delimiter.size());
}

QString CutToken(QString &text, const QString &delimiter)
{
    QString token;
    CutToken(text, delimiter, token);
    return token;
}

QString TokenAt(const QString &text, const QString &delimiter, int n)
{
    // Tokens are counted from 1; "a,b,,c" gives "" for 3 and "c" for 4, and any n past the end
    // gives an empty text.
    if (n <= 0)
        return QString();
    const QString delim = delimiter.isEmpty() ? GuessDelimiter(text) : delimiter;
    QString rest = text;
    QString token;
    for (int i = 1; i <= n; ++i) {
        if (rest.isEmpty())
            return QString();
        CutToken(rest, delim, token);
    }
    return token;
}

QString DropToken(const QString &text, const QString &delimiter, int n)
{
    const QString delim = delimiter.isEmpty() ? GuessDelimiter(text) : delimiter;
    QString rest = text;
    QString result;
    QString token;
    int i = 0;
    while (!rest.isEmpty()) {
        CutToken(rest, delim, token);
        ++i;
        // The n-th token is skipped and the rest are joined with the delimiter: "a,b,c" without 2
        // gives "a,c". An n outside the count drops nothing.
        if (i == n)
            continue;
        if (result.isEmpty())
            result = token;
        else
            result += delim + token;
    }
    return result;
}

bool IsDigits(const QString &text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // An empty text counts as all digits.
    return true;
}

QString IntToText(qint64 n)
{
    return QString::number(n);
}

int TextToInt(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    // The limit is one larger for negative numbers, so "-2147483648" reaches the smallest int
    // without overflowing.
    const qint64 limit = negative ? -qint64(std::numeric_limits<int>::min())
                                  : qint64(std::numeric_limits<int>::max());
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        const qint64 next = value * 10 + (text.at(i).unicode() - '0');
        // Example: "99999999999" stops after nine digits and gives 999999999, because the tenth
        // would pass the limit.
        if (next > limit)
            break; // the conversion stops where the number would overflow
        value = next;
        ++i;
    }
    // Leading blanks and one sign are skipped; reading ends at the first non-digit, so "12ab"
    // gives 12 and "ab" gives 0.
    return int(negative ? -value : value);
}

namespace {

// Reads the leading decimal number of an already normalised text ("." as point).
double leadingFloat(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    const int n = t.size();
    int end = 0;
    if (i < n && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        ++i;
    bool digits = false;
    while (i < n && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9') {
        ++i;
        digits = true;
        end = i;
    }
    if (i < n && t.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9') {
            ++i;
            digits = true;
            end = i;
        }
    }
    if (!digits)
        return 0.0;
    // An exponent counts only when digits follow it: "1.5e" reads as 1.5, and "1e5" as 100000.
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (t.at(j) == QLatin1Char('-') || t.at(j) == QLatin1Char('+')))
            ++j;
        if (j < n && t.at(j).unicode() >= '0' && t.at(j).unicode() <= '9') {
            while (j < n && t.at(j).unicode() >= '0' && t.at(j).unicode() <= '9')
                ++j;
            end = j;
        }
    }
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    // Texts without digits give 0, and so does an overflowing value such as "1e999".
    return ok && std::isfinite(v) ? v : 0.0;
}

QString normaliseFloat(const QString &text, bool local)
{
    QString t = text;
    // A comma is taken as the decimal point only when the text holds no ".": "1,5" gives "1.5",
    // while in "1,234.5" the comma is a group separator and is removed.
    if (!t.contains(QLatin1Char('.')))
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (local) {
        const QString sep = QLocale().decimalPoint();
        if (sep != QLatin1String("."))
            t.replace(sep, QLatin1String("."));
    }
    t.remove(QLatin1Char(','));
    // An apostrophe is dropped as a group separator: "1'000" reads as 1000.
    t.remove(QLatin1Char('\''));
    return t;
}

} // namespace

double TextToFloat(const QString &text)
{
    return leadingFloat(normaliseFloat(text, false));
}

double TextToFloatLocal(const QString &text)
{
    return leadingFloat(normaliseFloat(text, true));
}

bool TextToBool(const QString &text)
{
    // "0" and an empty text are false without further checks.
    if (text.isEmpty() || text == QLatin1String("0"))
        return false;
    // Words are compared in lower case; any other text goes by its leading integer, so "2" and "
    // 5" are true while "abc" is false.
    if (InList(text.toLower(), QStringLiteral("j,ja,o,oui,y,yes,w,wahr,x,true,an,on")))
        return true;
    return TextToInt(text) != 0;
}

QString BoolText(bool flag, const QString &pair)
{
    const QString p = pair.isEmpty() ? QStringLiteral("1,0") : pair;
    // The pair's delimiter is guessed: "Yes;No" gives "Yes" for true and "No" for false.
    return TokenAt(p, QString(), flag ? 1 : 2);
}

int FullYear(int twoDigitYear)
{
    // Years 0 to 49 fall in the 2000s and 50 to 99 in the 1900s.
    return twoDigitYear < 50 ? 2000 + twoDigitYear : 1900 + twoDigitYear;
}

QDate CenturyWindow(const QDate &readAs19xx)
{
    if (!readAs19xx.isValid() || readAs19xx.year() < 1900 || readAs19xx.year() > 1999)
        return readAs19xx;
    // Qt reads a two-digit year as 19xx; this moves 19xx to 20xx when xx is below 50 and leaves
    // any other year untouched.
    return QDate(FullYear(readAs19xx.year() - 1900), readAs19xx.month(), readAs19xx.day());
}

bool HasTwoDigitYear(const QString &format)
{
    // "dd.MM.yy" counts as two-digit, and "dd.MM.yyyy" does not.
    return format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"));
}

namespace {

QDate systemDate(const QString &text)
{
    const QLocale loc;
    const QString t = text.trimmed();
    QDate d = loc.toDate(t, QLocale::ShortFormat);
    if (d.isValid())
        return HasTwoDigitYear(loc.dateFormat(QLocale::ShortFormat)) ? CenturyWindow(d) : d;
    // The system conversion also takes four-digit years where the short format has two.
    QString fmt = loc.dateFormat(QLocale::ShortFormat);
    // A text with four year digits fails the short format with "yy", so the format is widened to
    // "yyyy" and tried again, without the century window.
    if (fmt.contains(QLatin1String("yy")) && !fmt.contains(QLatin1String("yyyy"))) {
        fmt.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        d = loc.toDate(t, fmt);
        if (d.isValid())
            return d;
    }
    return QDate();
}

QTime systemTime(const QString &text)
{
    const QLocale loc;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QTime();
    // Formats are tried in this order and the first one that reads the whole text wins, so locale
    // formats come before the fixed fallbacks.
    for (const QString &fmt : {loc.timeFormat(QLocale::LongFormat), loc.timeFormat(QLocale::ShortFormat),
                               QStringLiteral("H:mm:ss"), QStringLiteral("H:mm"),
                               QStringLiteral("H:mm:ss.zzz")}) {
        const QTime tm = loc.toTime(t, fmt);
        if (tm.isValid())
            return tm;
    }
    return QTime();
}

} // namespace

QDate TextToDate(const QString &text)
{
    if (text.isEmpty())
        return QDate();
    // The locale's short format comes first; the separator rules below apply only when it fails.
    const QDate d = systemDate(text);
    if (d.isValid())
        return d;
    int year = 0, month = 0, day = 0;
    auto yearOf = [](const QString &s) {
        // Only the first blank-separated part is the year, so a time after the date is ignored; up
        // to two digits go through FullYear, so "99" gives 1999 and "07" gives 2007.
        const QString digits = TokenAt(s.trimmed(), QStringLiteral(" "), 1);
        bool twoDigits = false;
        const int y = digits.size() <= 2 ? digits.toInt(&twoDigits) : 0;
        return twoDigits && y >= 0 ? FullYear(y) : TextToInt(digits);
    };
    // The separator picks the order: "/" means month/day/year, "-" year-month-day, "."
    // day.month.year; "12/31/99" gives month 12, day 31, year 1999.
    if (text.contains(QLatin1Char('/'))) {
        month = TextToInt(TokenAt(text, QStringLiteral("/"), 1));
        day = TextToInt(TokenAt(text, QStringLiteral("/"), 2));
        year = yearOf(TokenAt(text, QStringLiteral("/"), 3));
    } else if (text.contains(QLatin1Char('-'))) {
        year = yearOf(TokenAt(text, QStringLiteral("-"), 1));
        month = TextToInt(TokenAt(text, QStringLiteral("-"), 2));
        day = TextToInt(TokenAt(text, QStringLiteral("-"), 3));
    } else if (text.contains(QLatin1Char('.'))) {
        day = TextToInt(TokenAt(text, QStringLiteral("."), 1));
        month = TextToInt(TokenAt(text, QStringLiteral("."), 2));
        year = yearOf(TokenAt(text, QStringLiteral("."), 3));
    }
    // Years have four digits at most: a fifth one is a typing error, and no date format the
    // program writes could show such a year again.
    if (year <= 0 || year > 9999 || month == 0 || day == 0)
        return QDate();
    const QDate r(year, month, day);
    // Impossible days such as 31 in a 30-day month make an invalid QDate and give the invalid
    // result.
    return r.isValid() ? r : QDate();
}

QTime TextToTime(const QString &text)
{
    // Empty or unreadable text gives midnight, never an invalid time.
    if (text.isEmpty())
        return QTime(0, 0);
    QTime t = systemTime(text);
    if (t.isValid())
        return t;
    // The second blank-separated part is tried so that a date with a time after it still yields
    // the time.
    t = systemTime(TokenAt(text.trimmed(), QStringLiteral(" "), 2));
    return t.isValid() ? t : QTime(0, 0);
}

QDateTime TextToDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDateTime();
    const QLocale loc;
    for (const QString &fmt : {loc.dateTimeFormat(QLocale::ShortFormat),
                               loc.dateTimeFormat(QLocale::LongFormat),
                               QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                               QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
        const QDateTime dt = loc.toDateTime(t, fmt);
        if (dt.isValid())
            return HasTwoDigitYear(fmt) ? QDateTime(CenturyWindow(dt.date()), dt.time()) : dt;
    }
    // The date may hold blanks itself (the short format of some locales is "d MMM yyyy"): the
    // time starts after the first blank that leaves a whole date before it.
    QDate d;
    QString timePart;
    // Prefixes are tried shortest first, each ending just before a blank, until one reads as a
    // date; the text after that blank becomes the time.
    for (qsizetype blank = t.indexOf(QLatin1Char(' ')); blank > 0 && !d.isValid();
         blank = t.indexOf(QLatin1Char(' '), blank + 1)) {
        d = TextToDate(t.left(blank));
        if (d.isValid())
            timePart = t.mid(blank + 1).trimmed();
    }
    if (!d.isValid())
        d = TextToDate(t);
    if (!d.isValid())
        return QDateTime();
    QTime tm(0, 0);
    if (!timePart.isEmpty()) {
        tm = systemTime(timePart);
        if (!tm.isValid())
            tm = QTime(0, 0);
    }
    return QDateTime(d, tm);
}

QString FloatToText(double value)
{
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // Up to 15 significant digits with the locale's decimal point and no group separators, so
    // TextToFloatLocal can read the text back.
    return loc.toString(value, 'g', 15);
}

QString SystemDateFormat()
{
    // The locale's short format may carry a two-digit year ("dd.MM.yy"); a text written with
    // it would read back a century off, so dates are always written with four digits.
    QString fmt = QLocale().dateFormat(QLocale::ShortFormat);
    if (!fmt.contains(QLatin1String("yyyy")))
        fmt.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return fmt;
}

QString VariantToText(const QVariant &value)
{
    // Invalid and null values both give an empty text.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToText(value.toDouble());
    case QMetaType::Bool:
        // Bools are written as "True" and "False", which TextToBool reads back as true through its
        // word list.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::QDate:
        return QLocale().toString(value.toDate(), SystemDateFormat());
    case QMetaType::QTime:
        return QLocale().toString(value.toTime(), QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        QString s = QLocale().toString(dt.date(), SystemDateFormat());
        // A date-time at exactly midnight is written as the date alone.
        if (dt.time() != QTime(0, 0))
            s += QLatin1Char(' ') + QLocale().toString(dt.time(), QStringLiteral("HH:mm:ss"));
        return s;
    }
    case QMetaType::QByteArray:
        // Byte arrays are taken one byte per character as Latin-1.
        return QString::fromLatin1(value.toByteArray());
    default:
        break;
    }
    if (value.canConvert<QString>())
        return value.toString();
    return QString();
}

double DateTimeToNumber(const QDateTime &value)
{
    if (!value.isValid())
        return 0.0;
    static const QDate epoch(1899, 12, 30);
    const double days = double(epoch.daysTo(value.date()));
    const double frac = value.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction still counts forward within the day.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime NumberToDateTime(double value)
{
    static const QDate epoch(1899, 12, 30);
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    // The whole part picks the day and the fraction's size the time within it, so -1.25 gives the
    // day before the epoch at 06:00.
    const QDate d = epoch.addDays(qint64(whole));
    const int ms = int(std::llround(frac * 86400000.0));
    // Rounding can reach a full day, which is held at the last millisecond of the day.
    return QDateTime(d, QTime(0, 0).addMSecs(std::min(ms, 86399999)));
}

QString ConvertEntities(const QString &text, int mode)
{
    QString t = text;
    static const char16_t letters[][2][9] = {
        {u"ä", u"&auml;"}, {u"ö", u"&ouml;"}, {u"ü", u"&uuml;"}, {u"Ä", u"&Auml;"},
        {u"Ö", u"&Ouml;"}, {u"Ü", u"&Uuml;"}, {u"ß", u"&szlig;"}};
    // Positive modes build up: 0 turns only the table's letters into entities; 1 also does "<",
    // ">", the quote and the blank; 2 also turns CRLF into "<br>".
    if (mode >= 0) {
        for (const auto &l : letters)
            t.replace(QString::fromUtf16(l[0]), QString::fromUtf16(l[1]));
        if (mode >= 1) {
            t.replace(QLatin1String("<"), QLatin1String("&lt;"));
            t.replace(QLatin1String(">"), QLatin1String("&gt;"));
            t.replace(QLatin1String("\""), QLatin1String("&quot;"));
            t.replace(QLatin1String(" "), QLatin1String("&nbsp;"));
        }
        if (mode >= 2)
            t.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    } else {
        // Negative modes undo: -1 only the letters, -2 and below the four other entities too;
        // "<br>" is never turned back into CRLF.
        for (const auto &l : letters)
            t.replace(QString::fromUtf16(l[1]), QString::fromUtf16(l[0]));
        if (mode <= -2) {
            t.replace(QLatin1String("&lt;"), QLatin1String("<"));
            t.replace(QLatin1String("&gt;"), QLatin1String(">"));
            t.replace(QLatin1String("&quot;"), QLatin1String("\""));
            t.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
        }
    }
    return t;
}

QString BytesToHex(const QByteArray &bytes, int count)
{
    // A negative count or one past the end means all bytes.
    if (count < 0 || count > bytes.size())
        count = int(bytes.size());
    // written straight into the text: blobs are exported with this, one per record
    static const char digits[] = "0123456789ABCDEF";
    QString out(qsizetype(count) * 2, Qt::Uninitialized);
    QChar *o = out.data();
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (int i = 0; i < count; ++i) {
        *o++ = QLatin1Char(digits[b[i] >> 4]);
        *o++ = QLatin1Char(digits[b[i] & 15]);
    }
    return out;
}

int HexToBytes(const QString &text, QByteArray &buffer)
{
    QString t = text;
    if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X")))
        t.remove(0, 2);
    // An odd last character is ignored, since only whole pairs are read.
    const int count = int(t.size() / 2);
    // The buffer gets one extra zero byte after the bytes read, which the returned count leaves
    // out.
    buffer.resize(count + 1);
    auto nibble = [](QChar c) -> int {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    };
    for (int i = 0; i < count; ++i) {
        const int hi = nibble(t.at(2 * i));
        const int lo = nibble(t.at(2 * i + 1));
        if (hi < 0 || lo < 0) {
            // Not hex from here on: stop, the bytes read so far stand.
            buffer.resize(i + 1);
            // Example: "4g" fails at the first pair and leaves a buffer of one zero byte with
            // result 0.
            buffer[i] = 0;
            return i;
        }
        buffer[i] = char(hi * 16 + lo);
    }
    buffer[count] = 0;
    // Example: "0x4a1" leaves "4a1", reads one byte 0x4A, and returns 1 with a zero byte after it.
    return count;
}

QString DetectFileType(const QByteArray &b)
{
    struct Sig {
        const char *bytes;
        int len;
        const char *type;
    };
    static const Sig sigs[] = {
        {"BM", 2, "bmp"},
        {"\xFF\xD8\xFF", 3, "jpg"},
        {"\x89PNG", 4, "png"},
        {"\xD7\xCD\xC6\x9A", 4, "wmf"},
        {"\x00\x00\x01\x00\x01\x00\x20\x20\x04", 9, "ico"},
        {"GIF89a", 6, "gif"},
        {"%PDF-", 5, "pdf"},
        {"MZP", 3, "exe"},
        {"{\\rtf1\\", 7, "rtf"},
        {"ABS0LUTEDATA", 12, "abs"},
        {"\x81\x75\xE4\x39\x01\x00", 6, "tdbd"},
        {"\x96\x19\xE0\xBD\x01\x00", 6, "cds"},
        {"\x00\x01\x00\x00Standard", 12, "mdb"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00", 9, "doc"},
    };
    for (const Sig &s : sigs)
        if (b.startsWith(QByteArray::fromRawData(s.bytes, s.len)))
            return QLatin1String(s.type);
    return QString();
}

bool SaveTextToFile(const QByteArray &text, const QString &fileName, bool append)
{
    QFile f(fileName);
    // Append only applies to an existing file; otherwise the file is created or emptied.
    const QIODevice::OpenMode mode = append && f.exists() ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!f.open(mode))
        return false;
    // A short write counts as failure, even though the bytes that were written stay in the file.
    const bool ok = f.write(text) == text.size();
    f.close();
    return ok;
}

QString DecodeCp1252(const QByteArray &bytes)
{
    QStringDecoder dec("windows-1252");
    if (dec.isValid())
        return dec.decode(bytes);
    // When this Qt build has no such codec, the bytes are read as Latin-1.
    return QString::fromLatin1(bytes);
}

QByteArray EncodeCp1252(const QString &text, bool *lossless)
{
    QStringEncoder enc("windows-1252", QStringEncoder::Flag::Stateless);
    QByteArray out = enc.encode(text);
    if (lossless)
        *lossless = !enc.hasError();
    return out;
}

QString DecodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    // Without a byte-order mark the bytes are read as UTF-8 in a strict pass; pure ASCII passes,
    // and any invalid sequence falls back to code page 1252.
    if (!utf8.hasError())
        return s;
    return DecodeCp1252(bytes);
}
