/*
 * Holds a decoded image with its kind and, when known, its encoded bytes, and converts between
 * BMP, JPEG, PNG and GIF. data() returns the kept bytes untouched or encodes the image anew, using
 * PNG for Other and giflib for GIF. Conversions pass through a white-backed bitmap. They then
 * either write the bytes under the target extension through a save file, or replace the picture
 * with the result decoded again.
 */
#include "common/picture.h"

#include "common/error.h"
#include "common/messages.h"
#include "common/texthelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <gif_lib.h>

namespace {

// Only the first 12 bytes go to DetectFileType; the "GIF87a" test gives Gif for that signature as
// well, and anything else is Other.
Picture::Kind kindOf(const QByteArray &data)
{
    const QString t = DetectFileType(data.left(12));
    if (t == QLatin1String("bmp"))
        return Picture::Bitmap;
    if (t == QLatin1String("jpg"))
        return Picture::Jpeg;
    if (t == QLatin1String("png"))
        return Picture::Png;
    if (t == QLatin1String("gif") || data.startsWith("GIF87a"))
        return Picture::Gif;
    if (t == QLatin1String("ico"))
        return Picture::Icon;
    return Picture::Other;
}

const char *formatOf(Picture::Kind kind)
{
    switch (kind) {
    case Picture::Bitmap: return "BMP";
    case Picture::Jpeg: return "JPG";
    case Picture::Png: return "PNG";
    case Picture::Icon: return "ICO";
    default: return "PNG";
    }
}

// JPEG and BMP go through RGB32, which drops the alpha channel; quality -1 leaves Qt's default.
QByteArray encode(const QImage &image, Picture::Kind kind, int quality = -1)
{
    if (kind == Picture::Gif)
        return EncodeGif(image);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImage img = image;
    if (kind == Picture::Jpeg || kind == Picture::Bitmap)
        img = image.convertToFormat(QImage::Format_RGB32);
    img.save(&buf, formatOf(kind), quality);
    return out;
}

void writeFile(const QString &fileName, const QByteArray &bytes)
{
    // QSaveFile renames its temporary file only on commit, so a failed open, short write or failed
    // commit leaves any old file as it was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw DbError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                          .arg(MessagePath(fileName), f.errorString()));
}

// Keeps the directory part as written and replaces only the last suffix: "/tmp/a.b.png" gives
// "/tmp/a.b.bmp", and "pic" gives "pic.bmp".
QString withExtension(const QString &fileName, const char *ext)
{
    const QFileInfo fi(fileName);
    const QString dir = fileName.left(fileName.size() - fi.fileName().size());
    return dir + fi.completeBaseName() + QLatin1String(ext);
}

// giflib output callback: EncodeGif passes the QByteArray as user data, and returning len reports
// every byte as written.
int gifWrite(GifFileType *gif, const GifByteType *data, int len)
{
    auto *out = static_cast<QByteArray *>(gif->UserData);
    out->append(reinterpret_cast<const char *>(data), len);
    return len;
}

} // namespace

Picture Picture::fromImage(const QImage &image, Kind kind)
{
    Picture p;
    p.assign(image, image.isNull() ? None : kind);
    return p;
}

// data() returns the encoded bytes as they are, so they must match the image; an empty array makes
// data() encode the image instead.
void Picture::assign(const QImage &image, Kind kind, const QByteArray &encoded)
{
    m_image = image;
    m_kind = image.isNull() ? None : kind;
    m_encoded = encoded;
}

bool Picture::loadFromData(const QByteArray &data)
{
    QImage img;
    if (!img.loadFromData(data)) {
        clear();
        return false;
    }
    assign(img, kindOf(data), data);
    return true;
}

bool Picture::loadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        clear();
        return false;
    }
    return loadFromData(f.readAll());
}

QByteArray Picture::data() const
{
    if (isEmpty())
        return QByteArray();
    if (!m_encoded.isEmpty())
        return m_encoded;
    return encode(m_image, m_kind == Other ? Png : m_kind);
}

void Picture::saveToFile(const QString &fileName) const
{
    writeFile(fileName, data());
}

void Picture::clear()
{
    m_image = QImage();
    m_kind = None;
    m_encoded.clear();
}

bool ConvertToBitmap(Picture &picture, const QString &fileName)
{
    // A bitmap is left alone, or its bytes are written unchanged under ".bmp". Here a write
    // failure gives false, while the drawing branch below lets DbError through.
    if (picture.kind() == Picture::Bitmap && !picture.isEmpty()) {
        if (fileName.isEmpty())
            return true;
        try {
            picture.saveToFile(withExtension(fileName, ".bmp"));
        } catch (const DbError &) {
            return false;
        }
        return true;
    }
    // Other pictures are drawn onto a white RGB32 canvas, which flattens transparency onto white;
    // an empty picture yields a blank 200 x 40 bitmap.
    const bool empty = picture.isEmpty();
    QImage bmp(empty ? 200 : picture.width(), empty ? 40 : picture.height(), QImage::Format_RGB32);
    bmp.fill(Qt::white);
    if (!empty) {
        QPainter p(&bmp);
        p.drawImage(0, 0, picture.image());
    }
    if (fileName.isEmpty())
        picture.assign(bmp, Picture::Bitmap);
    else
        writeFile(withExtension(fileName, ".bmp"), encode(bmp, Picture::Bitmap));
    return true;
}

bool ConvertToJpeg(Picture &picture, const QString &fileName, int quality)
{
    if (picture.isEmpty())
        return false;
    if (quality < 1 || quality > 100)
        quality = 100;
    // Only a JPEG at quality 100 keeps its bytes. Any other picture first becomes a bitmap in
    // place, even when a file name is given, e.g. a PNG written to "x.jpg" is a Bitmap afterwards.
    if (picture.kind() != Picture::Bitmap && !(picture.kind() == Picture::Jpeg && quality == 100))
        ConvertToBitmap(picture);
    QByteArray bytes;
    if (picture.kind() == Picture::Jpeg)
        bytes = picture.data();
    else
        bytes = encode(picture.image(), Picture::Jpeg, quality);
    if (fileName.isEmpty()) {
        // Decoding the new bytes again makes the held image show the same JPEG loss as the kept
        // bytes.
        QImage img;
        img.loadFromData(bytes, "JPG");
        picture.assign(img, Picture::Jpeg, bytes);
    } else {
        writeFile(withExtension(fileName, ".jpg"), bytes);
    }
    return true;
}

static bool convertLossless(Picture &picture, const QString &fileName, Picture::Kind kind, const char *ext)
{
    if (picture.isEmpty())
        return false;
    // As with JPEG, a picture already of the target kind keeps its bytes. Any kind other than
    // Bitmap becomes a bitmap in place first.
    if (picture.kind() != Picture::Bitmap && picture.kind() != kind)
        ConvertToBitmap(picture);
    const QByteArray bytes = picture.kind() == kind ? picture.data() : encode(picture.image(), kind);
    if (fileName.isEmpty()) {
        QImage img;
        img.loadFromData(bytes);
        picture.assign(img, kind, bytes);
    } else {
        writeFile(withExtension(fileName, ext), bytes);
    }
    return true;
}

bool ConvertToPng(Picture &picture, const QString &fileName)
{
    return convertLossless(picture, fileName, Picture::Png, ".png");
}

bool ConvertToGif(Picture &picture, const QString &fileName)
{
    return convertLossless(picture, fileName, Picture::Gif, ".gif");
}

bool SavePicture(Picture &picture, const QString &fileName)
{
    // The extension picks the target, and a conversion runs only when the kind differs; it then
    // uses the kind's own extension, so a PNG saved as "a.jpeg" is written to "a.jpg". Otherwise
    // the bytes go under the name as given. An empty picture gives false, except for ".bmp", where
    // the blank bitmap is written.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    const Picture::Kind k = picture.kind();
    if (ext == QLatin1String("bmp") && k != Picture::Bitmap)
        return ConvertToBitmap(picture, fileName);
    if ((ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) && k != Picture::Jpeg)
        return ConvertToJpeg(picture, fileName, 100);
    if (ext == QLatin1String("png") && k != Picture::Png)
        return ConvertToPng(picture, fileName);
    if (ext == QLatin1String("gif") && k != Picture::Gif)
        return ConvertToGif(picture, fileName);
    if (picture.isEmpty())
        return false;
    picture.saveToFile(fileName);
    return true;
}

QByteArray EncodeGif(const QImage &source)
{
    if (source.isNull())
        return QByteArray();
    // Qt quantises to a 256-colour palette; giflib writes the stream.
    QImage img = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = img.colorTable();
    // The smallest power of two, at least 2, that holds the palette, since a GIF colour map has
    // 2^bits entries: 5 colours give bits 3 and 8 entries, the last 3 black.
    int bits = 1;
    while ((1 << bits) < table.size())
        ++bits;
    const int colours = 1 << bits;
    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, gifWrite, &error);
    if (!gif)
        return QByteArray();
    EGifSetGifVersion(gif, true); // "GIF89a", the signature the type detection knows
    ColorMapObject *map = GifMakeMapObject(colours, nullptr);
    for (int i = 0; i < colours; ++i) {
        const QRgb c = i < table.size() ? table.at(i) : qRgb(0, 0, 0);
        map->Colors[i].Red = GifByteType(qRed(c));
        map->Colors[i].Green = GifByteType(qGreen(c));
        map->Colors[i].Blue = GifByteType(qBlue(c));
    }
    // One full-size, non-interlaced image using the global map. Writing stops at the first failed
    // line, and any failure returns empty bytes.
    bool ok = EGifPutScreenDesc(gif, img.width(), img.height(), bits, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, img.width(), img.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < img.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType *>(img.constScanLine(y)), img.width()) == GIF_OK;
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return ok ? out : QByteArray();
}
