#include "app/merilomain.h"
#include "app/startup.h"
#include "app/termination.h"
#include "common/fonts.h"
#include "data/adolib.h"
#include "data/infostore.h"
#include "richtext/dbrtfform.h"
#include "tree/treeform.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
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

    // Dates, times and numbers in the German form, whatever the system's locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Qt's own dialogs in German.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    MapWindowsFonts();

    StartUp(true);

    // The long-lived windows and modules, in the order the rest of the program expects.
    MeriloMain = new TMeriloMain;
    dbm = new Tdbm(&app);
    DBRtfForm = new TDBRtfForm;
    TreeForm = new TTreeForm;
    VarForm = new TVarForm;
    ADOLib = new TADOLib;
    CloseOnTermination(MeriloMain);

    QApplication::processEvents();
    MeriloMain->show();
    const int rc = QApplication::exec();
    delete MeriloMain;
    delete DBRtfForm;
    delete TreeForm;
    delete dbm;
    delete ADOLib;
    delete VarForm;
    return rc;
}
