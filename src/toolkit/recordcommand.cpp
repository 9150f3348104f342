/*
 * Interprets command words against a dataset and routes every platform error through one handler.
 * RecordCommand lowercases the word, treats "apost" as "refreshx" and hands it to runCommand,
 * which tests the words in a fixed order and calls the matching dataset method. A platform error
 * thrown there is caught in RecordCommand and stored in the process-wide last error, flag and log.
 * What happens next depends on the error mode. PostPending and DeleteAllRecords catch their own
 * errors and leave that shared state alone.
 */
#include "toolkit/recordcommand.h"

#include "common/messages.h"
#include "platform/db/dataset.h"
#include "platform/error.h"

// A function-local static gives one instance per process, made on first call. RecordCommand clears
// it at the start of each command, so it holds only the latest command's error.
QString &LastRecordError()
{
    static QString e;
    return e;
}

bool &RecordErrorFlag()
{
    static bool f = false;
    return f;
}

// No function here clears the log. Each failed RecordCommand appends one message to it.
QStringList &RecordErrorLog()
{
    static QStringList log;
    return log;
}

namespace {

// Edit and Insert are the two states with an open record buffer. Any other state answers false.
bool editing(const DataSet *ds)
{
    return ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert;
}

// Runs the command; returns the result. Platform errors escape to the caller.
bool runCommand(DataSet *ds, QString word)
{
    // Stays false for words that reach no branch, including unknown ones, so they return false
    // without a dataset call.
    bool result = false;
    // An already open dataset is left as it is, with its cursor unmoved.
    if (word == QLatin1String("open")) {
        if (!ds->Active())
            ds->Open();
        return ds->Active();
    }
    if (word == QLatin1String("reopen")) {
        if (ds->Active())
            ds->Close();
        ds->Open();
        return ds->Active();
    }
    // The bookmark is taken before closing so that the cursor can return to the same record after
    // opening. An empty bookmark means the dataset was closed and no jump is tried.
    if (word == QLatin1String("reopenx")) {
        QByteArray mark;
        if (ds->Active()) {
            mark = ds->GetBookmark();
            ds->Close();
        }
        ds->Open();
        if (!mark.isEmpty()) {
            try {
                // If the bookmarked record no longer exists, the jump throws. The error is
                // swallowed here so that it never reaches RecordCommand and marks the command as
                // failed.
                ds->GotoBookmark(mark);
            } catch (const DbError &) {
                // The record is gone: the cursor stays on the first record.
            }
        }
        return ds->Active();
    }
    // Every word below needs an open dataset. On a closed one they answer false without touching
    // it.
    if (!ds->Active())
        return false;

    if (word == QLatin1String("refresh")) {
        ds->Refresh();
        return ds->Active();
    }
    // For an engine dataset with a key, this goes through the full RecordCommand with error mode
    // 0. That call resets the shared error state and records any error before it returns.
    if (word == QLatin1String("refreshx")) {
        if (!ds->IsEngineDataSet() || !ds->HasKey()) {
            // Without a key the record is kept by its position.
            ds->Refresh();
            return ds->Active();
        }
        return RecordCommand(ds, QStringLiteral("reopenx"), 0);
    }
    // first and last answer false when the cursor is already at that edge, without moving. prior
    // and next instead report whether the cursor is off the edge after moving.
    if (word == QLatin1String("first")) {
        if (ds->Bof())
            return false;
        ds->First();
        return true;
    }
    if (word == QLatin1String("prior")) {
        if (ds->Bof())
            return false;
        ds->Prior();
        return !ds->Bof();
    }
    if (word == QLatin1String("next")) {
        if (ds->Eof())
            return false;
        ds->Next();
        return !ds->Eof();
    }
    if (word == QLatin1String("last")) {
        if (ds->Eof())
            return false;
        ds->Last();
        return true;
    }

    // The four edit words share this check. They succeed without a call when changes are pending
    // or an edit is already open. When records exist, they start editing the current one.
    if (word == QLatin1String("edit") || word == QLatin1String("update") || word == QLatin1String("editadd")
        || word == QLatin1String("editnew")) {
        if (!ds->CanModify())
            return false;
        if (ds->Modified() || editing(ds))
            return true;
        // Example: "editadd" on an empty modifiable dataset skips Edit, falls through to the add
        // branch and appends. "edit" and "update" on the same dataset reach no branch and return
        // false.
        if (ds->RecordCount() > 0) {
            ds->Edit();
            return true;
        }
        // No record: only the adding words go on and append one.
    }

    // Renaming both words to "app" lets them share the append branch below.
    if (word == QLatin1String("new") || word == QLatin1String("editnew"))
        word = QStringLiteral("app");
    if (word == QLatin1String("ins") || word == QLatin1String("insert")) {
        if (!ds->CanModify())
            return false;
        ds->Insert();
        return true;
    }
    if (word == QLatin1String("add") || word == QLatin1String("app") || word == QLatin1String("append")
        || word == QLatin1String("neu") || word == QLatin1String("editadd")) {
        if (!ds->CanModify())
            return false;
        ds->Append();
        return true;
    }
    // Answers true even when there is nothing to cancel.
    if (word == QLatin1String("cancel")) {
        ds->Cancel();
        return true;
    }
    // True means the dataset is no longer in Edit or Insert afterwards, so it is also true when
    // nothing was pending.
    if (word == QLatin1String("post")) {
        if (ds->Modified() || editing(ds))
            ds->Post();
        return !editing(ds);
    }
    // Posts only in Edit state or with modifications. An Insert without modifications stays open
    // and the answer is false.
    if (word == QLatin1String("postx")) {
        if (ds->Modified() || ds->State() == DataSetState::Edit) {
            ds->Post();
            result = true;
        }
        return result;
    }
    // Both words need a modifiable dataset with at least one record. Only "del" asks for
    // confirmation first.
    if (word == QLatin1String("del") || word == QLatin1String("del1")) {
        if (!ds->CanModify() || ds->RecordCount() < 1)
            return false;
        if (word == QLatin1String("del")
            && !AskYesNo(Translate(QStringLiteral("dbMod.q_del_rec"), QStringLiteral("Datensatz löschen?"))))
            return false;
        ds->Delete();
        return true;
    }
    return result;
}

} // namespace

// Error modes: 0 keeps the error only in the shared state, -1 also cancels the record, 1 shows the
// message and 2 throws RecordError. In the modes that return, the result after an error is false.
bool RecordCommand(DataSet *ds, const QString &command, int errorMode)
{
    LastRecordError().clear();
    RecordErrorFlag() = false;
    // These early returns leave the error state cleared, so a caller cannot tell them apart from a
    // command that simply answered false.
    if (command.isEmpty() || !ds)
        return false;
    QString word = command.toLower();
    // "apost" runs as "refreshx".
    if (word == QLatin1String("apost"))
        word = QStringLiteral("refreshx");
    bool result = false;
    try {
        result = runCommand(ds, word);
    } catch (const DbError &e) {
        LastRecordError() = e.message();
        // The failure test below relies on the last error being non-empty, so an error without a
        // message gets a fixed text instead.
        if (LastRecordError().isEmpty())
            LastRecordError() = QStringLiteral("Fehler");
    }
    if (!LastRecordError().isEmpty()) {
        const QString message = LastRecordError();
        result = false;
        RecordErrorFlag() = true;
        RecordErrorLog().append(message);
        switch (errorMode) {
        case -1:
            // An error from the cancel itself is swallowed, so it cannot replace the error already
            // recorded.
            try {
                ds->Cancel();
            } catch (const DbError &) {
            }
            break;
        case 1:
            ShowError(message);
            break;
        case 2:
            throw RecordError(message);
        default:
            break;
        }
    }
    return result;
}

// Returns false when there is nothing to post. On a platform error it cancels if asked and then
// rethrows or returns false. The shared record error state is never touched.
bool PostPending(DataSet *ds, bool cancelOnError, bool raiseAgain)
{
    if (!ds || (!ds->Modified() && !editing(ds)))
        return false;
    try {
        ds->Post();
        return true;
    } catch (const DbError &) {
        if (cancelOnError)
            ds->Cancel();
        if (raiseAgain)
            throw;
        return false;
    }
}

// Deletes from the first record on and returns how many went. A record whose deletion fails is
// cancelled and skipped with Next, so the loop moves on rather than retrying it. An error from
// First, Cancel or Next ends the loop through the outer catch, and the count so far is kept.
int DeleteAllRecords(DataSet *ds, bool report)
{
    if (!ds || !ds->Active() || !ds->CanModify())
        return 0;
    int count = 0;
    // With controls disabled, bound views are not updated for each record. Because the outer catch
    // swallows platform errors, EnableControls below is still reached.
    ds->DisableControls();
    try {
        ds->First();
        while (!ds->Eof()) {
            try {
                ds->Delete();
                ++count;
            } catch (const DbError &) {
                ds->Cancel();
                ds->Next();
            }
        }
    } catch (const DbError &) {
    }
    ds->EnableControls();
    // The report is the count followed by a translated word, shown with the message kind "i".
    if (report)
        MessageByKind(QString::number(count) + QLatin1Char(' ') + Translate(QStringLiteral("i_delete"), QStringLiteral("gelöscht")),
                      QStringLiteral("i"));
    return count;
}
