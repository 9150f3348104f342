#include "app/merilomain.h"
#include "app/startup.h"
#include "app/termination.h"
#include "common/fonts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    Prog().Portable = 1;
    Prog().EnvFlag = 0;
    Prog().ProgId = QStringLiteral("ID");
    Prog().Owner = QStringLiteral("Freeware");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Merilo"));
    Prog().AppTitle = QStringLiteral("Merilo");

    // Qt's own dialogs in German.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    MapWindowsFonts();

    StartUp(true);

    MeriloMain = new TMeriloMain;
    MeriloMain->setAttribute(Qt::WA_DeleteOnClose, false);
    CloseOnTermination(MeriloMain);

    QApplication::processEvents();
    MeriloMain->show();
    const int rc = QApplication::exec();
    delete MeriloMain;
    MeriloMain = nullptr;
    return rc;
}
