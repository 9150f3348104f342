/*
 * Prints a list of text lines as pages. PrintLinesText builds the lines for the text device, with
 * heading blocks and "\f" marks where a new sheet starts. PrintLines then paints them from the top
 * of each page and breaks the page at a "\f" or when the next line would not fit. The overload
 * without a printer only asks the user when there is no default printer. Printer failures are
 * shown as messages and give false.
 */
#include "report/printlines.h"

#include "common/messages.h"
#include "common/program.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// This line count only applies when width is above 0.
constexpr int LinesPerPage = 70;

} // namespace

QString PrintFontName(const QString &font)
{
    // Codes are matched in any case; any other text, such as "Verdana", passes through as a font
    // name.
    const QString f = font.toUpper();
    if (f == QLatin1String("A"))
        return QStringLiteral("Arial");
    if (f == QLatin1String("C"))
        return QStringLiteral("Courier new");
    if (f == QLatin1String("T"))
        return QStringLiteral("Times Roman");
    return font;
}

QFont PrintFont(const QString &font)
{
    QFont f(PrintFontName(font));
    // No "Times Roman" is installed, and the matcher, asked for a fixed pitch face it does not
    // know, falls back to a sans monospace one: name the installed serif face after it.
    if (font.toUpper() == QLatin1String("T"))
        f.setFamilies({PrintFontName(font), QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")});
    f.setPointSize(9);
    f.setFixedPitch(true);
    return f;
}

QStringList PrintLinesText(const QStringList &lines, const QString &heading, int indent, int width, const QDateTime &now)
{
    // A negative indent or width counts as 0.
    const QString pad(std::max(indent, 0), QLatin1Char(' '));
    QString head = heading;
    const QLocale locale = QLocale::system();
    // The date and time are filled in once; "#p" is replaced for each page below, because it
    // changes.
    head.replace(QLatin1String("#d"), locale.toString(now.date(), QLocale::ShortFormat));
    head.replace(QLatin1String("#t"), locale.toString(now.time(), QLocale::ShortFormat));
    const QString rule = pad + QString(std::max(width, 0), QLatin1Char('-'));

    QStringList out;
    int c = 0, page = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (width > 0 && c >= LinesPerPage)
            c = 0;
        // With an empty heading no "\f" is ever emitted, so the printer only breaks pages when
        // they are full.
        if (c == 0 && !head.isEmpty()) {
            ++page;
            // There is no "\f" before the first heading, because printing starts on a new page.
            if (i > 0)
                out << QStringLiteral("\f");
            out << QString() << QString() << pad + QString(head).replace(QLatin1String("#p"), QString::number(page)) << rule;
        }
        ++c;
        out << pad + lines.at(i);
    }
    return out;
}

bool PrintLines(QPrinter &printer, const QStringList &lines, const QString &heading, const QString &font, int indent,
                int width)
{
    printer.setDocName(Prog().AppTitle.isEmpty() ? QApplication::applicationName() : Prog().AppTitle);
    const QStringList text = PrintLinesText(lines, heading, indent, width);
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowError(QStringLiteral("Der Drucker kann nicht geöffnet werden."));
        return false;
    }
    if (!font.isEmpty()) {
        // Building the font for the painter's device makes the 9 points hold at the printer's high
        // resolution.
        painter.setFont(QFont(PrintFont(font), painter.device()));
    }
    const QFontMetrics metrics(painter.font(), painter.device());
    const int step = metrics.lineSpacing();
    // bottom and step are both in device pixels.
    const int bottom = painter.viewport().height();
    int y = 0;
    for (const QString &line : text) {
        // A page breaks on a "\f" line or when the next line would pass the bottom.
        if (line == QLatin1String("\f") || y + step > bottom) {
            if (!printer.newPage()) {
                painter.end();
                ShowError(QStringLiteral("Der Drucker hat die nächste Seite abgelehnt."));
                return false;
            }
            y = 0;
            // A "\f" is never drawn; after an overflow break the line is drawn at the top of the
            // new page.
            if (line == QLatin1String("\f"))
                continue;
        }
        // drawText takes the baseline, so the ascent is added to the line's top.
        painter.drawText(0, y + metrics.ascent(), line);
        y += step;
    }
    if (!painter.end()) {
        ShowError(QStringLiteral("Der Druck ist fehlgeschlagen."));
        return false;
    }
    MessageByKind(QStringLiteral("Druck beendet"), QStringLiteral("i"));
    return true;
}

bool PrintLines(const QStringList &lines, const QString &heading, const QString &font, int indent, int width)
{
    QPrinter printer(QPrinter::HighResolution);
    // Without a printer set up the user chooses one (or a file) rather than losing the job.
    if (QPrinterInfo::defaultPrinter().isNull() && !Dialogs().printDialog(printer))
        return false;
    // The printer from the dialog, or the default one, is passed on with the same arguments.
    return PrintLines(printer, lines, heading, font, indent, width);
}
