/*
 * Backs a dataset up into a memory dataset saved to a file, and restores such a file by copying
 * its records into a target. Both directions go through copyRecords, which pairs fields by name
 * once, then appends and posts one target record per source record inside a BulkTransaction. It
 * counts records posted, records refused and values that could not be stored. A backup first
 * copies the field definitions so the memory dataset has every source field, and it is not saved
 * when anything was refused. Restore loads the file into a memory dataset and answers only the
 * number posted.
 */
#include "toolkit/backup.h"

#include "common/messages.h"
#include "platform/db/memdataset.h"
#include "platform/error.h"
#include "toolkit/bulktransaction.h"
#include "toolkit/fieldlist.h"
#include "toolkit/recordcommand.h"

#include <QFile>
#include <vector>

namespace {

struct CopyResult
{
    int posted = 0;
    // These two counts make BackupDataSet refuse the backup; CopyRecords passes on only posted.
    int failed = 0;       // records the target refused
    int skippedFields = 0;   // values that did not fit their target field
};

// Errors of the cancel are dropped so the copy can go on with the next record.
void cancelQuietly(DataSet *ds)
{
    try {
        ds->Cancel();
    } catch (const DbError &) {
    }
}

CopyResult copyRecords(DataSet *source, DataSet *target)
{
    CopyResult result;
    LastRecordError().clear();
    // A null or inactive dataset gives all counts 0 and touches nothing.
    if (!source || !target || !source->Active() || !target->Active())
        return result;

    // Pair the fields once: source field, target field (or none).
    struct Pair { const Field *from; Field *to; };
    // Source fields without a writable target field are dropped here and are not counted as
    // skipped values.
    std::vector<Pair> pairs;
    for (const Field *f : source->Fields()) {
        Field *t = LookupField(target, f->FieldName());
        // The target's engine assigns new keys; read-only fields are never written.
        if (!t || t->ReadOnly || t->DataType() == ftAutoInc)
            continue;
        pairs.push_back({f, t});
    }

    // The bookmark brings the source back to its record after the walk with First and Next; an
    // empty one is not restored.
    const QByteArray mark = source->GetBookmark();
    source->DisableControls();
    target->DisableControls();
    try {
        PostPending(target, true, false);
        BulkTransaction transaction(target);
        source->First();
        while (!source->Eof()) {
            LastRecordError().clear();
            try {
                target->Append();
                for (const Pair &p : pairs) {
                    const QVariant value = p.from->Value();
                    QVariant fitted;
                    // A value is skipped when it cannot be converted, or when a string field with
                    // a size above 0 would get a longer text: 12 characters into a size-10 field
                    // are skipped.
                    if (!ConvertToFieldType(value, p.to->DataType(), fitted)
                        || (IsStringType(p.to->DataType()) && p.to->Size() > 0 && fitted.toString().size() > p.to->Size())) {
                        ++result.skippedFields;
                        continue;
                    }
                    // A value equal to what the new record already holds, nullness included, is
                    // not written, so a record with nothing to change stays unmodified and is
                    // cancelled below.
                    if (fitted == p.to->Value() && fitted.isNull() == p.to->IsNull())
                        continue;
                    try {
                        p.to->SetValue(fitted);
                    } catch (const DbError &) {
                        ++result.skippedFields;
                    }
                }
                // A cancelled unmodified record counts neither as posted nor as failed.
                if (target->Modified()) {
                    if (RecordCommand(target, QStringLiteral("post"), 0)) {
                        ++result.posted;
                    } else {
                        ++result.failed;
                        // The refused record is cancelled so the next Append starts from a clean
                        // state.
                        RecordCommand(target, QStringLiteral("cancel"), 0);
                    }
                } else {
                    RecordCommand(target, QStringLiteral("cancel"), 0);
                }
            } catch (const DbError &e) {
                // An error of Append or of a post counts the record as failed, logs its message
                // and cancels the target; the walk goes on with the next source record.
                ++result.failed;
                RecordErrorLog().append(e.message());
                LastRecordError().clear();
                cancelQuietly(target);
            }
            source->Next();
        }
        if (!transaction.Commit()) {
            // A refused commit keeps nothing, so the posted records are counted as failed and none
            // as posted.
            result.failed += result.posted;
            result.posted = 0;
        }
    } catch (const DbError &e) {
        // An error outside the per-record handling ends the walk with the counts reached so far.
        RecordErrorLog().append(e.message());
    }
    try {
        if (!mark.isEmpty())
            source->GotoBookmark(mark);
    } catch (const DbError &) {
    }
    // Controls are enabled again after any DbError, since all of them are caught above.
    source->EnableControls();
    target->EnableControls();
    return result;
}

} // namespace

int CopyRecords(DataSet *source, DataSet *target)
{
    return copyRecords(source, target).posted;
}

int CopyFieldDefs(DataSet *source, MemDataSet *client)
{
    if (!client)
        return 0;
    // Definitions are cleared before the source check, so a null source leaves the client with
    // none.
    client->FieldDefs().clear();
    if (!source)
        return 0;
    int count = 0;
    for (const Field *f : source->Fields()) {
        FieldDef d;
        d.Name = f->FieldName();
        // Auto-increment becomes integer so the stored values are kept as they are; nothing is
        // required, so a null in the source cannot block the copy.
        d.DataType = f->DataType() == ftAutoInc ? ftInteger : f->DataType();
        d.Size = f->Size();
        d.Precision = f->Precision();
        d.Required = false;
        client->FieldDefs().push_back(d);
        ++count;
    }
    return count;
}

bool BackupDataSet(DataSet *ds, const QString &fileName)
{
    if (!ds || !ds->Active())
        return false;
    try {
        MemDataSet client;
        client.Name = QStringLiteral("Backup");
        CopyFieldDefs(ds, &client);
        client.CreateDataSet();
        const CopyResult copied = copyRecords(ds, &client);
        // A backup that silently lacks records or values would be found out only when it is
        // needed: refuse it instead.
        if (copied.failed > 0 || copied.skippedFields > 0)
            throw DbError(QStringLiteral("nicht alle Datensätze konnten gesichert werden"));
        client.SaveToFile(fileName);
    } catch (const DbError &) {
        ShowError(QStringLiteral("Fehler Backup: ") + MessagePath(fileName));
        return false;
    }
    MessageByKind(QStringLiteral("Backup erstellt: ") + MessagePath(fileName), QStringLiteral("i"));
    return true;
}

int RestoreDataSet(QIODevice *device, DataSet *target)
{
    MemDataSet client;
    client.Name = QStringLiteral("Backup");
    QString error;
    if (!client.LoadFromStream(device, error))
        throw DbError(QStringLiteral("Keine lesbare Datensicherung: %1").arg(error));
    // Refused records and skipped values are not reported here, only the number posted.
    const int count = CopyRecords(&client, target);
    client.Close();
    return count;
}

int RestoreDataSet(const QString &fileName, DataSet *target)
{
    QFile file(fileName);
    // -1 keeps a missing file apart from a backup with 0 records.
    if (!file.exists())
        return -1;
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Datei kann nicht gelesen werden: %1 (%2)").arg(MessagePath(fileName), file.errorString()));
    try {
        return RestoreDataSet(&file, target);
    } catch (const DbError &e) {
        // The message is rethrown with the file path in front.
        throw DbError(QStringLiteral("%1: %2").arg(MessagePath(fileName), e.message()));
    }
}
