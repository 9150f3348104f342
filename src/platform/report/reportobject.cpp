/*
 * Loads a report template and prepares its pages. LoadFromFile reads the file and passes its bytes
 * to LoadFromBytes. LoadFromBytes parses the bytes and checks the paper size before it keeps the
 * template and its source. Start and Prepare then run the engine on the kept template with the
 * current Data.
 */
#include "platform/report/reportobject.h"

#include "common/messages.h"

#include <QFile>

namespace Report {

bool ReportObject::LoadFromFile(const QString &fileName, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Die Berichtsvorlage %1 kann nicht gelesen werden: %2").arg(MessagePath(fileName), file.errorString());
        return false;
    }
    QString why;
    if (!LoadFromBytes(file.readAll(), why)) {
        error = QStringLiteral("Die Berichtsvorlage %1 kann nicht geladen werden:/n%2").arg(MessagePath(fileName), why);
        return false;
    }
    // The file name is recorded only after a successful load, so a failed load keeps the previous
    // name.
    FileName = fileName;
    return true;
}

bool ReportObject::LoadFromBytes(const QByteArray &bytes, QString &error)
{
    Template t;
    if (!ReadTemplate(bytes, t, &error))
        return false;
    // A non-empty message from PaperSizeError refuses the template. Nothing held is replaced
    // unless both checks pass, so a failed load keeps the previous template, source and loaded
    // flag.
    error = PaperSizeError(t);
    if (!error.isEmpty())
        return false;
    m_template = std::move(t);
    m_source = bytes;
    m_loaded = true;
    return true;
}

void ReportObject::Start()
{
    m_engine.start(m_template, Data);
}

void ReportObject::Prepare()
{
    Start();
    m_engine.finish();
}

} // namespace Report
