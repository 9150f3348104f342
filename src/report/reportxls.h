#pragma once
// The spreadsheet export of prepared report pages: each page's text grid, page after page, in
// one worksheet.

#include <QString>

namespace Report { class Engine; }

bool ExportReportXls(const Report::Engine &engine, const QString &fileName, QString &error);
