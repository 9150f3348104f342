#pragma once
// Whole-file reads and writes with German error messages naming the file (DbError).

#include <QByteArray>
#include <QString>

QByteArray ReadFileBytes(const QString &fileName);
// Writes through a save file: the file is replaced as a whole or left as it was.
void WriteFileBytes(const QString &fileName, const QByteArray &bytes);
