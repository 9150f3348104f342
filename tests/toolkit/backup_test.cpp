// Backup of a table to a file and restore into tables, damaged backup files included.
#include "toolkitfixture.h"

#include "common/texthelpers.h"
#include "platform/db/memdataset.h"
#include "platform/error.h"
#include "support/scripted.h"
#include "toolkit/backup.h"
#include "support/testfiles.h"

#include <QDataStream>
#include <QFile>

namespace {

// Each test starts from a Notes table of three rows with Ids 1 to 3, where only the first row
// fills the blob, date, currency and logical fields. A Slim table shares only Title with Notes.
class BackupTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        con.Execute(QStringLiteral(
            "create table Notes ([Id] counter, [Oid] integer, [Title] varchar(50) not null, [Body] image,"
            " [Day] datetime, [Price] currency, [Done] logical);"
            "insert into Notes (Oid, Title, Body, Day, Price, Done) values (0, 'Home', x'01AB', '2011-12-31 14:05:00', 12.5, 1);"
            "insert into Notes (Oid, Title) values (1, 'Child');"
            "insert into Notes (Oid, Title) values (2, 'Grandchild');"
            "create table Slim ([Key] counter, [Title] varchar(50), [Extra] varchar(10))"));
        // Notes is read ordered by Id, so record numbers and backup order follow the keys.
        notes = open(QStringLiteral("select * from Notes order by Id"));
        // ("/n" in a message is a line break, so no name here starts with "n".)
        backup = dir.filePath(QStringLiteral("save.cds"));
    }
    // Renders each record as its values joined by '|', with null as '-' and blobs as hex, so a
    // whole table compares as one string list. Dates and numbers use the German locale set at test
    // entry, for example 12,5.
    QStringList rows(const QString &sql)
    {
        auto q = open(sql);
        QStringList out;
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList values;
            for (const Field *f : q->Fields())
                values << (f->IsNull() ? QStringLiteral("-") : f->DataType() == ftBlob ? BytesToHex(f->AsBytes()) : f->AsString());
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }

    // As a member it replaces the dialog responder for the whole test, so backup messages are
    // recorded instead of blocking.
    ScriptedResponder responder;
    std::unique_ptr<SqlQuery> notes;
    QString backup;
};

TEST_F(BackupTest, RestoreAddsTheRecordsWithNewKeys)
{
    // Backup starts from the second record; the next check shows the cursor is back there after
    // all rows were written.
    notes->SetRecNo(2);
    ASSERT_TRUE(BackupDataSet(notes.get(), backup));
    EXPECT_EQ(notes->RecNo(), 2);
    ASSERT_EQ(responder.messages.size(), 1);
    EXPECT_EQ(responder.messages.first().text, QStringLiteral("Backup erstellt: ") + backup);
    EXPECT_EQ(responder.messages.first().type, MsgType::Information);
    EXPECT_EQ(DetectFileType(readFile(backup).left(12)), "cds");

    // The three rows are appended. The counter column gives them Ids 4 to 6 instead of reusing 1
    // to 3, while Oid and the other values are copied unchanged.
    EXPECT_EQ(RestoreDataSet(backup, notes.get()), 3);
    EXPECT_TRUE(RecordErrorLog().isEmpty());
    EXPECT_EQ(rows(QStringLiteral("select * from Notes order by Id")),
              (QStringList{"1|0|Home|01AB|31.12.2011 14:05:00|12,5|True", "2|1|Child|-|-|-|-", "3|2|Grandchild|-|-|-|-",
                           "4|0|Home|01AB|31.12.2011 14:05:00|12,5|True", "5|1|Child|-|-|-|-", "6|2|Grandchild|-|-|-|-"}));

    // Into a table with other fields: the common ones are filled, the others keep their defaults.
    auto slim = open(QStringLiteral("select * from Slim"));
    // Only Title is shared with Slim, so Key counts from 1 and Extra stays null.
    EXPECT_EQ(RestoreDataSet(backup, slim.get()), 3);
    EXPECT_EQ(rows(QStringLiteral("select * from Slim")), (QStringList{"1|Home|-", "2|Child|-", "3|Grandchild|-"}));
}

TEST_F(BackupTest, RefusedRecordsAreLoggedAndNotCounted)
{
    // A file whose records lack the title the target requires, and one record with no value.
    MemDataSet file;
    file.AddFieldDef(QStringLiteral("Title"), ftString, 50);
    file.AddFieldDef(QStringLiteral("Oid"), ftInteger);
    file.CreateDataSet();
    // Only this row carries the not-null Title. Notes grows from 3 to 4, the restore returns 1,
    // and the log holds a single entry naming Title.
    AddRow(file, {{"Title", "ok"}});
    AddRow(file, {{"Oid", 5}});
    AddRow(file, {});
    file.SaveToFile(backup);

    EXPECT_EQ(RestoreDataSet(backup, notes.get()), 1);
    ASSERT_EQ(RecordErrorLog().size(), 1);
    EXPECT_TRUE(RecordErrorLog().first().contains(QLatin1String("Title"))) << RecordErrorLog().first().toStdString();
    EXPECT_EQ(count(QStringLiteral("Notes")), 4);
    // After refused rows the target is back in browse state, not left inserting.
    EXPECT_EQ(notes->State(), DataSetState::Browse);
    // A missing file is reported by -1 rather than by an exception, and it adds nothing.
    EXPECT_EQ(RestoreDataSet(dir.filePath(QStringLiteral("absent.cds")), notes.get()), -1);
    EXPECT_EQ(count(QStringLiteral("Notes")), 4);
}

TEST_F(BackupTest, DamagedFilesAreRefusedBeforeAnythingIsAdded)
{
    ASSERT_TRUE(BackupDataSet(notes.get(), backup));
    const QByteArray good = readFile(backup);
    QByteArray newer = good;
    // Offset 4 is the first byte of the version field behind the four magic bytes; changing it
    // makes the file claim a newer format.
    newer[4] = 2;   // the format version after the magic bytes
    QByteArray badType = good;
    // 18 bytes in: 4 magic, 2 version, 4 field count, then the name "Id" as a 4-byte length plus
    // two 2-byte UTF-16 characters, which reaches the first field's type.
    badType[4 + 2 + 4 + 4 + 4] = char(0x7F);   // the first field's type, behind its name "Id"
    struct Case { const char *name; QByteArray bytes; };
    // Each case must be rejected as a whole: files cut at several depths, a wrong version or field
    // type, or content in another format entirely.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"magic only", good.left(4)},
        {"cut in the header", good.left(12)},
        {"cut in the rows", good.left(good.size() - 5)},
        {"newer version", newer},
        {"unknown field type", badType},
        {"text", "Id;Title\r\n1;A\r\n"},
        {"random", QByteArray::fromHex("96 19 E0 BD 01 00 ff ff ff 7f 00 00 41 00 41")},
    };
    for (const Case &c : cases) {
        QFile f(backup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        // The rejection is a DbError thrown before any row is appended, so Notes still holds 3
        // rows after every case.
        EXPECT_THROW(RestoreDataSet(backup, notes.get()), DbError) << c.name;
        EXPECT_EQ(count(QStringLiteral("Notes")), 3) << c.name;
    }
}

// A forged file declaring 10,000 fields x 2,000 rows, one byte short of what that needs: refused
// from its header, without reading (and building in memory) the rows first.
TEST_F(BackupTest, DeclaredSizesBeyondTheFileAreRefusedFromTheHeader)
{
    // 10,000 fields x 2,000 rows of one null-flag byte each need 20,000,000 bytes. The last row is
    // written one byte short, so the file ends 1 byte before what its header promises.
    constexpr qint32 fields = 10000;
    constexpr qint64 rows = 2000;
    {
        QFile f(backup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(MemDataSet::Magic());
        // Same encoding as a backup: raw magic bytes, then Qt 6 serialisation with little-endian
        // numbers.
        QDataStream s(&f);
        s.setVersion(QDataStream::Qt_6_0);
        s.setByteOrder(QDataStream::LittleEndian);
        s << MemDataSet::FormatVersion << fields;
        for (qint32 i = 0; i < fields; ++i)
            s << QStringLiteral("F%1").arg(i) << qint32(ftString) << qint32(10) << qint32(0) << false;
        s << rows;
        // Rows are written raw past the stream. The file still exceeds fields x rows only because
        // of the header in front.
        const QByteArray nullFlags(fields, char(1));
        for (qint64 r = 0; r < rows; ++r)
            f.write(r + 1 < rows ? nullFlags : nullFlags.left(fields - 1));
        ASSERT_EQ(s.status(), QDataStream::Ok);
    }
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_GT(f.size(), fields * rows);
    try {
        // Restoring from an open device lets the test read the read position afterwards.
        RestoreDataSet(&f, notes.get());
        ADD_FAILURE() << "accepted";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("kürzer"))) << e.what();
    }
    // Under 1 MiB read: the header and 10,000 definitions fit, while the rows alone are about 20
    // MB. So the size check ran before any row was read.
    EXPECT_LT(f.pos(), 1 << 20);   // the header and field definitions, not the rows
    EXPECT_EQ(count(QStringLiteral("Notes")), 3);
}

TEST_F(BackupTest, BackupFailuresAreShown)
{
    // A closed dataset makes the backup fail without any message.
    notes->Close();
    EXPECT_FALSE(BackupDataSet(notes.get(), backup));
    EXPECT_TRUE(responder.messages.isEmpty());
    notes->Open();

    // The missing subfolder makes the file unwritable; that failure is shown as an error naming
    // the path.
    const QString unwritable = dir.filePath(QStringLiteral("missing/save.cds"));
    EXPECT_FALSE(BackupDataSet(notes.get(), unwritable));
    ASSERT_EQ(responder.messages.size(), 1);
    EXPECT_EQ(responder.messages.first().text, QStringLiteral("Fehler Backup: ") + unwritable);
    EXPECT_EQ(responder.messages.first().type, MsgType::Error);

    // The engine keeps a title longer than its declared size; a backup without it would be
    // found incomplete only when it is needed.
    con.Execute(QStringLiteral("insert into Notes (Oid, Title) values (0, ?)"), {QString(60, QLatin1Char('x'))});
    notes->Refresh();
    EXPECT_FALSE(BackupDataSet(notes.get(), backup));
    // The refused backup creates no file at the target path.
    EXPECT_FALSE(QFile::exists(backup));
}

// Copying replaces the client's own definition. It turns the autoincrement key into a plain
// integer, clears Required on every field, and keeps precision and size.
TEST(CopyFieldDefs, KeysBecomeIntegersAndNothingIsRequired)
{
    MemDataSet source;
    source.FieldDefs() = {FieldDef{QStringLiteral("Id"), ftAutoInc, 0, 0, true}, FieldDef{QStringLiteral("Rate"), ftFloat, 0, 3, true},
                          FieldDef{QStringLiteral("Name"), ftString, 20, 0, false}};
    source.CreateDataSet();
    MemDataSet client;
    client.AddFieldDef(QStringLiteral("old"), ftString);
    EXPECT_EQ(CopyFieldDefs(&source, &client), 3);
    ASSERT_EQ(client.FieldDefs().size(), 3u);
    EXPECT_EQ(client.FieldDefs()[0].DataType, ftInteger);
    EXPECT_FALSE(client.FieldDefs()[0].Required);
    EXPECT_EQ(client.FieldDefs()[1].Precision, 3);
    EXPECT_FALSE(client.FieldDefs()[1].Required);
    EXPECT_EQ(client.FieldDefs()[2].Size, 20);
}

// Backup of every entry and restore into the entry table: the rules give the copies new ids.
class InfoBackupTest : public InfoStoreFixture
{
protected:
    ScriptedResponder responder;
};

// The nine entries are backed up and restored into the entry table. That doubles it to 18, and the
// new ids run up to 18.
TEST_F(InfoBackupTest, RestoreIntoTheEntryTablePassesTheRules)
{
    ADOLib->QueryOpen(dbm->aInfoList.get(), QStringLiteral("select * from Info order by Id"), QStringLiteral("*"));
    const QString file = ResolvePath(QStringLiteral("info.cds"));
    ASSERT_TRUE(BackupDataSet(dbm->aInfoList.get(), file));
    EXPECT_EQ(RestoreDataSet(file, dbm->aInfo.get()), 9);
    EXPECT_EQ(entries(), 18);
    EXPECT_EQ(ADOLib->getMaxId(QStringLiteral("Info"), QStringLiteral("Id"), 0), 18);
}

} // namespace
