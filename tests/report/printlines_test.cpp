// The plain text printout: what goes to the text device (headings, indent, paging) and a real
// print into a PDF file.
#include "report/printlines.h"

#include "support/qtprint.h"
#include "support/scripted.h"
#include "support/testfiles.h"

#include <QFont>
#include <QFontInfo>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList numbered(int n)
{
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    return lines;
}

TEST(PrintLinesText, HeadingsIndentAndPaging)
{
    const QDateTime now(QDate(2011, 12, 31), QTime(14, 5));
    // Width 10: a new sheet every 70 lines, each under the heading with its page number.
    const QStringList paged = PrintLinesText(numbered(150), "Liste S. #p", 2, 10, now);
    ASSERT_EQ(paged.count("\f"), 2);
    const QStringList heads = paged.filter(QRegularExpression("^  Liste S\\. \\d$"));
    EXPECT_EQ(heads, QStringList({"  Liste S. 1", "  Liste S. 2", "  Liste S. 3"}));
    EXPECT_EQ(paged.mid(0, 5), QStringList({"", "", "  Liste S. 1", "  ----------", "  Zeile 1"}));
    EXPECT_EQ(paged.count("  ----------"), 3);
    const qsizetype lastFeed = paged.lastIndexOf("\f");
    EXPECT_EQ(paged.size() - lastFeed - 1, 4 + 10) << "the third page holds the last 10 lines";
    EXPECT_EQ(paged.at(lastFeed - 1), "  Zeile 140");

    // Width 0: the heading once; the lines run on, the printer breaks the pages itself.
    const QStringList once = PrintLinesText(numbered(150), "Stand #d #t", 0, 0, now);
    EXPECT_EQ(once.size(), 4 + 150);
    EXPECT_EQ(once.count("\f"), 0);
    const QLocale locale = QLocale::system();
    EXPECT_EQ(once.at(2), "Stand " + locale.toString(now.date(), QLocale::ShortFormat) + " "
                              + locale.toString(now.time(), QLocale::ShortFormat));
    EXPECT_EQ(once.at(3), "") << "an underline of width 0";

    // No heading: only the indented lines; nothing at all for no lines.
    EXPECT_EQ(PrintLinesText({"a", "b"}, "", 3, 5, now), QStringList({"   a", "   b"}));
    EXPECT_TRUE(PrintLinesText({}, "Kopf", 8, 0, now).isEmpty());
}

TEST(PrintLinesText, FontCodes)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"A", "Arial"}, {"a", "Arial"}, {"C", "Courier new"}, {"t", "Times Roman"}, {"Verdana", "Verdana"}, {"", ""}};
    for (const auto &[code, name] : cases)
        EXPECT_EQ(PrintFontName(code), name) << code.toStdString();
}

int pdfPages(const QByteArray &pdf)
{
    return int(QString::fromLatin1(pdf).count(QRegularExpression("/Type\\s*/Page[^s]")));
}

TEST(PrintLines, PrintsPagesIntoAPdfAndReportsTheEnd)
{
    ScriptedResponder dialogs;
    QTemporaryDir dir;
    auto print = [&](const QString &name, const QStringList &lines, const QString &heading, int width) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(name));
        EXPECT_TRUE(PrintLines(printer, lines, heading, "C", 8, width));
        return readFile(dir.filePath(name));
    };
    EXPECT_EQ(pdfPages(print("paged.pdf", numbered(150), "Seite #p", 10)), 3);
    // 150 lines of 9 points run over more than one sheet without paging of their own.
    EXPECT_GE(pdfPages(print("flowing.pdf", numbered(150), "Kopf", 0)), 2);
    // An empty list prints no line and still reports the end.
    EXPECT_EQ(pdfPages(print("empty.pdf", {}, "Kopf", 0)), 1);
    ASSERT_EQ(dialogs.messages.size(), 3);
    for (const AskedMessage &m : dialogs.messages) {
        EXPECT_EQ(m.text, "Druck beendet");
        EXPECT_EQ(m.type, MsgType::Information);
    }
}

// Each font code prints in an installed face of its kind; "T" (Times Roman, not installed)
// in the serif face rather than a sans monospace fallback.
TEST(PrintLines, FontCodesPrintInInstalledFacesOfTheirKind)
{
    ScriptedResponder dialogs;
    QTemporaryDir dir;
    const struct { const char *code, *face, *pdfName; } cases[] = {
        {"T", "Liberation Serif", "LiberationSerif"},
        {"t", "Liberation Serif", "LiberationSerif"},
        {"A", "Liberation Sans", "LiberationSans"},
        {"C", "Liberation Mono", "LiberationMono"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(QFontInfo(PrintFont(c.code)).family(), c.face);
        EXPECT_EQ(PrintFont(c.code).pointSize(), 9);
        const QString file = dir.filePath(QStringLiteral("font-%1.pdf").arg(QLatin1String(c.code)));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        ASSERT_TRUE(PrintLines(printer, {"Zeile"}, "", c.code, 8, 0));
        const QByteArray pdf = readFile(file);
        QStringList names;
        auto it = QRegularExpression("/BaseFont\\s*/(?:[A-Z]{6}\\+)?([\\w-]+)").globalMatch(QString::fromLatin1(pdf));
        while (it.hasNext())
            names << it.next().captured(1);
        ASSERT_FALSE(names.isEmpty());
        for (const QString &n : names)
            EXPECT_TRUE(n.startsWith(QLatin1String(c.pdfName))) << n.toStdString();
    }
}

TEST(PrintLines, APrinterThatCannotOpenEndsWithAnErrorOnly)
{
    ScriptedResponder dialogs;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName("/nonexistent-folder/x.pdf");
    EXPECT_FALSE(PrintLines(printer, {"a"}, "", "A", 0, 0));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages.first().type, MsgType::Error);
}

} // namespace
