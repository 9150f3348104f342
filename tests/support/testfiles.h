#pragma once
// Whole-file reading and writing for tests: reading a missing file gives no bytes, a file that
// cannot be written fails the test.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// A file of the tests' source folder, e.g. "platform/rtf/data/x.rtf".
QString testSourceFile(const QString &relative);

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
