/*
 * Writes the text grid of every prepared page, row by row, into one BIFF worksheet through
 * BiffStream, leaving an empty row after each page. QSaveFile replaces the target file only on
 * commit, which happens only when every flush succeeded.
 */
#include "report/reportxls.h"

#include "common/messages.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportexport.h"
#include "toolkit/biffstream.h"

#include <QSaveFile>

bool ExportReportXls(const Report::Engine &engine, const QString &fileName, QString &error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2").arg(MessagePath(fileName), file.errorString());
        return false;
    }
    BiffStream out(&file);
    out.bof();
    int row = 0;
    bool ok = true;
    // 65535 rows and 256 columns are the BIFF sheet limits; rows and cells beyond them are
    // dropped.
    for (int p = 0; p < engine.pageCount() && row < 65535 && ok; ++p) {
        for (const QStringList &cells : Report::PageGrid(engine, p)) {
            if (row >= 65535)
                break;
            for (int c = 0; c < cells.size() && c < 256; ++c)
                if (!cells.at(c).isEmpty())
                    out.label(row, c, cells.at(c));
            ++row;
            // Each row is flushed at once; the outer loop checks ok before it starts the next
            // page.
            ok = out.flush();
        }
        ++row;   // an empty row between pages
    }
    out.eof();
    ok = out.flush(true) && ok;
    // Without commit, QSaveFile discards what was written, so an existing file stays as it was.
    if (!ok || !file.commit()) {
        error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(MessagePath(fileName), file.errorString());
        return false;
    }
    return true;
}
