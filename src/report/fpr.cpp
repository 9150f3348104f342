/*
 * Shows prepared reports in a preview window and prints or exports them, and copies report files
 * kept as built-in resources to disk. A report comes from a file, from a resource that is plain
 * XML, or from a resource that ScrambleText must turn back first. The run then either prints or
 * exports it at once, or shows it in the preview. While the preview is shown, two zero-interval
 * timers do the slow work in short slices between events: one lays out the remaining pages, and
 * one draws the thumbnail pictures. stopPreparing halts both whenever a new run starts or the
 * window closes.
 */
#include "report/fpr.h"

#include "common/fileio.h"
#include "common/messages.h"
#include "common/program.h"
#include "common/settings.h"
#include "common/texthelpers.h"
#include "platform/error.h"
#include "platform/report/reportexport.h"
#include "platform/rtf/rtfcodepage.h"
#include "report/frep.h"
#include "report/reportdesigner.h"
#include "report/reportpreview.h"
#include "report/reportxls.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QWheelEvent>

#include <limits>

// Starts out null; the code here never sets it.
TFPr *FPr = nullptr;

static void InitReportResources()
{
    // The static local runs its initializer only once, so the resources are registered on first
    // use and never again.
    static const bool done = [] {
        Q_INIT_RESOURCE(merilo);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Pairs of description and pattern split by "|". btSaveClick relies on this layout to find the
// extension of the chosen entry by its index.
const QString SaveFilter = QStringLiteral(
    "PDF Dokument (*.pdf)|*.pdf|Word Dokument (*.rtf)|*.rtf|Excel (*.xls)|*.xls|HTML Dokument (*.htm,*.html)|*.htm;*.html|"
    "JPEG-Grafikdatei (*.jpg,*.jpeg)|*.jpg;*.jpeg|Gif-Datei (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp|Text (*.txt)|*.txt");

const QString Homepage = QStringLiteral("https://www.merilo.example");
constexpr auto DefaultReportKey = "Merilo-Report";   // 13 characters
const QString ResourceFolder = QStringLiteral(":/reports/");

// The box a page's thumbnail is fitted into, and what all thumbnail pictures together may take.
constexpr QSize ThumbBox(100, 140);
// 64 MiB, that is 67,108,864 bytes, shared by all drawn thumbnail pictures together.
constexpr qint64 ThumbBudget = 64ll << 20;

// A resource by name, ignoring letter case as resource names do.
QString ResourcePath(const QString &name)
{
    InitReportResources();
    // The folder is listed again on each call. A name with no match in any letter case gives an
    // empty path.
    const QStringList entries = QDir(ResourceFolder).entryList(QDir::Files);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return ResourceFolder + e;
    return QString();
}

QByteArray ResourceBytes(const QString &name)
{
    const QString path = ResourcePath(name);
    // A missing resource and an unreadable one both give empty bytes. Callers treat empty as "not
    // found".
    if (path.isEmpty())
        return QByteArray();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A thumbnail with a thin grey edge, so that a white page stands out from the white list.
QImage withEdge(QImage img)
{
    QPainter p(&img);
    p.setPen(QColor(160, 160, 160));
    // The right and bottom edges are pulled in by one device pixel, given in logical units. This
    // keeps the outline inside the image at any pixel ratio, for example half a unit at ratio 2.
    p.drawRect(QRectF(QPointF(0, 0), img.deviceIndependentSize()).adjusted(0, 0, -1 / img.devicePixelRatio(), -1 / img.devicePixelRatio()));
    return img;
}

QString CreatorText()
{
    // Gives the application title followed by the homepage in parentheses. The exports receive it
    // as the document's creator.
    return Prog().AppTitle + QStringLiteral(" (") + Homepage + QLatin1Char(')');
}

} // namespace

QString ResourceText(const QString &name)
{
    // Resource names use "_" where file names have ".", so "list.txt" is looked up as "list_txt".
    // The bytes are widened one to one as Latin-1.
    return QString::fromLatin1(ResourceBytes(QString(name).replace(QLatin1Char('.'), QLatin1Char('_'))));
}

bool SaveResourceToFile(const QString &name, const QString &target)
{
    // The resource is found by its underscored name, but the file is written under the dotted name
    // when no target is given.
    const QString res = QString(name).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QByteArray bytes = ResourceBytes(res);
    if (bytes.isEmpty())
        return false;
    try {
        // A DbError from the write is turned into a false result. A resource that is empty or
        // missing also gives false, and nothing is written.
        WriteFileBytes(ResolvePath(target.isEmpty() ? name : target), bytes);
    } catch (const DbError &) {
        return false;
    }
    return true;
}

QString ScrambleText(const QString &text, const QString &key)
{
    // An empty key leaves the text as it is.
    if (key.isEmpty())
        return text;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const ushort c = out.at(i).unicode();
        // Control characters are kept as they are. XOR with a value from 1 to 31 changes only the
        // low five bits, so a character of 32 or above stays at 32 or above. Applying the function
        // twice with the same key therefore restores the text.
        if (c < 32)
            continue;
        // Position i takes its key character from index i + 1, wrapping around. Example: 'A' (65)
        // with a key character whose code mod 31 is 2 gives 65 XOR 3 = 66, 'B'.
        const ushort k = key.at((i + 1) % key.size()).unicode();
        out[i] = QChar(ushort(c ^ ((k % 31) + 1)));
    }
    return out;
}

TFPr::TFPr(QWidget *parent) : QDialog(parent), m_report(std::make_unique<TfrxReport>()),
    m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)), m_thumbBudget(ThumbBudget)
{
    setObjectName(QStringLiteral("FPr"));
    setWindowTitle(QStringLiteral("Seitenansicht"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // EditReport 0 means the edit button shows only when the report's file exists. A positive
    // value shows it always, and a negative one hides it and also stops exec from loading report
    // files.
    PrinterWahl = true;
    PrintDisabled = false;
    Modal = false;
    LastReport.clear();
    // A stored ReportPath setting wins over the data folder.
    ReportPath = ReadSetting(QString(), QStringLiteral("ReportPath"));
    if (ReportPath.isEmpty())
        ReportPath = Prog().DataFolder + QStringLiteral("report/");
    EditReport = 0;
    m_report->Name = Prog().AppTitle;
    m_report->Data = frep;
    Title = Prog().AppTitle;
    // FR is the report being shown. Until a run is given another report, it points at the dialog's
    // own report.
    FR = m_report.get();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    layout->addWidget(ToolBar);
    auto button = [this](const char *name, const QString &text, const QString &hint, void (TFPr::*slot)()) {
        auto *b = new QToolButton(ToolBar);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        // A null slot leaves the click to be connected afterwards by the caller.
        if (slot)
            connect(b, &QToolButton::clicked, this, slot);
        ToolBar->addWidget(b);
        return b;
    };
    lPage = button("lPage", QStringLiteral("0 / 0"), QStringLiteral("gehe zu Seite..."), &TFPr::btGoToClick);
    lPage->setMinimumWidth(70);
    btThumbNail = button("btThumbNail", QStringLiteral("Seiten"), QStringLiteral("ThumbNail"), nullptr);
    btThumbNail->setCheckable(true);
    // Turning the thumbnails on fills the list for the pages laid out so far.
    connect(btThumbNail, &QToolButton::toggled, this, [this](bool on) {
        Thumbs->setVisible(on);
        if (on)
            fillThumbnails();
    });
    ToolBar->addSeparator();
    btPage100 = button("btPage100", QStringLiteral("100"), QStringLiteral("Zoom 100%"), nullptr);
    connect(btPage100, &QToolButton::clicked, this, [this] { eZoom->setValue(100); });
    btPageWidth = button("btPageWidth", QStringLiteral("Breite"), QStringLiteral("Seitenbreite"), nullptr);
    // The preview works in zoom factors, while the spin box works in whole percent.
    connect(btPageWidth, &QToolButton::clicked, this, [this] { eZoom->setValue(qRound(Blatt->pageWidthZoom() * 100)); });
    btPageZoom = button("btPageZoom", QStringLiteral("Ganz"), QStringLiteral("Ganze Seite"), nullptr);
    connect(btPageZoom, &QToolButton::clicked, this, [this] { eZoom->setValue(qRound(Blatt->wholePageZoom() * 100)); });
    eZoom = new QSpinBox(ToolBar);
    eZoom->setObjectName(QStringLiteral("eZoom"));
    eZoom->setRange(25, 600);
    eZoom->setSingleStep(5);
    eZoom->setValue(100);
    eZoom->setSuffix(QStringLiteral(" %"));
    ToolBar->addWidget(eZoom);
    ToolBar->addSeparator();
    btFirst = button("btFirst", QStringLiteral("|<"), QStringLiteral("erste Seite"), nullptr);
    btPrior = button("btPrior", QStringLiteral("<"), QStringLiteral("vorherige Seite"), nullptr);
    btNext = button("btNext", QStringLiteral(">"), QStringLiteral("nächste Seite"), nullptr);
    btLast = button("btLast", QStringLiteral(">|"), QStringLiteral("letzte Seite"), nullptr);
    btGoTo = button("btGoTo", QStringLiteral("Gehe zu"), QStringLiteral("gehe zu Seite..."), &TFPr::btGoToClick);
    ToolBar->addSeparator();
    btEdit = button("btEdit", QStringLiteral("Bearbeiten"), QStringLiteral("Edit Report"), &TFPr::btEditClick);
    // The action is the last one the tool bar holds right after btEdit is added. Hiding it, not
    // the button, removes the edit entry from the bar.
    m_editAction = ToolBar->actions().constLast();   // a tool bar shows and hides its widgets through these
    btSave = button("btSave", QStringLiteral("Speichern"), QStringLiteral("Seite speichern"), &TFPr::btSaveClick);
    btSetup = button("btSetup", QStringLiteral("Drucker"), QStringLiteral("Printer Setup"), &TFPr::btSetupClick);
    btPrint = button("btPrint", QStringLiteral("Drucken"), QStringLiteral("Drucken..."), &TFPr::btPrintClick);
    ToolBar->addSeparator();
    btClose = button("btClose", QStringLiteral("Schliessen"), QStringLiteral("Schliessen"), nullptr);
    connect(btClose, &QToolButton::clicked, this, &QDialog::close);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    Thumbs = new QListWidget(this);
    Thumbs->setObjectName(QStringLiteral("Thumbs"));
    Thumbs->setViewMode(QListView::IconMode);
    Thumbs->setFlow(QListView::TopToBottom);
    Thumbs->setWrapping(false);   // one column of pages, scrolled up and down
    Thumbs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Thumbs->setIconSize(ThumbBox);
    Thumbs->setFixedWidth(150);
    Thumbs->setMovement(QListView::Static);
    // Every cell has room for a whole picture from the start: items are placed before their
    // pictures are drawn, and a list in icon mode does not place them again when they arrive.
    Thumbs->setUniformItemSizes(true);
    // Scrolling brings other rows into view, so drawing restarts and those rows get their pictures
    // first.
    connect(Thumbs->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (Thumbs->isVisible() && !m_thumbTimer->isActive())
            m_thumbTimer->start();
    });
    Thumbs->hide();
    connect(Thumbs, &QListWidget::currentRowChanged, this, [this](int row) {
        // Rows count from 0 and pages from 1.
        if (row >= 0)
            Blatt->setCurrentPage(row + 1);
    });
    middle->addWidget(Thumbs);
    Blatt = new TReportPreview(this);
    Blatt->setObjectName(QStringLiteral("Blatt"));
    // Key presses on the preview go through eventFilter first.
    Blatt->installEventFilter(this);
    middle->addWidget(Blatt, 1);
    layout->addLayout(middle, 1);
    StatusBar = new QStatusBar(this);
    Progress = new QProgressBar(StatusBar);
    Progress->setMaximumWidth(200);
    Progress->hide();
    StatusBar->addPermanentWidget(Progress);
    layout->addWidget(StatusBar);

    connect(eZoom, &QSpinBox::valueChanged, this, [this](int v) { Blatt->setZoom(v / 100.0); });
    connect(btFirst, &QToolButton::clicked, this, [this] { Blatt->setCurrentPage(1); updatePageLabel(); });
    // Prior and first do not call prepareUpTo, because the pages before the current one are
    // already laid out.
    connect(btPrior, &QToolButton::clicked, this, [this] { Blatt->setCurrentPage(Blatt->currentPage() - 1); updatePageLabel(); });
    connect(btNext, &QToolButton::clicked, this, [this] { goToPage(Blatt->currentPage() + 1); });
    // The largest int makes prepareUpTo lay out every page before the jump.
    connect(btLast, &QToolButton::clicked, this, [this] { goToPage(std::numeric_limits<int>::max()); });
    connect(Blatt, &TReportPreview::currentPageChanged, this, &TFPr::updatePageLabel);

    m_prepare = new QTimer(this);
    // A zero interval fires on each pass of the event loop once pending events are handled.
    m_prepare->setInterval(0);
    connect(m_prepare, &QTimer::timeout, this, &TFPr::prepareMore);
    m_thumbTimer = new QTimer(this);
    m_thumbTimer->setInterval(0);
    connect(m_thumbTimer, &QTimer::timeout, this, &TFPr::drawThumbnails);

    resize(800, 600);
    setWindowState(windowState() | Qt::WindowMaximized);
}

TFPr::~TFPr() = default;

QString TFPr::ReportKey()
{
    const QString key = ReadSetting(QString(), QStringLiteral("ReportKey"));
    // A ReportKey setting replaces the built-in key. Files and resources scrambled with one key
    // read back only with that same key.
    return key.isEmpty() ? QString::fromLatin1(DefaultReportKey) : key;
}

void TFPr::exec(const QString &fileName, bool print)
{
    // An empty name does nothing. Any other name runs with command "p" to print or "v" to preview.
    if (!fileName.isEmpty())
        exec(fileName, print ? QStringLiteral("p") : QStringLiteral("v"), QString());
}

void TFPr::exec(const QString &reportName, const QString &command, const QString &)
{
    if (reportName.isEmpty())
        return;
    QString name = reportName;
    // A name with no extension gets ".fr3".
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".fr3");
    const QString full = ResolvePath(name, ReportPath);
    // A file on disk is preferred over a resource unless EditReport is negative. The load is
    // skipped when the path equals the one loaded last, so the same report is not read twice in a
    // row.
    if (EditReport >= 0 && QFileInfo::exists(full)) {
        if (full != LastReport) {
            QString error;
            if (!m_report->LoadFromFile(full, error)) {
                // After a failed load the cache is cleared, so the next call with the same path
                // tries the file again.
                LastReport.clear();
                ShowError(error);
                return;
            }
        }
        run(m_report.get(), command);
        LastReport = full;
        return;
    }
    // Without a file, the resource of that name is tried. The comparison with LastReport comes
    // first, so a report already loaded runs again without another load.
    if (full == LastReport || LoadFromRes(name)) {
        run(m_report.get(), command);
        LastReport = full;
        return;
    }
    ShowError(Translate(QStringLiteral("TFPr.e_repnotfound"), QStringLiteral("Report nicht gefunden!")) + QStringLiteral("/n")
              + MessagePath(reportName));
}

void TFPr::exec(TfrxReport *report, bool print)
{
    exec(report, print ? QStringLiteral("p") : QStringLiteral("v"), QString());
}

void TFPr::exec(TfrxReport *report, const QString &command, const QString &)
{
    // A null report is ignored.
    if (report)
        run(report, command);
}

bool TFPr::LoadFromRes(const QString &name, TfrxReport *report)
{
    if (!report)
        report = m_report.get();
    report->FileName.clear();
    QString res = name;
    // Resource names use "_" for "." and "x" for "*".
    res.replace(QLatin1Char('.'), QLatin1Char('_')).replace(QLatin1Char('*'), QLatin1Char('x'));
    const QByteArray bytes = ResourceBytes(res);
    // Anything shorter than the five bytes of "<?xml" is not accepted as a report.
    if (bytes.size() < 5)
        return false;
    QString error;
    // XML is loaded as it is, and anything else is unscrambled first. The loader's error text is
    // not passed on; only the result is.
    if (bytes.startsWith("<?xml"))
        return report->LoadFromBytes(bytes, error);
    QBuffer in;
    in.setData(bytes);
    QBuffer out;
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite) || !DecodeRep(&in, &out))
        return false;
    return report->LoadFromBytes(out.data(), error);
}

bool TFPr::DecodeRep(QIODevice *in, QIODevice *out)
{
    // Bytes are widened one to one (Latin-1), so that every byte comes back unchanged.
    const QString text = ScrambleText(QString::fromLatin1(in->readAll()), ReportKey());
    // Each character stays within 0 to 255 after the scramble, so toLatin1 writes exactly one byte
    // for each byte read. The rewind lets the caller read the output from its start.
    out->write(text.toLatin1());
    out->seek(0);
    return true;
}

bool TFPr::SaveRep(const QString &name, const QString &fileName)
{
    // Names with "*" are refused.
    if (name.contains(QLatin1Char('*')))
        return false;
    QString file = fileName.isEmpty() ? name : fileName;
    const QString res = QString(name).replace(QLatin1Char('.'), QLatin1Char('_'));
    // A target given in resource form, such as "list_fr3", is saved as "list.fr3". The resource
    // itself is looked up with "_" in place of every ".".
    file.replace(QLatin1String("_fr3"), QLatin1String(".fr3"));
    const QByteArray bytes = ResourceBytes(res);
    if (bytes.isEmpty())
        return false;
    try {
        WriteFileBytes(ResolvePath(file, ReportPath), bytes);
    } catch (const DbError &) {
        return false;
    }
    return true;
}

int TFPr::SaveAllRep(const QString &folder, int mode, const QString &reportList)
{
    // The list names one report per line. Empty lines, lines with "*" and lines with ";" are
    // skipped.
    const QString list = ResourceText(QStringLiteral("_reports"));
    if (list.isEmpty())
        return 0;
    const QString dir = ResolveFolder(folder, ReportPath, false);
    QDir().mkpath(dir);
    int count = 0;
    for (QString line : list.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.contains(QLatin1Char('*')) || line.contains(QLatin1Char(';')))
            continue;
        // A non-empty reportList limits the copy to the names InList finds in it.
        if (!reportList.isEmpty() && !InList(line, reportList))
            continue;
        const QString target = ResolvePath(line, dir);
        if (QFileInfo::exists(target)) {
            // Mode 0 keeps existing files. Mode 1 asks about each one, and any other mode
            // overwrites them.
            if (mode == 0)
                continue;
            if (mode == 1) {
                MessageTexts texts;
                texts.ok = QStringLiteral("Ja, alle");
                const int answer = Dialogs().messageBox(
                    Translate(QStringLiteral("q_overwrite_rep"), QStringLiteral("Report überschreiben?")) + QLatin1Char('\n') + target,
                    MsgType::Confirmation, mbYes | mbNo | mbCancel | mbOK, texts);
                // Cancel stops the whole copy, and OK ("Ja, alle") switches to overwriting every
                // later file without asking. Yes overwrites this one file, and any other answer
                // skips it.
                if (answer == mrCancel)
                    break;
                if (answer == mrOk)
                    mode = 2;
                else if (answer != mrYes)
                    continue;
            }
        }
        if (SaveResourceToFile(line, target))
            ++count;
    }
    // The count covers only the files actually written.
    return count;
}

double TFPr::getPt(double millimetres)
{
    // The factor is 96 / 25.4, pixels per millimetre at 96 dpi. For example, 10 mm gives 37.8.
    return millimetres * 3.77953;
}

void TFPr::setPrinter()
{
    try {
        const QString name = QPrinterInfo::defaultPrinterName();
        // Only a printer with native output gets the system default. PDF output keeps its setup,
        // and any exception while asking is swallowed.
        if (!name.isEmpty() && m_printer->outputFormat() == QPrinter::NativeFormat)
            m_printer->setPrinterName(name);
    } catch (...) {
    }
}

void TFPr::com(const QString &, bool) {}

void TFPr::Init()
{
    show();
}

void TFPr::run(TfrxReport *report, QString command)
{
    manuell = false;
    FRDatum = FRDatumE = QDateTime::currentDateTime();
    // With printing disabled, both print and export are greyed out, and a "p" command falls back
    // to the preview.
    btPrint->setEnabled(!PrintDisabled);
    btSave->setEnabled(!PrintDisabled);
    // The check compares the exact text "p", so only a lower-case "p" is affected.
    if (PrintDisabled && command == u"p")
        command.clear();
    // Page layout and thumbnail drawing for the previous report must stop before FR changes,
    // because both timers work on FR->Pages().
    stopPreparing();
    FR = report;
    if (!FR->Data)
        FR->Data = frep;
    // TempTitle beats Title, and it applies to one run only because it is cleared here.
    if (!Title.isEmpty())
        FR->Name = Title;
    if (!TempTitle.isEmpty()) {
        FR->Name = TempTitle;
        TempTitle.clear();
    }
    if (FR->Name.isEmpty())
        FR->Name = Prog().AppTitle;
    btEdit->setToolTip(QStringLiteral("Edit Report:\r\n") + FR->FileName);
    setPrinter();
    // "p" prints and "e" asks for an export file. Both lay the report out fully at once, with no
    // preview window. Copies goes back to 0 so the next run prints one copy unless set again.
    if (command == u"p" || command == u"e") {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FR->Prepare();
        QApplication::restoreOverrideCursor();
        if (command == u"p")
            printPages(false);
        else
            btSaveClick();
        Copies = 0;
        return;
    }
    // The preview lets go of the old pages before the report is started again.
    Blatt->setEngine(nullptr);
    Progress->setValue(0);
    Progress->hide();
    showPreview();
}

void TFPr::showPreview()
{
    // Page one is shown as soon as it is laid out; the rest follows while the window is open.
    FR->Start();
    FR->Pages().step();
    Blatt->setEngine(&FR->Pages());
    if (!FR->Pages().finished())
        m_prepare->start();
    const bool fileExists = !FR->FileName.isEmpty() && QFileInfo::exists(FR->FileName);
    // The edit entry's visibility follows EditReport as described in the constructor.
    m_editAction->setVisible(EditReport > 0 || (EditReport == 0 && fileExists));
    btEdit->setEnabled(!FR->FileName.isEmpty());
    Thumbs->setVisible(btThumbNail->isChecked());
    clearThumbnails();
    pagesReady();
    Blatt->setFocus();
    if (Modal) {
        // A modal window blocks here until it closes. The page label is then updated only after
        // that.
        QDialog::exec();
    } else {
        show();
        raise();
        activateWindow();
    }
    updatePageLabel();
}

void TFPr::prepareMore()
{
    QElapsedTimer t;
    t.start();
    Report::Engine &e = FR->Pages();
    // Each tick lays out pages for about 40 ms, then hands control back to the event loop.
    // pagesReady stops the timer once the last page is done.
    while (!e.finished() && t.elapsed() < 40)
        e.step();
    pagesReady();
}

void TFPr::prepareUpTo(int page)
{
    Report::Engine &e = FR->Pages();
    // A page already laid out returns at once. Otherwise pages are laid out without a break, with
    // the wait cursor showing, until the page exists or the report ends.
    if (e.finished() || e.finishedCount() >= page)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    while (!e.finished() && e.finishedCount() < page)
        e.step();
    QApplication::restoreOverrideCursor();
    pagesReady();
}

void TFPr::pagesReady()
{
    const Report::Engine &e = FR->Pages();
    // The preview is told whether the page count is final.
    Blatt->pagesChanged(e.finished());
    if (e.finished()) {
        m_prepare->stop();
        StatusBar->clearMessage();
    } else {
        // While pages are still coming, the status bar shows how many are ready.
        StatusBar->showMessage(QStringLiteral("Seiten werden vorbereitet: %1").arg(Blatt->pageCount()));
    }
    if (btThumbNail->isChecked())
        fillThumbnails();
    updatePageLabel();
}

void TFPr::goToPage(int page)
{
    if (!FR)
        return;
    // The page is laid out first, so the preview can move to it.
    prepareUpTo(page);
    Blatt->setCurrentPage(page);
    updatePageLabel();
}

void TFPr::stopPreparing()
{
    m_prepare->stop();
    m_thumbTimer->stop();
    StatusBar->clearMessage();
}

void TFPr::updatePageLabel()
{
    const int pages = Blatt->pageCount();
    const bool more = FR && !FR->Pages().finished();
    // Example: "3 / 12…" while more pages are being prepared, and "3 / 12" once they are all done.
    lPage->setText(QStringLiteral("%1 / %2%3").arg(Blatt->currentPage()).arg(pages).arg(more ? QStringLiteral("…") : QString()));
    if (Thumbs->isVisible() && Blatt->currentPage() > 0 && Thumbs->currentRow() != Blatt->currentPage() - 1) {
        // The blocker keeps the row change from firing currentRowChanged, which would set the page
        // again.
        const QSignalBlocker block(Thumbs);
        Thumbs->setCurrentRow(Blatt->currentPage() - 1);
    }
}

void TFPr::clearThumbnails()
{
    m_thumbTimer->stop();
    Thumbs->clear();
    m_thumbsDrawn = 0;
    m_thumbSize = QSize();
}

void TFPr::fillThumbnails()
{
    // Thumbnails need a report to measure pages against.
    if (!FR)
        return;
    // One entry per page laid out so far; more come as preparing goes on. An entry shows a blank
    // page of the picture's size until its picture is drawn.
    const int n = Blatt->pageCount();
    if (n > 0) {
        const QSizeF page = FR->Pages().pages().front().size;
        // Every thumbnail takes the first page's shape, fitted into the thumbnail box. Example: a
        // page of 595 by 842 gives min(100/595, 140/842), about 0.166, and so a 99 by 140 picture.
        const double scale = qMin(ThumbBox.width() / page.width(), ThumbBox.height() / page.height());
        const QSize size(qMax(1, qRound(page.width() * scale)), qMax(1, qRound(page.height() * scale)));
        // When the size changes, each existing picture becomes the new blank and its drawn mark is
        // cleared. The grid also gets new cells, so every picture is drawn again at the new size.
        if (size != m_thumbSize) {
            m_thumbSize = size;
            const double dpr = Thumbs->devicePixelRatioF();
            QImage blank(size * dpr, QImage::Format_RGB32);
            blank.setDevicePixelRatio(dpr);
            blank.fill(Qt::white);
            m_thumbBlank = QIcon(QPixmap::fromImage(withEdge(blank)));
            const int margin = 2 * Thumbs->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Thumbs) + 8;
            Thumbs->setGridSize(QSize(ThumbBox.width() + margin, size.height() + Thumbs->fontMetrics().height() + margin));
            for (int i = 0; i < Thumbs->count(); ++i) {
                Thumbs->item(i)->setIcon(m_thumbBlank);
                Thumbs->item(i)->setData(Qt::UserRole, QVariant());
            }
            m_thumbsDrawn = 0;
        }
    }
    // A run with fewer pages than before drops the extra rows. Each dropped row that held a
    // picture is taken off the drawn count.
    while (Thumbs->count() > n) {
        QListWidgetItem *item = Thumbs->takeItem(Thumbs->count() - 1);
        m_thumbsDrawn -= item->data(Qt::UserRole).isValid();
        delete item;
    }
    // New rows start with the blank and the page number as their label.
    for (int i = Thumbs->count(); i < n; ++i)
        new QListWidgetItem(m_thumbBlank, QString::number(i + 1), Thumbs);
    if (!m_thumbTimer->isActive())
        m_thumbTimer->start();
}

void TFPr::drawThumbnails()
{
    // Pictures are drawn a few at a time, those in view first, so the window stays responsive.
    // A picture remembers the page total it shows: once the last page is laid out, those drawn
    // earlier are drawn again. The pictures kept are bounded: those farthest from the view go
    // back to the blank page when the budget is spent, and are drawn again when scrolled to.
    const Report::Engine &e = FR->Pages();
    // Drawing covers only rows that also exist as pages in the preview.
    const int n = qMin(Thumbs->count(), Blatt->pageCount());
    if (n == 0 || !m_thumbSize.isValid()) {
        m_thumbTimer->stop();
        return;
    }
    // 0 stands for "total not known yet". Once layout ends, every picture stored with 0 differs
    // from the real count and is drawn again.
    const int total = e.finished() ? e.pageCount() : 0;
    const double dpr = Thumbs->devicePixelRatioF();
    // Bytes per picture at 32 bits per pixel. Example: 99 by 140 at ratio 1 is 55,440 bytes, so
    // 1,210 pictures fit the 64 MiB. At ratio 2 it is 221,760 bytes, so 302 fit.
    const qint64 bytes = qMax<qint64>(1, qint64(m_thumbSize.width() * dpr) * qint64(m_thumbSize.height() * dpr) * 4);
    // At least one picture is kept, and never more than there are rows.
    const int keep = int(qBound<qint64>(1, m_thumbBudget / bytes, qint64(n)));
    // Rows by their distance from the view: the rows in view, then alternately below and above.
    const QModelIndex top = Thumbs->indexAt(QPoint(Thumbs->viewport()->width() / 2, 1));
    // The row under the top middle of the list is the first one in view. With no row there, the
    // current row is used, clamped into range.
    const int first = top.isValid() ? top.row() : qBound(0, Thumbs->currentRow(), n - 1);
    // One row is added for a cell cut off at the bottom. Example: a 600 pixel view with 180 pixel
    // cells gives 600 / 180 + 1 = 4 rows.
    const int inView = qMax(1, Thumbs->viewport()->height() / qMax(1, Thumbs->gridSize().height()) + 1);
    std::vector<int> order;
    order.reserve(size_t(keep));
    for (int r = first; r < qMin(n, first + inView) && int(order.size()) < keep; ++r)
        order.push_back(r);
    // With first 10 and 4 rows in view, the order runs 10, 11, 12, 13, then 14, 9, 15, 8 and so
    // on. It ends when keep rows are listed or both ends are reached.
    for (int d = 0; int(order.size()) < keep; ++d) {
        const int below = first + inView + d, above = first - 1 - d;
        if (below >= n && above < 0)
            break;
        if (below < n)
            order.push_back(below);
        if (above >= 0 && int(order.size()) < keep)
            order.push_back(above);
    }
    int drawn = 0;
    for (int i : order) {
        // At most four pictures are drawn per tick.
        if (drawn >= 4)
            break;
        QListWidgetItem *item = Thumbs->item(i);
        const QVariant shows = item->data(Qt::UserRole);
        // A picture already showing the current total is skipped.
        if (shows.isValid() && shows.toInt() == total)
            continue;
        // The resolution is chosen from the thumbnail's device pixel width over the page width,
        // relative to 96. Example: width 99 at ratio 1 on a page 595 wide gives 96 × 99 / 595,
        // about 16.
        const double dpi = 96.0 * m_thumbSize.width() * dpr / e.pages()[size_t(i)].size.width();
        QImage img = e.pageImage(i, dpi);
        img.setDevicePixelRatio(dpr);
        item->setIcon(QIcon(QPixmap::fromImage(withEdge(img))));
        // Only a row that had no picture before adds to the count. A redraw replaces a picture in
        // place.
        m_thumbsDrawn += !shows.isValid();
        item->setData(Qt::UserRole, total);
        ++drawn;
    }
    if (m_thumbsDrawn > keep) {
        // Over the budget: the pictures farthest from the view go first, in the order's own terms,
        // so that a picture dropped now is never one to be drawn again next.
        std::vector<int> rank(size_t(Thumbs->count()), std::numeric_limits<int>::max());
        for (size_t k = 0; k < order.size(); ++k)
            rank[size_t(order[k])] = int(k);
        // Rows in view have distance 0. Rows above or below are counted from the nearest edge of
        // the view.
        auto distance = [&](int row) { return row < first ? first - row : qMax(0, row - (first + inView - 1)); };
        std::vector<int> drop;
        for (int i = 0; i < Thumbs->count(); ++i)
            if (Thumbs->item(i)->data(Qt::UserRole).isValid())
                drop.push_back(i);
        std::sort(drop.begin(), drop.end(), [&](int a, int b) {
            // Rows missing from the order have the largest rank and go first. Among those, the
            // rows farther from the view go first.
            return rank[size_t(a)] != rank[size_t(b)] ? rank[size_t(a)] > rank[size_t(b)] : distance(a) > distance(b);
        });
        for (size_t k = 0; k < drop.size() && m_thumbsDrawn > keep; ++k) {
            QListWidgetItem *item = Thumbs->item(drop[k]);
            item->setIcon(m_thumbBlank);
            item->setData(Qt::UserRole, QVariant());
            --m_thumbsDrawn;
        }
    }
    // A tick that draws nothing means every row in the order is current, so the timer stops.
    // Scrolling or new pages start it again.
    if (drawn == 0)
        m_thumbTimer->stop();
}

void TFPr::btGoToClick()
{
    QString answer;
    if (!Dialogs().inputQuery(Translate(QStringLiteral("TFPr.q_page"), QStringLiteral("Zu welcher Seite?")),
                              Translate(QStringLiteral("TFPr.q_page_no"), QStringLiteral("Bitte Seitenzahl eingeben")), answer))
        return;
    bool ok = false;
    const int page = answer.trimmed().toInt(&ok);
    // Input that is not a number is ignored, and pages below 1 become 1.
    if (!ok)
        return;
    goToPage(qMax(1, page));
}

void TFPr::printPages(bool withDialog)
{
    QPrinter &printer = *m_printer;
    printer.setCopyCount(qMax(1, Copies));
    printer.setDocName(FR->Name);
    printer.setFullPage(true);
    Report::Engine &e = FR->Pages();
    // Every page is laid out before the range is known.
    e.finish();
    if (e.pageCount() == 0)
        return;
    // Clearing the range keeps the dialog from showing the range of the last print.
    printer.setFromTo(0, 0);
    if (withDialog && !Dialogs().printDialog(printer))
        return;
    int from = 1, to = e.pageCount();
    // Without a page range, every page prints. Example: from 5 to 3 in a 10-page report prints
    // page 5 only, and from 5 to 20 prints pages 5 to 10.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = qMax(1, printer.fromPage());
        to = qMin(e.pageCount(), qMax(from, printer.toPage()));
    }
    auto layoutOf = [&](int i) {
        const Report::PreparedPage &pg = e.pages()[size_t(i)];
        return QPageLayout(QPageSize(QSizeF(pg.paperWidthMm, pg.paperHeightMm), QPageSize::Millimeter),
                           QPageLayout::Portrait, QMarginsF());
    };
    // The first page's layout must be set before begin. Each later page gets its own paper size
    // before newPage.
    printer.setPageLayout(layoutOf(from - 1));
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowError(QStringLiteral("Der Drucker kann nicht angesprochen werden."));
        return;
    }
    // The pages paint in units of 1/96 inch, so at 600 dpi the painter is scaled by 6.25.
    const double scale = printer.resolution() / 96.0;
    for (int i = from - 1; i < to; ++i) {
        if (i > from - 1) {
            printer.setPageLayout(layoutOf(i));
            printer.newPage();
        }
        painter.save();
        painter.scale(scale, scale);
        e.paintPage(painter, i);
        painter.restore();
    }
    painter.end();
    // Printing finished the layout, so the preview and label are brought up to date.
    pagesReady();
}

void TFPr::btPrintClick()
{
    if (!btPrint->isEnabled())
        return;
    printPages(true);
    // Copies applies to this one print only.
    Copies = 0;
}

void TFPr::btSetupClick()
{
    Dialogs().pageSetup(*m_printer);
    setPrinter();
}

void TFPr::btEditClick()
{
    if (!FR || FR->FileName.isEmpty()) {
        ShowError(Translate(QStringLiteral("TFPr.e_repnotfound"), QStringLiteral("Report nicht gefunden!")));
        return;
    }
    // The designer edits the report file, and only an accepted dialog reloads it.
    TReportDesigner designer(FR->FileName, this);
    if (designer.exec() != QDialog::Accepted)
        return;
    // The file changed: load it again and show it afresh.
    QString error;
    if (!FR->LoadFromFile(FR->FileName, error)) {
        ShowError(error);
        return;
    }
    // The reload starts over as showPreview does, but the window is already shown.
    stopPreparing();
    Blatt->setEngine(nullptr);
    FR->Start();
    FR->Pages().step();
    Blatt->setEngine(&FR->Pages());
    if (!FR->Pages().finished())
        m_prepare->start();
    clearThumbnails();
    pagesReady();
}

void TFPr::btSaveClick()
{
    if (!btSave->isEnabled() || !FR)
        return;
    // The proposed name is the report name, an underscore and the run's start time in the form
    // yyyyMMdd_hhmmss.
    const QString proposed = FR->Name + QLatin1Char('_') + FRDatum.toString(QStringLiteral("yyyyMMdd_hhmmss"));
    int filterIndex = 1;
    QString name = Dialogs().saveFileNameWithFilter(QStringLiteral("Speichern unter"), proposed, SaveFilter, filterIndex);
    if (name.isEmpty())
        return;
    QString ext = QFileInfo(name).suffix().toLower();
    if (QFileInfo(name).suffix().isEmpty()) {
        // The selected filter entry gives the extension: its pattern up to the first ";".
        const QStringList parts = SaveFilter.split(QLatin1Char('|'));
        // The filter index counts from 1, and the pattern of entry k is part (k - 1) × 2 + 1.
        // Example: entry 4 gives "*.htm;*.html", then "*.htm", then "htm".
        const QString pattern = parts.value((filterIndex - 1) * 2 + 1).section(QLatin1Char(';'), 0, 0);
        ext = pattern.section(QLatin1Char('.'), 1).toLower();
        name += QLatin1Char('.') + ext;
    }
    // Pictures take one file per page: name, name_2, name_3 ... Any of them that exists is
    // named in the one question asked before anything is written.
    QStringList targets{name};
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"gif" || ext == u"bmp") {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The file names of the pages depend on the page count, so every page is laid out first.
        FR->Pages().finish();
        QApplication::restoreOverrideCursor();
        pagesReady();
        targets = Report::ImageFileNames(name, FR->Pages().pageCount());
    }
    QStringList existing;
    for (const QString &target : targets)
        if (QFileInfo::exists(target))
            existing << target;
    if (!existing.isEmpty()) {
        QString question = Translate(QStringLiteral("q_overwrite_file"), QStringLiteral("Datei überschreiben?"));
        // With several targets, up to ten existing names are listed, followed by a count of the
        // rest.
        if (targets.size() > 1) {
            constexpr int Shown = 10;
            question += QLatin1Char('\n') + QStringList(existing.mid(0, Shown)).join(QLatin1Char('\n'));
            if (existing.size() > Shown)
                question += QStringLiteral("\n… und %1 weitere").arg(existing.size() - Shown);
        }
        if (!AskYesNo(question))
            return;
    }
    exportTo(name, ext);
}

bool TFPr::exportTo(const QString &fileName, const QString &ext)
{
    static const QStringList known = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("bmp"),
                                      QStringLiteral("pdf"), QStringLiteral("rtf"), QStringLiteral("xls"), QStringLiteral("htm"),
                                      QStringLiteral("html"), QStringLiteral("txt")};
    // An extension not in the list is reported, and nothing is written.
    if (!known.contains(ext)) {
        // The extension as it is written, with its dot: "Format nicht definiert (.doc)!".
        ShowError(Translate(QStringLiteral("TFPr.e_not_format"), QStringLiteral("Format nicht definiert")) + QStringLiteral(" (.")
                  + ext + QStringLiteral(")!"));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Report::Engine &e = FR->Pages();
    // Every export covers all pages, so layout is finished first.
    e.finish();
    Report::ExportInfo info{FR->Name, Prog().AppTitle, CreatorText(), Prog().Owner};
    QString error, note;
    bool ok = false;
    if (ext == u"jpg" || ext == u"jpeg")
        ok = Report::ExportImages(e, fileName, QStringLiteral("JPEG"), error, 150, &note);
    else if (ext == u"gif")
        ok = Report::ExportImages(e, fileName, QStringLiteral("GIF"), error, 150, &note);
    else if (ext == u"bmp")
        ok = Report::ExportImages(e, fileName, QStringLiteral("BMP"), error, 150, &note);
    else if (ext == u"pdf")
        ok = Report::ExportPdf(e, fileName, info, error);
    else if (ext == u"rtf")
        ok = Report::ExportRtf(e, fileName, info, error);
    else if (ext == u"xls")
        ok = ExportReportXls(e, fileName, error);
    else if (ext == u"htm" || ext == u"html")
        ok = Report::ExportHtml(e, fileName, info, error);
    else
        ok = Report::ExportText(e, fileName, error);
    QApplication::restoreOverrideCursor();
    pagesReady();
    if (!ok)
        ShowError(error);
    else if (!note.isEmpty())
        MessageByKind(note, QStringLiteral("i"));
    return ok;
}

void TFPr::handleKey(QKeyEvent *event)
{
    const QString t = event->text();
    switch (event->key()) {
    // Named keys are handled before the typed text.
    case Qt::Key_Escape: close(); return;
    case Qt::Key_PageUp: btPrior->click(); return;
    case Qt::Key_PageDown: btNext->click(); return;
    case Qt::Key_End: btLast->click(); return;
    case Qt::Key_Home: btFirst->click(); return;
    default: break;
    }
    if (t == u"+" || t == u">")
        eZoom->stepUp();
    else if (t == u"-" || t == u"<")
        eZoom->stepDown();
    else if (t.compare(u"d", Qt::CaseInsensitive) == 0 || t.compare(u"p", Qt::CaseInsensitive) == 0)
        btPrintClick();
    else if (t.compare(u"e", Qt::CaseInsensitive) == 0 || t.compare(u"s", Qt::CaseInsensitive) == 0)
        btSaveClick();
    else if (t.compare(u"g", Qt::CaseInsensitive) == 0)
        btGoToClick();
    else
        event->ignore();
}

void TFPr::keyPressEvent(QKeyEvent *event)
{
    // The event is accepted first so that handleKey needs to mark only keys it does not handle.
    event->accept();
    handleKey(event);
}

bool TFPr::eventFilter(QObject *watched, QEvent *event)
{
    // The window sees the preview's keys first.
    if (watched == Blatt && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        key->accept();
        handleKey(key);
        // The result passes on whether handleKey kept the key. Only unhandled keys reach the
        // preview.
        return key->isAccepted();
    }
    return QDialog::eventFilter(watched, event);
}

void TFPr::closeEvent(QCloseEvent *event)
{
    // Both timers stop, so no more pages are laid out or pictures drawn after the window closes.
    stopPreparing();
    QDialog::closeEvent(event);
}

void TFPr::done(int result)
{
    // Ending a modal exec goes through done, which does not pass through closeEvent. The timers
    // are stopped here as well.
    stopPreparing();
    QDialog::done(result);
}
