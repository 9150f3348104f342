#pragma once
// Blob, memo and picture fields of the current record: size and detected type of a content,
// its hexadecimal text, loading and saving it from and to files, showing and storing pictures.
// Fields that are no blobs give 0, empty texts or false. A field name the dataset lacks throws
// the dataset's field-not-found DbError.

#include <QString>
#include <functional>

class DataSet;
class Picture;

int BlobSize(DataSet *dataSet, const QString &fieldName);
// The DetectFileType word of the content's first bytes ("png", "rtf", ...), or empty.
QString BlobFileType(DataSet *dataSet, const QString &fieldName);
// Two upper-case hexadecimal digits per byte, without a "0x" prefix.
QString BlobHex(DataSet *dataSet, const QString &fieldName);
// Stores the bytes of a hexadecimal text ("0x" prefix optional) as the whole content; the
// dataset must already be editing or inserting.
void LoadBlobHex(const QString &text, DataSet *dataSet, const QString &fieldName);

// Puts a bitmap, JPEG or icon content into picture and answers its type; throws DbError for
// anything else (the caller then shows the content as a plain blob). A null field empties the
// picture and answers empty.
QString LoadPicture(DataSet *dataSet, const QString &fieldName, Picture &picture);
// Writes the picture in its own format into the field (appending a record to an empty
// dataset), or clears the field for an empty picture. False when the dataset refused.
bool StorePicture(const Picture &picture, DataSet *dataSet, const QString &fieldName);

// Writes the content to the file, replacing it; false (and no file) for a null field.
// A file that cannot be written throws DbError.
bool SaveBlobToFile(DataSet *dataSet, const QString &fieldName, const QString &fileName);
// Loads the file's bytes as the content (appending a record to an empty dataset); an empty
// file name clears the field. The record is left editing for the caller to post. A file that
// cannot be read throws DbError and leaves the record untouched.
void LoadBlobFromFile(DataSet *dataSet, const QString &fieldName, const QString &fileName);

// What the data tools call to show a blob as a picture; LoadPicture unless replaced.
using PictureLoaderFn = std::function<QString(DataSet *, const QString &, Picture &)>;
const PictureLoaderFn &PictureLoader();
void SetPictureLoader(PictureLoaderFn loader);
