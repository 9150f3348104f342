/*
 * Checks Picture loading and SavePicture's format choice by file extension, how conversions treat
 * an empty picture, JPEG quality clamping and GIF encoding. Every test starts from the same small
 * image, encoded in memory through QBuffer, and written files are read back as raw bytes. The
 * written format is judged with DetectFileType and the content by decoding it again with QImage.
 */
#include "common/picture.h"
#include "common/texthelpers.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A 16×8 red image with blue pixels on row 2 for x 0–7. Pixel (12,5) stays plain red, far from the
// blue, so it survives lossy JPEG.
QImage sample()
{
    QImage img(16, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int x = 0; x < 8; ++x)
        img.setPixel(x, 2, qRgb(0, 0, 255));
    return img;
}

QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    // A file that cannot be opened reads as empty bytes, which then fails the detection and
    // decoding checks.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray encoded(const QImage &img, const char *fmt)
{
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, fmt);
    return b;
}

// Each row gives the source kind and encoding, the name passed in, the name actually written and
// the detected type. A ".jpeg" target for a non-JPEG source is written as ".jpg" with the same
// stem, and the requested name is never created (checked after the loop). An unknown extension
// keeps the picture's own format.
TEST(Pictures, SavePictureConvertsByExtension)
{
    QTemporaryDir dir;
    struct Row { Picture::Kind from; const char *fmt; const char *name; const char *written; const char *type; };
    const Row rows[] = {
        {Picture::Bitmap, "BMP", "a.jpeg", "a.jpg", "jpg"},   // converted: stem kept, ".jpg"
        {Picture::Png, "PNG", "b.bmp", "b.bmp", "bmp"},
        {Picture::Jpeg, "JPG", "c.png", "c.png", "png"},
        {Picture::Bitmap, "BMP", "d.gif", "d.gif", "gif"},
        {Picture::Png, "PNG", "e.dat", "e.dat", "png"},       // unknown extension: saves itself
    };
    for (const Row &r : rows) {
        Picture p;
        ASSERT_TRUE(p.loadFromData(encoded(sample(), r.fmt)));
        EXPECT_EQ(p.kind(), r.from);
        EXPECT_TRUE(SavePicture(p, dir.filePath(r.name))) << r.name;
        const QByteArray out = fileBytes(dir.filePath(r.written));
        // The first 12 bytes are enough for type detection.
        EXPECT_EQ(DetectFileType(out.left(12)), QString::fromUtf8(r.type)) << r.name;
        QImage back;
        ASSERT_TRUE(back.loadFromData(out)) << r.name;
        EXPECT_EQ(back.size(), QSize(16, 8));
        // The threshold of 200 allows for JPEG loss while still telling red from blue.
        EXPECT_EQ(QColor(back.pixel(12, 5)).red() > 200, true) << r.name;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.jpeg")));
}

// A JPEG saved under ".jpeg" is written byte for byte as loaded, with no re-encoding and no
// renaming.
TEST(Pictures, JpegToJpegNameIsWrittenUnchanged)
{
    QTemporaryDir dir;
    const QByteArray jpeg = encoded(sample(), "JPG");
    Picture p;
    ASSERT_TRUE(p.loadFromData(jpeg));
    EXPECT_TRUE(SavePicture(p, dir.filePath("x.jpeg")));
    EXPECT_EQ(fileBytes(dir.filePath("x.jpeg")), jpeg);
}

// An empty picture cannot be saved, leaves no file behind and fails PNG and GIF conversion. Bitmap
// conversion succeeds and yields a white 200×40 image.
TEST(Pictures, EmptyPictures)
{
    QTemporaryDir dir;
    Picture p;
    EXPECT_FALSE(SavePicture(p, dir.filePath("x.jpg")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.jpg")));
    EXPECT_FALSE(ConvertToPng(p));
    EXPECT_FALSE(ConvertToGif(p));
    EXPECT_TRUE(ConvertToBitmap(p));
    EXPECT_EQ(p.kind(), Picture::Bitmap);
    EXPECT_EQ(p.image().size(), QSize(200, 40));
    EXPECT_EQ(p.image().pixel(10, 10), qRgb(255, 255, 255));
}

TEST(Pictures, JpegQualityOutOfRangeMeansFull)
{
    // Qualities 0 and 150 produce the same bytes as 100. The run at 5 differs, which shows the
    // quality value is applied at all.
    for (int q : {0, 150}) {
        Picture a = Picture::fromImage(sample(), Picture::Bitmap);
        Picture b = Picture::fromImage(sample(), Picture::Bitmap);
        EXPECT_TRUE(ConvertToJpeg(a, QString(), q));
        EXPECT_TRUE(ConvertToJpeg(b, QString(), 100));
        EXPECT_EQ(a.kind(), Picture::Jpeg);
        EXPECT_EQ(a.data(), b.data()) << q;
    }
    Picture low = Picture::fromImage(sample(), Picture::Bitmap);
    Picture full = Picture::fromImage(sample(), Picture::Bitmap);
    ConvertToJpeg(low, QString(), 5);
    ConvertToJpeg(full, QString(), 100);
    EXPECT_NE(low.data(), full.data());
}

TEST(Pictures, GifKeepsColours)
{
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(qRgb(0, 128, 0));
    img.setPixel(3, 3, qRgb(255, 255, 0));
    // Both colours come back exactly, not as nearby palette colours.
    const QByteArray gif = EncodeGif(img);
    ASSERT_TRUE(gif.startsWith("GIF8"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(gif, "GIF"));
    EXPECT_EQ(back.size(), img.size());
    EXPECT_EQ(QColor(back.pixel(3, 3)), QColor(255, 255, 0));
    EXPECT_EQ(QColor(back.pixel(30, 10)), QColor(0, 128, 0));
}

} // namespace
