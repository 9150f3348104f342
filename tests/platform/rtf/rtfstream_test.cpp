// Reading a document a part at a time must end with the document a single read gives, and what
// the reader calls settled must really stay as it is, in content and in layout.
#include "rtftest.h"
#include "support/testfiles.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The path is resolved next to this source file, so the test finds its data no matter where it is
// run. The first test asserts each input is non-empty, so a file that came back empty fails there.
QByteArray Golden(const char *name)
{
    return readFile(SourceDataFile(__FILE__, QStringLiteral("data/") + QLatin1String(name)));
}

// Each paragraph holds a bold group, and 60 or 400 of them make input long enough to need many
// reads in any part size.
QByteArray LongNote(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 1; i <= paragraphs; ++i)
        rtf += "Absatz " + QByteArray::number(i) + ": Lorem ipsum dolor sit amet, {\\b consectetur} adipiscing elit, "
               "sed do eiusmod tempor incididunt ut labore.\\par ";
    return rtf + "}";
}

// Holds what the settled prefix of blocks looked like at one moment, for comparison with the
// finished document.
struct Snapshot
{
    int end = 0;              // settled position when taken
    QString text;             // the settled blocks' text
    std::vector<QRectF> rects;   // and their places in the layout
};

Snapshot Settled(QTextDocument &doc, int settled)
{
    Snapshot s;
    s.end = settled;
    // Only blocks that end at or before the settled position are taken: a block at 0 with length
    // 10 (text plus separator) counts once settled reaches 10.
    for (QTextBlock b = doc.begin(); b.isValid() && b.position() + b.length() <= settled; b = b.next()) {
        s.text += b.text() + QLatin1Char('\n');
        s.rects.push_back(doc.documentLayout()->blockBoundingRect(b));
    }
    return s;
}

} // namespace

TEST(RtfStreamReader, EndsWithWhatOneReadGivesAndNeverChangesSettledBlocks)
{
    const std::vector<std::pair<const char *, QByteArray>> inputs = {
        {"long note", LongNote(60)},
        {"lists and a table",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}\\f0 Vorher\\par"
         "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'B7}}\\li720 eins\\par"
         "{\\pntext\\f1\\'B7\\tab}zwei\\par\\pard"
         "\\trowd\\cellx2000\\cellx4000\\intbl A1\\cell B1\\cell\\row"
         "\\trowd\\cellx2000\\cellx4000\\intbl A2\\cell B2\\cell\\row\\pard Nachher\\par"
         "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}eins\\par{\\pntext 2.\\tab}zwei}"},
        {"long numbered list", [] {
             QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ";
             for (int i = 1; i <= 40; ++i)
                 rtf += "{\\pntext " + QByteArray::number(i) + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}\\li720 Punkt\\par ";
             return rtf + "}";
         }()},
        {"broken", "{\\rtf1 Text {\\b fett\\par weiter"},
        {"not rtf", "einfach Text\nzweite Zeile"},
        {"word processor", Golden("wordprocessor.rtf")},
        {"table and picture", Golden("pandoc-table-picture.rtf")},
        {"shapes", Golden("libreoffice-tabs-table-shape.rtf")},
    };
    for (const auto &[name, rtf] : inputs) {
        ASSERT_FALSE(rtf.isEmpty()) << name;
        const auto whole = ReadRtf(rtf);
        whole->setTextWidth(300);
        // One byte splits every control word, 37 bytes cut at odd places, and 4096 may take a
        // small input in a single read.
        for (const qsizetype part : {1, 37, 4096}) {
            QTextDocument doc;
            std::vector<Snapshot> snapshots;
            {
                RtfStreamReader reader(rtf, &doc);
                // Laid out from the start, as the report engine does it.
                doc.setTextWidth(300);
                int parts = 0;
                while (reader.readMore(part)) {
                    ++parts;
                    // With one-byte parts only every seventh read is recorded, which keeps the
                    // snapshot count down; larger parts are recorded after each read.
                    if (parts % 7 == 0 || part > 1)
                        snapshots.push_back(Settled(doc, reader.settledPosition()));
                }
                EXPECT_TRUE(reader.atEnd());
                // Past the end, readMore keeps returning false.
                EXPECT_FALSE(reader.readMore(part));
            }
            // The reader is out of scope by now, so the comparison sees the document as the reader
            // left it.
            EXPECT_EQ(doc.toHtml(), whole->toHtml()) << name << " in parts of " << part;
            EXPECT_EQ(doc.isUndoRedoEnabled(), whole->isUndoRedoEnabled()) << name;
            // Each snapshot's blocks must still have the same text and bounding rects at the end,
            // so later reads neither changed nor relaid what was called settled.
            for (const Snapshot &s : snapshots) {
                const Snapshot now = Settled(doc, s.end);
                EXPECT_EQ(now.text, s.text) << name << " settled up to " << s.end;
                EXPECT_EQ(now.rects, s.rects) << name << " settled up to " << s.end;
            }
        }
    }
}

TEST(RtfStreamReader, SettlesAsItGoesAndStopsWhereItIsDropped)
{
    const QByteArray rtf = LongNote(400);
    QTextDocument doc;
    {
        RtfStreamReader reader(rtf, &doc);
        EXPECT_FALSE(reader.atEnd());
        ASSERT_TRUE(reader.readMore(2000));
        const int settled = reader.settledPosition();
        // Part of the text is settled, and only part of it is read.
        EXPECT_GT(settled, 100);
        // 2000 bytes are a fraction of the 400-paragraph note, and the document holding fewer than
        // 2000 characters shows the reader did not run ahead to the end.
        EXPECT_LT(doc.characterCount(), 2000);
        EXPECT_LE(settled, doc.characterCount());
    }
    // Dropped halfway: the document keeps what was read, and is usable.
    EXPECT_TRUE(doc.toPlainText().startsWith(QStringLiteral("Absatz 1: Lorem")));
    // The last paragraph is absent, so dropping the reader stopped reading instead of finishing
    // it.
    EXPECT_FALSE(doc.toPlainText().contains(QStringLiteral("Absatz 400")));
    // Undo/redo is on after an early drop; the first test also requires it to match a single read.
    EXPECT_TRUE(doc.isUndoRedoEnabled());
}
