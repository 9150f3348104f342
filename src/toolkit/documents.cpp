// The text documents of a dataset: the record listing and the field description.
#include "toolkit/exportimport.h"

#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/error.h"
#include "toolkit/fieldlist.h"

#include <algorithm>

namespace {

// Width of the "Name: " label column; every listing line puts its value text after this many
// characters.
constexpr int LabelWidth = 14;

// The column type a CREATE TABLE would use for a field type name ("String" -> "varchar").
QString sqlTypeOf(const QString &type)
{
    const QString t = type.toLower();
    QString sql = t;
    // Rules are tried in order, and a later match overrides an earlier one. "DateTime" contains
    // "time" and "date" too but ends as "datetime". A type that matches no rule keeps its
    // lower-case name.
    static const char *const rules[][2] = {
        {"int", "integer"}, {"auto", "autoinc"}, {"float", "float"}, {"curr", "currency"},
        {"bcd", "currency"}, {"bool", "boolean"}, {"time", "time"}, {"date", "date"},
        {"datetime", "datetime"}, {"memo", "memo"}, {"blob", "blob"}, {"string", "varchar"}};
    for (const auto &rule : rules)
        if (t.contains(QLatin1String(rule[0])))
            sql = QLatin1String(rule[1]);
    return sql;
}

} // namespace

void ListRecords(DataSet *ds, QStringList &lines, const QString &fieldList, int width)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    const QString rule(std::max(width, 0), QLatin1Char('-'));
    // With width 60, room is 46: a value line of 100 characters is listed as pieces of 46, 46 and
    // 8 characters.
    const int room = std::max(width - LabelWidth, 1);   // never less than one character a line
    QStringList items;
    ExpandFieldList(ds, items, fieldList);
    std::vector<std::pair<QString, const Field *>> columns;
    for (const QString &item : items)
        columns.emplace_back(ItemFieldName(item), LookupField(ds, ItemFieldName(item)));
    const QString blank(LabelWidth, QLatin1Char(' '));

    // Controls stay disabled for the whole walk. A DbError ends the listing at that record, but
    // the closing rule is still added and the controls are enabled again.
    ds->DisableControls();
    try {
        ds->First();
        while (!ds->Eof()) {
            lines << rule;
            for (const auto &[name, field] : columns) {
                const QString value = FieldExportText(field).trimmed();
                // Values that are empty after trimming get no line, so a record with no values
                // shows only its rule.
                if (value.isEmpty())
                    continue;
                QString label = PadRight(name + QLatin1String(": "), LabelWidth);
                // Each line of a multi-line value is wrapped on its own. Only the first piece of a
                // field carries the label; later pieces, including those of later lines, start
                // with blanks.
                for (QString line : value.split(QLatin1String("\r\n"))) {
                    do {
                        lines << label + line.left(room);
                        line.remove(0, room);
                        label = blank;
                    } while (!line.isEmpty());
                }
            }
            ds->Next();
        }
    } catch (const DbError &) {
    }
    lines << rule;
    ds->EnableControls();
}

int DescribeFields(DataSet *ds, QStringList &lines, const QString &style)
{
    if (!ds)
        return 0;
    const QString s = style.toLower();
    if (s == QLatin1String("doc")) {
        lines << QStringLiteral("Tabelle") << QString()
              << PadRight(QStringLiteral("Nr"), 6) + PadRight(QStringLiteral("Name"), 20) + PadRight(QStringLiteral("Typ"), 20)
                     + PadRight(QStringLiteral("Size"), 20) + QStringLiteral("Null")
              << QString(70, QLatin1Char('-'));
    }
    const std::vector<Field *> &fields = ds->Fields();
    int number = 0;
    for (const Field *f : fields) {
        ++number;
        // The type name without its first two characters is used both as shown and as the input to
        // sqlTypeOf.
        const QString type = FieldTypeName(f->DataType()).mid(2);   // without "ft"
        // Float fields report their precision as the size; other types report Size(), and a size
        // of 0 leaves the size text empty.
        const int size = type.toLower().contains(QLatin1String("float")) ? f->Precision() : f->Size();
        const QString sizeText = size > 0 ? QString::number(size) : QString();
        const QString notNull = f->Required ? QStringLiteral("not null") : QString();
        const QString sql = sqlTypeOf(type);
        if (s == QLatin1String("doc")) {
            // In the doc table, a field without a size shows the first letter of its SQL type in
            // the Size column. Null reads "yes" for fields that are not required.
            lines << PadRight(QString::number(number), 6) + PadRight(f->FieldName(), 20) + PadRight(type, 20)
                         + PadRight(sizeText.isEmpty() ? sql.left(1) : sizeText, 20) + BoolText(!f->Required, QStringLiteral("yes,no"));
        } else if (s == QLatin1String("crea")) {
            QString line = f->FieldName() + QLatin1Char(' ') + sql;
            if (!sizeText.isEmpty())
                line += QLatin1Char('(') + sizeText + QLatin1Char(')');
            if (f->Required)
                line += QLatin1Char(' ') + notNull;
            // Every column but the last gets a comma, so the lines join into the column list of a
            // CREATE TABLE.
            if (number < int(fields.size()))
                line += QLatin1Char(',');
            lines << line;
        } else {
            lines << QString::number(number) + QLatin1Char(';') + f->FieldName() + QLatin1Char(';') + type + QLatin1Char(';')
                         + sizeText + QLatin1Char(';') + notNull;
        }
    }
    // Every field is counted, so this is the size of Fields().
    return number;
}
