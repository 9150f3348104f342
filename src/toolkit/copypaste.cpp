/*
 * Bulk edits of a dataset from text and the clipboard: pasting delimited lines under a heading,
 * setting fields in every record of the view, replacing text in a field, duplicating the current
 * record and copying records to the clipboard. Each bulk write runs under a ControlsOff guard
 * inside a BulkTransaction, posts each record by itself and cancels a record that fails, so one
 * bad record does not stop the rest. A commit the engine refuses turns the answer into 0. Pasted
 * lines that are refused go to the record error log together with their text.
 */
#include "toolkit/copypaste.h"

#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/error.h"
#include "toolkit/bulktransaction.h"
#include "toolkit/exportimport.h"
#include "toolkit/fieldlist.h"
#include "toolkit/recordcommand.h"
#include "toolkit/recordtext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <vector>

namespace {

bool modifiable(const DataSet *ds)
{
    return ds && ds->Active() && ds->CanModify();
}

// The clipboard needs a running GUI application.
bool hasClipboard()
{
    // A plain QCoreApplication fails the cast, so clipboard calls are skipped there instead of
    // being made without a GUI.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

void cancelQuietly(DataSet *ds)
{
    try {
        ds->Cancel();
    } catch (const DbError &) {
    }
}

} // namespace

// CR, LF and CRLF each end one line; empty lines inside are kept, and a final break adds no empty
// line: "a\r\nb\n\nc\n" gives a, b, an empty line and c; an empty text gives no lines.
QStringList TextToLines(const QString &text)
{
    QStringList lines;
    int start = 0;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

int DuplicateRecord(DataSet *ds)
{
    if (!ds || !ds->Active())
        return 0;
    ds->UpdateRecord();   // the copy takes what is being typed, too
    std::vector<QVariant> values;
    for (const Field *f : ds->Fields())
        values.push_back(f->Value());
    // The values are read before Append, which moves to the new record.
    ds->Append();
    int count = 0;
    for (Field *f : ds->Fields()) {
        // Same rule as a copy between datasets: read-only and auto-increment fields keep the new
        // record's values. A field that refuses its value is skipped silently, and the new record
        // is left unposted.
        if (f->ReadOnly || f->DataType() == ftAutoInc)
            continue;
        try {
            f->SetValue(values[size_t(f->Index())]);
            ++count;
        } catch (const DbError &) {
        }
    }
    return count;
}

int PasteRecords(const QStringList &lines, DataSet *ds, const QString &fieldList)
{
    if (!modifiable(ds) || lines.isEmpty())
        return 0;
    // The delimiter is guessed from the heading line alone and then used for every record.
    const QString delimiter = RecordDelimiter(lines.first());
    QList<RecordValue> heading;
    SplitRecord(lines.first(), delimiter, heading);
    QStringList columns;
    for (const RecordValue &h : heading)
        columns << h.text;
    const qsizetype columnCount = columns.size();
    // A field list renames the columns in order with its tokens; columns beyond the list get empty
    // names, which match no field. columnCount was taken before, so records are still checked
    // against the heading's count.
    if (!fieldList.isEmpty()) {
        QString rest = fieldList;
        for (QString &column : columns)
            column = rest.isEmpty() ? QString() : CutToken(rest, QString());
    }
    struct Column { int position; QString name; };
    std::vector<Column> used;
    for (int i = 0; i < columns.size(); ++i) {
        const QString name = ItemHeading(columns.at(i));   // "a->b" fills b
        if (LookupField(ds, name))
            used.push_back({i, name});
    }
    // Without a single usable column nothing is started and the answer is 0.
    if (used.empty())
        return 0;

    int count = 0;
    ControlsOff off(ds);
    BulkTransaction transaction(ds);
    QList<RecordValue> values;
    for (int l = 1; l < lines.size(); ++l) {
        QString record = lines.at(l);
        if (record.isEmpty())
            continue;
        // A quoted value may hold line breaks: its record goes on in the following lines.
        for (bool inside = RecordGoesOn(record, delimiter, false); inside && l + 1 < lines.size();) {
            // Lines joined into one record are rejoined with CRLF, whatever break separated them.
            const QString &next = lines.at(++l);
            record += QLatin1String("\r\n") + next;
            inside = RecordGoesOn(next, delimiter, true);
        }
        // A record whose values do not match the headings would fill the wrong fields.
        QString refused;
        if (!SplitRecord(record, delimiter, values))
            refused = QStringLiteral("Anführungszeichen nicht geschlossen: Datensatz nicht übernommen");
        else if (values.size() != columnCount)
            refused = QStringLiteral("%1 Werte bei %2 Spalten der Kopfzeile: Datensatz nicht übernommen")
                          .arg(values.size()).arg(columnCount);
        if (!refused.isEmpty()) {
            RecordErrorLog().append(refused);
            RecordErrorLog().append(record);
            continue;
        }
        // A refused "new" drops the line without an entry in the log.
        if (!RecordCommand(ds, QStringLiteral("new"), 0))
            continue;
        // A value the field refuses refuses its line, logged with that value's reason: posting
        // without it would lose it silently or fail for a cause the user cannot see.
        for (const Column &c : used) {
            // Cleared before each value, so only a message of this field's own refusal refuses the
            // line; a false answer without a message lets the line go on.
            LastRecordError().clear();
            const RecordValue &v = values.at(c.position);
            // A quoted value is the value itself; a plain one is record text ("|" for line breaks).
            const bool stored = v.quoted ? SetFieldText(ds, c.name, v.text) : SetFieldValue(ds, c.name, v.text);
            if (!stored && !LastRecordError().isEmpty()) {
                refused = LastRecordError();
                break;
            }
        }
        if (!refused.isEmpty()) {
            cancelQuietly(ds);
            RecordErrorLog().append(refused);
            RecordErrorLog().append(record);
            continue;
        }
        try {
            // A refused post is cancelled and its record text logged; a thrown error only cancels.
            if (RecordCommand(ds, QStringLiteral("post"), 0)) {
                ++count;
            } else {
                cancelQuietly(ds);
                RecordErrorLog().append(record);
            }
        } catch (const DbError &) {
            cancelQuietly(ds);
        }
    }
    // Even records already posted count for nothing when the commit is refused.
    return transaction.Commit() ? count : 0;
}

namespace {

struct Assignment
{
    QString name, value;
};

// Writes the assignments into every record of the view, each record posted by itself;
// asTyped takes the values as they stand (SetFieldText), else as record text.
int assignInView(DataSet *ds, const std::vector<Assignment> &items, bool asTyped)
{
    int result = 0;
    try {
        ds->First();
        // The count is taken once, after First, and bounds the walk.
        const int count = ds->RecordCount();
        if (count == 0 || items.empty())
            return 0;
        ControlsOff off(ds);
        BulkTransaction transaction(ds);
        // The walk stops early once the view is empty.
        for (int i = 0; i < count && !ds->IsEmpty(); ++i) {
            const int before = ds->RecordCount();
            try {
                ds->Edit();
                for (const Assignment &item : items)
                    asTyped ? SetFieldText(ds, item.name, item.value) : SetFieldValue(ds, item.name, item.value);
                ds->Post();
                ++result;
            } catch (const DbError &) {
                cancelQuietly(ds);
            }
            // A record that left the filtered view has put the next one under the cursor.
            if (ds->RecordCount() >= before)
                ds->Next();
        }
        // A refused commit keeps nothing, so the answer is 0.
        if (!transaction.Commit())
            result = 0;
    } catch (const DbError &) {
    }
    return result;
}

} // namespace

int SetFieldValues(DataSet *ds, const QString &assignments)
{
    if (!modifiable(ds))
        return 0;
    std::vector<Assignment> items;
    // Each part is "name=value"; parts naming no field of the dataset are dropped, so "a=1;b=2"
    // sets a and b when both exist.
    const QString delimiter = GuessDelimiter(assignments, QStringLiteral(";~"));
    for (const QString &part : assignments.split(delimiter)) {
        const QString name = TokenAt(part, QStringLiteral("="), 1);
        if (LookupField(ds, name))
            items.push_back({name, TokenAt(part, QStringLiteral("="), 2)});
    }
    // false takes the values as record text; SetFieldInView takes them as typed.
    return assignInView(ds, items, false);
}

int SetFieldInView(DataSet *ds, const QString &field, const QString &value)
{
    if (!modifiable(ds) || !LookupField(ds, field))
        return 0;
    return assignInView(ds, {{field, value}}, true);
}

int ReplaceInField(DataSet *ds, const QString &field, const QString &search, const QString &replacement,
                   bool partMatches)
{
    // A replacement equal to the search would change nothing, so the walk is not made.
    if (!ds || search == replacement || !modifiable(ds))
        return 0;
    Field *f = LookupField(ds, field);
    // An empty search text finds nothing to replace.
    if (!f || search.isEmpty())
        return 0;
    int changed = 0;
    const QByteArray mark = ds->GetBookmark();
    {
        ControlsOff off(ds);
        BulkTransaction transaction(ds);
        try {
            ds->First();
            const int count = ds->RecordCount();
            // At most as many steps as the view had records at the start.
            for (int visited = 0; !ds->Eof() && visited < count; ++visited) {
                const int before = ds->RecordCount();
                const QString text = f->DisplayText();
                const int at = text.indexOf(search);
                // The display text is compared, and only the first occurrence is replaced:
                // "abcabc" with "bc" to "X" gives "aXabc". A whole-text match is replaced even
                // without partMatches.
                if (text == search || (partMatches && at >= 0)) {
                    try {
                        ds->Edit();
                        QString result = text;
                        result.replace(at, search.size(), replacement);
                        f->SetAsString(result);
                        ds->Post();
                        ++changed;
                    } catch (const DbError &) {
                        cancelQuietly(ds);
                    }
                }
                if (ds->RecordCount() >= before)
                    ds->Next();
            }
        } catch (const DbError &) {
        }
        // The commit comes before the guard and transaction leave the block, and the bookmark is
        // restored afterwards.
        if (!transaction.Commit())
            changed = 0;
        try {
            if (!mark.isEmpty())
                ds->GotoBookmark(mark);
        } catch (const DbError &) {
        }
    }
    return changed;
}

int CopyRecordsToClipboard(DataSet *ds, const QString &fieldList, int count)
{
    QStringList lines;
    // The export uses tabs, and every line, the last one too, ends with CRLF; the exported count
    // is answered even without a clipboard.
    const int n = ExportText(ds, lines, fieldList, count, QStringLiteral("\t"));
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    if (hasClipboard())
        QGuiApplication::clipboard()->setText(text);
    return n;
}

int PasteRecordsFromClipboard(DataSet *ds, const QString &fieldList)
{
    // Without a GUI application nothing is read and the answer is 0.
    if (!hasClipboard())
        return 0;
    return PasteRecords(RecordTextLines(QGuiApplication::clipboard()->text()), ds, fieldList);
}
