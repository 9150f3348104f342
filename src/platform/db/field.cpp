/*
 * Provides the field type helpers, the conversion of any value into what a field type stores, and
 * Field, which reads and writes one column of the dataset's current record. A Field keeps no value
 * of its own: Value and SetValue go through the dataset by the field's index. Each As... accessor
 * converts that value with ConvertToFieldType and answers 0, false, empty or an invalid date-time
 * when it does not convert. DisplayTextOf formats a value for display according to the field's
 * type.
 */
#include "platform/db/field.h"

#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/error.h"

#include <QLocale>
#include <cmath>

QString FieldTypeName(FieldType type)
{
    // Indexed by the FieldType value, so the order must follow the enum. A value outside the table
    // answers "ftUnknown".
    static const char *const names[] = {
        "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency",
        "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo",
        "ftGraphic", "ftFmtMemo", "ftLargeint", "ftWideString", "ftTimeStamp", "ftFixedChar", "ftWideMemo"};
    const int i = int(type);
    return i >= 0 && i < int(std::size(names)) ? QString::fromLatin1(names[i]) : QStringLiteral("ftUnknown");
}

bool IsStringType(FieldType t) { return t == ftString || t == ftWideString || t == ftFixedChar; }
bool IsMemoType(FieldType t) { return t == ftMemo || t == ftWideMemo || t == ftFmtMemo; }
bool IsBlobType(FieldType t)
{
    return IsMemoType(t) || t == ftBlob || t == ftGraphic || t == ftBytes || t == ftVarBytes;
}
bool IsIntegerType(FieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}
bool IsFloatType(FieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD; }
bool IsDateType(FieldType t) { return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp; }

namespace {

// Answers false for empty, unparsable, infinite or NaN text. "1.5" parses under any locale, while
// "1,5" parses only through a system locale that uses a decimal comma.
bool textToNumber(const QString &text, double &out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    out = t.toDouble(&ok);   // "." notation first, then the system's
    if (!ok)
        out = QLocale().toDouble(t, &ok);
    return ok && std::isfinite(out);
}

// Answers whether the value could be read as a date-time. Types not listed, a QByteArray for
// instance, are refused.
bool toDateTime(const QVariant &in, QDateTime &out)
{
    switch (in.typeId()) {
    case QMetaType::QDateTime:
        out = in.toDateTime();
        return out.isValid();
    case QMetaType::QDate:
        out = in.toDate().startOfDay();
        return out.isValid();
    case QMetaType::QTime:
        // A time alone is placed on the fixed date 1899-12-30 so that the result is a valid
        // date-time; validity is judged by the time.
        out = QDateTime(QDate(1899, 12, 30), in.toTime());
        return in.toTime().isValid();
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        out = NumberToDateTime(in.toDouble());
        return out.isValid();
    // Strings are tried as ISO first, then through TextToDateTime, then as a bare time such as
    // "7:05:00".
    case QMetaType::QString: {
        const QString s = in.toString().trimmed();
        out = QDateTime::fromString(s, Qt::ISODate);
        if (!out.isValid())
            out = TextToDateTime(s);
        if (!out.isValid()) {
            const QTime t = QTime::fromString(s, QStringLiteral("H:mm:ss"));
            if (t.isValid())
                out = QDateTime(QDate(1899, 12, 30), t);
        }
        return out.isValid();
    }
    default:
        return false;
    }
}

} // namespace

// Answers false when the value does not fit the type, and out must then not be used. A null or
// invalid input converts to a null value for every type and answers true.
bool ConvertToFieldType(const QVariant &in, FieldType type, QVariant &out)
{
    if (!in.isValid() || in.isNull()) {
        out = QVariant();
        return true;
    }
    const int t = in.typeId();
    switch (type) {
    case ftString: case ftWideString: case ftFixedChar:
    case ftMemo: case ftWideMemo: case ftFmtMemo:
        if (t == QMetaType::QString)
            out = in;
        else if (t == QMetaType::QByteArray)
            out = DecodeText(in.toByteArray());
        else
            out = VariantToText(in);
        return true;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: {
        qint64 v = 0;
        if (t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::ULongLong
            || t == QMetaType::Bool) {
            v = in.toLongLong();
        } else {
            double d = 0;
            if (t == QMetaType::Double || t == QMetaType::Float)
                d = in.toDouble();
            else if (!textToNumber(in.toString(), d))
                return false;
            // A fractional value is refused rather than rounded: "3.0" gives 3, while "3.5" fails.
            // The bound keeps the cast within qint64.
            if (d != std::floor(d) || std::fabs(d) > 9.2e18)
                return false;
            v = qint64(d);
        }
        // Range checks by type: 70000 fails for ftSmallint and ftWord but passes ftInteger, and -1
        // fails only ftWord.
        if ((type == ftInteger || type == ftAutoInc) && (v < INT_MIN || v > INT_MAX))
            return false;
        if (type == ftSmallint && (v < -32768 || v > 32767))
            return false;
        if (type == ftWord && (v < 0 || v > 65535))
            return false;
        // Every integer type is stored as a qint64, whatever its range.
        out = v;
        return true;
    }
    case ftFloat: case ftCurrency: case ftBCD: {
        double d = 0;
        if (t == QMetaType::Double || t == QMetaType::Float || t == QMetaType::LongLong || t == QMetaType::Int
            || t == QMetaType::Bool)
            d = in.toDouble();
        else if (!textToNumber(in.toString(), d))
            return false;
        out = d;
        return true;
    }
    case ftBoolean:
        if (t == QMetaType::Bool) {
            out = in;
            return true;
        }
        if (t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double) {
            out = in.toDouble() != 0;
            return true;
        }
        if (t == QMetaType::QString) {
            const QString s = in.toString().trimmed().toLower();
            static const QStringList yes = {QStringLiteral("true"), QStringLiteral("-1"), QStringLiteral("1"),
                                            QStringLiteral("ja"), QStringLiteral("yes"), QStringLiteral("wahr")};
            static const QStringList no = {QStringLiteral("false"), QStringLiteral("0"), QStringLiteral("nein"),
                                           QStringLiteral("no"), QStringLiteral("falsch")};
            // Words are compared after trimming and lower-casing, so " JA " gives true. Any other
            // text fails instead of counting as false.
            if (yes.contains(s) || no.contains(s)) {
                out = yes.contains(s);
                return true;
            }
        }
        return false;
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: {
        QDateTime dt;
        if (!toDateTime(in, dt))
            return false;
        if (type == ftDate)
            out = dt.date();
        else if (type == ftTime)
            out = dt.time();
        else
            out = dt;
        return true;
    }
    // Text becomes its UTF-8 bytes; numbers and dates are refused.
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes:
        if (t == QMetaType::QByteArray)
            out = in;
        else if (t == QMetaType::QString)
            out = in.toString().toUtf8();
        else
            return false;
        return true;
    case ftUnknown:
        out = in;
        return true;
    }
    return false;
}

Field::Field(DataSet *dataSet, const FieldDef &def, int index)
    : Required(def.Required), DisplayLabel(def.Name), m_dataSet(dataSet), m_name(def.Name), m_type(def.DataType),
      m_size(def.Size), m_precision(def.Precision), m_index(index)
{
    // Default widths: a string field uses its size, or 20 without one. For example, ftDateTime
    // gets 18.
    if (IsStringType(m_type))
        DisplayWidth = m_size > 0 ? m_size : 20;
    else if (IsDateType(m_type))
        DisplayWidth = m_type == ftDate ? 10 : m_type == ftTime ? 8 : 18;
    else if (m_type == ftBoolean)
        DisplayWidth = 5;
    else
        DisplayWidth = 10;
}

FieldDef Field::Def() const
{
    FieldDef d;
    d.Name = m_name;
    d.DataType = m_type;
    d.Size = m_size;
    d.Precision = m_precision;
    d.Required = Required;
    return d;
}

QVariant Field::Value() const
{
    return m_dataSet->FieldValue(m_index);
}

void Field::SetValue(const QVariant &value)
{
    m_dataSet->SetFieldValue(m_index, value);
}

bool Field::IsNull() const
{
    return Value().isNull();
}

QString Field::AsString() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (v.typeId() == QMetaType::QByteArray)
        return DecodeText(v.toByteArray());
    return VariantToText(v);
}

void Field::SetAsString(const QString &text)
{
    // An empty text clears every field but a text field.
    if (text.isEmpty() && !IsStringType(m_type) && !IsMemoType(m_type))
        SetValue(QVariant());
    else
        SetValue(text);
}

qint64 Field::AsLargeInt() const
{
    QVariant out;
    const QVariant v = Value();
    // A double is rounded to nearest (2.5 gives 3) instead of being refused as ConvertToFieldType
    // would refuse a fraction. Anything that does not convert answers 0.
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    return ConvertToFieldType(v, ftLargeint, out) ? out.toLongLong() : 0;
}

int Field::AsInteger() const
{
    return int(AsLargeInt());
}

double Field::AsFloat() const
{
    QVariant out;
    const QVariant v = Value();
    // A date answers its number from DateTimeToNumber. A null date falls through to the float
    // conversion, which yields a null value and so 0.
    if (IsDateType(m_type) && !v.isNull()) {
        QVariant dt;
        return ConvertToFieldType(v, ftDateTime, dt) ? DateTimeToNumber(dt.toDateTime()) : 0.0;
    }
    return ConvertToFieldType(v, ftFloat, out) ? out.toDouble() : 0.0;
}

QDateTime Field::AsDateTime() const
{
    QVariant out;
    return ConvertToFieldType(Value(), ftDateTime, out) ? out.toDateTime() : QDateTime();
}

bool Field::AsBoolean() const
{
    QVariant out;
    // A value that does not convert counts as false.
    return ConvertToFieldType(Value(), ftBoolean, out) && out.toBool();
}

QByteArray Field::AsBytes() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    // A null value gives empty bytes; other non-byte values give the UTF-8 of their text.
    if (v.isNull())
        return QByteArray();
    return AsString().toUtf8();
}

QString Field::DisplayText() const
{
    return DisplayTextOf(Value());
}

QString Field::DisplayTextOf(const QVariant &v) const
{
    // Binary fields show a placeholder instead of their bytes, and nothing when null.
    if (m_type == ftBlob || m_type == ftGraphic || m_type == ftBytes || m_type == ftVarBytes)
        return v.isNull() ? QString() : m_type == ftGraphic ? QStringLiteral("(GRAPHIC)") : QStringLiteral("(BLOB)");
    if (IsFloatType(m_type) && v.typeId() == QMetaType::Double) {
        // Currency shows two decimals in the locale's notation, and other float types go through
        // FloatToText. A float field holding a non-double value falls through to the generic text
        // below.
        if (m_type == ftCurrency)
            return QLocale().toString(v.toDouble(), 'f', 2);
        return FloatToText(v.toDouble());
    }
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (v.typeId() == QMetaType::QByteArray)
        return DecodeText(v.toByteArray());
    return VariantToText(v);
}
