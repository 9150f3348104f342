/*
 * Tests the blob helpers on small in-memory tables from MakeBlobTable, moving through their rows
 * with Next so that each step looks at one stored value. Size, detected type and hex text are read
 * from a field. Hex text and files are loaded into a field, pictures are loaded from it and stored
 * back, and the picture loader hook can be swapped. Images are generated in memory with Qt, and
 * the only files the tests touch are those they write into a temporary folder.
 */
#include "common/picture.h"
#include "platform/error.h"
#include "support/blobtable.h"
#include "toolkit/blob.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kContent = QStringLiteral("Content");

// Encodes an 8x6 single-colour image in the given Qt format, which gives real file headers for the
// type detection.
QByteArray imageBytes(const char *format)
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

} // namespace

TEST(BlobInfo, SizeTypeAndHexOfContents)
{
    const QByteArray png = imageBytes("PNG");
    // Rows in order: PNG bytes, a null, RTF text and an empty value, visited with Next.
    auto ds = MakeBlobTable({png, QByteArray(), QByteArray("{\\rtf1\\ansi x}"), QByteArray("")});
    EXPECT_EQ(BlobSize(ds.get(), kContent), png.size());
    EXPECT_EQ(BlobFileType(ds.get(), kContent), QStringLiteral("png"));
    EXPECT_TRUE(BlobHex(ds.get(), kContent).startsWith(QStringLiteral("89504E47")));
    // Hex uses two upper-case characters per byte, so its length is twice the byte count.
    EXPECT_EQ(BlobHex(ds.get(), kContent).size(), 2 * png.size());

    ds->Next();   // null
    EXPECT_EQ(BlobSize(ds.get(), kContent), 0);
    EXPECT_EQ(BlobFileType(ds.get(), kContent), QString());
    EXPECT_EQ(BlobHex(ds.get(), kContent), QString());

    ds->Next();
    EXPECT_EQ(BlobFileType(ds.get(), kContent), QStringLiteral("rtf"));

    ds->Next();   // empty, shorter than the 12 bytes the type looks at
    EXPECT_EQ(BlobSize(ds.get(), kContent), 0);
    EXPECT_EQ(BlobFileType(ds.get(), kContent), QString());

    // Fields that are no blobs count as empty; a missing field is the dataset's error.
    ds->First();
    // Id is not a blob, so it counts as 0 bytes instead of failing. Only an unknown field name
    // throws, and a null dataset gives 0.
    EXPECT_EQ(BlobSize(ds.get(), QStringLiteral("Id")), 0);
    EXPECT_EQ(BlobHex(ds.get(), QStringLiteral("Title")), QString());
    EXPECT_THROW(BlobSize(ds.get(), QStringLiteral("Missing")), DbError);
    EXPECT_EQ(BlobSize(nullptr, kContent), 0);
}

TEST(BlobInfo, MemoFieldsAreBlobs)
{
    auto ds = MakeBlobTable({QByteArray("memo text")}, ftMemo);
    // A memo counts its bytes, 9 for "memo text", and its hex has two characters per byte, 18 in
    // all.
    EXPECT_EQ(BlobSize(ds.get(), kContent), 9);
    EXPECT_EQ(BlobHex(ds.get(), kContent), QStringLiteral("6D656D6F2074657874"));
}

TEST(BlobHexText, LoadsBytesWithOrWithoutPrefix)
{
    // The expected value follows the text's length. "0x414243", "0X414243" and "414243" all load
    // three bytes, while "0x41424" has 7 characters and loads only the two whole bytes AB.
    for (const char *text : {"0x414243", "0X414243", "414243", "0x414243", "0x41424"}) {
        auto ds = MakeBlobTable({QByteArray("old")});
        // The helper writes the field inside the caller's edit; posting is left to the test.
        ds->Edit();
        LoadBlobHex(QString::fromLatin1(text), ds.get(), kContent);
        ds->Post();
        const QByteArray expected = QByteArray(text).size() % 2 ? QByteArray("AB") : QByteArray("ABC");
        EXPECT_EQ(ds->FieldByName(kContent)->AsBytes(), expected) << text;
    }
    // Lower-case digits, and a round trip through BlobHex.
    auto ds = MakeBlobTable({QByteArray("old")});
    ds->Edit();
    LoadBlobHex(QStringLiteral("0xff00a1"), ds.get(), kContent);
    // Lower-case digits decode the same way. The zero byte is kept, so the expected value is built
    // with an explicit length of 3.
    EXPECT_EQ(ds->FieldByName(kContent)->AsBytes(), QByteArray("\xFF\x00\xA1", 3));
    EXPECT_EQ(BlobHex(ds.get(), kContent), QStringLiteral("FF00A1"));
    // An empty text and a field that is no blob change nothing.
    LoadBlobHex(QString(), ds.get(), kContent);
    LoadBlobHex(QStringLiteral("0x31"), ds.get(), QStringLiteral("Title"));
    EXPECT_EQ(BlobSize(ds.get(), kContent), 3);
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("Title"))->IsNull());
}

TEST(BlobPicture, ShowsBitmapsJpegsAndIconsOnly)
{
    const QByteArray jpg = imageBytes("JPEG");
    const QByteArray bmp = imageBytes("BMP");
    // Rows: JPEG, BMP, PNG, plain text and null. Only the first two load as pictures.
    auto ds = MakeBlobTable({jpg, bmp, imageBytes("PNG"), QByteArray("not a picture"), QByteArray()});
    Picture pic;
    EXPECT_EQ(LoadPicture(ds.get(), kContent, pic), QStringLiteral("jpg"));
    EXPECT_EQ(pic.kind(), Picture::Jpeg);
    // A width of 8 shows the picture was actually decoded, not only tagged with a type.
    EXPECT_EQ(pic.width(), 8);

    ds->Next();
    EXPECT_EQ(LoadPicture(ds.get(), kContent, pic), QStringLiteral("bmp"));
    EXPECT_EQ(pic.kind(), Picture::Bitmap);

    ds->Next();   // Qt could read it, but PNG content goes to the blob view
    EXPECT_THROW(LoadPicture(ds.get(), kContent, pic), DbError);
    // A refused load leaves the picture empty.
    EXPECT_TRUE(pic.isEmpty());
    ds->Next();
    EXPECT_THROW(LoadPicture(ds.get(), kContent, pic), DbError);

    ds->Next();   // null: empty picture, empty answer, no error
    // A JPEG is preloaded to show that a null field clears an existing picture.
    pic.loadFromData(jpg);
    EXPECT_EQ(LoadPicture(ds.get(), kContent, pic), QString());
    EXPECT_TRUE(pic.isEmpty());
}

TEST(BlobPicture, IconsNeedTheExactHeader)
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    QByteArray ico;
    QBuffer buf(&ico);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "ICO"));
    // Qt writes a 32-bit icon; the recognised header names a 32x32 icon with 16 colours.
    auto ds = MakeBlobTable({ico});
    Picture pic;
    // Guards against the generated icon matching the recognised header byte, which would let this
    // test pass for the wrong reason.
    ASSERT_NE(ico.mid(8, 1), QByteArray("\x04", 1));
    EXPECT_THROW(LoadPicture(ds.get(), kContent, pic), DbError);
    EXPECT_TRUE(pic.isEmpty());
}

TEST(BlobPicture, StoreWritesThePictureInItsOwnFormat)
{
    const QByteArray jpg = imageBytes("JPEG");
    auto ds = MakeBlobTable({jpg, QByteArray("x")});
    Picture pic;
    // The JPEG from the first row is stored into the second row, replacing "x".
    LoadPicture(ds.get(), kContent, pic);
    ds->Next();
    // The byte comparison below proves the original JPEG bytes are stored, not a re-encoding.
    EXPECT_TRUE(StorePicture(pic, ds.get(), kContent));
    ds->Post();
    EXPECT_EQ(BlobFileType(ds.get(), kContent), QStringLiteral("jpg"));
    EXPECT_EQ(ds->FieldByName(kContent)->AsBytes(), jpg);

    // An empty picture clears the field.
    EXPECT_TRUE(StorePicture(Picture(), ds.get(), kContent));
    ds->Post();
    EXPECT_TRUE(ds->FieldByName(kContent)->IsNull());
    // A field that is no blob is refused.
    EXPECT_FALSE(StorePicture(pic, ds.get(), QStringLiteral("Title")));
}

TEST(BlobPicture, StoreOnAnEmptyTable)
{
    auto ds = MakeBlobTable({});
    // Without a record, an empty picture has nothing to clear and no record is added.
    EXPECT_FALSE(StorePicture(Picture(), ds.get(), kContent));   // nothing to clear
    EXPECT_EQ(ds->RecordCount(), 0);
    Picture pic;
    ASSERT_TRUE(pic.loadFromData(imageBytes("BMP")));
    // A non-empty picture on an empty table inserts a record, and the test posts it.
    EXPECT_TRUE(StorePicture(pic, ds.get(), kContent));          // appends a record
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(BlobFileType(ds.get(), kContent), QStringLiteral("bmp"));

    // A read-only dataset refuses even the clearing, so the stored BMP survives.
    ds->ReadOnly = true;
    EXPECT_FALSE(StorePicture(Picture(), ds.get(), kContent));
    EXPECT_FALSE(ds->FieldByName(kContent)->IsNull());
}

TEST(BlobFiles, SaveWritesTheStoredBytes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.bin"));
    // The 11 bytes include a zero byte and a non-ASCII byte, checking that saving copies raw bytes
    // without any text conversion.
    const QByteArray bytes("\x00\x01{\\rtf1 \xE4}", 11);
    auto ds = MakeBlobTable({bytes, QByteArray()});
    EXPECT_TRUE(SaveBlobToFile(ds.get(), kContent, name));
    EXPECT_EQ(readFile(name), bytes);

    ds->Next();
    const QString none = dir.filePath(QStringLiteral("none.bin"));
    // A null value writes nothing, returns false and creates no file.
    EXPECT_FALSE(SaveBlobToFile(ds.get(), kContent, none));
    EXPECT_FALSE(QFile::exists(none));

    // Memo text is saved as its stored bytes, so the literal's bytes come back unchanged.
    auto memo = MakeBlobTable({QByteArray("Grüße")}, ftMemo);
    EXPECT_TRUE(SaveBlobToFile(memo.get(), kContent, name));
    EXPECT_EQ(readFile(name), QByteArray("Grüße"));

    ds->First();
    // A folder that does not exist throws rather than returning false.
    EXPECT_THROW(SaveBlobToFile(ds.get(), kContent, dir.filePath(QStringLiteral("no/such/dir/x"))), DbError);
}

TEST(BlobFiles, LoadReadsTheFileOrClears)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("in.rtf"));
    const QByteArray bytes("{\\rtf1 Hallo\\par}\r\n");
    writeFile(name, bytes);

    auto ds = MakeBlobTable({QByteArray("old"), QByteArray("second")});
    // Loading leaves the dataset in edit; posting is the caller's step.
    LoadBlobFromFile(ds.get(), kContent, name);
    EXPECT_EQ(ds->State(), DataSetState::Edit);   // the caller posts
    ds->Post();
    EXPECT_EQ(ds->FieldByName(kContent)->AsBytes(), bytes);

    // An empty file name clears the field of the current record only; the second record keeps its
    // bytes.
    LoadBlobFromFile(ds.get(), kContent, QString());
    ds->Post();
    EXPECT_TRUE(ds->FieldByName(kContent)->IsNull());
    ds->Next();
    EXPECT_EQ(ds->FieldByName(kContent)->AsBytes(), QByteArray("second"));

    // A file that cannot be read leaves the record as it was.
    EXPECT_THROW(LoadBlobFromFile(ds.get(), kContent, dir.filePath(QStringLiteral("missing.rtf"))), DbError);
    EXPECT_EQ(ds->State(), DataSetState::Browse);
    EXPECT_EQ(ds->FieldByName(kContent)->AsBytes(), QByteArray("second"));

    // An empty table gets a record; a field that is no blob is left alone.
    auto empty = MakeBlobTable({});
    // On an empty table the load inserts a record instead of editing one.
    LoadBlobFromFile(empty.get(), kContent, name);
    EXPECT_EQ(empty->State(), DataSetState::Insert);
    empty->Post();
    EXPECT_EQ(empty->RecordCount(), 1);
    // A field that is not a blob is not loaded, and the dataset stays in browse.
    LoadBlobFromFile(empty.get(), QStringLiteral("Title"), name);
    EXPECT_EQ(empty->State(), DataSetState::Browse);
    // Clearing on an empty table finds no record.
    auto none = MakeBlobTable({});
    // Clearing finds no record on an empty table and inserts none.
    LoadBlobFromFile(none.get(), kContent, QString());
    EXPECT_EQ(none->RecordCount(), 0);
}

TEST(BlobPicture, LoaderHookIsReplaceable)
{
    auto ds = MakeBlobTable({imageBytes("JPEG")});
    Picture pic;
    EXPECT_EQ(PictureLoader()(ds.get(), kContent, pic), QStringLiteral("jpg"));
    // The getter returns whichever loader is installed; passing nullptr afterwards restores the
    // default, which detects the JPEG again.
    SetPictureLoader([](DataSet *, const QString &, Picture &) { return QStringLiteral("hooked"); });
    EXPECT_EQ(PictureLoader()(ds.get(), kContent, pic), QStringLiteral("hooked"));
    SetPictureLoader(nullptr);
    EXPECT_EQ(PictureLoader()(ds.get(), kContent, pic), QStringLiteral("jpg"));
}
