// The memory dataset: creation from definitions, its backup file format, sorting by index fields.
#include "common/texthelpers.h"
#include "platform/db/memdataset.h"
#include "platform/error.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Adds one field of each type the backup format stores, in the order the values list of the
// round-trip test follows. S is a required string of size 20.
void makeAllTypes(MemDataSet &m)
{
    m.AddFieldDef(QStringLiteral("S"), ftString, 20, true);
    m.AddFieldDef(QStringLiteral("W"), ftWideMemo);
    m.AddFieldDef(QStringLiteral("I"), ftInteger);
    m.AddFieldDef(QStringLiteral("L"), ftLargeint);
    m.AddFieldDef(QStringLiteral("A"), ftAutoInc);
    m.AddFieldDef(QStringLiteral("F"), ftFloat);
    m.AddFieldDef(QStringLiteral("C"), ftCurrency);
    m.AddFieldDef(QStringLiteral("B"), ftBoolean);
    m.AddFieldDef(QStringLiteral("D"), ftDate);
    m.AddFieldDef(QStringLiteral("T"), ftTime);
    m.AddFieldDef(QStringLiteral("DT"), ftDateTime);
    m.AddFieldDef(QStringLiteral("X"), ftBlob);
    m.FieldDefs()[4].Precision = 0;
}

TEST(MemDataSet, RoundTripsEveryTypeAndNullThroughItsFormat)
{
    MemDataSet m;
    makeAllTypes(m);
    m.CreateDataSet();
    m.Append();
    // There is one value per field at the same index, and index 4, the autoinc field, gets a null.
    // Row 1 holds 30.12.1899 at midnight and a blob that starts with a zero byte, while row 2
    // leaves everything but S null, so the format must tell null apart from both.
    const QVariantList values{QStringLiteral("Grüße ✓"), QStringLiteral("memo\r\ntext"), 42, qlonglong(1) << 40, QVariant(),
                              3.25, 19.99, true, QDate(2011, 12, 31), QTime(14, 5, 9),
                              QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QByteArray("\x00\xff", 2)};
    // Read-only fields are skipped here and are compared after the load with whatever value the
    // dataset gave them.
    for (int i = 0; i < m.FieldCount(); ++i)
        if (!m.FieldAt(i)->ReadOnly)
            m.FieldAt(i)->SetValue(values[i]);
    m.Post();
    m.Append();
    m.FieldByName(QStringLiteral("S"))->SetAsString(QStringLiteral("only"));
    m.Post();

    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QString error;
    ASSERT_TRUE(m.SaveToStream(&buf, error)) << error.toStdString();
    EXPECT_EQ(DetectFileType(buf.data().left(16)), "cds");   // recognised when kept in a blob

    MemDataSet back;
    buf.close();
    // Reopening for reading starts again at the beginning of the written bytes.
    buf.open(QIODevice::ReadOnly);
    ASSERT_TRUE(back.LoadFromStream(&buf, error)) << error.toStdString();
    // Every field definition must come back with its name, type, size and Required flag.
    ASSERT_EQ(back.FieldCount(), m.FieldCount());
    EXPECT_EQ(back.RecordCount(), 2);
    for (int i = 0; i < m.FieldCount(); ++i) {
        EXPECT_EQ(back.FieldAt(i)->FieldName(), m.FieldAt(i)->FieldName());
        EXPECT_EQ(back.FieldAt(i)->DataType(), m.FieldAt(i)->DataType());
        EXPECT_EQ(back.FieldAt(i)->Size(), m.FieldAt(i)->Size());
        EXPECT_EQ(back.FieldAt(i)->Required, m.FieldAt(i)->Required);
    }
    back.First();
    m.First();
    for (int i = 0; i < m.FieldCount(); ++i)
        EXPECT_EQ(back.FieldAt(i)->Value(), m.FieldAt(i)->Value()) << m.FieldAt(i)->FieldName().toStdString();
    back.Next();
    EXPECT_TRUE(back.FieldByName(QStringLiteral("DT"))->IsNull());
    EXPECT_TRUE(back.FieldByName(QStringLiteral("X"))->IsNull());
}

TEST(MemDataSet, FilesThatAreNoBackupAreRefusedAndTheDataSetKept)
{
    QTemporaryDir dir;
    MemDataSet m;
    m.AddFieldDef(QStringLiteral("N"), ftInteger);
    m.CreateDataSet();
    for (int i = 0; i < 3; ++i) {
        m.Append();
        m.FieldAt(0)->SetAsInteger(i);
        m.Post();
    }
    const QString good = dir.filePath(QStringLiteral("t.cds"));
    m.SaveToFile(good);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    struct Case { const char *name; QByteArray content; };
    // A file can fail by being empty, by being plain text, by being cut short by 3 bytes, or, in
    // the case named "version", by having the two bytes after the first four replaced.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("N\r\n1\r\n")},
        {"truncated", bytes.left(bytes.size() - 3)},
        {"version", bytes.left(4) + QByteArray("\x09\x00", 2) + bytes.mid(6)},
    };
    for (const Case &c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        QFile w(file);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        w.write(c.content);
        w.close();
        try {
            m.LoadFromFile(file);
            ADD_FAILURE() << "loaded " << c.name;
        } catch (const DbError &e) {
            // The error names the file, and the next check shows the failed load left the three
            // records in place.
            EXPECT_TRUE(e.message().contains(file)) << e.what();
        }
        EXPECT_EQ(m.RecordCount(), 3) << c.name;
    }
    // Saving into a folder that does not exist also throws, while the good file still loads into a
    // fresh dataset.
    EXPECT_THROW(m.SaveToFile(dir.filePath(QStringLiteral("no/such/folder/x.cds"))), DbError);
    MemDataSet back;
    back.LoadFromFile(good);
    EXPECT_EQ(back.RecordCount(), 3);
}

TEST(MemDataSet, IndexFieldNamesKeepRowsSorted)
{
    MemDataSet m;
    m.AddFieldDef(QStringLiteral("Cat"), ftInteger);
    m.AddFieldDef(QStringLiteral("Name"), ftString, 10);
    m.CreateDataSet();
    const std::pair<int, const char *> rows[] = {{2, "b"}, {1, "z"}, {2, "A"}, {1, "m"}};
    for (const auto &[cat, name] : rows) {
        m.Append();
        m.FieldAt(0)->SetAsInteger(cat);
        m.FieldAt(1)->SetAsString(QString::fromLatin1(name));
        m.Post();
    }
    auto order = [&m] {
        QStringList out;
        for (m.First(); !m.Eof(); m.Next())
            out << m.FieldAt(0)->AsString() + m.FieldAt(1)->AsString();
        return out;
    };
    // Rows sort by Cat first, then by Name within each Cat.
    m.SetIndexFieldNames(QStringLiteral("Cat;Name"));
    EXPECT_EQ(order(), (QStringList{"1m", "1z", "2A", "2b"}));
    m.Append();
    m.FieldAt(0)->SetAsInteger(1);
    m.FieldAt(1)->SetAsString(QStringLiteral("a"));
    m.Post();   // lands in order and stays current
    // The new row "1a" sorts first, so the record that stays current is number 1.
    EXPECT_EQ(m.RecNo(), 1);
    EXPECT_EQ(order(), (QStringList{"1a", "1m", "1z", "2A", "2b"}));
    // An unknown field name is refused, and the earlier index fields stay in effect.
    EXPECT_THROW(m.SetIndexFieldNames(QStringLiteral("Nope")), DbError);
    EXPECT_EQ(m.IndexFieldNames(), "Cat;Name");
}

} // namespace
