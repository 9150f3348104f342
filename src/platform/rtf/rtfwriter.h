#pragma once
// Writes a QTextDocument as RTF that word processors and the reader read back with the same
// text and formatting: fonts, sizes, bold, italic, underline, strike-out, colours, highlight,
// super- and subscript, links, alignment, indents, spacing, bullets and numbering, pictures and
// tables.
// Text is Windows-1252 with \'hh escapes; other characters are written as \uN.

#include <QByteArray>
#include <QString>

class QImage;
class QIODevice;
class QTextDocument;

class RtfWriter
{
public:
    // Writes doc to out. Returns false, with a message in error, when out cannot take it all.
    static bool write(QIODevice *out, const QTextDocument *doc, QString *error = nullptr);
    static QByteArray toRtf(const QTextDocument *doc);
};

// A picture the document holds as a resource under name (the reader adds its pictures so, as
// QImage, QPixmap or encoded bytes); null when there is none.
QImage ResourceImage(const QTextDocument &doc, const QString &name);
