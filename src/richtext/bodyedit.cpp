#include "richtext/bodyedit.h"

#include "richtext/richfile.h"
#include "richtext/richformat.h"

#include "platform/rtf/listchain.h"

#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QUrl>

namespace {

const QStringList kRtfFormats = {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                 QStringLiteral("text/richtext")};

QString rtfFormat(const QMimeData *source)
{
    for (const QString &f : kRtfFormats)
        if (source->hasFormat(f))
            return f;
    return {};
}

} // namespace

QStringList LocalFiles(const QMimeData *mime)
{
    QStringList files;
    if (mime)
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

void BodyEdit::keyPressEvent(QKeyEvent *event)
{
    // Typing right after a link or another field goes on with the text around it, also where
    // the cursor got there without moving (a text just opened ends there).
    if (!event->text().isEmpty() && !isReadOnly())
        if (const auto f = FormatAfterLink(textCursor()))
            setCurrentCharFormat(*f);
    DBRichEdit::keyPressEvent(event);
}

bool BodyEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return !LocalFiles(source).isEmpty() || source->hasImage() || !rtfFormat(source).isEmpty()
           || DBRichEdit::canInsertFromMimeData(source);
}

void BodyEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly())
        return;
    if (const QStringList files = LocalFiles(source); !files.isEmpty()) {
        Q_EMIT filesDropped(files);
        return;
    }
    QTextCursor c = textCursor();
    if (const QString format = rtfFormat(source); !format.isEmpty() && acceptRichText()) {
        c.beginEditBlock();
        c.removeSelectedText();
        InsertDocumentBytes(c, source->data(format));
        c.endEditBlock();
        setTextCursor(c);
        ensureCursorVisible();
        return;
    }
    // A picture alone (a screenshot, an image copied from a viewer) has no text to paste.
    if (source->hasImage() && source->text().trimmed().isEmpty() && acceptRichText()) {
        c.beginEditBlock();
        c.removeSelectedText();
        InsertPicture(c, qvariant_cast<QImage>(source->imageData()));
        c.endEditBlock();
        setTextCursor(c);
        ensureCursorVisible();
        return;
    }
    DBRichEdit::insertFromMimeData(source);
}

QMimeData *BodyEdit::createMimeDataFromSelection() const
{
    QMimeData *mime = DBRichEdit::createMimeDataFromSelection();
    const QTextCursor c = textCursor();
    if (!acceptRichText() || !c.hasSelection())
        return mime;
    // Long numbered lists have no HTML form that keeps their numbers: they go as paragraphs
    // that begin with them.
    bool chained = false;
    const QTextBlock last = document()->findBlock(c.selectionEnd());
    for (QTextBlock b = document()->findBlock(c.selectionStart()); b.isValid() && !chained; b = b.next()) {
        chained = b.textList() && IsChainLink(b.textList()->format());
        if (b == last)
            break;
    }
    if (chained) {
        auto *plain = new QMimeData;
        plain->setText(mime->text());
        plain->setHtml(HtmlWithListNumbers(c));
        delete mime;
        mime = plain;
    }
    // The HTML form names pictures by their resource in this document only.
    mime->setData(kRtfFormats.first(), SelectionRtf(c));
    return mime;
}
