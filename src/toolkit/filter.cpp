/*
 * Builds filter and WHERE-clause conditions from field values and typed text, applies them to a
 * dataset's filter, and searches records. FilterCondition uses FieldKind to choose quoting and
 * conversion per kind, and DateTimeLiteral for dialect dates. ValueLiteral and ValueCondition turn
 * a field's current value into a literal and a condition. AddFilter and FilterByValue combine
 * conditions with the existing filter text and restore it when the dataset refuses the new text.
 * FindRecord expands a field list and compares each record's export and display texts, returning
 * the cursor to a bookmark when nothing matches.
 */
#include "toolkit/filter.h"

#include "common/messages.h"
#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/error.h"
#include "toolkit/fieldlist.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// The system's strict date-time reading: the locale's date (with a two- or four-digit year,
// two digits in the window of CenturyWindow), optionally followed by a time. Anything else fails.
bool systemDateTime(const QString &text, QDateTime &out)
{
    const QLocale loc;
    // Surrounding blanks are ignored. Each date format is tried with seconds, with minutes only
    // and with no time, the system format before the short one; the first valid reading wins.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QString shortDate = loc.dateFormat(QLocale::ShortFormat);
    for (const QString &date : {SystemDateFormat(), shortDate}) {
        for (const QString &time : {QStringLiteral(" HH:mm:ss"), QStringLiteral(" HH:mm"), QString()}) {
            const QDateTime dt = loc.toDateTime(t, date + time);
            if (dt.isValid()) {
                // With a two-digit year, the date is moved into the century CenturyWindow chooses,
                // and the time is kept.
                out = HasTwoDigitYear(date) ? QDateTime(CenturyWindow(dt.date()), dt.time()) : dt;
                return true;
            }
        }
    }
    return false;
}

bool isStrictNumber(const QString &text)
{
    // Accepts "3.5", "-.5", "3." and "1e-3", but no plus sign, comma, blank or group separator, so
    // "3,5" gives no condition.
    static const QRegularExpression number(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?$"));
    return number.match(text).hasMatch();
}

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

QString DateTimeLiteral(bool withTime, const QString &dialect, const QDateTime &value)
{
    const QString d = dialect.toLower();
    QString quote;
    if (d.contains(QLatin1String("sql")))
        quote = QStringLiteral("'");
    // "acc" is tested after "sql", so a dialect containing both gets "#". Dialects with neither,
    // such as "FBD", get a bare literal.
    if (d.contains(QLatin1String("acc")))
        quote = QStringLiteral("#");
    // A value that is no date stands for day 0 of the date-time numbers.
    const QDateTime dt = value.isValid() ? value : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    QString pattern = d.contains(QLatin1String("mssql")) ? QStringLiteral("d/M/yyyy") : QStringLiteral("yyyy-MM-dd");
    if (withTime)
        pattern += QStringLiteral(" HH:mm:ss");
    // The C locale keeps digits and separators independent of the user's settings.
    QString text = quote + QLocale::c().toString(dt, pattern) + quote;
    // Every " 00:00:00" is removed, so midnight gives "'2011-12-31'" for "MySQL" and
    // "#2011-12-31#" for "Acc".
    text.remove(QLatin1String(" 00:00:00"));
    return text;
}

QString DateLiteral(const QString &dateText, bool withTime, const QString &dialect)
{
    return DateTimeLiteral(withTime, dialect, TextToDateTime(dateText));
}

QString FilterCondition(DataSet *ds, const QString &field, const QString &op, const QString &value,
                        const QString &dialect)
{
    if (field.isEmpty() || op.isEmpty() || value.isEmpty())
        return QString();
    const QString kind = FieldKind(ds, field);
    // Single quotes are doubled first, so every later quoting yields one literal: O'Brien becomes
    // 'O''Brien'.
    QString v = ReplaceAll(value, QStringLiteral("'"), QStringLiteral("''"));
    QString o = op;
    // Every condition ends with a blank, as in "[Ort] = 'Berlin' ".
    const auto result = [&field](const QString &oper, const QString &val) {
        return QLatin1Char('[') + field + QLatin1String("] ") + oper + QLatin1Char(' ') + val + QLatin1Char(' ');
    };

    // null is handled before the kind check, so it works for any field, even one that is not
    // found. Only with a dialect do "=" and "<>" become "is" and "is not", giving "[Ort] is null
    // ".
    if (v.toLower() == QLatin1String("null")) {
        if (!dialect.isEmpty()) {
            if (o == QLatin1String("="))
                o = QStringLiteral("is");
            else if (o == QLatin1String("<>"))
                o = QStringLiteral("is not");
        }
        return result(o, v);
    }
    // Types the toolkit does not classify, and binary content, give no condition.
    if (kind.isEmpty() || kind == QLatin1String("x"))
        return QString();

    const bool textual = kind == QLatin1String("s") || kind == QLatin1String("m");
    if (textual) {
        // MySQL reads a backslash in a string literal as an escape.
        if (dialect.toLower().contains(QLatin1String("mysql")))
            v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        v = quoted(v);
    } else {
        // Non-text values lose every "*", so a wildcard typed for a number or date does not reach
        // the condition.
        v.remove(QLatin1Char('*'));
    }

    if (kind == QLatin1String("n")) {
        v = v.trimmed();
        if (!isStrictNumber(v))
            return QString();
    } else if (kind == QLatin1String("b")) {
        // MemDataSet gets -1 and 0 for booleans; every other dataset gets true and false.
        const bool b = TextToBool(v);
        if (ds && ds->ClassName() == QLatin1String("MemDataSet"))
            v = b ? QStringLiteral("-1") : QStringLiteral("0");
        else
            v = b ? QStringLiteral("true") : QStringLiteral("false");
    } else if (kind == QLatin1String("d")) {
        if (!dialect.isEmpty()) {
            v = DateLiteral(v, true, dialect);
            // A bare date would be read as arithmetic by an engine: quote it.
            if (!v.startsWith(QLatin1Char('#')) && !v.startsWith(QLatin1Char('\'')))
                v = quoted(v);
        } else {
            QDateTime dt;
            // Without a dialect, only a date in the system's format is accepted, and one whose
            // date number is below 100 is refused. The text written is VariantToText's, without a
            // midnight time.
            if (!systemDateTime(v, dt) || DateTimeToNumber(dt) < 100)
                return QString();
            v = VariantToText(dt);
            v.remove(QLatin1String(" 00:00:00"));
            v = quoted(v);
        }
    }

    // For text, "=" with a wildcard turns into like: "Mü*" gives "[Name] like 'Mü%' ". Without a
    // wildcard the operator stays "=".
    if (o == QLatin1String("=") && textual) {
        v.replace(QLatin1Char('*'), QLatin1Char('%'));
        v.replace(QLatin1Char('?'), QLatin1Char('_'));
        if (v.contains(QLatin1Char('%')) || v.contains(QLatin1Char('_')))
            o = QStringLiteral("like");
    }
    // An empty value gives no condition rather than an operator with nothing after it.
    if (v.isEmpty())
        return QString();
    return result(o, v);
}

QString ValueLiteral(const Field *f)
{
    if (!f)
        return QString();
    const FieldType t = f->DataType();
    // Memo fields pass as text; other blob types have no literal.
    if (IsBlobType(t) && !IsMemoType(t))
        return QString();
    if (f->IsNull())
        return QStringLiteral("null");
    if (t == ftBoolean)
        return f->AsBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    if (IsIntegerType(t) || t == ftAutoInc || t == ftLargeint)
        return QString::number(f->AsLargeInt());
    if (IsFloatType(t))   // the shortest text that reads back as the same number
        return QString::number(f->AsFloat(), 'g', QLocale::FloatingPointShortest);
    // Dates use the C locale and always carry the time, midnight included: "'2011-12-31
    // 00:00:00'".
    if (IsDateType(t))
        return quoted(QLocale::c().toString(f->AsDateTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Everything else is quoted text with doubled single quotes, so "O'Brien" gives "'O''Brien'"
    // and ">5" stays text.
    return quoted(ReplaceAll(f->AsString(), QStringLiteral("'"), QStringLiteral("''")));
}

QString ValueCondition(const Field *f, const QString &op)
{
    const QString literal = ValueLiteral(f);
    if (literal.isEmpty())
        return QString();
    const QString name = QLatin1Char('[') + f->FieldName() + QLatin1Char(']');
    // Any operator other than "<>" gives an equality.
    const bool differs = op == QLatin1String("<>");
    if (literal == QLatin1String("null"))
        return name + (differs ? QStringLiteral(" is not null") : QStringLiteral(" is null"));
    // "([Ort] <> 'Berlin' or [Ort] is null)": the brackets keep the "or" together when the
    // condition is joined with "and", and IsOneGroup sees the result as one group.
    if (differs)
        return QLatin1Char('(') + name + QStringLiteral(" <> ") + literal + QStringLiteral(" or ") + name
               + QStringLiteral(" is null)");
    return name + QStringLiteral(" = ") + literal;
}

bool IsOneGroup(const QString &text)
{
    if (!text.startsWith(QLatin1Char('(')))
        return false;
    int depth = 0;
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes, every character is skipped until the same quote comes again. A doubled
        // quote closes and reopens at once, so 'O''Brien' stays one text.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // The first return to depth 0 decides. "(a) or (b)" closes at its third character and
            // is not one group; "(a and (b))" closes at its end and is. A text that never closes
            // gives false.
            if (--depth == 0)
                return i == text.size() - 1;
        }
    }
    return false;
}

bool AddFilter(DataSet *ds, const QString &condition)
{
    if (!ds)
        return false;
    // An empty condition changes nothing and only reports whether filtering is on.
    if (condition.isEmpty())
        return ds->Filtered();
    const QString old = ds->Filter();
    try {
        // Filter text that is not in force is discarded rather than combined. When the filter
        // already begins with the condition, it is not added twice.
        if (!ds->Filtered())
            ds->SetFilter(QString());
        else if (ds->Filter().startsWith(condition))
            return true;
        QString text = ds->Filter();
        if (!text.isEmpty()) {
            // The condition must restrict the whole of the old filter, so the old text is
            // bracketed unless it already is one group.
            if (!IsOneGroup(text.trimmed()))
                text = QLatin1Char('(') + text + QLatin1Char(')');
            // An old filter "a or b" and the condition "[x] = 1 " give "[x] = 1  and (a or b)".
            text = condition + QLatin1String(" and ") + text;
        } else {
            text = condition;
        }
        ds->SetFilter(text);
        ds->SetFiltered(true);
    } catch (const DbError &) {
        // When the dataset refused the new text and filtering is off, the old text is put back; an
        // error while restoring is ignored.
        if (!ds->Filtered()) {
            try {
                ds->SetFilter(old);
            } catch (const DbError &) {
            }
        }
    }
    return ds->Filtered();
}

bool FilterByValue(DataSet *ds, const QString &field, const QString &value)
{
    if (!ds || !ds->Active())
        return false;
    const Field *f = LookupField(ds, field);
    if (!f)
        return false;
    // The saved text is empty when filtering was off.
    const QString oldFilter = ds->Filtered() ? ds->Filter() : QString();

    QString v = value;
    if (v == QLatin1String("?")) {
        v.clear();
        const QString caption = QStringLiteral("Datensatz filtern: (") + field + QLatin1Char(')');
        const QString prompt = QStringLiteral("Feld: ") + field + QLatin1Char('\n')
                               + QStringLiteral("= , < , > , <= , >= , <>  (Vergleich und Wert)") + QLatin1String("\n\n")
                               + QStringLiteral("leer  (Filter aufheben)") + QLatin1Char('\n')
                               + QStringLiteral("+     (Filter erweitern)");
        // A cancelled dialog leaves the filter as it is.
        if (!Dialogs().inputQuery(caption, prompt, v))
            return false;
    }
    v = v.trimmed();
    // A "+" anywhere in the value marks extending; only the first "+" is removed.
    const int plus = v.indexOf(QLatin1Char('+'));
    const bool extend = plus >= 0;
    if (extend)
        v.remove(plus, 1);

    try {
        // "" or "*" switches filtering off but keeps the filter text.
        if (v.isEmpty() || v == QLatin1String("*")) {
            ds->SetFiltered(false);
            return true;
        }
        QString op = QStringLiteral("=");
        // ">=5" gives ">=" and "5", and "<>x" gives "<>" and "x". A second character joins the
        // operator only when it is "=" or ">".
        if (v.startsWith(QLatin1Char('<')) || v.startsWith(QLatin1Char('>')) || v.startsWith(QLatin1Char('='))) {
            op = v.left(1);
            v.remove(0, 1);
            if (v.startsWith(QLatin1Char('=')) || v.startsWith(QLatin1Char('>'))) {
                op += v.left(1);
                v.remove(0, 1);
            }
        }
        v = v.trimmed();
        if (v.toLower() != QLatin1String("null")) {
            const QString kind = FieldKind(f);
            // Memo values are texts like any other: quoted, "=" selecting by beginning.
            const bool textual = kind == QLatin1String("s") || kind == QLatin1String("m");
            // For text, "=" selects by beginning: "Rech" becomes "[Name] like 'Rech%'".
            if (op == QLatin1String("=") && textual) {
                if (!v.endsWith(QLatin1Char('*')))
                    v += QLatin1Char('*');
                v.replace(QLatin1Char('*'), QLatin1Char('%'));
                v.replace(QLatin1Char('?'), QLatin1Char('_'));
                op = QStringLiteral("like");
            }
            // Numbers and booleans go in as typed, and text and dates are quoted with doubled
            // single quotes; "null" stays bare for every kind.
            if (textual || kind == QLatin1String("d"))
                v = quoted(ReplaceAll(v, QStringLiteral("'"), QStringLiteral("''")));
        }
        const QString condition = QLatin1Char('[') + field + QLatin1String("] ") + op + QLatin1Char(' ') + v;
        // Extending joins the condition to the current filter text with " and "; otherwise the
        // condition replaces it.
        if (extend && !ds->Filter().isEmpty())
            ds->SetFilter(ds->Filter() + QLatin1String(" and ") + condition);
        else
            ds->SetFilter(condition);
        ds->SetFiltered(true);
        return true;
    } catch (const DbError &) {
        // The saved text is put back and filtering switched on; the answer is false either way.
        try {
            ds->SetFilter(oldFilter);
            ds->SetFiltered(true);
        } catch (const DbError &) {
        }
        return false;
    }
}

bool FindRecord(DataSet *ds, const QString &searchText, int direction, bool wholeValues)
{
    if (searchText.isEmpty() || !ds || !ds->Active())
        return false;
    QString fields;
    QString wanted = searchText;
    // Only the first "=" splits, so "Name=a=b" looks for "a=b" in Name. With "*=" or no field
    // part, every field is searched.
    const int eq = searchText.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        fields = searchText.left(eq);
        wanted = searchText.mid(eq + 1);
        if (fields == QLatin1String("*"))
            fields.clear();
    }
    // Texts are compared in lower case. Enclosing double quotes are removed, so a quoted search
    // text can keep blanks at its ends.
    wanted = wanted.toLower();
    if (wanted.size() >= 2 && wanted.startsWith(QLatin1Char('"')) && wanted.endsWith(QLatin1Char('"')))
        wanted = wanted.mid(1, wanted.size() - 2);

    const QByteArray mark = ds->GetBookmark();
    QStringList items;
    ExpandFieldList(ds, items, fields);
    std::vector<const Field *> targets;
    for (const QString &item : items)
        targets.push_back(LookupField(ds, item));   // nullptr: not a field, an empty text

    bool found = false;
    // Controls are disabled for the scan and enabled after it, also when a dataset error ends it.
    ds->DisableControls();
    try {
        // Direction 0 starts at the first record and includes it. Otherwise the search starts one
        // record away from the current one, so repeating it finds the next match.
        if (direction == 0)
            ds->First();
        else if (direction > 0)
            ds->Next();
        else
            ds->Prior();
        while (!ds->Eof() && !(direction < 0 && ds->Bof())) {
            for (const Field *f : targets) {
                const QString text = FieldExportText(f).toLower();
                QString display;
                if (f) {
                    try {
                        display = f->DisplayText().toLower();
                    } catch (const DbError &) {
                    }
                }
                // A field matches when its export text or display text equals the wanted text, or,
                // when wholeValues is false, when PosNoCase finds the wanted text inside the
                // export text.
                if (text == wanted || (f && display == wanted)
                    || (!wholeValues && PosNoCase(wanted, text) > 0)) {
                    found = true;
                    break;
                }
            }
            if (found)
                break;
            if (direction < 0)
                ds->Prior();
            else
                ds->Next();
        }
        // Without a match, the cursor returns to the saved bookmark; with an empty bookmark it
        // stays where the scan ended.
        if (!found && !mark.isEmpty())
            ds->GotoBookmark(mark);
    } catch (const DbError &) {
        if (!found && !mark.isEmpty()) {
            try {
                ds->GotoBookmark(mark);
            } catch (const DbError &) {
            }
        }
    }
    ds->EnableControls();
    return found;
}
