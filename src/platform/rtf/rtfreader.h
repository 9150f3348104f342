#pragma once
// Reads RTF into a QTextDocument: what Windows rich edit controls, WordPad and word processors
// write, as far as a QTextDocument can show it (character and paragraph formatting, lists,
// pictures, links and other fields, tables; a table inside a table cell becomes text with its
// cells separated by tabs). Footnotes and endnotes keep their mark in the text and follow the
// text as paragraphs of their own, each beginning with its mark. Malformed input yields what can be read; input that is not RTF at all is shown as
// plain text.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTextFormat>

#include <atomic>
#include <memory>

class QIODevice;
namespace Rtf { class ReaderEngine; }

// Tab stops carry what Qt cannot show in this block property, one entry per tab of
// QTextBlockFormat::tabPositions(): a QVariantList of ints, leader (0 none, 1 dots, 2 hyphens,
// 3 underline, 4 thick line, 5 equal signs, 6 middle dots) plus kTabBar for a bar tab.
constexpr int kTabLeadersProperty = QTextFormat::UserProperty + 0x5241;
constexpr int kTabBar = 0x100;
// Set on a table cell's format when its background is shading of the cell (\clcbpat). Qt keeps
// a cell's format in the character format of its first paragraph mark, so a background without
// this mark is that paragraph's highlight, not shading.
constexpr int kCellShadingProperty = QTextFormat::UserProperty + 0x5242;
// Set on the characters of a field other than a link: the field's instruction ("PAGE",
// "DATE \\@ \"dd.MM.yyyy\"", "EQ ..."), so the writer writes the field back around them. The
// characters are the field's result as it was stored, or, for a field stored without one, the
// instruction itself.
constexpr int kFieldInstructionProperty = QTextFormat::UserProperty + 0x5246;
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

// Reads a long document a part at a time, so that its beginning can be laid out and shown before
// the rest is read. The document ends up exactly as RtfReader::read leaves it. Input that is not
// RTF is read at once. The document must outlive the reader; a reader dropped halfway leaves
// what it read so far.
class RtfStreamReader
{
public:
    RtfStreamReader(const QByteArray &bytes, QTextDocument *doc);
    ~RtfStreamReader();
    RtfStreamReader(const RtfStreamReader &) = delete;
    RtfStreamReader &operator=(const RtfStreamReader &) = delete;

    // Reads about the given number of input bytes more; false once everything is read.
    bool readMore(qsizetype bytes = 2048);
    bool atEnd() const;
    // Blocks that end before this document position are final: reading on does not change
    // them, so their layout is final too.
    int settledPosition() const;

private:
    QByteArray m_bytes;
    QPointer<QTextDocument> m_doc;
    bool m_undo = false;
    std::unique_ptr<Rtf::ReaderEngine> m_engine;
};
