/*
 * Tests that the entry operations of the info store (save, insert, delete, renumber, move) are all
 * or nothing and tell their observers. A LogObserver writes one EntryLog row per change through
 * the connection it is handed, and storeState folds the entries and those rows into one string, so
 * a single comparison covers both. One test runs each operation in a child process that is killed
 * after every engine statement in turn, counted through sqlite3_trace_v2, and expects the copied
 * store to be either as before or as after. The other tests make the observer throw at each call
 * in turn, check that form datasets keep their pending edits, and check the parent rules on all
 * three paths that change Oid.
 */
#include "data/entryops.h"

#include "data/adolib.h"
#include "data/infostore.h"
#include "platform/db/sqldataset.h"
#include "platform/error.h"
#include "support/child.h"
#include "support/scripted.h"
#include "support/storemodules.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

QString scalar(SqlConnection &con, const QString &sql)
{
    // A private query on the given connection; an empty result gives an empty string instead of
    // reading a field.
    SqlQuery q;
    q.Connection = &con;
    q.SetSQL(sql);
    q.Open();
    return q.IsEmpty() ? QString() : q.FieldAt(0)->AsString();
}

// Everything the operations below may change: the entries' places and titles and the rows an
// observer keeps beside them.
QString storeState(SqlConnection &con)
{
    // Ordered subqueries fix the order group_concat sees; a NULL Oid or side-table value shows as
    // "-". The two parts are joined by " | ", and the kill test reads the part after it to see
    // that the observer wrote.
    return scalar(con, "select group_concat(Id || ':' || ifnull(Oid, '-') || ':' || Title, ' ')"
                       " from (select * from Info order by Id)")
           + " | " + scalar(con, "select group_concat(Kind || ':' || Id || ':' || ifnull(Before, '-') || '>' || ifnull(After, '-'), ' ')"
                                 " from (select * from EntryLog order by Seq)");
}

// Seq as integer primary key numbers the rows in the order the observer writes them.
const char *const kLogTable = "create table EntryLog (Seq integer primary key, Kind integer, Id integer, Before text, After text)";

// A side table kept in step with the entries, as a full-text index or a wastebasket would be.
class LogObserver : public EntryObserver
{
public:
    // Counts calls since the tests last set it to 0, so throwAt names the n-th call of one
    // operation.
    int calls = 0;
    int throwAt = 0;   // the call that refuses the operation; 0: none

    void entryChanged(SqlConnection &con, const EntryChange &change) override
    {
        // Throws before anything is written, so a refusing call adds no row of its own.
        if (++calls == throwAt)
            throw DbError(QStringLiteral("Die Nebentabelle lehnt ab."));
        // A row is shown as "Oid/Title", or NULL for an empty row; an insert has no before and a
        // delete has no after, as in "1:400:5/Kind A>-".
        auto place = [](const EntryRow &row) {
            return row.isEmpty() ? QVariant() : QVariant(row.value("Oid").toString() + "/" + row.value("Title").toString());
        };
        // The tests expect these rows to be kept or undone together with the entries' change.
        con.Execute(QStringLiteral("insert into EntryLog (Kind, Id, Before, After) values (?, ?, ?, ?)"),
                    {int(change.kind), change.id, place(change.before), place(change.after)});
    }
};

// A store with a small family: 5 has the children 40 and 41, 40 has the child 42.
void seedFamily()
{
    // Entry 5 is not inserted here: the tests take it from the store after DBOpen, and the reset
    // in the refusal test inserts it again as "05 Dokumente".
    dbm->DBOpen();
    // The side table is created on each fresh store, before any observer is added.
    ADOLib->ADOExec(kLogTable, "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (40, 5, 'Kind A')", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (41, 5, 'Kind B')", "");
    ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (42, 40, 'Enkel')", "");
}

// The operations under test, each as the program runs it on the info store.
struct Operation
{
    const char *name;
    std::function<void()> run;
};

void typeTitle(const QString &title)
{
    // Leaves aInfo in edit with the new title and without a post, as a form would before its save.
    dbm->aInfo->Edit();
    dbm->aInfo->FieldByName("Title")->SetAsString(title);
}

const std::vector<Operation> &operations()
{
    // Each operation changes the family: save moves 40 under 3 with a new title, insert appends a
    // child of 40 without setting its Id, delete removes 5, renumber gives 5 the Id 50 together
    // with a typed title, and move puts 40 under 7.
    static const std::vector<Operation> ops = {
        {"save", [] {
             OpenEntry(*dbm->aInfo, 40);
             typeTitle("Kind A neu");
             dbm->aInfo->FieldByName("Oid")->SetAsInteger(3);
             SaveEntry(*dbm->aInfo);
         }},
        {"insert", [] {
             OpenEntry(*dbm->aInfo, 1);
             dbm->aInfo->Append();
             dbm->aInfo->FieldByName("Title")->SetAsString("Neu");
             dbm->aInfo->FieldByName("Oid")->SetAsInteger(40);
             SaveEntry(*dbm->aInfo);
         }},
        {"delete", [] { DeleteEntry(*dbm->ADOConnection1, 5); }},
        {"renumber", [] {
             OpenEntry(*dbm->aInfo, 5);
             typeTitle("Dokumente neu");
             ChangeEntryId(*dbm->aInfo, 50);
         }},
        {"move", [] { MoveEntry(*dbm->ADOConnection1, 40, 7); }},
    };
    return ops;
}

const Operation *operationNamed(const QString &name)
{
    // An unknown name gives null, and the child then exits with 3 before opening anything.
    for (const Operation &op : operations())
        if (name == QLatin1String(op.name))
            return &op;
    return nullptr;
}

// Child: runs one operation on the store in a data folder and is killed (SIGKILL, nothing
// cleaned up) when the engine has finished its killAt-th statement. Without a kill it prints
// how many statements the operation ran.
int statementsDone = 0;
int killAt = 0;

// With SQLITE_TRACE_PROFILE this runs after each statement ends; at the killAt-th one SIGKILL ends
// the process before any cleanup or commit that would follow. A killAt of 0 never matches, since
// the count starts at 1.
int traceStatement(unsigned, void *, void *, void *)
{
    if (++statementsDone == killAt)
        std::raise(SIGKILL);
    return 0;
}

int runOperation(const QStringList &args)
{
    ScriptedResponder dialogs;
    // All folders point at the given folder, so the child opens the copy the parent prepared
    // there.
    Prog().DataFolder = args.value(0);
    Prog().ProgFolder = args.value(0);
    Prog().SettingsFolder = args.value(0);
    Prog().Portable = 1;
    const Operation *op = operationNamed(args.value(1));
    // Arguments: data folder, operation name, statement to be killed after.
    killAt = args.value(2).toInt();
    if (!op)
        return 3;
    StoreModules modules;
    dbm->DBOpen();
    LogObserver log;
    AddEntryObserver(&log);
    // Installed after DBOpen and the observer, so only the operation's statements are counted.
    sqlite3_trace_v2(dbm->ADOConnection1->Handle(), SQLITE_TRACE_PROFILE, traceStatement, nullptr);
    try {
        op->run();
    } catch (const DbError &e) {
        fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    // Removed before the count is printed, so the parent's loop covers exactly the operation's
    // statements.
    sqlite3_trace_v2(dbm->ADOConnection1->Handle(), 0, nullptr, nullptr);
    RemoveEntryObserver(&log);
    printf("statements %d\n", statementsDone);
    fflush(stdout);
    return 0;
}
// StartChild finds runOperation by this name.
const ChildRegistration runOperationChild("entry-operation", runOperation);

QString stateOfStore(const QString &file, QString *integrity = nullptr)
{
    SqlConnection con;
    // A connection of its own to the file, opened after the child has ended.
    con.ConnectionString = QStringLiteral("DRIVER=Microsoft Access Driver (*.mdb); DBQ=") + file + QStringLiteral(";");
    con.Open();
    if (integrity)
        *integrity = scalar(con, "pragma integrity_check");
    return storeState(con);
}

void copyStore(const QString &from, const QString &toFolder)
{
    QDir().mkpath(toFolder);
    // Leftover journal, WAL and shared-memory files of a killed child are removed so they are not
    // taken together with the fresh copy.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(toFolder + "info.mdb" + suffix);
    ASSERT_TRUE(QFile::copy(from, toFolder + "info.mdb"));
}

TEST(EntryOperations, KilledAnywhereLeavesAllOrNothing)
{
    ProgramSandbox box;
    ScriptedResponder dialogs;
    const QString pristine = box.path() + "pristine.mdb";
    {
        StoreModules modules;
        seedFamily();
        dbm->ADOConnection1->Close();
        ASSERT_TRUE(QFile::copy(dbm->AccDatei, pristine));
    }
    const QString before = stateOfStore(pristine);
    const QString folder = box.path() + "run/";
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.name);
        // A run to the end: how many statements there are to be killed after, and the result.
        copyStore(pristine, folder);
        auto whole = StartChild("entry-operation", {folder, op.name, "0"});
        ASSERT_TRUE(whole->waitForFinished(60000));
        ASSERT_EQ(whole->exitCode(), 0) << whole->readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(whole->readAllStandardOutput()).trimmed();
        ASSERT_TRUE(out.startsWith("statements ")) << out.toStdString();
        // "statements " is 11 characters long; the number follows it.
        const int statements = out.mid(11).toInt();
        // Beginning, change and commit at least, so there are points before and after the commit
        // to kill at.
        ASSERT_GT(statements, 2);
        const QString after = stateOfStore(folder + "info.mdb");
        ASSERT_NE(after, before);
        ASSERT_FALSE(after.section(" | ", 1).isEmpty()) << "the observer wrote nothing: " << after.toStdString();

        // Killed after each statement in turn: the store is as before until the operation's
        // commit, and as after from then on, never in between.
        bool committed = false;
        // A kill after statement k for each k up to the last; the first state that equals the
        // finished run marks the commit, and every earlier one must still equal the pristine
        // store.
        for (int k = 1; k <= statements; ++k) {
            SCOPED_TRACE(k);
            copyStore(pristine, folder);
            auto child = StartChild("entry-operation", {folder, op.name, QString::number(k)});
            ASSERT_TRUE(child->waitForFinished(60000));
            EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
            QString integrity;
            const QString state = stateOfStore(folder + "info.mdb", &integrity);
            EXPECT_EQ(integrity, "ok");
            if (state == after) {
                committed = true;
            } else {
                EXPECT_EQ(state, before);
                EXPECT_FALSE(committed) << "a change came undone after its commit";
            }
        }
        // The kill after the final statement comes after the commit, so at least one run must show
        // the after state.
        EXPECT_TRUE(committed);
    }
}

class EntryOps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The members are built before SetUp runs, so the sandbox and modules exist when the
        // family is seeded.
        seedFamily();
        AddEntryObserver(&log);
    }
    void TearDown() override { RemoveEntryObserver(&log); }
    QString state() { return storeState(*dbm->ADOConnection1); }
    QString value(const QString &sql) { return scalar(*dbm->ADOConnection1, sql); }

    ProgramSandbox box;
    ScriptedResponder dialogs;
    StoreModules modules;
    LogObserver log;
};

TEST_F(EntryOps, EachOperationTellsItsObserversBeforeAndAfter)
{
    OpenEntry(*dbm->aInfo, 41);
    typeTitle("Kind B neu");
    EXPECT_TRUE(SaveEntry(*dbm->aInfo));
    // A second save with nothing pending returns false, and so does a move to the parent the entry
    // already has.
    EXPECT_FALSE(SaveEntry(*dbm->aInfo));   // nothing pending
    EXPECT_TRUE(MoveEntry(*dbm->ADOConnection1, 41, 40));
    EXPECT_FALSE(MoveEntry(*dbm->ADOConnection1, 41, 40));
    OpenEntry(*dbm->aInfo, 40);
    ChangeEntryId(*dbm->aInfo, 400);
    // Returns 2 here, where two children were moved up to the deleted entry's parent; an Id that
    // no longer exists gives -1.
    EXPECT_EQ(DeleteEntry(*dbm->ADOConnection1, 400), 2);
    EXPECT_EQ(DeleteEntry(*dbm->ADOConnection1, 400), -1);
    EXPECT_EQ(value("select group_concat(Id || ':' || Oid) from (select * from Info where Id > 9 order by Id)"), "41:5,42:5");
    // Kinds as logged: 0 for the save, 3 for each change of parent, 2 for the Id change 40 to 400
    // (whose two children follow as 3s), 1 for the delete of 400, whose children 41 and 42 are
    // moved to 5 first.
    EXPECT_EQ(value("select group_concat(Kind || ':' || Id || ':' || ifnull(Before, '-') || '>' || ifnull(After, '-'), ' ')"
                    " from (select * from EntryLog order by Seq)"),
              "0:41:5/Kind B>5/Kind B neu "
              "3:41:5/Kind B neu>40/Kind B neu "
              "2:400:5/Kind A>5/Kind A 3:41:40/Kind B neu>400/Kind B neu 3:42:40/Enkel>400/Enkel "
              "3:41:400/Kind B neu>5/Kind B neu 3:42:400/Enkel>5/Enkel 1:400:5/Kind A>-");
}

TEST_F(EntryOps, AnObserverThatRefusesUndoesTheWholeOperation)
{
    // Every call of the observer in turn refuses; the store stays as it was, and a save that
    // came from a form is still pending there with what was typed.
    for (const Operation &op : operations()) {
        // refuseAt grows until the observer is called fewer times than that and the operation goes
        // through; the bound below stops the loop if it never does.
        for (int refuseAt = 1;; ++refuseAt) {
            SCOPED_TRACE(std::string(op.name) + " " + std::to_string(refuseAt));
            const QString before = state();
            log.calls = 0;
            log.throwAt = refuseAt;
            bool refused = false;
            try {
                op.run();
            } catch (const DbError &e) {
                refused = true;
                EXPECT_EQ(e.message(), "Die Nebentabelle lehnt ab.");
            }
            if (!refused) {
                // Past the last call: the operation went through. Undo it for the next one.
                EXPECT_NE(state(), before);
                break;
            }
            EXPECT_EQ(state(), before);
            DataSet *ds = dbm->aInfo.get();
            // The form operations keep what was typed: save and renumber stay in edit, insert
            // stays in insert, so the user's input is not lost.
            if (op.name == std::string("save")) {
                EXPECT_EQ(ds->State(), DataSetState::Edit);
                EXPECT_EQ(ds->FieldByName("Title")->AsString(), "Kind A neu");
                EXPECT_EQ(ds->FieldByName("Oid")->AsInteger(), 3);
            } else if (op.name == std::string("insert")) {
                EXPECT_EQ(ds->State(), DataSetState::Insert);
                EXPECT_EQ(ds->FieldByName("Title")->AsString(), "Neu");
            } else if (op.name == std::string("renumber")) {
                EXPECT_EQ(ds->State(), DataSetState::Edit);
                EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 5);
                EXPECT_EQ(ds->FieldByName("Title")->AsString(), "Dokumente neu");
            }
            // Cancelled so the next run starts from browse; delete and move work on the connection
            // and leave aInfo as it was.
            if (ds->Active() && ds->State() != DataSetState::Browse)
                ds->Cancel();
            // The pending edit, taken up again, saves as it is once the observer agrees.
            ASSERT_LT(refuseAt, 10);
        }
        // Back to the family for the next operation.
        log.throwAt = 0;
        // A successful run changed the store, so the family, entry 5 and the side table are put
        // back from scratch.
        dbm->aInfo->Close();
        ADOLib->ADOExec("delete from Info where Id > 9 or Id = 5", "");
        ADOLib->ADOExec("delete from EntryLog", "");
        ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (5, 0, '05 Dokumente')", "");
        ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (40, 5, 'Kind A')", "");
        ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (41, 5, 'Kind B')", "");
        ADOLib->ADOExec("insert into Info (Id, Oid, Title) values (42, 40, 'Enkel')", "");
    }
}

TEST_F(EntryOps, ParentRulesHoldForEveryDatasetAndOperation)
{
    struct Case
    {
        qint64 id, parent;
        const char *refusal;   // start of the message, empty: taken
        bool byEveryPost;      // refused by a plain post too (bulk paths), not only by the operations
    };
    // Under itself, and 5 under its grandchild 42, are refused on every path. A parent that does
    // not exist is refused only by save and move, not by a plain post. A move to the top (0) or
    // under the sibling 41 is taken.
    const Case cases[] = {
        {40, 40, "Ein Eintrag kann nicht unter sich selbst stehen.", true},
        {5, 42, "Ein Eintrag kann nicht unter sich selbst stehen.", true},
        {40, 999, "Einen Eintrag mit der Id 999 gibt es nicht", false},
        {42, 0, "", true},
        {42, 41, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " under " + std::to_string(c.parent));
        // Through a plain post of the listing dataset (not the form's), through a save and through a move.
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(way);
            const QString before = state();
            const QString stored = value(QStringLiteral("select Oid from Info where Id=%1").arg(c.id));
            QString refusal;
            try {
                if (way == 2) {
                    MoveEntry(*dbm->ADOConnection1, c.id, c.parent);
                } else {
                    // Path 0 posts the listing dataset directly; path 1 uses the form dataset
                    // through SaveEntry; path 2 moves through the connection.
                    SqlQuery *ds = way == 0 ? dbm->aInfoList.get() : dbm->aInfo.get();
                    ADOLib->QueryOpen(ds, QStringLiteral("select * from Info where Id=%1").arg(c.id), "*");
                    ds->Edit();
                    ds->FieldByName("Oid")->SetValue(c.parent);
                    if (way == 0)
                        ds->Post();
                    else
                        SaveEntry(*ds);
                }
            } catch (const DbError &e) {
                refusal = e.message();
                // Both datasets are brought back to browse so the next path does not find a
                // pending edit.
                if (dbm->aInfoList->State() != DataSetState::Browse)
                    dbm->aInfoList->Cancel();
                if (dbm->aInfo->State() != DataSetState::Browse)
                    dbm->aInfo->Cancel();
            }
            // A refusal is expected when the case has one and either the path is an operation or
            // plain posts refuse it too.
            if (*c.refusal && (way > 0 || c.byEveryPost)) {
                EXPECT_TRUE(refusal.startsWith(QString::fromUtf8(c.refusal))) << refusal.toStdString();
                EXPECT_EQ(state(), before);
            } else {
                EXPECT_EQ(refusal, "");
                EXPECT_EQ(value(QStringLiteral("select Oid from Info where Id=%1").arg(c.id)), QString::number(c.parent));
                // Puts the stored parent back so the next path starts from the family.
                ADOLib->ADOExec(QStringLiteral("update Info set Oid=%1 where Id=%2").arg(stored).arg(c.id), "");
            }
        }
    }
    // An Id another entry has is refused before anything is written.
    OpenEntry(*dbm->aInfo, 40);
    const QString before = state();
    // The duplicate Id 41 is refused and the form's field still shows 40.
    EXPECT_THROW(ChangeEntryId(*dbm->aInfo, 41), DbError);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(dbm->aInfo->FieldByName("Id")->AsInteger(), 40);
}

} // namespace
