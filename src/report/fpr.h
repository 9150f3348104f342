#pragma once
// The report window "Seitenansicht": loads a report template by name (from the report folder or
// the program's resources), prepares it and previews, prints or exports it.

#include "platform/report/reportobject.h"

#include <QDateTime>
#include <QDialog>
#include <QIcon>
#include <QString>
#include <memory>

class QAction;
class QIODevice;
class QListWidget;
class QPrinter;
class QProgressBar;
class QSpinBox;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class TReportPreview;

using TfrxReport = Report::ReportObject;

class TFPr : public QDialog
{
    Q_OBJECT
public:
    explicit TFPr(QWidget *parent = nullptr);
    ~TFPr() override;

    bool PrinterWahl = false;
    bool PrintDisabled = false;
    int Copies = 0;
    TfrxReport *FR = nullptr;
    void *CA = nullptr;
    bool manuell = false;
    int EditReport = 0;
    QDateTime FRDatum, FRDatumE;
    QString ReportPath;
    bool Modal = false;
    QString Title;
    QString TempTitle;

    // With a name: "p" when print is set, else "v".
    void exec(const QString &fileName, bool print);
    void exec(const QString &reportName, const QString &command, const QString &options);
    void exec(TfrxReport *report, bool print);
    void exec(TfrxReport *report, const QString &command, const QString &options);

    bool LoadFromRes(const QString &name, TfrxReport *report = nullptr);
    static bool DecodeRep(QIODevice *in, QIODevice *out);
    bool SaveRep(const QString &name, const QString &fileName = QString());
    int SaveAllRep(const QString &folder, int mode, const QString &reportList = QString());
    static double getPt(double millimetres);
    void setPrinter();
    void com(const QString &text, bool print);
    void Init();

    // The key templates are scrambled with: the setting "ReportKey", by default the built-in one.
    static QString ReportKey();

    const QString &lastReport() const { return LastReport; }
    void clearLastReport() { LastReport.clear(); }
    TfrxReport *Report1() { return m_report.get(); }
    QPrinter *printer() { return m_printer.get(); }

    // Toolbar actions, as the buttons and keys run them.
    void btGoToClick();
    void btSaveClick();
    void btPrintClick();
    void btEditClick();
    void btSetupClick();
    void updatePageLabel();
    // What the thumbnail pictures together may take, in bytes.
    void setThumbnailBudget(qint64 bytes) { m_thumbBudget = bytes; }

    // Controls, public for the tests that drive them.
    QToolBar *ToolBar = nullptr;
    QToolButton *lPage = nullptr, *btThumbNail = nullptr, *btPage100 = nullptr, *btPageWidth = nullptr,
                *btPageZoom = nullptr, *btFirst = nullptr, *btPrior = nullptr, *btNext = nullptr,
                *btLast = nullptr, *btGoTo = nullptr, *btEdit = nullptr, *btSave = nullptr,
                *btSetup = nullptr, *btPrint = nullptr, *btClose = nullptr;
    QSpinBox *eZoom = nullptr;
    TReportPreview *Blatt = nullptr;
    QListWidget *Thumbs = nullptr;
    QStatusBar *StatusBar = nullptr;
    QProgressBar *Progress = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void run(TfrxReport *report, QString command);
    void showPreview();
    void prepareMore();
    // Lays out pages until page (1-based) is ready or the report is complete.
    void prepareUpTo(int page);
    // Shows what the engine has laid out by now: pages, thumbnails, page label and status.
    void pagesReady();
    void goToPage(int page);
    void stopPreparing();
    void printPages(bool withDialog);
    bool exportTo(const QString &fileName, const QString &ext);
    void clearThumbnails();
    void fillThumbnails();
    void drawThumbnails();
    void handleKey(QKeyEvent *event);

    QString LastReport;
    std::unique_ptr<TfrxReport> m_report;
    std::unique_ptr<QPrinter> m_printer;
    QTimer *m_prepare = nullptr;
    QTimer *m_thumbTimer = nullptr;
    QAction *m_editAction = nullptr;
    QSize m_thumbSize;     // a thumbnail picture, in logical pixels
    QIcon m_thumbBlank;    // shown until a page's picture is drawn
    int m_thumbsDrawn = 0;
    qint64 m_thumbBudget;
};

extern TFPr *FPr;

// Every character from 32 up is xor-ed with a value from the key; applying it twice restores the text.
QString ScrambleText(const QString &text, const QString &key);
