/*
 * Converts between stored bytes and QTextDocument content, choosing RTF or text by inspecting the
 * bytes, with a variant that a worker thread can stop.
 */
#include "platform/dbwidgets/richbytes.h"

#include "common/texthelpers.h"
#include "platform/rtf/rtfreader.h"
#include "platform/rtf/rtfwriter.h"

#include <QTextDocument>

void SetDocumentBytes(QTextDocument *doc, const QByteArray &bytes)
{
    if (RtfReader::isRtf(bytes))
        RtfReader::read(bytes, doc);
    else
        doc->setPlainText(DecodeText(bytes));
}

bool SetDocumentBytes(QTextDocument *doc, const QByteArray &bytes, const std::atomic<bool> &stop)
{
    if (RtfReader::isRtf(bytes))
        return RtfReader::read(bytes, doc, stop);
    doc->setPlainText(DecodeText(bytes));
    // Plain text is set in one step, so a stop requested meanwhile is only seen afterwards, and
    // false is then reported.
    return !stop.load();
}

QByteArray DocumentBytes(const QTextDocument *doc, bool plain)
{
    if (!plain)
        return RtfWriter::toRtf(doc);
    QString text = doc->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text.toUtf8();
}
