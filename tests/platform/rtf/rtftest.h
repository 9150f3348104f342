#pragma once
// Shared helpers of the RTF tests: read RTF into a fresh document and look at its blocks.

#include "platform/rtf/rtfreader.h"
#include "platform/rtf/rtfwriter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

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
