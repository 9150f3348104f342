#pragma once
// Reads RTF into a QTextDocument: what Windows rich edit controls, WordPad and word processors
// write, as far as a QTextDocument can show it (character and paragraph formatting, lists,
// pictures, links, tables; a table inside a table cell becomes text with its cells separated by
// tabs). Malformed input yields what can be read; input that is not RTF at all is shown as
// plain text.

#include <QByteArray>
#include <QString>
#include <QTextFormat>

#include <atomic>

class QIODevice;
class QTextDocument;

// Tab stops carry what Qt cannot show in this block property, one entry per tab of
// QTextBlockFormat::tabPositions(): a QVariantList of ints, leader (0 none, 1 dots, 2 hyphens,
// 3 underline, 4 thick line, 5 equal signs, 6 middle dots) plus kTabBar for a bar tab.
constexpr int kTabLeadersProperty = QTextFormat::UserProperty + 0x5241;
constexpr int kTabBar = 0x100;
// Set on a table cell's format when its background is shading of the cell (\clcbpat). Qt keeps
// a cell's format in the character format of its first paragraph mark, so a background without
// this mark is that paragraph's highlight, not shading.
constexpr int kCellShadingProperty = QTextFormat::UserProperty + 0x5242;
// Decimal tabs align on this character: the notes are German.
constexpr char16_t kDecimalTabChar = u',';

class RtfReader
{
public:
    // Replaces the content of doc with the document read from in. Returns false, with a message
    // in error, only when the device cannot be read; broken RTF is read as far as it goes.
    static bool read(QIODevice *in, QTextDocument *doc, QString *error = nullptr);
    static bool read(const QByteArray &bytes, QTextDocument *doc, QString *error = nullptr);
    // The same for a reader on another thread that may be called off: once stop is set, the
    // reading ends soon and returns false, leaving doc with part of the document.
    static bool read(const QByteArray &bytes, QTextDocument *doc, const std::atomic<bool> &stop);

    // True when bytes start (after blanks) with "{\rtf".
    static bool isRtf(const QByteArray &bytes);
};
