#pragma once
// A picture holder with one graphic of a known kind, and the conversions between kinds.
// The original bytes are kept so that a picture saved in its own kind is written unchanged.

#include <QByteArray>
#include <QImage>
#include <QString>

class Picture
{
public:
    enum Kind { None, Bitmap, Jpeg, Png, Gif, Icon, Other };

    Picture() = default;
    static Picture fromImage(const QImage &image, Kind kind = Bitmap);
    // Reads the picture from bytes; the kind comes from the leading bytes. Returns false
    // (and leaves the picture empty) when the bytes are no picture Qt can read.
    bool loadFromData(const QByteArray &data);
    bool loadFromFile(const QString &fileName);

    bool isEmpty() const { return m_kind == None || m_image.isNull(); }
    Kind kind() const { return m_kind; }
    const QImage &image() const { return m_image; }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    // The bytes of the picture in its own kind (the original bytes when it was loaded).
    QByteArray data() const;
    // Writes the picture in its own kind under the given name; throws DbError on failure.
    void saveToFile(const QString &fileName) const;
    void clear();

    void assign(const QImage &image, Kind kind, const QByteArray &encoded = QByteArray());

private:
    QImage m_image;
    Kind m_kind = None;
    QByteArray m_encoded;
};

// Picture conversions; a non-empty file name writes the result there with the kind's own
// extension (".bmp", ".jpg", ".png", ".gif"), an empty one converts the picture in place.
bool SavePicture(Picture &picture, const QString &fileName);
bool ConvertToBitmap(Picture &picture, const QString &fileName = QString());
bool ConvertToJpeg(Picture &picture, const QString &fileName = QString(), int quality = 100);
bool ConvertToPng(Picture &picture, const QString &fileName = QString());
bool ConvertToGif(Picture &picture, const QString &fileName = QString());

// GIF encoding (Qt reads GIF but cannot write it).
QByteArray EncodeGif(const QImage &image);
