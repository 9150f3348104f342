#pragma once
// A report: its template (from a file or from bytes), its name and the engine that prepares its
// pages. The window shows, prints and exports what it prepares.

#include "platform/report/reportengine.h"
#include "platform/report/reporttemplate.h"

#include <QByteArray>
#include <QString>

namespace Report {

class ReportObject
{
public:
    QString Name;          // report name used for titles and proposed file names
    QString FileName;      // the template file; empty when loaded from elsewhere
    QString Version = QStringLiteral("4.12.6");
    DataProvider *Data = nullptr;   // not owned

    // False with a German message naming the file when it cannot be read or is no template.
    bool LoadFromFile(const QString &fileName, QString &error);
    // Bytes from a resource or a stream; the file name is left as it is. A template whose paper
    // is larger than the engine lays out is refused.
    bool LoadFromBytes(const QByteArray &bytes, QString &error);
    bool HasTemplate() const { return m_loaded; }
    const Template &Tmpl() const { return m_template; }
    const QByteArray &Source() const { return m_source; }

    // Starts preparing; step() / finish() of the engine do the rest.
    void Start();
    // Prepares every page.
    void Prepare();
    Engine &Pages() { return m_engine; }
    const Engine &Pages() const { return m_engine; }

private:
    Template m_template;
    QByteArray m_source;
    bool m_loaded = false;
    Engine m_engine;
};

} // namespace Report
