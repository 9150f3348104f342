// Test entry: one QApplication on the offscreen platform, a fixed German locale, and the
// Windows font names mapped as in the program.
#include "common/fonts.h"
#include "support/child.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // CTest runs tests side by side, each in a process of its own: give each process a private
    // temporary folder, so no test sees files a sibling writes to the shared one. Child processes
    // of a test inherit it.
    QTemporaryDir privateTemp;
    if (privateTemp.isValid())
        qputenv("TMPDIR", QFile::encodeName(privateTemp.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Merilo"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    MapWindowsFonts();
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        QStringList args;
        for (int i = 3; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return RunChild(QString::fromLocal8Bit(argv[2]), args);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
