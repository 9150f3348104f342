/*
 * Tests that long numbered lists read from RTF keep their item numbers on output. A 150-item list
 * is read by RtfReader into a document, then either printed to PDF with PrintDocument or partly
 * copied from a BodyEdit. The PDF is checked as text via pdftotext, and the clipboard's HTML, RTF
 * and plain text are checked directly.
 */
#include "platform/rtf/rtfreader.h"
#include "richtext/bodyedit.h"
#include "richtext/richfile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

// A long numbered list is printed with its numbers, which Qt's own printing would leave out.
TEST(PrintDocumentTest, PrintsTheNumbersOfLongLists)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
    for (int i = 1; i <= 150; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Each item has a decimal pn group with a period after the number and a hanging indent,
        // and 150 items spread the list over more than one page.
        rtf += "{\\listtext " + n + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}\\fi-360\\li720 Punkt" + n + "\\par\r\n";
    }
    QTextDocument doc;
    RtfReader::read(rtf + "}", &doc);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
    {
        // The inner block ends the printer's lifetime before pdftotext reads the file.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        PrintDocument(&doc, printer, QStringLiteral("Liste"));
    }
    QProcess text;
    // This needs pdftotext on the PATH; "-" sends the text to stdout, and -layout keeps each
    // number on its item's line.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *line : {"1. Punkt1", "17. Punkt17", "100. Punkt100", "150. Punkt150"})
        EXPECT_TRUE(out.contains(QString::fromLatin1(line))) << line << "\n" << out.left(600).toStdString();
    // "17. Punkt17" does not contain this text, so it matches only if item 17 carries number 1.
    EXPECT_FALSE(out.contains(QStringLiteral("1. Punkt17")));
    // A lone "2" on its own line is the page number of the second page.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\\n\\s+2\\s*\\n")))) << "page number";
}

// Copied items of a long numbered list keep their numbers in the HTML other programs take.
TEST(BodyEditTest, CopiedLongListsKeepTheirNumbersInHtml)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
    for (int i = 1; i <= 150; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Without listtext, the numbers come only from the pn group.
        rtf += "{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}\\fi-360\\li720 Punkt" + n + "\\par\r\n";
    }
    BodyEdit edit;
    RtfReader::read(rtf + "}", edit.document());
    QTextCursor c(edit.document());
    // Block 99 is the 100th item, so the selection runs from Punkt100 to the end.
    c.setPosition(edit.document()->findBlockByNumber(99).position());
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
    edit.copy();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    QTextDocument html;
    html.setHtml(mime->html());
    EXPECT_TRUE(html.toPlainText().trimmed().startsWith(QStringLiteral("100. Punkt100\n"))) << html.toPlainText().left(80).toStdString();
    EXPECT_TRUE(html.toPlainText().contains(QStringLiteral("150. Punkt150")));
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("text/rtf")));
    // The plain text keeps no numbers; only the HTML carries them.
    EXPECT_TRUE(mime->text().trimmed().startsWith(QStringLiteral("Punkt100"))) << mime->text().left(60).toStdString();
}
