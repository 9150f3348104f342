#pragma once
// Exports of prepared report pages. Every writer goes through a save file, so a failed export
// never leaves half a file behind; on failure it returns false with a German message.

#include <QString>
#include <QStringList>
#include <vector>

namespace Report {

class Engine;

struct ExportInfo
{
    QString title;     // the report name
    QString subject;   // the application title
    QString creator;   // application title and homepage
    QString author;    // the owner text
};

bool ExportPdf(const Engine &engine, const QString &fileName, const ExportInfo &info, QString &error);
// One image per page: the first page under fileName, further pages as name_2.ext, name_3.ext ...
// format is "JPEG", "BMP" or "GIF". Pages too large for pictures at dpi are written at the
// resolution that keeps them within the engine's limit; note then tells so, in German.
bool ExportImages(const Engine &engine, const QString &fileName, const QString &format, QString &error,
                  double dpi = 150, QString *note = nullptr);
bool ExportHtml(const Engine &engine, const QString &fileName, const ExportInfo &info, QString &error);
bool ExportText(const Engine &engine, const QString &fileName, QString &error);
bool ExportRtf(const Engine &engine, const QString &fileName, const ExportInfo &info, QString &error);

// The text of a page laid out on a grid of cells: one row per line of text, one column per
// distinct left edge. Feeds the spreadsheet export.
std::vector<QStringList> PageGrid(const Engine &engine, int page);

// Names of the image files ExportImages writes for pageCount pages.
QStringList ImageFileNames(const QString &fileName, int pageCount);

} // namespace Report
