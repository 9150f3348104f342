// The data tools pages "Dokument" and "SQL", and the export and import of records to files.
#include "grid/dbtool.h"

#include "grid/dbtool_p.h"

#include "common/fileio.h"
#include "common/showerrors.h"
#include "common/messages.h"
#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlconnection.h"
#include "platform/db/sqltext.h"
#include "platform/error.h"
#include "report/printlines.h"
#include "toolkit/copypaste.h"
#include "toolkit/exportimport.h"
#include "toolkit/fieldlist.h"
#include "toolkit/recordcommand.h"
#include "toolkit/recordtext.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace dbtool;

namespace {

// DBExport reads the pattern of the chosen filter. It takes that pattern's first ";" entry and
// uses the text after its first dot as the extension: "*.csv" gives "csv".
const QString ExportFilter = QStringLiteral("Textdatei (txt)|*.txt|Datei (csv)|*.csv|HTML (htm)|*.htm|XML (xml)|*.xml");
// One entry whose two patterns are separated by ";".
const QString ImportFilter = QStringLiteral("Textdatei (txt,csv)|*.txt;*.csv");

// Why a file cannot be imported as record text, or empty when it can.
QString unreadableImport(const QByteArray &bytes, const QStringList &lines)
{
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("Die Datei ist leer.");
    // Record text never holds NUL bytes; other control bytes in numbers show a binary file.
    int control = 0;
    // Only the first 4096 bytes are scanned, so a large file costs no more than a small one.
    const qsizetype probe = std::min<qsizetype>(bytes.size(), 4096);
    for (qsizetype i = 0; i < probe; ++i) {
        const uchar c = uchar(bytes.at(i));
        if (c == 0)
            return QStringLiteral("Die Datei ist keine Textdatei.");
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f')
            ++control;
    }
    // More than a tenth of the probe rejects the file. With a 4096-byte probe, 410 control bytes
    // give 4100 > 4096 and fail, while 409 give 4090 and pass.
    if (control * 10 > probe)
        return QStringLiteral("Die Datei ist keine Textdatei.");
    // Counting starts at index 1 to skip the heading line; blank lines are not records.
    int records = 0;
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines.at(i).trimmed().isEmpty())
            ++records;
    if (records == 0)
        return QStringLiteral("Die Datei enthält nur die Kopfzeile, keine Datensätze.");
    return QString();
}

} // namespace

void TdbTool::buildDocumentPages()
{
    tabDok = newPage(Pages, QStringLiteral("Dokument"), 628, 356);
    tabDok->setObjectName(QStringLiteral("tabDok"));
    {
        auto *box = new QVBoxLayout(tabDok);
        auto *top = new QHBoxLayout;
        top->addWidget(new QLabel(QStringLiteral("Titel"), tabDok));
        eDokTit = new QLineEdit(tabDok);
        eDokTit->setObjectName(QStringLiteral("eDokTit"));
        top->addWidget(eDokTit, 1);
        box->addLayout(top);
        lDok = new QListWidget(tabDok);
        lDok->setObjectName(QStringLiteral("lDok"));
        // The style hint and fixed pitch make Qt fall back to another monospaced font when Courier
        // New is missing. The column layout of the generated listings depends on this.
        QFont mono(QStringLiteral("Courier New"));
        mono.setStyleHint(QFont::Monospace);
        mono.setFixedPitch(true);
        lDok->setFont(mono);
        // Every line has the same height in a fixed font, so the list can skip measuring each
        // item, which matters for long documents.
        lDok->setUniformItemSizes(true);
        box->addWidget(lDok, 1);
        auto *row = new QHBoxLayout;
        btDokPrint = button(QStringLiteral("&Drucken"), tabDok, QStringLiteral("btDokPrint"));
        btDokCopy = button(QStringLiteral("&Copy"), tabDok, QStringLiteral("btDokCopy"));
        btDokSave = button(QStringLiteral("&Speichern.."), tabDok, QStringLiteral("btDokSave"));
        auto *cancel = button(QStringLiteral("Abbrechen"), tabDok, QStringLiteral("btDokCancel"));
        for (QPushButton *b : {btDokPrint, btDokCopy, btDokSave})
            row->addWidget(b);
        row->addStretch(1);
        row->addWidget(cancel);
        box->addLayout(row);
        connect(btDokPrint, &QPushButton::clicked, this, &TdbTool::dokPrint);
        connect(btDokCopy, &QPushButton::clicked, this, &TdbTool::dokCopy);
        connect(btDokSave, &QPushButton::clicked, this, &TdbTool::dokSave);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    tabSQL = newPage(Pages, QStringLiteral("SQL"), 646, 346);
    tabSQL->setObjectName(QStringLiteral("tabSQL"));
    {
        auto *box = new QVBoxLayout(tabSQL);
        mSQL = new QPlainTextEdit(tabSQL);
        mSQL->setObjectName(QStringLiteral("mSQL"));
        box->addWidget(mSQL, 1);
        auto *row = new QHBoxLayout;
        btSqlLoad = button(QStringLiteral("&Laden.."), tabSQL, QStringLiteral("btSqlLoad"));
        btSqlSave = button(QStringLiteral("&Speichern.."), tabSQL, QStringLiteral("btSqlSave"));
        btSqlRun = button(QStringLiteral("&Ausführen"), tabSQL, QStringLiteral("btSqlRun"));
        btSqlOk = button(QStringLiteral("OK"), tabSQL, QStringLiteral("btSqlOk"));
        // Return typed into mSQL stays a line break, because the plain text edit consumes it and
        // the event filter only watches combo box editors.
        markDefault(btSqlOk);
        auto *cancel = button(QStringLiteral("Abbrechen"), tabSQL, QStringLiteral("btSqlCancel"));
        for (QPushButton *b : {btSqlLoad, btSqlSave, btSqlRun})
            row->addWidget(b);
        row->addStretch(1);
        row->addWidget(btSqlOk);
        row->addWidget(cancel);
        box->addLayout(row);
        connect(btSqlLoad, &QPushButton::clicked, this, &TdbTool::sqlLoad);
        connect(btSqlSave, &QPushButton::clicked, this, &TdbTool::sqlSave);
        connect(btSqlRun, &QPushButton::clicked, this, &TdbTool::sqlRun);
        // Ok is the only way a caller can tell OK from Cancel here, since SQL's return value
        // reports a file load.
        connect(btSqlOk, &QPushButton::clicked, this, [this] {
            Ok = true;
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
}

// --- Dokument

bool TdbTool::Dok(DataSet *ds, const QString &kind, const QString &fieldList)
{
    // The kind is lower-cased, so "L" and "l" choose the same listing. Fields carries the field
    // list into dokFill.
    showPage(tabDok, true);
    bind(ds);
    Fields = fieldList;
    lDok->clear();
    dokFill(kind.toLower());
    runPage();
    return false;
}

// Nothing is bound here, so the dataset bound by an earlier operation stays in DBx.
bool TdbTool::Dok(const QStringList &lines)
{
    showPage(tabDok, true);
    lDok->clear();
    lDok->addItems(lines);
    runPage();
    return false;
}

bool TdbTool::Dok(const QString &text)
{
    return Dok(TextToLines(text));
}

// Kind "err" ignores the dataset. Every other kind gives an empty page without one, and so does an
// unknown kind. "rep" concatenates three field descriptions.
void TdbTool::dokFill(const QString &kind)
{
    DataSet *ds = data();
    QStringList lines;
    ShowErrors([&] {
        if (kind == QLatin1String("err")) {
            lines = ErrorLines;
        } else if (!ds) {
            // the other kinds all read the dataset
        } else if (kind == QLatin1String("l")) {
            ListRecords(ds, lines, Fields, 90);
        } else if (kind == QLatin1String("recdok")) {
            DescribeFields(ds, lines, QStringLiteral("doc"));
        } else if (kind == QLatin1String("rep")) {
            DescribeFields(ds, lines, QStringLiteral("doc"));
            DescribeFields(ds, lines, QString());
            DescribeFields(ds, lines, QStringLiteral("crea"));
        } else if (kind == QLatin1String("csv")) {
            // Semicolon-separated text with the chosen fields.
            ExportText(ds, lines, Fields, 0, QStringLiteral(";"));
        } else if (kind == QLatin1String("htmltab")) {
            lines << QStringLiteral("<html><body>");
            ExportHtml(ds, lines, Fields);
            lines << QStringLiteral("</body></html>");
        }
    });
    lDok->addItems(lines);
}

QStringList TdbTool::DokLines() const
{
    QStringList lines;
    for (int i = 0; i < lDok->count(); ++i)
        lines << lDok->item(i)->text();
    return lines;
}

void TdbTool::dokPrint()
{
    const QStringList lines = DokLines();
    if (AskYesNo(QString::number(lines.size()) + QLatin1Char(' ')
                 + Translate(QStringLiteral("TdbTool.q_print_lines"), QStringLiteral("Zeilen drucken?"))))
        PrintLines(lines, eDokTit->text(), QStringLiteral("C"), 8, 0);
}

// Every line ends with "\n", the last one included.
void TdbTool::dokCopy()
{
    QString text;
    for (const QString &line : DokLines())
        text += line + QLatin1Char('\n');
    QApplication::clipboard()->setText(text);
    MessageByKind(Translate(QStringLiteral("i_copy"), QStringLiteral("Kopiert")), QStringLiteral("i"));
}

void TdbTool::dokSave()
{
    const QString name = chooseSaveFile(QStringLiteral("Speichern"), TextFilter, QStringLiteral("txt"));
    if (!name.isEmpty())
        saveLines(DokLines(), name);
}

// --- SQL

bool TdbTool::SQL(const QString &text)
{
    // SQL returns Resu, which only a successful sqlLoad sets. FileName is cleared so that
    // afterwards it names only a file loaded during this run.
    Resu = Ok = false;
    FileName.clear();
    showPage(tabSQL, true);
    // The run button is set after showPage, so the SQL page's visibility follows this call's
    // connection.
    btSqlRun->setVisible(Connection != nullptr);
    mSQL->setPlainText(text);
    runPage();
    return Resu;
}

QString TdbTool::SQLText() const
{
    return mSQL->toPlainText();
}

// When the read or decoding throws, the text, FileName and Resu all stay as they were.
void TdbTool::sqlLoad()
{
    const QString name = chooseOpenFile(QStringLiteral("Öffnen"), TextFilter);
    if (name.isEmpty())
        return;
    try {
        mSQL->setPlainText(DecodeText(ReadFileBytes(name)));
    } catch (const DbError &e) {
        ShowError(e.message());
        return;
    }
    FileName = name;
    Resu = true;
}

void TdbTool::sqlSave()
{
    const QString name = chooseSaveFile(QStringLiteral("Speichern"), TextFilter, QStringLiteral("txt"));
    if (!name.isEmpty())
        saveLines(TextToLines(mSQL->toPlainText()), name);
}

// The whole text is checked first, statement by statement, on its first word in lower case. Any
// transaction command refuses it before anything runs. Running without a connection or with blank
// text does nothing.
void TdbTool::sqlRun()
{
    const QString text = mSQL->toPlainText().trimmed();
    if (!Connection || text.isEmpty())
        return;
    // The page keeps the text's statements together itself; a commit or rollback of the text
    // would end that early and leave the rest outside of it.
    for (const QString &statement : SqlText::SplitStatements(text)) {
        const QString word = statement.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).toLower();
        static const QStringList control = {QStringLiteral("commit"), QStringLiteral("rollback"), QStringLiteral("begin"),
                                            QStringLiteral("end"), QStringLiteral("savepoint"), QStringLiteral("release")};
        if (control.contains(word)) {
            ShowError(QStringLiteral("\"%1\" ist hier nicht nötig: die Anweisungen des Textes werden zusammen "
                                     "gespeichert, und ein Fehler nimmt sie alle zurück./n"
                                     "Bitte ohne commit, rollback, begin und savepoint ausführen; nichts wurde geändert.")
                          .arg(word));
            return;
        }
    }
    // All statements of the text, or none: a refused one undoes those before it. A savepoint
    // works inside a transaction of the caller as well.
    int changed = -1;
    // If the savepoint cannot be set, nothing of the text is executed.
    try {
        Connection->Execute(QStringLiteral("savepoint dbtool_sql"));
    } catch (const DbError &e) {
        ShowError(e.message());
        return;
    }
    try {
        // The whole text goes to Execute in one call, not statement by statement. changed holds
        // that call's result.
        changed = Connection->Execute(text);
        Connection->Execute(QStringLiteral("release dbtool_sql"));
    } catch (const DbError &e) {
        try {
            // Rolling back and releasing in one call restores the state before the text and
            // removes the savepoint.
            Connection->Execute(QStringLiteral("rollback to dbtool_sql; release dbtool_sql"));
        } catch (const DbError &) {
            // the engine already ended the transaction
        }
        ShowError(e.message());
        return;
    }
    // A result of 1 reads "1 Datensatz geändert" and 3 reads "3 Datensätze geändert". A negative
    // result keeps "Ausgeführt".
    QString done = QStringLiteral("Ausgeführt");
    if (changed == 1)
        done = QStringLiteral("1 Datensatz geändert");
    else if (changed >= 0)
        done = QString::number(changed) + QStringLiteral(" Datensätze geändert");
    MessageByKind(done, QStringLiteral("i"));
}

// --- Export and import

int TdbTool::DBExport(DataSet *ds, const QString &fieldList)
{
    // Returns 0 alike for no dataset, a cancel at either chooser, a declined overwrite and a
    // failed export.
    if (!ds)
        return 0;
    QString chosen;
    if (!selField(FieldListText(ds, fieldList), chosen))
        return 0;
    int filterIndex = 1;
    // The chooser starts on the first filter and writes back the one chosen, which picks the
    // extension below.
    QString name = Dialogs().saveFileNameWithFilter(QStringLiteral("Export"), QString(), ExportFilter, filterIndex);
    if (name.isEmpty())
        return 0;
    if (QFileInfo(name).suffix().isEmpty()) {
        const QString pattern = TokenAt(ExportFilter, QStringLiteral("|"), 2 * filterIndex).section(QLatin1Char(';'), 0, 0);
        name += QLatin1Char('.') + pattern.section(QLatin1Char('.'), 1);
    }
    if (QFileInfo::exists(name) && !AskYesNo(MessagePath(name) + QStringLiteral(" existiert bereits./nErsetzen?")))
        return 0;
    int n = 0;
    try {
        n = ExportToFile(ds, name, chosen);
    } catch (const DbError &e) {
        ShowError(e.message());
        return 0;
    }
    MessageByKind(QString::number(n) + QStringLiteral(" exportiert -> ") + MessagePath(name), QString());
    return n;
}

void TdbTool::DBImport(DataSet *ds, const QString &fieldList)
{
    if (!ds)
        return;
    // A cancel or a name that does not exist returns silently, with no message.
    const QString name = Dialogs().openFileName(QStringLiteral("Import"), QString(), ImportFilter);
    if (name.isEmpty() || !QFileInfo::exists(name))
        return;
    QByteArray bytes;
    try {
        bytes = ReadFileBytes(name);
    } catch (const DbError &e) {
        ShowError(e.message());
        return;
    }
    // The raw bytes are kept for the NUL and control-byte check, and the decoded lines for the
    // heading and record check.
    const QStringList lines = RecordTextLines(DecodeText(bytes));
    if (const QString why = unreadableImport(bytes, lines); !why.isEmpty()) {
        ShowError(why + QStringLiteral("/nNichts importiert: ") + MessagePath(name));
        return;
    }
    // The headings are joined with the delimiter of the heading line itself, so selFields can
    // split them the same way. On OK the pairing is left in Fields for PasteRecords.
    if (!selFields(RecordHeadings(lines.first()).join(RecordDelimiter(lines.first())), ds, FieldListText(ds, fieldList)))
        return;
    // The log is cleared first, so the page shown afterwards lists only this import's errors.
    RecordErrorLog().clear();
    const int n = PasteRecords(lines, ds, Fields);
    MessageByKind(QString::number(n) + QStringLiteral(" importiert <- ") + MessagePath(name), QString());
    if (!RecordErrorLog().isEmpty())
        Dok(RecordErrorLog());
}
