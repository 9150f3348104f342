#include "app/about.h"
#include "app/donate.h"
#include "app/merilomain.h"
#include "app/startup.h"
#include "app/termination.h"
#include "common/fonts.h"
#include "common/messages.h"
#include "data/adolib.h"
#include "data/folderlock.h"
#include "data/infostore.h"
#include "dialogs/kalform.h"
#include "dialogs/skin.h"
#include "dialogs/textlist.h"
#include "grid/dbform.h"
#include "grid/dbsearchform.h"
#include "grid/dbtool.h"
#include "report/fpr.h"
#include "report/frep.h"
#include "richtext/dbrtfform.h"
#include "tree/treeform.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt's file dialog writes dates and sizes in the system's locale, not in the program's default
// ("15 Dec 2026", "3 bytes"). The categories of dates and messages are made German before Qt
// reads them; numbers keep the system's category, so libraries that print numbers keep their
// decimal point. A locale the user set for everything (LC_ALL) is left as it is.
void GermanSystemTexts()
{
    if (!qEnvironmentVariableIsEmpty("LC_ALL"))
        return;
    qputenv("LC_TIME", "de_DE.UTF-8");
    qputenv("LC_MESSAGES", "de_DE.UTF-8");
}

} // namespace

int main(int argc, char *argv[])
{
    GermanSystemTexts();
    Prog().Portable = 1;
    Prog().EnvFlag = 0;
    Prog().ProgId = QStringLiteral("ID");
    Prog().Owner = QStringLiteral("Freeware");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Merilo"));
    Prog().AppTitle = QStringLiteral("Merilo");
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/merilo.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("de.merilo.Merilo"));

    // Dates, times and numbers in the German form, whatever the system's locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Qt's own dialogs in German.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    MapWindowsFonts();

    StartUp(true);
    if (!QFileInfo(Prog().DataFolder).isDir()) {
        // Nothing can be kept without a data folder: say so instead of failing later.
        ShowError(QStringLiteral("Der Datenordner %1 kann nicht angelegt werden./n"
                                 "Bitte prüfen Sie, ob der übergeordnete Ordner beschreibbar ist.")
                      .arg(MessagePath(Prog().DataFolder)));
        return 1;
    }
    // One program per data folder: a second one stops here, before any window exists. A
    // read-only folder holds no lock; the store in it is opened for reading (and says so).
    DataFolderLock folderLock;
    if (folderLock.tryAcquire(Prog().DataFolder) == DataFolderLock::Result::HeldElsewhere) {
        ShowMessageBox(DataFolderLock::alreadyRunningMessage(Prog().DataFolder), MsgType::Error, mbOK);
        return 1;
    }

    // The long-lived windows and modules, in the order the rest of the program expects.
    MeriloMain = new TMeriloMain;
    dbm = new Tdbm(&app);
    AboutBox = new TAboutBox;
    TextList = new TTextList;
    DBRtfForm = new TDBRtfForm;
    dbTool = new TdbTool;
    DBForm = new TDBForm;
    dbKalForm = new TdbKalForm;
    Skin = new TSkin;
    frep = new Tfrep(&app);
    FPr = new TFPr;
    TreeForm = new TTreeForm;
    dbSearchForm = new TdbSearchForm;
    VarForm = new TVarForm;
    ADOLib = new TADOLib;
    DonateForm = new TDonateForm;
    CloseOnTermination(MeriloMain);
    // The program ends with its main window, even while a window of its own (the print
    // preview, a data tool) is still open.
    QObject::connect(MeriloMain, &TMeriloMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    QApplication::processEvents();
    MeriloMain->show();
    const int rc = QApplication::exec();
    delete MeriloMain;
    delete DonateForm;
    delete Skin;
    delete dbKalForm;
    delete TextList;
    delete AboutBox;
    delete FPr;
    delete DBRtfForm;
    delete DBForm;
    delete dbTool;
    delete dbSearchForm;
    delete TreeForm;
    delete dbm;
    delete ADOLib;
    delete VarForm;
    return rc;
}
