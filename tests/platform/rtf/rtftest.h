#pragma once
// Shared helpers of the RTF tests: read RTF into a fresh document and look at its blocks.

#include "platform/rtf/rtfreader.h"
#include "platform/rtf/rtfwriter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>

#include <memory>
#include <ostream>
#include <vector>

// Lets GoogleTest show QString values readably in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline std::unique_ptr<QTextDocument> ReadRtf(const QByteArray &rtf)
{
    auto doc = std::make_unique<QTextDocument>();
    QString error;
    RtfReader::read(rtf, doc.get(), &error);
    return doc;
}

inline std::vector<QTextBlock> Blocks(const QTextDocument &doc)
{
    std::vector<QTextBlock> blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        blocks.push_back(b);
    return blocks;
}

// The character format at the first occurrence of needle in the document.
inline QTextCharFormat FormatAt(const QTextDocument &doc, const QString &needle)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.text().contains(needle))
                return f.charFormat();
        }
    }
    return {};
}

inline QString FamilyOf(const QTextCharFormat &f)
{
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    return families.isEmpty() ? QString() : families.first();
}

// A table as text: rows on lines, cells separated by "|", paragraphs of a cell by "/".
inline QString TableText(const QTextTable &table)
{
    QStringList rows;
    for (int r = 0; r < table.rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columns(); ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            QStringList paragraphs;
            for (QTextBlock b = cell.firstCursorPosition().block();
                 b.isValid() && b.position() <= cell.lastPosition(); b = b.next())
                paragraphs << b.text();
            cells << paragraphs.join(QLatin1Char('/'));
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

// The document's top level: paragraphs as their text, tables as "[" + TableText + "]".
inline QStringList Outline(const QTextDocument &doc)
{
    QStringList out;
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (const auto *table = qobject_cast<const QTextTable *>(it.currentFrame()))
            out << QLatin1Char('[') + TableText(*table) + QLatin1Char(']');
        else if (it.currentBlock().isValid())
            out << it.currentBlock().text();
    }
    return out;
}
