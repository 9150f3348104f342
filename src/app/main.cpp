#include "app/merilomain.h"
#include "app/startup.h"
#include "app/termination.h"
#include "common/fonts.h"
#include "data/adolib.h"
#include "data/infostore.h"
#include "report/fpr.h"
#include "report/frep.h"
#include "richtext/dbrtfform.h"
#include "tree/treeform.h"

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

    // The long-lived windows and modules, in the order the rest of the program expects.
    MeriloMain = new TMeriloMain;
    dbm = new Tdbm(&app);
    DBRtfForm = new TDBRtfForm;
    frep = new Tfrep(&app);
    FPr = new TFPr;
    TreeForm = new TTreeForm;
    VarForm = new TVarForm;
    ADOLib = new TADOLib;
    CloseOnTermination(MeriloMain);

    QApplication::processEvents();
    MeriloMain->show();
    const int rc = QApplication::exec();
    delete MeriloMain;
    delete FPr;
    delete DBRtfForm;
    delete TreeForm;
    delete dbm;
    delete ADOLib;
    delete VarForm;
    return rc;
}
