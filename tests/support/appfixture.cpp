/*
 * Builds the program's global modules and forms in the constructor's order, optionally shows the
 * main window and lets its queued first-show work run. The destructor hides and deletes the main
 * window first, then the other modules, setting most globals back to null and finally clearing the
 * main widget.
 */
#include "support/appfixture.h"

#include "app/about.h"
#include "app/donate.h"
#include "app/merilomain.h"
#include "common/embed.h"
#include "data/adolib.h"
#include "data/infostore.h"
#include "dialogs/kalform.h"
#include "dialogs/skin.h"
#include "dialogs/textlist.h"
#include "report/fpr.h"
#include "report/frep.h"
#include "grid/dbsearchform.h"
#include "tree/treeform.h"

#include <QApplication>
#include <QTest>

// m_folder is declared after sandbox in the class, so sandbox is already built when its path is
// read here.
AppFixture::AppFixture(bool show) : m_folder(sandbox.path())
{
    MeriloMain = new TMeriloMain;
    dbm = new Tdbm;
    AboutBox = new TAboutBox;
    TextList = new TTextList;
    dbKalForm = new TdbKalForm;
    Skin = new TSkin;
    frep = new Tfrep;
    FPr = new TFPr;
    TreeForm = new TTreeForm;
    dbSearchForm = new TdbSearchForm;
    VarForm = new TVarForm;
    ADOLib = new TADOLib;
    DonateForm = new TDonateForm;
    if (show)
        showMain();
}

void AppFixture::showMain()
{
    MeriloMain->show();
    // A window that never gets exposed only logs a warning; the fixture goes on.
    if (!QTest::qWaitForWindowExposed(MeriloMain))
        qWarning("main window not exposed");
    // The first-show work runs from the event loop.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

AppFixture::~AppFixture()
{
    // Hidden before deletion, so it is no longer on screen while it is destroyed.
    if (MeriloMain) {
        MeriloMain->hide();
        delete MeriloMain;
    }
    for (QWidget *w : std::initializer_list<QWidget *>{DonateForm, Skin, dbKalForm, TextList, AboutBox})
        delete w;
    DonateForm = nullptr;
    Skin = nullptr;
    dbKalForm = nullptr;
    TextList = nullptr;
    AboutBox = nullptr;
    delete dbSearchForm;
    delete TreeForm;
    delete FPr;
    FPr = nullptr;
    delete frep;
    frep = nullptr;
    delete dbm;
    dbm = nullptr;
    delete ADOLib;
    ADOLib = nullptr;
    delete VarForm;
    VarForm = nullptr;
    SetMainWidget(nullptr);
}
