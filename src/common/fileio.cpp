/*
 * Reads or writes a whole file in one call; each failure to open, read or write becomes a DbError
 * naming the file through MessagePath and adding Qt's error text.
 */
#include "common/fileio.h"

#include "common/error.h"
#include "common/messages.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

QByteArray ReadFileBytes(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Datei %1 kann nicht geöffnet werden: %2")
                          .arg(MessagePath(fileName), f.errorString()));
    QByteArray bytes = f.readAll();
    // readAll can fail after a successful open, so the error is checked again.
    if (f.error() != QFileDevice::NoError)
        throw DbError(QStringLiteral("Datei %1 kann nicht gelesen werden: %2")
                          .arg(MessagePath(fileName), f.errorString()));
    return bytes;
}

void WriteFileBytes(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile f(fileName);
    // A short write or a failed commit throws, and the old file is left as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw DbError(QStringLiteral("Datei %1 kann nicht geschrieben werden: %2")
                          .arg(MessagePath(fileName), f.errorString()));
}
