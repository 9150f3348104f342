// The spreadsheet export of the data tools: the records into a new workbook, opened with the
// desktop's spreadsheet program, under a wait window that can cancel between records.
#include "grid/dbtool.h"

#include "common/embed.h"
#include "common/messages.h"
#include "grid/excelsheet.h"
#include "platform/db/dataset.h"
#include "platform/error.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QTemporaryFile>

namespace {

// Puts the dataset, its controls and the cursor back whatever happens.
class ExportGuard
{
public:
    explicit ExportGuard(DataSet *ds) : m_ds(ds), m_mark(ds->GetBookmark())
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ds->DisableControls();
    }
    ~ExportGuard()
    {
        try {
            m_ds->First();
        } catch (const DbError &) {
        }
        m_ds->EnableControls();
        try {
            if (!m_mark.isEmpty())
                m_ds->GotoBookmark(m_mark);
        } catch (const DbError &) {
            // the record is gone: the dataset stays on its first record
        }
        QApplication::restoreOverrideCursor();
    }
    ExportGuard(const ExportGuard &) = delete;
    ExportGuard &operator=(const ExportGuard &) = delete;

private:
    DataSet *m_ds;
    QByteArray m_mark;
};

// A name for the workbook that no other file has.
QString newWorkbookName()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/Merilo-XXXXXX.xlsx"));
    file.setAutoRemove(false);
    if (!file.open())
        throw DbError(QStringLiteral("Im Ordner für temporäre Dateien kann keine Datei angelegt werden: ") + QDir::tempPath());
    return file.fileName();
}

} // namespace

bool TdbTool::ExportToExcel(DataSet *ds, const QString &fieldList)
{
    ExcelFile.clear();
    if (!ds || !ds->Active())
        return false;
    bool cancelled = false;
    QString fileName;
    QString cutMessage;
    {
        ExportGuard guard(ds);
        const std::vector<ExcelColumn> columns = ExcelColumns(ds, fieldList);
        const int total = ds->RecordCount();
        QProgressDialog wait(QStringLiteral("Export to Excel"), QStringLiteral("Abbrechen"), 0, total, MainWidget());
        wait.setWindowTitle(QApplication::applicationName());
        wait.setWindowModality(Qt::ApplicationModal);
        wait.setMinimumDuration(0);
        wait.setAutoReset(false);
        wait.setAutoClose(false);
        wait.show();
        ExcelWait = &wait;
        struct Forget
        {
            QProgressDialog *&wait;
            ~Forget() { wait = nullptr; }
        } forget{ExcelWait};

        fileName = newWorkbookName();
        ExcelSheetWriter sheet(fileName, columns);
        ds->First();
        int done = 0;
        while (!ds->Eof()) {
            sheet.writeRecord();
            ds->Next();
            // The screen follows every 100 records; that is also where a cancel is heard.
            if (++done % 100 == 0) {
                wait.setValue(done);
                QApplication::processEvents();
                if (wait.wasCanceled()) {
                    cancelled = true;
                    break;
                }
            }
        }
        if (cancelled) {
            sheet.discard();
            return false;
        }
        wait.setValue(total);
        sheet.finish();
        cutMessage = ExcelCutMessage(sheet.cutTexts(), sheet.recordsLeftOut());
    }
    ExcelFile = fileName;
    ShellOpen(fileName);
    if (!cutMessage.isEmpty())
        MessageByKind(cutMessage, QStringLiteral("w"));
    return true;
}
