/*
 * Resolves fields by name or position, sorts their types into kind letters, and converts between
 * field values and text. Field lists are expanded against the dataset's field names. The letters
 * from kindLetters drive storeFieldText and FieldExportText. storeFieldText converts a text by
 * kind, checks it against the field type and writes it only after putting the dataset into edit
 * state. FieldExportText picks one text form per type. Dataset errors raised while reading or
 * writing are caught and turned into an empty result or false.
 */
#include "toolkit/fieldlist.h"

#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/error.h"
#include "toolkit/recordcommand.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Splits like a string list given a text with line breaks: a trailing delimiter adds no
// empty last item, an empty item in the middle stays.
QStringList splitItems(const QString &text, const QString &delimiter)
{
    // An empty text gives no items rather than the one empty item that split would return, so an
    // empty list stays empty.
    if (text.isEmpty())
        return {};
    QStringList parts = text.split(delimiter);
    // Only one trailing empty item is removed: "a;b;" gives a and b, "a;;b" keeps its middle empty
    // item, and "a;;" keeps one empty last item.
    if (parts.size() > 1 && parts.constLast().isEmpty())
        parts.removeLast();
    return parts;
}

Field *fieldByNameOrPosition(DataSet *ds, const QString &field)
{
    if (!ds)
        return nullptr;
    // A text of digits is a position passed to FieldAt, and anything else is a name. The length
    // limit keeps toInt within the int range, which ten or more digits could exceed.
    if (IsDigits(field)) {
        if (field.isEmpty() || field.size() > 9)
            return nullptr;
        return ds->FieldAt(field.toInt());
    }
    return LookupField(ds, field);
}

const char *kindLetters(FieldType t)
{
    // Each letter string lists every letter the type answers to. FieldKind uses its first letter,
    // or "n", as the broad kind, and FieldIsKind accepts any of them. Types not listed, such as
    // ftGraphic, get no letters and therefore no kind.
    switch (t) {
    case ftString: case ftFixedChar: case ftWideString:
        return "s";
    case ftSmallint: case ftInteger: case ftWord:
        return "in";
    case ftAutoInc:
        return "ina";
    case ftFloat:
        return "nf";
    case ftCurrency: case ftBCD:
        return "cinf";
    case ftBoolean:
        return "b";
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return "d";
    case ftBlob:
        return "x";
    case ftMemo: case ftWideMemo:
        return "m";
    default:
        return "";
    }
}

// The default locale with group separators turned off, so 1234.5 is written without a separator
// between thousands.
QLocale numberLocale()
{
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc;
}

// Binary content that no text form can show: exported as hexadecimal.
bool isBinary(FieldType t)
{
    return t == ftBlob || t == ftGraphic || t == ftBytes || t == ftVarBytes;
}

// The text VariantToText gives a date or date-time, made without parsing the locale's date
// format for every value (exports write one per record and date field). Formats with other
// than numeric day, month and year fall back to VariantToText.
class DateTexts
{
public:
    // Answers false for anything but a date or date-time, for a format that needs the locale's own
    // formatter, and for years outside 1 to 9999, leaving the caller to its other text forms. The
    // format is parsed once, and again only when the default locale differs from the one it was
    // parsed for.
    bool text(const QVariant &v, QString &out)
    {
        const int type = v.typeId();
        if (type != QMetaType::QDateTime && type != QMetaType::QDate)
            return false;
        const QLocale locale;
        if (!m_parsed || locale != m_locale) {
            parse(SystemDateFormat());
            m_locale = locale;
            m_parsed = true;
        }
        if (!m_numeric)
            return false;
        // A plain date is taken as midnight of its day, so it never gets a time part below.
        const QDateTime dt = type == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
        const QDate d = dt.date();
        if (!d.isValid() || d.year() < 1 || d.year() > 9999)
            return false;
        out.clear();
        out.reserve(20);
        for (const Token &t : m_tokens) {
            switch (t.kind) {
            case 'd': number(out, d.day(), t.width); break;
            case 'M': number(out, d.month(), t.width); break;
            // A two-digit year keeps its last two digits: 2005 gives 5, which is padded to "05".
            case 'y': number(out, t.width == 2 ? d.year() % 100 : d.year(), t.width); break;
            default: out += t.literal; break;
            }
        }
        const QTime tm = dt.time();
        // The time is written in 24-hour form with seconds, and only when it is not midnight. In a
        // "dd.MM.yyyy" format, 2011-12-31 14:05 gives "31.12.2011 14:05:00", and at midnight just
        // "31.12.2011".
        if (type == QMetaType::QDateTime && tm != QTime(0, 0)) {
            out += QLatin1Char(' ');
            number(out, tm.hour(), 2);
            out += QLatin1Char(':');
            number(out, tm.minute(), 2);
            out += QLatin1Char(':');
            number(out, tm.second(), 2);
        }
        return true;
    }

private:
    struct Token { char kind; int width; QString literal; };

    // Digits are collected lowest first into the buffer. Zeros then pad the number to width, and
    // the digits are written back in order: n 7 with width 2 gives "07". A number wider than width
    // is not cut.
    static void number(QString &out, int n, int width)
    {
        char digits[8];
        int len = 0;
        do {
            digits[len++] = char('0' + n % 10);
            n /= 10;
        } while (n > 0 && len < 8);
        for (int i = len; i < width; ++i)
            out += QLatin1Char('0');
        while (len > 0)
            out += QLatin1Char(digits[--len]);
    }

    // The format is cut into runs of one character: "dd.MM.yyyy" gives d of width 2, the literal
    // ".", M of width 2, "." and y of width 4. Any run the digit writer cannot reproduce clears
    // m_numeric; tokens are still collected, but text then answers false.
    void parse(const QString &format)
    {
        m_tokens.clear();
        m_numeric = true;
        for (qsizetype i = 0; i < format.size();) {
            const QChar c = format.at(i);
            qsizetype run = 1;
            while (i + run < format.size() && format.at(i + run) == c)
                ++run;
            if (c == u'd' || c == u'M') {
                if (run > 2)
                    m_numeric = false;   // day and month names
                m_tokens.push_back({char(c.unicode()), int(run), QString()});
            } else if (c == u'y') {
                if (run != 2 && run != 4)
                    m_numeric = false;
                m_tokens.push_back({'y', int(run), QString()});
            } else if (c.isLetter() || c == u'\'') {
                m_numeric = false;   // anything else the locale's formatter must do
            } else {
                // Separators, blanks and other non-letters are copied as they stand, the whole run
                // at once.
                m_tokens.push_back({' ', 0, QString(run, c)});
            }
            i += run;
        }
    }

    QLocale m_locale;
    // False until the first date is converted. Together with m_locale it decides when parse must
    // run again.
    bool m_parsed = false;
    std::vector<Token> m_tokens;
    bool m_numeric = false;
};

} // namespace

// The exact spelling is searched across all fields before any case-insensitive match. With fields
// "name" and "Name", a lookup of "Name" finds the second.
Field *LookupField(const DataSet *ds, const QString &name)
{
    if (!ds || name.isEmpty())
        return nullptr;
    for (Field *f : ds->Fields())
        if (f->FieldName() == name)
            return f;
    for (Field *f : ds->Fields())
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

QString ItemFieldName(const QString &item)
{
    // Only the first "->" separates: "Kunde->Client" gives the field "Kunde".
    const int at = item.indexOf(QLatin1String("->"));
    return at < 0 ? item : item.left(at);
}

QString ItemHeading(const QString &item)
{
    const int at = item.indexOf(QLatin1String("->"));
    // With more than one arrow, the heading keeps the rest: "a->b->c" gives "b->c".
    return at < 0 ? item : item.mid(at + 2);
}

void ExpandFieldList(DataSet *ds, QStringList &items, const QString &fieldList)
{
    items.clear();
    // Without an open dataset there are no names to expand, so an empty or "*" list gives no items
    // at all.
    const bool open = ds && ds->Active();
    if (fieldList.isEmpty() || fieldList == QLatin1String("*")) {
        if (open)
            items = ds->FieldNames();
        return;
    }
    const QString delimiter = GuessDelimiter(fieldList);
    // The comma form of the list is the text in which InList looks for "-Name" exclusions.
    const QString exclusions = ReplaceAll(fieldList, delimiter, QStringLiteral(","));
    QString list = fieldList;
    // Only the first "*" is replaced by every field name. The names are re-joined with the list's
    // own delimiter so that the split below sees one delimiter throughout.
    const int star = list.indexOf(QLatin1Char('*'));
    if (star >= 0) {
        QString all = open ? ds->FieldNames().join(QLatin1Char(';')) : QString();
        all = ReplaceAll(all, GuessDelimiter(all), delimiter);
        list.replace(star, 1, all);
    }
    items = splitItems(list, delimiter);
    // Going from the end keeps removeAt from shifting items not yet visited. An item is dropped
    // when it is itself an exclusion, when its "-" form is in the list, or when an earlier item
    // has the same name in any letter case, so the first occurrence stays. With fields Id, Name
    // and Memo, "*;-Memo" becomes "Id;Name;Memo;-Memo"; both "-Memo" and "Memo" go, leaving Id and
    // Name.
    for (int i = int(items.size()) - 1; i >= 0; --i) {
        const QString &item = items.at(i);
        bool drop = item.startsWith(QLatin1Char('-')) || InList(QLatin1Char('-') + item, exclusions);
        for (int j = 0; !drop && j < i; ++j)
            drop = items.at(j).compare(item, Qt::CaseInsensitive) == 0;
        if (drop)
            items.removeAt(i);
    }
}

QString FieldListText(DataSet *ds, const QString &fieldList)
{
    if (!ds || !ds->Active())
        return QString();
    QStringList items;
    ExpandFieldList(ds, items, fieldList);
    QString text;
    // Every item is followed by a comma, the last one too: "Id,Name,".
    for (const QString &item : items)
        text += item + QLatin1Char(',');
    return text;
}

QString FieldKind(const Field *f)
{
    if (!f)
        return QString();
    const char *letters = kindLetters(f->DataType());
    if (!*letters)
        return QString();
    // The kind is the broad class: every number type gives "n".
    const QString all = QLatin1String(letters);
    // Any letter string with "n" is a number, so ftAutoInc ("ina") and ftCurrency ("cinf") both
    // give "n"; other types give their first letter.
    if (all.contains(QLatin1Char('n')))
        return QStringLiteral("n");
    return all.left(1);
}

QString FieldKind(DataSet *ds, const QString &field)
{
    return FieldKind(fieldByNameOrPosition(ds, field));
}

bool FieldIsKind(const Field *f, QChar letter)
{
    if (!f)
        return false;
    // The letter is compared in lower case; a character outside Latin-1 becomes 0 and matches
    // nothing.
    const char l = char(letter.toLower().toLatin1());
    if (!l)
        return false;
    for (const char *p = kindLetters(f->DataType()); *p; ++p)
        if (*p == l)
            return true;
    return false;
}

bool FieldIsKind(DataSet *ds, const QString &field, const QString &letter)
{
    if (letter.isEmpty())
        return false;
    return FieldIsKind(fieldByNameOrPosition(ds, field), letter.at(0));
}

namespace {

// asTyped: the text is the value itself, not record text (no enclosing quotes to drop, no
// line breaks written as "|", tabs or "<br>").
bool storeFieldText(DataSet *ds, const QString &field, QString text, bool asTyped)
{
    Field *f = LookupField(ds, field);
    // An unknown field and a type without kind letters both stop here, before the dataset is
    // touched.
    const QString kind = FieldKind(f);
    if (kind.isEmpty())
        return false;

    // Only a text that both starts and ends with a double quote loses them; a lone quote has size
    // 1 and becomes empty.
    if (!asTyped && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.size() < 2 ? QString() : text.mid(1, text.size() - 2);

    QVariant converted = text;
    const QChar k = kind.at(0);
    if (k == u'n') {
        // The limit keeps llround within the range of qlonglong; larger magnitudes stay a double.
        // llround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
        const double d = TextToFloatLocal(text);
        // Whole-number fields take the nearest whole number, as an assignment would.
        if (IsIntegerType(f->DataType()) && std::fabs(d) < 9.2e18)
            converted = qlonglong(std::llround(d));
        else
            converted = d;
    } else if (k == u'b') {
        converted = TextToBool(text);
    } else if (k == u'd') {
        const QDateTime dt = TextToDateTime(text);
        // A text that is no date becomes an empty text instead of an invalid date-time.
        converted = dt.isValid() ? QVariant(dt) : QVariant(QString());
    } else if (k == u'm' && !asTyped) {
        // In record text, a memo's line breaks arrive as one delimiter. A guessed comma stands for
        // tabs, a semicolon for "|", and any other guessed delimiter for itself; each becomes CR
        // LF.
        QString delimiter = GuessDelimiter(text);
        if (delimiter == QLatin1String(","))
            delimiter = QStringLiteral("\t");
        else if (delimiter == QLatin1String(";"))
            delimiter = QStringLiteral("|");
        converted = ReplaceAll(text, delimiter, QStringLiteral("\r\n"));
    }

    // Edit state is needed before any field can be written; when RecordCommand fails, nothing is
    // changed.
    if (!RecordCommand(ds, QStringLiteral("edit"), 0))
        return false;
    try {
        // An empty text, or a value whose text is empty, clears the field instead of storing an
        // empty value.
        if (!text.isEmpty() && !VariantToText(converted).isEmpty()) {
            // Only blob-kind fields read "0x" text as hexadecimal, and the byte array is cut to
            // the count HexToBytes returns.
            if (k == u'x' && text.startsWith(QLatin1String("0x"))) {
                QByteArray bytes;
                const int n = HexToBytes(text, bytes);
                bytes.truncate(n);
                converted = bytes;
            }
            // The dataset keeps a value that does not fit and refuses it only at the post:
            // test it here, so the caller learns it and the field keeps its old value.
            // The reason goes to the last record error, so that a caller can log the real cause.
            QVariant stored;
            if (!ConvertToFieldType(converted, f->DataType(), stored)) {
                LastRecordError() = QStringLiteral("Feld '%1': '%2' ist kein gültiger Wert für den Typ %3")
                                        .arg(f->FieldName(), text, FieldTypeName(f->DataType()));
                return false;
            }
            // Size is compared with the character count of the converted text; a Size of 0 sets no
            // limit.
            if (IsStringType(f->DataType()) && f->Size() > 0 && stored.toString().size() > f->Size()) {
                LastRecordError() = QStringLiteral("Feld '%1': Text zu lang (%2 Zeichen, höchstens %3)")
                                        .arg(f->FieldName()).arg(stored.toString().size()).arg(f->Size());
                return false;
            }
            f->SetValue(stored);
        } else {
            f->Clear();
        }
        return true;
    } catch (const DbError &) {
        return false;
    }
}

} // namespace

bool SetFieldValue(DataSet *ds, const QString &field, const QVariant &value)
{
    // VariantToText makes the text, which is then read as record text: enclosing quotes are
    // dropped and memo delimiters become line breaks.
    return storeFieldText(ds, field, VariantToText(value), false);
}

bool SetFieldText(DataSet *ds, const QString &field, const QString &text)
{
    return storeFieldText(ds, field, text, true);
}

QVariant FieldValue(DataSet *ds, const QString &field)
{
    const Field *f = LookupField(ds, field);
    if (!f)
        return QString();
    try {
        if (f->IsNull()) {
            const QString kind = FieldKind(f);
            // A null date reads as the number 0, like a null number, and not as an invalid date.
            if (kind == QLatin1String("n") || kind == QLatin1String("d"))
                return 0;
            if (kind == QLatin1String("b"))
                return false;
            return QString();
        }
        return f->Value();
    } catch (const DbError &) {
        return QString();
    }
}

QString FieldText(DataSet *ds, const QString &field)
{
    const Field *f = LookupField(ds, field);
    if (!f)
        return QString();
    try {
        return f->IsNull() ? QString() : f->AsString();
    } catch (const DbError &) {
        return QString();
    }
}

QString FieldExportText(const Field *f)
{
    if (!f)
        return QString();
    try {
        // The checks run in order and the first that applies gives the text. A date the fast
        // formatter declines goes on to the later checks and ends at AsString.
        const QVariant v = f->Value();
        if (v.isNull())
            return QString();
        const FieldType t = f->DataType();
        if (v.typeId() == QMetaType::QString && (IsStringType(t) || IsMemoType(t)))
            return v.toString();   // the common case, without a detour
        if (IsDateType(t)) {
            // One cache serves all calls, so the date format is parsed once rather than for every
            // value.
            static DateTexts dates;
            QString text;
            if (dates.text(v, text))
                return text;
        }
        if (isBinary(t)) {
            const QByteArray bytes = f->AsBytes();
            return bytes.isEmpty() ? QString() : QLatin1String("0x") + BytesToHex(bytes);
        }
        // Only currency and BCD fields answer "c": 12.5 gives "12.50", with the locale's decimal
        // separator.
        if (FieldIsKind(f, u'c'))
            return numberLocale().toString(f->AsFloat(), 'f', 2);
        // A double holds no more than 17 significant digits: a larger precision (from a
        // damaged backup, say) would only produce a huge text of noise.
        if (t == ftFloat && f->Precision() > 0)
            return numberLocale().toString(f->AsFloat(), 'f', std::min(f->Precision(), 20));
        return f->AsString();
    } catch (const DbError &) {
        return QString();
    }
}

QString FieldExportText(DataSet *ds, const QString &field)
{
    return FieldExportText(LookupField(ds, field));
}
