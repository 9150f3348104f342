#pragma once
// Reads RTF into a QTextDocument: what Windows rich edit controls, WordPad and word processors
// write, as far as a QTextDocument can show it (character and paragraph formatting, lists,
// pictures, links, tables; a table inside a table cell becomes text with its cells separated by
// tabs). Malformed input yields what can be read; input that is not RTF at all is shown as
// plain text.

#include <QByteArray>
#include <QString>

class QIODevice;
class QTextDocument;

class RtfReader
{
public:
    // Replaces the content of doc with the document read from in. Returns false, with a message
    // in error, only when the device cannot be read; broken RTF is read as far as it goes.
    static bool read(QIODevice *in, QTextDocument *doc, QString *error = nullptr);
    static bool read(const QByteArray &bytes, QTextDocument *doc, QString *error = nullptr);

    // True when bytes start (after blanks) with "{\rtf".
    static bool isRtf(const QByteArray &bytes);
};
