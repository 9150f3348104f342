/*
 * Tests creating, compacting and recognising the store's database file. The helper `sql` opens the
 * file directly through sqlite3, so results are read apart from the library under test. The
 * fixture builds a file with one table, inserts 200 rows and deletes all but 10, which leaves free
 * space for compacting to reclaim. The tests check the name of the one backup each run leaves,
 * that a rename made to fail at either step leaves the original readable and no working or backup
 * file behind, and that files of other kinds are reported and left byte for byte as they were.
 */
#include "data/dbfile.h"
#include "platform/error.h"
#include "support/scripted.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Runs one statement on a file and gives the first column of the first row as text.
QString sql(const QString &file, const char *statement)
{
    sqlite3 *db = nullptr;
    // The file is opened read-write without the create flag, so a missing file is not made here; a
    // failure comes back as "error: " text from the prepare below rather than being thrown.
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *st = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db, statement, -1, &st, nullptr) == SQLITE_OK) {
        // A row whose first column is NULL, such as group_concat over no rows, leaves the result
        // empty.
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    } else {
        result = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    return result;
}

QStringList backups(const QString &folder)
{
    // Backups go to a "backup" folder beside the data file; a folder that does not exist gives an
    // empty list.
    return QDir(folder + "backup").entryList(QDir::Files);
}

class DbFileTest : public ::testing::Test
{
protected:
    ProgramSandbox box;
    ScriptedResponder dialogs;
    QString file() const { return box.path() + "data/info.mdb"; }

    void makeDatabase()
    {
        ASSERT_TRUE(CreateAccessDatabase(file(), ""));
        sql(file(), "create table t (id integer primary key, v text)");
        // 200 rows of 400 hex characters each, of which the next statement keeps only ids 1 to 10,
        // so the file holds pages that compacting can drop.
        for (int i = 0; i < 200; ++i)
            sql(file(), "insert into t (v) values (hex(randomblob(200)))");
        sql(file(), "delete from t where id > 10");
    }
};

TEST_F(DbFileTest, CreateGivesAnEmptyDatabaseWithoutPassword)
{
    // The password option is added only for a non-empty password.
    EXPECT_EQ(ProviderConnectionText("x.mdb", ""), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb");
    EXPECT_EQ(ProviderConnectionText("x.mdb", "pw"),
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Jet OLEDB:Database Password=pw");
    ASSERT_TRUE(CreateAccessDatabase(file(), ""));
    EXPECT_GT(QFileInfo(file()).size(), 0);
    EXPECT_EQ(ForeignDatabaseKind(file()), "");
    EXPECT_EQ(sql(file(), "select count(*) from sqlite_master"), "0");
    // A new file carries the application id constant in its header, which the tests expect for
    // files this library made.
    EXPECT_EQ(sql(file(), "pragma application_id"), QString::number(kMeriloApplicationId));
}

TEST_F(DbFileTest, CreateRefusesPasswordsAndExistingFiles)
{
    EXPECT_THROW(CreateAccessDatabase(file(), "secret"), DbError);
    EXPECT_FALSE(QFileInfo::exists(file()));
    writeFile(file(), "precious");
    // An existing file is refused, not overwritten: its bytes are the same after the throw.
    EXPECT_THROW(CreateAccessDatabase(file(), ""), DbError);
    EXPECT_EQ(readFile(file()), "precious");
}

TEST_F(DbFileTest, CompactLeavesSmallerFileAndOneBackupPerRun)
{
    makeDatabase();
    const qint64 before = QFileInfo(file()).size();
    // A stale working copy of an interrupted run does not stop the next one.
    writeFile(box.path() + "data/~temp~info.mdb", "stale");
    ASSERT_TRUE(CompactAccessDatabase(file(), "", ""));
    EXPECT_LT(QFileInfo(file()).size(), before);
    EXPECT_EQ(sql(file(), "select count(*) from t"), "10");
    EXPECT_FALSE(QFileInfo::exists(box.path() + "data/~temp~info.mdb"));
    const QStringList first = backups(box.path() + "data/");
    ASSERT_EQ(first.size(), 1);
    // The backup name is the base name, then "~", 8 digits, "_", 6 digits, "~" and the extension.
    EXPECT_TRUE(QRegularExpression("^info~\\d{8}_\\d{6}~\\.mdb$").match(first.at(0)).hasMatch()) << first.at(0).toStdString();
    EXPECT_EQ(sql(box.path() + "data/backup/" + first.at(0), "select count(*) from t"), "10");
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.messages.last().text.startsWith("Die Datenbank \"" + file() + "\" wurde komprimiert."))
        << dialogs.messages.last().text.toStdString();

    QThread::sleep(1);   // backup names carry the second
    ASSERT_TRUE(CompactAccessDatabase(file(), "", "@"));
    EXPECT_EQ(backups(box.path() + "data/").size(), 2);
}

TEST_F(DbFileTest, FailedRenamesLoseNothing)
{
    makeDatabase();
    const QString rows = sql(file(), "select group_concat(id || v) from t");
    for (int step : {1, 2}) {
        // Makes the step-th rename of the next compaction fail; each step is tried against the
        // same file, which must keep its rows, pass the integrity check and have no leftovers.
        SetCompactRenameFailure(step);
        EXPECT_THROW(CompactAccessDatabase(file(), "", ""), DbError) << step;
        EXPECT_EQ(sql(file(), "select group_concat(id || v) from t"), rows) << step;
        EXPECT_EQ(sql(file(), "pragma integrity_check"), "ok") << step;
        EXPECT_FALSE(QFileInfo::exists(box.path() + "data/~temp~info.mdb")) << step;
        EXPECT_TRUE(backups(box.path() + "data/").isEmpty()) << step;
        EXPECT_EQ(sql(file(), "select count(*) from t"), "10");
    }
}

TEST_F(DbFileTest, ForeignFilesAreRecognisedAndNeverTouched)
{
    struct Row { QByteArray bytes; const char *kind; };
    // Two headers of other database files, plain text and an empty file; ForeignDatabaseKind must
    // name each, and compacting must throw without writing.
    const Row rows[] = {
        {QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20), "Access"},
        {QByteArray("\x00\x01\x00\x00Standard ACE DB\x00", 20), "Access"},
        {QByteArray("just some text\n"), "keine Datenbank"},
        {QByteArray(), "leere"},
    };
    for (const Row &r : rows) {
        writeFile(file(), r.bytes);
        EXPECT_TRUE(ForeignDatabaseKind(file()).contains(r.kind)) << r.kind;
        EXPECT_THROW(CompactAccessDatabase(file(), "", ""), DbError);
        EXPECT_EQ(readFile(file()), r.bytes);
    }
}

} // namespace
