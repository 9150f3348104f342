/*
 * Reads and writes blob fields of a dataset's current record. blobField gives a blob field or
 * null, and content adds the null check, so the read functions answer 0 or empty for null and
 * non-blob fields. Writes first put the dataset into editing through RecordCommand, with "edit" or
 * "editadd", then set or clear the bytes; none of them posts. The picture loader is a replaceable
 * function held in a function-local static, with LoadPicture as its default.
 */
#include "toolkit/blob.h"

#include "common/picture.h"
#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/error.h"
#include "toolkit/recordcommand.h"
#include "common/messages.h"

#include <QFile>
#include <QSaveFile>

namespace {

// The field when it is a blob field, else nullptr; a missing field throws.
Field *blobField(DataSet *ds, const QString &name)
{
    if (!ds)
        return nullptr;
    Field *f = ds->FieldByName(name);
    return f->IsBlob() ? f : nullptr;
}

// The content of a blob field that is not null; false for null and non-blob fields.
bool content(DataSet *ds, const QString &name, QByteArray &bytes)
{
    Field *f = blobField(ds, name);
    if (!f || f->IsNull())
        return false;
    bytes = f->AsBytes();
    return true;
}

PictureLoaderFn &loaderHook()
{
    // Made on the first call, so the default is in place before any PictureLoader or
    // SetPictureLoader call.
    static PictureLoaderFn hook = &LoadPicture;
    return hook;
}

} // namespace

int BlobSize(DataSet *ds, const QString &name)
{
    QByteArray b;
    // A null field answers 0, like an empty content.
    return content(ds, name, b) ? int(b.size()) : 0;
}

QString BlobFileType(DataSet *ds, const QString &name)
{
    QByteArray b;
    // Only the first 12 bytes go to DetectFileType.
    return content(ds, name, b) ? DetectFileType(b.left(12)) : QString();
}

QString BlobHex(DataSet *ds, const QString &name)
{
    QByteArray b;
    return content(ds, name, b) ? BytesToHex(b) : QString();
}

void LoadBlobHex(const QString &text, DataSet *ds, const QString &name)
{
    Field *f = blobField(ds, name);
    // An empty text leaves the field as it is; it does not clear it.
    if (!f || text.isEmpty())
        return;
    QByteArray buffer;
    // Only as many bytes as HexToBytes answers are stored.
    const int n = HexToBytes(text, buffer);
    f->SetAsBytes(buffer.left(n));
}

QString LoadPicture(DataSet *ds, const QString &name, Picture &picture)
{
    // Cleared first, so a null field or a thrown error leaves the picture empty.
    picture.clear();
    QByteArray b;
    if (!content(ds, name, b))
        return QString();
    const QString type = DetectFileType(b.left(12));
    // Bitmaps, JPEG images and icons are shown here; everything else goes to the blob view.
    if (type == QLatin1String("bmp") || type == QLatin1String("jpg") || type == QLatin1String("ico")) {
        if (picture.loadFromData(b))
            return type;
        // A recognised type whose bytes do not decode also throws, naming the type.
        throw DbError(QStringLiteral("Bild kann nicht gelesen werden (%1)").arg(type));
    }
    throw DbError(QStringLiteral("Kein darstellbares Bild: %1")
                      .arg(type.isEmpty() ? QStringLiteral("unbekannter Inhalt") : type));
}

bool StorePicture(const Picture &picture, DataSet *ds, const QString &name)
{
    Field *f = blobField(ds, name);
    if (!f)
        return false;
    if (!picture.isEmpty()) {
        const QByteArray bytes = picture.data();
        if (!RecordCommand(ds, QStringLiteral("editadd"), 0))
            return false;
        ds->FieldByName(name)->SetAsBytes(bytes);
        return true;
    }
    // Clearing uses "edit" rather than "editadd", so an empty dataset gets no record appended; a
    // refused edit answers false.
    if (!RecordCommand(ds, QStringLiteral("edit"), 0))
        return false;
    ds->FieldByName(name)->Clear();
    return true;
}

bool SaveBlobToFile(DataSet *ds, const QString &name, const QString &fileName)
{
    QByteArray b;
    if (!content(ds, name, b))
        return false;
    // QSaveFile replaces the file only on commit; when opening or writing fails, commit is not
    // reached and an existing file stays as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(b) != b.size() || !file.commit())
        throw DbError(QStringLiteral("Datei %1 kann nicht geschrieben werden: %2").arg(MessagePath(fileName), file.errorString()));
    return true;
}

void LoadBlobFromFile(DataSet *ds, const QString &name, const QString &fileName)
{
    if (!blobField(ds, name))
        return;
    // A refused edit leaves the field uncleared without any message.
    if (fileName.isEmpty()) {
        if (RecordCommand(ds, QStringLiteral("edit"), 0))
            ds->FieldByName(name)->Clear();
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Datei %1 kann nicht geöffnet werden: %2").arg(MessagePath(fileName), file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself, so the device's error is checked; the throw comes before
    // any record command.
    if (file.error() != QFileDevice::NoError)
        throw DbError(QStringLiteral("Datei %1 kann nicht gelesen werden: %2").arg(MessagePath(fileName), file.errorString()));
    // When "editadd" is refused, the bytes are dropped without a message.
    if (RecordCommand(ds, QStringLiteral("editadd"), 0))
        ds->FieldByName(name)->SetAsBytes(bytes);
}

const PictureLoaderFn &PictureLoader()
{
    return loaderHook();
}

void SetPictureLoader(PictureLoaderFn loader)
{
    // A null function brings back LoadPicture, so PictureLoader never hands out an empty function.
    loaderHook() = loader ? std::move(loader) : PictureLoaderFn(&LoadPicture);
}
