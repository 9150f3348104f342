#pragma once
// Whole-file reading and writing for tests: reading a missing file gives no bytes, a file that
// cannot be written fails the test.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

inline QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    f.write(bytes);
}

// A file in the folder of a test's source, given by its __FILE__. A compiler may name the source
// relative to the build folder (as a compiler cache does), which holds the test programs' folder.
inline QString SourceDataFile(const char *source, const QString &name)
{
    QString file = QString::fromUtf8(source);
    if (QFileInfo(file).isRelative())
        file = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).filePath(file);
    return QFileInfo(file).dir().filePath(name);
}
