#include "platform/rtf/rtfreader.h"

#include "common/texthelpers.h"
#include "platform/rtf/listchain.h"
#include "platform/rtf/rtfcodepage.h"
#include "platform/rtf/rtfreader_p.h"

#include <QBuffer>
#include <QImage>
#include <QIODevice>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

// Groups nested deeper than this are skipped whole; real documents stay far below it.
constexpr int kMaxDepth = 512;
// Pseudo code page for fonts with the symbol charset.
constexpr int kSymbolCodePage = -2;
constexpr double kTwipsPerPixel = 15.0;
// Tables beyond these bounds are read as text, so hostile input cannot make them huge.
constexpr int kMaxColumns = 64;
constexpr qint64 kMaxTableCells = 100000;
// Number labels are short; these bounds keep them within the one-byte length of \leveltext.
constexpr qsizetype kMaxPrefix = 200;
constexpr qsizetype kMaxSuffix = 50;
// Qt marks every item of a list for relayout whenever an item joins it, so one long list costs
// time that grows with the square of its length. Bullets show no numbers: a long bullet list is
// read as consecutive lists of this many items each, which look the same. A long numbered list
// becomes a chain of lists of the larger size (see listchain.h), numbered as one list.
constexpr int kBulletRun = 8;
constexpr int kNumberRun = 8;

bool isBulletStyle(QTextListFormat::Style style)
{
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
           || style == QTextListFormat::ListSquare;
}

// The list to add the next item to: the open one, or once that is full a fresh one of its format
// (for numbers the next link of its chain, the full list becoming the chain's first link when it
// is none yet). A fresh list takes the cursor's block itself.
QTextList *continuedList(QTextList *list, QTextCursor &cursor)
{
    QTextListFormat lf = list->format();
    const bool bullet = isBulletStyle(lf.style());
    if (list->count() < (bullet ? kBulletRun : kNumberRun))
        return list;
    if (!bullet && !IsChainLink(lf)) {
        lf = NewChainFormat(lf);
        list->setFormat(lf);
    }
    return cursor.createList(lf);
}

QString decodeSymbol(QByteArrayView bytes)
{
    QString s = QString::fromLatin1(bytes);
    // The Symbol font's bullet is what lists use; map it so it shows in any font.
    s.replace(QChar(0xB7), QChar(0x2022));
    return s;
}

// A noncharacter that stands in for the content of an empty cell while cells are merged (see
// mergeCells); text read never holds it.
constexpr char16_t kMergeStandIn = 0xFDEF;

// Drops what a QTextDocument must not receive as text: control characters (tab and, for plain
// text, line feed excepted), paragraph separators, the object and frame markers and the merge
// stand-in; lone surrogates become U+FFFD.
void sanitize(QString &text, bool keepLineFeeds = false)
{
    qsizetype out = 0;
    const qsizetype n = text.size();
    QChar *d = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = d[i];
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && !(keepLineFeeds && u == '\n')) || u == 0x2029 || u == 0xFFFC
            || u == 0xFDD0 || u == 0xFDD1 || u == kMergeStandIn)
            continue;
        if (c.isHighSurrogate()) {
            if (i + 1 < n && d[i + 1].isLowSurrogate()) {
                d[out++] = c;
                d[out++] = d[++i];
            } else {
                d[out++] = QChar::ReplacementCharacter;
            }
            continue;
        }
        if (c.isLowSurrogate()) {
            d[out++] = QChar::ReplacementCharacter;
            continue;
        }
        d[out++] = c;
    }
    if (out != n)
        text.truncate(out);
}

quint32 le32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8
           | quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}

// A device-independent bitmap as stored in \dibitmap, given the file header QImage expects.
QImage imageFromDib(const QByteArray &dib)
{
    if (dib.size() < 40)
        return {};
    const quint32 headerSize = le32(dib, 0);
    const int bitCount = quint8(dib[14]) | quint8(dib[15]) << 8;
    const quint32 compression = le32(dib, 16);
    const quint32 coloursUsed = le32(dib, 32);
    qint64 palette = coloursUsed ? coloursUsed : (bitCount > 0 && bitCount <= 8 ? 1 << bitCount : 0);
    const qint64 masks = (compression == 3 && headerSize == 40) ? 12 : 0;
    const qint64 offset = 14 + qint64(headerSize) + masks + palette * 4;
    if (headerSize < 12 || offset > 14 + qint64(dib.size()))
        return {};
    QByteArray bmp;
    bmp.reserve(14 + dib.size());
    bmp.append("BM");
    const quint32 total = quint32(14 + dib.size());
    for (quint32 v : {total, quint32(0), quint32(offset)})
        for (int i = 0; i < 4; ++i)
            bmp.append(char((v >> (8 * i)) & 0xFF));
    bmp.append(dib);
    QImage img;
    img.loadFromData(bmp, "BMP");
    return img;
}

QTextListFormat::Style bulletStyle(QStringView label)
{
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        if (u == 'o' || u == 0x25E6 || u == 0x25CB)
            return QTextListFormat::ListCircle;
        if (u == 0xA7 || u == 0xF0A7 || u == 0x25AA || u == 0x25A0 || u == 0xF06E)
            return QTextListFormat::ListSquare;
        if (!c.isSpace())
            break;
    }
    return QTextListFormat::ListDisc;
}

} // namespace

namespace Rtf {

void sanitizeText(QString &text)
{
    sanitize(text, true);
}

// The target of a HYPERLINK field instruction, or an empty text for other fields.
QString hyperlinkTarget(const QString &instruction)
{
    const QString inst = instruction.trimmed();
    if (!inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    QString url;
    QString anchor;
    enum { Url, Anchor, Ignored } next = Url;
    qsizetype i = 9;
    const qsizetype n = inst.size();
    while (i < n) {
        while (i < n && inst[i].isSpace())
            ++i;
        if (i >= n)
            break;
        QString arg;
        if (inst[i] == QLatin1Char('\\') && i + 1 < n && inst[i + 1] != QLatin1Char('\\')) {
            const QChar sw = inst[i + 1].toLower();
            i += 2;
            next = sw == QLatin1Char('l') ? Anchor
                   : (sw == QLatin1Char('o') || sw == QLatin1Char('t')) ? Ignored : next;
            continue;
        }
        if (inst[i] == QLatin1Char('"')) {
            ++i;
            while (i < n && inst[i] != QLatin1Char('"')) {
                if (inst[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                arg.append(inst[i++]);
            }
            ++i;
        } else {
            while (i < n && !inst[i].isSpace())
                arg.append(inst[i++]);
        }
        if (next == Anchor && anchor.isEmpty())
            anchor = arg;
        else if (next == Url && url.isEmpty())
            url = arg;
        next = Url;
    }
    if (!anchor.isEmpty())
        url += QLatin1Char('#') + anchor;
    sanitize(url);
    return url;
}

ReaderEngine::ReaderEngine(QTextDocument *doc, const std::atomic<bool> *stop)
    : m_doc(doc), m_cursor(doc), m_stop(stop)
{
    m_stack.reserve(64);
    m_stack.emplace_back();
}

bool ReaderEngine::run(QByteArrayView rtf)
{
    begin(rtf);
    while (readSome(std::numeric_limits<qsizetype>::max())) {
    }
    return !m_stopped;
}

void ReaderEngine::begin(QByteArrayView rtf)
{
    m_ownTok = std::make_unique<RtfTokenizer>(rtf);
    m_tok = m_ownTok.get();
}

bool ReaderEngine::readSome(qsizetype budget)
{
    if (!m_tok)
        return false;
    RtfTokenizer &tok = *m_tok;
    const qsizetype stop = tok.position() > std::numeric_limits<qsizetype>::max() - budget
        ? std::numeric_limits<qsizetype>::max() : tok.position() + budget;
    // Each part is one edit of the document, so a document being laid out lays out the new
    // part once.
    m_cursor.beginEditBlock();
    unsigned tokens = 0;
    while (!m_ended && tok.position() < stop) {
        // Looking at the flag now and then is cheap next to a token's work.
        if (m_stop && (++tokens & 0x3FF) == 0 && m_stop->load(std::memory_order_relaxed)) {
            m_stopped = true;
            break;
        }
        if (m_doubleByte)
            tok.setCodePage(codePageNow());
        const RtfToken t = tok.next();
        switch (t.kind) {
        case RtfToken::End:
            m_ended = true;
            break;
        case RtfToken::GroupStart:
            m_skip = 0;
            groupStart();
            break;
        case RtfToken::GroupEnd:
            m_skip = 0;
            groupEnd();
            break;
        case RtfToken::Word:
            if (m_skip > 0)
                --m_skip;
            else if (m_stack.size() > 1)
                handleWord(t, false);
            break;
        case RtfToken::Symbol:
            if (m_skip > 0) {
                --m_skip;
                break;
            }
            if (m_stack.size() <= 1)
                break;
            switch (t.symbol) {
            case '*': {
                const RtfToken w = tok.next();
                if (w.kind == RtfToken::Word) {
                    handleWord(w, true);
                } else if (w.kind == RtfToken::GroupEnd) {
                    groupEnd();
                } else if (w.kind == RtfToken::End) {
                    m_ended = true;
                } else {
                    // Not a destination after all: drop the group as the marker asks.
                    if (w.kind == RtfToken::GroupStart)
                        tok.skipGroup();
                    tok.skipGroup();
                    m_stack.pop_back();
                    if (m_stack.size() <= 1)
                        m_ended = true;
                }
                break;
            }
            case '\\':
            case '{':
            case '}':
                addBytes(QByteArrayView(&t.symbol, 1));
                break;
            case '~':
                appendChar(0x00A0);
                break;
            case '-':
                appendChar(0x00AD);
                break;
            case '_':
                appendChar(0x2011);
                break;
            case '\t':
                appendChar('\t');
                break;
            default:
                break; // \| \: and anything unknown
            }
            break;
        case RtfToken::Hex:
            if (m_skip > 0) {
                --m_skip;
            } else if (m_stack.size() > 1) {
                const char b = char(t.param);
                addBytes(QByteArrayView(&b, 1));
            }
            break;
        case RtfToken::Text: {
            QByteArrayView data = t.data;
            if (m_skip > 0) {
                const qsizetype k = std::min<qsizetype>(m_skip, data.size());
                m_skip -= int(k);
                data = data.sliced(k);
            }
            if (m_stack.size() > 1 && !data.isEmpty())
                addBytes(data);
            break;
        }
        case RtfToken::Binary:
            if (m_skip > 0)
                --m_skip;
            else if (st().dest == Dest::Pict)
                m_pict.binary.append(t.data);
            break;
        }
    }
    if (m_ended)
        finish();
    m_cursor.endEditBlock();
    if (m_ended || m_stopped) {
        m_tok = nullptr;
        m_ownTok.reset();
    }
    return !m_ended && !m_stopped;
}

int ReaderEngine::settledPosition() const
{
    if (m_ended)
        return std::numeric_limits<int>::max();
    // A table is shaped when it closes; outside one, only the block being read can still change.
    if (m_table)
        return m_table->firstPosition() - 1;
    return m_cursor.block().position();
}

void ReaderEngine::groupStart()
{
    decodeBytes();
    if (int(m_stack.size()) > kMaxDepth) {
        m_tok->skipGroup();
        return;
    }
    m_stack.push_back(m_stack.back());
}

void ReaderEngine::groupEnd()
{
    if (m_stack.size() <= 2) {
        // The document's own group closes (or a stray brace): whatever follows is ignored.
        m_ended = true;
        return;
    }
    flushText();
    const Dest inner = st().dest;
    const PnProps pn = st().para.pn;
    m_stack.pop_back();
    const Dest outer = st().dest;
    if (!m_fields.empty() && m_stack.size() < m_fields.back().depth)
        finishField();
    switch (inner) {
    case Dest::FieldInst:
        if (outer != Dest::FieldInst && !m_fields.empty() && m_fields.back().instruction.isEmpty())
            m_fields.back().instruction = m_fieldInst.trimmed();
        break;
    case Dest::Footnote:
        if (outer != Dest::Footnote)
            finishFootnote();
        break;
    case Dest::Label:
        // A list label inside a note is text of the note.
        if (outer == Dest::Footnote) {
            QString label = m_label;
            sanitize(label);
            m_note.text.append(label);
            m_label.clear();
            m_hasLabel = false;
        }
        break;
    case Dest::FontTable:
        finishFontEntry();
        break;
    case Dest::Pict:
        if (outer != Dest::Pict)
            finishPicture();
        break;
    case Dest::Pn:
    case Dest::PnBefore:
    case Dest::PnAfter:
        // \pn sits in a group of its own but describes the paragraph around it.
        st().para.pn = pn;
        break;
    case Dest::LevelText:
        if (outer != Dest::LevelText)
            finishListLevelText();
        break;
    case Dest::List:
        if (outer != Dest::List)
            m_lists[m_listId] = std::move(m_list);
        break;
    case Dest::ListOverride:
        if (outer != Dest::ListOverride)
            m_overrides[m_overrideLs] = m_overrideListId;
        break;
    default:
        break;
    }
}

void ReaderEngine::handleWord(const RtfToken &t, bool ignorable)
{
    const WordEntry *e = findWord(t.word);
    const bool destination = e
        && (e->handler == &ReaderEngine::onDestination || e->handler == &ReaderEngine::onField
            || e->handler == &ReaderEngine::onFieldResult);
    // Bytes read so far belong to the font and destination before this word.
    decodeBytes();
    if (ignorable && !destination) {
        m_tok->skipGroup();
        m_stack.pop_back();
        if (m_stack.size() <= 1)
            m_ended = true;
        return;
    }
    if (e)
        (this->*(e->handler))(e->arg, t);
}

int ReaderEngine::codePageNow() const
{
    const State &s = m_stack.back();
    int font = s.chr.font;
    if (s.dest == Dest::FontTable)
        font = m_fontEntry;
    else if ((s.dest == Dest::PnBefore || s.dest == Dest::PnAfter) && s.para.pn.font >= 0)
        font = s.para.pn.font;
    if (font < 0)
        font = m_defaultFont;
    const auto it = m_fonts.find(font);
    if (it != m_fonts.end()) {
        const FontEntry &f = it->second;
        if (f.codePage > 0)
            return f.codePage;
        if (f.charset == 2)
            return kSymbolCodePage;
        if (f.charset >= 0) {
            const int cp = codePageForCharset(f.charset);
            if (cp > 0)
                return cp;
        }
    }
    return m_ansiCodePage;
}

void ReaderEngine::addBytes(QByteArrayView bytes)
{
    const State &s = st();
    if (s.dest == Dest::Pict) {
        m_pict.hex.append(bytes);
        return;
    }
    if (s.dest == Dest::ShapeInst)
        return;
    if (s.dest == Dest::Text && s.chr.hidden)
        return;
    if (s.dest == Dest::LevelText && m_levelLengthPending && !bytes.isEmpty()) {
        // A count, not a character: it must not pass through the code page.
        decodeBytes();
        m_levelText.append(QChar(char16_t(static_cast<unsigned char>(bytes[0]))));
        m_levelLengthPending = false;
        bytes = bytes.sliced(1);
    }
    m_bytes.append(bytes);
}

void ReaderEngine::decodeBytes()
{
    if (m_bytes.isEmpty())
        return;
    const int cp = codePageNow();
    const QString text = cp == kSymbolCodePage ? decodeSymbol(m_bytes) : decode(m_bytes, cp);
    m_bytes.clear();
    appendText(text);
}

void ReaderEngine::appendChar(char16_t c)
{
    decodeBytes();
    if (st().dest == Dest::Text) {
        if (st().chr.hidden)
            return;
        if (m_pendingCells > 0) {
            m_text.append(QString(m_pendingCells, QLatin1Char('\t')));
            m_pendingCells = 0;
        }
        m_text.append(QChar(c));
        return;
    }
    appendText(QString(QChar(c)));
}

void ReaderEngine::appendText(const QString &text)
{
    State &s = st();
    switch (s.dest) {
    case Dest::Text:
        if (s.chr.hidden)
            return;
        if (m_pendingCells > 0) {
            m_text.append(QString(m_pendingCells, QLatin1Char('\t')));
            m_pendingCells = 0;
        }
        m_text.append(text);
        break;
    case Dest::FontTable:
        for (const QChar c : text) {
            if (c == QLatin1Char(';'))
                finishFontEntry();
            else
                m_fontName.append(c);
        }
        break;
    case Dest::ColorTable:
        for (const QChar c : text) {
            if (c == QLatin1Char(';'))
                finishColour();
        }
        break;
    case Dest::FieldInst:
        m_fieldInst.append(text);
        break;
    case Dest::Label:
        m_label.append(text);
        break;
    case Dest::PnBefore:
        s.para.pn.before.append(text);
        break;
    case Dest::PnAfter:
        s.para.pn.after.append(text);
        break;
    case Dest::LevelText:
        m_levelText.append(text);
        break;
    case Dest::ShapeName:
        if (m_shapeName.size() < 64)
            m_shapeName.append(text);
        break;
    case Dest::Footnote:
        if (!s.chr.hidden)
            m_note.text.append(text);
        break;
    default:
        break;
    }
}

void ReaderEngine::charChanged()
{
    st().formatDirty = true;
}

QTextCharFormat &ReaderEngine::currentFormat()
{
    State &s = st();
    if (!s.formatDirty)
        return s.format;
    const CharProps &c = s.chr;
    QTextCharFormat f;
    const auto font = m_fonts.find(c.font >= 0 ? c.font : m_defaultFont);
    if (font != m_fonts.end() && !font->second.name.isEmpty())
        f.setFontFamilies(QStringList(font->second.name));
    f.setFontPointSize(c.halfPoints / 2.0);
    if (c.bold)
        f.setFontWeight(QFont::Bold);
    if (c.italic)
        f.setFontItalic(true);
    if (c.underline)
        f.setFontUnderline(true);
    if (c.strike)
        f.setFontStrikeOut(true);
    if (c.foreground > 0 && c.foreground < int(m_colours.size()) && m_colours[c.foreground].isValid())
        f.setForeground(m_colours[c.foreground]);
    if (c.background > 0 && c.background < int(m_colours.size()) && m_colours[c.background].isValid())
        f.setBackground(m_colours[c.background]);
    if (c.vertical == 1)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.vertical == 2)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (!c.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(c.href);
    } else if (!c.field.isEmpty()) {
        f.setProperty(kFieldInstructionProperty, c.field);
    }
    s.format = f;
    s.formatDirty = false;
    return s.format;
}

void ReaderEngine::resolveLabel()
{
    if (!m_hasLabel)
        return;
    m_hasLabel = false;
    // With a real list the label would show twice; without one it is the only marker.
    const ParaProps &p = st().para;
    if (p.ls == 0 && p.pn.kind == ListKind::None) {
        QString label = m_label;
        sanitize(label);
        m_text.prepend(label);
    }
    m_label.clear();
}

void ReaderEngine::flushText()
{
    decodeBytes();
    if (m_text.isEmpty())
        return;
    resolveLabel();
    sanitize(m_text);
    if (m_text.isEmpty())
        return;
    ensureBlock();
    m_cursor.insertText(m_text, currentFormat());
    m_inserted += m_text.size();
    m_text.clear();
}

void ReaderEngine::ensureBlock()
{
    syncTable();
    if (m_fresh) {
        m_fresh = false;
        m_needBlock = false;
        m_blockDone = false;
        m_blockPara = st().para;
        m_cursor.setBlockFormat(blockFormat(m_blockPara));
        m_cursor.setBlockCharFormat(currentFormat());
        return;
    }
    if (m_needBlock) {
        m_needBlock = false;
        m_blockDone = false;
        m_blockPara = st().para;
        QTextBlockFormat f = blockFormat(m_blockPara);
        // A paragraph that goes on with an open list joins it as it is inserted: adding it to the
        // list afterwards would format it a second time. applyList decides at its end.
        if (const QTextList *list = openListFor(m_blockPara))
            f.setObjectIndex(list->objectIndex());
        m_cursor.insertBlock(f, currentFormat());
    }
}

// The open list a paragraph with these properties continues as its next item, if it has room.
QTextList *ReaderEngine::openListFor(const ParaProps &p) const
{
    QTextList *list = nullptr;
    if (p.ls > 0) {
        list = m_lsLists.value((quint64(quint32(p.ls)) << 32) | quint32(p.ilvl)).data();
    } else if (p.pn.kind != ListKind::None) {
        PnProps pn = p.pn;
        pn.level = listIndent(p);
        const OpenList &open = m_pnLists[pn.level];
        if (open.props.sameNumbering(pn))
            list = open.list.data();
    }
    if (!list)
        return nullptr;
    const bool bullet = isBulletStyle(list->format().style());
    return list->count() < (bullet ? kBulletRun : kNumberRun) ? list : nullptr;
}

void ReaderEngine::syncTable()
{
    if (m_tablesAsText)
        return;
    const bool inTable = st().para.inTable;
    if (!m_table) {
        if (inTable)
            openTable();
        return;
    }
    if (!inTable)
        closeTable();
    else if (m_rowEnded)
        nextRow();
    else if (m_cellEnded)
        nextCell();
}

void ReaderEngine::openTable()
{
    if (m_tableCells >= kMaxTableCells) {
        m_tablesAsText = true;
        return;
    }
    // Inserted after a finished paragraph the table follows it; in an unused block (at the start
    // of the document) Qt keeps that block, empty, before the table.
    m_table = m_cursor.insertTable(1, 1);
    m_rowDefs.clear();
    m_cursor = m_table->cellAt(0, 0).firstCursorPosition();
    m_row = 0;
    m_column = 0;
    m_cellEnded = false;
    m_rowEnded = false;
    ++m_tableCells;
    m_fresh = true;
    m_needBlock = false;
}

void ReaderEngine::nextCell()
{
    m_cellEnded = false;
    const int column = m_column + 1;
    if (column >= m_table->columns()) {
        if (column >= kMaxColumns || m_tableCells + m_table->rows() > kMaxTableCells) {
            // No room for another column: the cell goes on as a new paragraph of the last one.
            m_needBlock = true;
            return;
        }
        m_table->appendColumns(1);
        m_tableCells += m_table->rows();
    }
    m_column = column;
    m_cursor = m_table->cellAt(m_row, m_column).firstCursorPosition();
    m_fresh = true;
    m_needBlock = false;
}

void ReaderEngine::nextRow()
{
    m_rowEnded = false;
    m_cellEnded = false;
    if (m_tableCells + m_table->columns() > kMaxTableCells) {
        closeTable();
        m_tablesAsText = true;
        return;
    }
    m_table->appendRows(1);
    m_tableCells += m_table->columns();
    ++m_row;
    m_column = 0;
    m_cursor = m_table->cellAt(m_row, 0).firstCursorPosition();
    m_fresh = true;
    m_needBlock = false;
}

void ReaderEngine::closeTable()
{
    shapeTable();
    // Qt keeps a block after every table; the reading goes on there.
    m_cursor.setPosition(m_table->lastPosition() + 1);
    m_table = nullptr;
    m_cellEnded = false;
    m_rowEnded = false;
    m_fresh = true;
    m_needBlock = false;
}

int ReaderEngine::listIndent(const ParaProps &p) const
{
    if (p.ls > 0)
        return p.ilvl + 1;
    if (p.pn.kind != ListKind::None)
        return p.pn.level == 1 && p.ilvl > 0 ? p.ilvl + 1 : p.pn.level;
    return 0;
}

QTextBlockFormat ReaderEngine::blockFormat(const ParaProps &p) const
{
    QTextBlockFormat f;
    static constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter,
                                               Qt::AlignJustify};
    f.setAlignment(kAlign[p.align]);
    double left = p.li / kTwipsPerPixel;
    double first = p.fi / kTwipsPerPixel;
    const int indent = listIndent(p);
    if (indent > 0) {
        // The list's own indent places the label; the margin keeps only what lies beyond it,
        // and a hanging first line is where the label goes.
        left = std::max(0.0, left - indent * m_doc->indentWidth());
        if (first < 0)
            first = 0;
    }
    if (left != 0)
        f.setLeftMargin(left);
    if (p.ri != 0)
        f.setRightMargin(p.ri / kTwipsPerPixel);
    if (first != 0)
        f.setTextIndent(first);
    if (p.sb != 0)
        f.setTopMargin(p.sb / kTwipsPerPixel);
    if (p.sa != 0)
        f.setBottomMargin(p.sa / kTwipsPerPixel);
    if (!p.tabs.empty()) {
        QList<QTextOption::Tab> tabs;
        QVariantList extra;
        bool anyExtra = false;
        for (const TabStop &t : p.tabs) {
            static constexpr QTextOption::TabType kType[] = {QTextOption::LeftTab, QTextOption::RightTab,
                                                             QTextOption::CenterTab, QTextOption::DelimiterTab,
                                                             QTextOption::LeftTab};
            tabs.append(QTextOption::Tab(t.twips / kTwipsPerPixel, kType[t.kind],
                                         t.kind == 3 ? QChar(kDecimalTabChar) : QChar()));
            const int e = t.leader | (t.kind == 4 ? kTabBar : 0);
            anyExtra = anyExtra || e != 0;
            extra.append(e);
        }
        f.setTabPositions(tabs);
        if (anyExtra)
            f.setProperty(kTabLeadersProperty, extra);
    }
    if (p.sl != 0) {
        if (p.slMult && p.sl > 0)
            f.setLineHeight(p.sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (p.sl > 0)
            f.setLineHeight(p.sl / kTwipsPerPixel, QTextBlockFormat::MinimumHeight);
        else
            f.setLineHeight(-p.sl / kTwipsPerPixel, QTextBlockFormat::FixedHeight);
    }
    return f;
}

void ReaderEngine::applyList()
{
    const ParaProps &p = st().para;
    const QTextBlock block = m_cursor.block();
    // The list the block joined when it was inserted (see ensureBlock), if any.
    QTextList *joined = block.textList();
    if (p.ls > 0) {
        m_pnLists.fill(OpenList());
        const auto keyOf = [&p](int level) { return (quint64(quint32(p.ls)) << 32) | quint32(level); };
        const quint64 key = keyOf(p.ilvl);
        // The item counts at its level; the levels below start again, in lists of their own
        // (their labels may show this item's number).
        std::array<int, 9> &numbers = m_lsNumbers[p.ls];
        numbers[size_t(p.ilvl)] = std::min(numbers[size_t(p.ilvl)] + 1, 1 << 20);
        for (int level = p.ilvl + 1; level < 9; ++level) {
            numbers[size_t(level)] = 0;
            m_lsLists.remove(keyOf(level));
        }
        if (QTextList *list = m_lsLists.value(key).data()) {
            if (joined == list)
                return;
            if (QTextList *next = continuedList(list, m_cursor); next != list)
                m_lsLists.insert(key, next);
            else
                list->add(block);
            return;
        }
        QTextListFormat lf;
        lf.setIndent(p.ilvl + 1);
        lf.setStyle(QTextListFormat::ListDisc);
        const auto ov = m_overrides.find(p.ls);
        const auto def = ov == m_overrides.end() ? m_lists.end() : m_lists.find(ov->second);
        if (def != m_lists.end() && p.ilvl < int(def->second.levels.size())) {
            const ListLevelDef &lvl = def->second.levels[p.ilvl];
            // Level text: a length character, then text with level numbers as characters 0..8.
            QString content = lvl.text.mid(1, lvl.text.isEmpty() ? 0 : lvl.text[0].unicode());
            // The list numbers the item by the level's own number; the numbers of other levels
            // the label shows ("1.2." on the second level) become text around it.
            qsizetype own = -1, lastNo = -1;
            for (qsizetype i = 0; i < content.size(); ++i) {
                if (content[i].unicode() < 9) { // \'00..\'08; 9 is a tab
                    lastNo = i;
                    if (content[i].unicode() == p.ilvl)
                        own = i;
                }
            }
            if (own < 0)
                own = lastNo;
            const auto numbersAsText = [&](QString part) {
                QString out;
                for (const QChar c : part) {
                    const int level = c.unicode();
                    if (level >= 9) {
                        out.append(c);
                        continue;
                    }
                    QTextListFormat other;
                    other.setNumberSuffix(QString());
                    const int nfc = level < int(def->second.levels.size()) ? def->second.levels[size_t(level)].nfc : 0;
                    other.setStyle(nfc == 1 ? QTextListFormat::ListUpperRoman
                                   : nfc == 2 ? QTextListFormat::ListLowerRoman
                                   : nfc == 3 ? QTextListFormat::ListUpperAlpha
                                   : nfc == 4 ? QTextListFormat::ListLowerAlpha
                                              : QTextListFormat::ListDecimal);
                    out.append(ListLabel(other, std::max(1, numbers[size_t(level)])));
                }
                return out;
            };
            QTextListFormat::Style style = QTextListFormat::ListDecimal;
            switch (lvl.nfc) {
            case 1: style = QTextListFormat::ListUpperRoman; break;
            case 2: style = QTextListFormat::ListLowerRoman; break;
            case 3: style = QTextListFormat::ListUpperAlpha; break;
            case 4: style = QTextListFormat::ListLowerAlpha; break;
            case 23:
            case 255: style = bulletStyle(content); break;
            default: break;
            }
            lf.setStyle(style);
            if (style < QTextListFormat::ListSquare) { // numbered styles follow the bullets
                QString prefix = own > 0 ? numbersAsText(content.left(own)).left(kMaxPrefix) : QString();
                QString suffix = own >= 0 ? numbersAsText(content.mid(own + 1)).left(kMaxSuffix) : QStringLiteral(".");
                sanitize(prefix);
                sanitize(suffix);
                lf.setNumberPrefix(prefix);
                lf.setNumberSuffix(suffix);
            }
        }
        m_lsLists.insert(key, m_cursor.createList(lf));
        return;
    }
    if (p.pn.kind != ListKind::None) {
        PnProps pn = p.pn;
        pn.level = listIndent(p);
        for (int level = pn.level + 1; level < int(m_pnLists.size()); ++level)
            m_pnLists[level] = OpenList();
        OpenList &open = m_pnLists[pn.level];
        OpenList &recent = m_pnRecent[pn.level];
        const auto addTo = [&](OpenList &list) {
            if (QTextList *next = continuedList(list.list, m_cursor); next != list.list)
                list.list = next;
            else
                list.list->add(block);
            ++list.items;
        };
        if (open.list && open.props.sameNumbering(pn)) {
            if (joined == open.list)
                ++open.items;
            else
                addTo(open);
            recent = open;
            return;
        }
        // Numbering that starts where an earlier list of the level stopped carries that list on.
        if (pn.kind == ListKind::Number && pn.start > 1 && recent.list
            && recent.props.sameNumbering(pn) && recent.items + 1 == pn.start) {
            addTo(recent);
            open = recent;
            return;
        }
        QTextListFormat lf;
        lf.setIndent(pn.level);
        if (p.pn.kind == ListKind::Bullet) {
            lf.setStyle(bulletStyle(p.pn.before));
        } else {
            lf.setStyle(p.pn.style);
            QString prefix = p.pn.before.left(kMaxPrefix);
            QString suffix = p.pn.after.left(kMaxSuffix);
            sanitize(prefix);
            sanitize(suffix);
            lf.setNumberPrefix(prefix);
            lf.setNumberSuffix(suffix);
        }
        open.list = m_cursor.createList(lf);
        open.props = pn;
        open.items = 1;
        recent = open;
        return;
    }
    if (joined) {
        // It turned out no list item after all: out again, with the paragraph's own format.
        joined->remove(block);
        m_cursor.setBlockFormat(blockFormat(m_blockPara));
    }
    m_pnLists.fill(OpenList());
}

// Gives the current block its paragraph format and list, once: formatting it again would take
// it out of its list.
void ReaderEngine::finishBlock()
{
    if (m_blockDone)
        return;
    m_blockDone = true;
    if (!(st().para == m_blockPara)) {
        m_blockPara = st().para;
        m_cursor.setBlockFormat(blockFormat(m_blockPara));
    }
    applyList();
}

void ReaderEngine::endParagraph()
{
    if (st().dest != Dest::Text)
        return;
    decodeBytes();
    resolveLabel();
    flushText();
    m_pendingCells = 0;
    ensureBlock();
    finishBlock();
    m_needBlock = true;
}

void ReaderEngine::endCell()
{
    decodeBytes();
    resolveLabel();
    if (m_tablesAsText) {
        ++m_pendingCells;
        return;
    }
    // A cell makes its paragraph part of a table even where \intbl is missing.
    st().para.inTable = true;
    flushText();
    ensureBlock();
    if (m_tablesAsText) {
        ++m_pendingCells;
        return;
    }
    finishBlock();
    m_cellEnded = true;
}

void ReaderEngine::endRow()
{
    if (!m_table) {
        m_pendingCells = 0;
        endParagraph();
        return;
    }
    // Text after the last \cell still belongs to the row's current cell.
    flushText();
    // The definition read by now is this row's: \trowd and \cellx come before its cells.
    if (!m_rowDef.empty() && m_row < kMaxTableCells) {
        if (int(m_rowDefs.size()) <= m_row)
            m_rowDefs.resize(m_row + 1);
        m_rowDefs[m_row] = m_rowDef;
        if (m_row == 0)
            m_tableLeftEdge = m_tableLeft;
    }
    m_rowEnded = true;
    m_cellEnded = false;
}

void ReaderEngine::finish()
{
    // The paragraph the input ends in has no \par but is a paragraph all the same.
    if (m_stack.size() > 1 && st().dest != Dest::Text) {
        m_bytes.clear();
        while (m_stack.size() > 2 && st().dest != Dest::Text)
            m_stack.pop_back();
    }
    decodeBytes();
    resolveLabel();
    flushText();
    if (!m_fresh && !m_needBlock && st().dest == Dest::Text)
        finishBlock();
    m_needBlock = true;
    appendNotes();
    if (m_table)
        shapeTable();
}

// Gives the table just read the widths, merged cells and shading of its row definitions. Cells
// are read one after the other; a cell wider than a column of the table (writers merge cells
// that way) moves to where its left edge stands and spans the columns up to its right edge.
void ReaderEngine::shapeTable()
{
    QTextTable *table = m_table;
    const int rows = table ? table->rows() : 0;
    const int defined = std::min<int>(rows, int(m_rowDefs.size()));
    std::vector<int> grid;
    for (int r = 0; r < defined; ++r)
        for (const CellDef &d : m_rowDefs[r])
            grid.push_back(d.right);
    std::sort(grid.begin(), grid.end());
    grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
    if (grid.empty() || int(grid.size()) > kMaxColumns
        || m_tableCells + qint64(rows) * qint64(grid.size()) > kMaxTableCells)
        return;
    if (table->columns() < int(grid.size())) {
        m_tableCells += qint64(rows) * (qint64(grid.size()) - table->columns());
        table->appendColumns(int(grid.size()) - table->columns());
    }
    const int columns = table->columns();
    const auto columnOf = [&](int right) { return int(std::lower_bound(grid.begin(), grid.end(), right) - grid.begin()); };

    struct Placed
    {
        int start = 0;
        int end = 0;
    };
    std::vector<std::vector<Placed>> placed(defined);
    for (int r = 0; r < defined; ++r) {
        const std::vector<CellDef> &defs = m_rowDefs[r];
        int next = 0;
        for (const CellDef &d : defs) {
            const int start = std::min(next, columns - 1);
            const int end = std::clamp(columnOf(d.right), start, columns - 1);
            placed[r].push_back({start, end});
            next = end + 1;
        }
        // Cell i was read into column i; move the contents right to left into place.
        for (int i = int(defs.size()) - 1; i >= 0; --i) {
            const int to = placed[r][i].start;
            if (to == i || i >= columns)
                continue;
            QTextTableCell from = table->cellAt(r, i);
            QTextCursor c = from.firstCursorPosition();
            c.setPosition(from.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            QTextCursor target = table->cellAt(r, to).firstCursorPosition();
            target.setBlockFormat(from.firstCursorPosition().blockFormat());
            if (c.hasSelection()) {
                const QTextDocumentFragment content = c.selection();
                c.removeSelectedText();
                target.insertFragment(content);
            }
        }
    }

    QList<QTextLength> widths;
    int left = m_tableLeftEdge;
    for (int right : grid) {
        widths.append(QTextLength(QTextLength::FixedLength, std::max(1, right - left) / kTwipsPerPixel));
        left = right;
    }
    QTextTableFormat tf = table->format();
    tf.setColumnWidthConstraints(widths);
    table->setFormat(tf);

    for (int r = 0; r < defined; ++r) {
        const std::vector<CellDef> &defs = m_rowDefs[r];
        for (size_t i = 0; i < defs.size(); ++i) {
            const CellDef &d = defs[i];
            if (d.vMerged || (d.merged && i > 0))
                continue; // part of a cell before it or above it
            size_t last = i;
            while (last + 1 < defs.size() && defs[last + 1].merged)
                ++last;
            const int start = placed[r][i].start;
            const int span = placed[r][last].end - start + 1;
            int rowSpan = 1;
            if (d.vMergeFirst) {
                for (int below = r + 1; below < defined; ++below) {
                    const auto &bd = m_rowDefs[below];
                    const auto &bp = placed[below];
                    bool continues = false;
                    for (size_t k = 0; k < bd.size(); ++k)
                        continues = continues || (bd[k].vMerged && bp[k].start == start);
                    if (!continues)
                        break;
                    ++rowSpan;
                }
            }
            if (span > 1 || rowSpan > 1)
                mergeCells(r, start, rowSpan, span);
            if (d.shading > 0 && d.shading < int(m_colours.size()) && m_colours[d.shading].isValid()) {
                QTextTableCell cell = table->cellAt(r, start);
                QTextCharFormat cf = cell.format();
                cf.setBackground(m_colours[d.shading]);
                cf.setProperty(kCellShadingProperty, true);
                cell.setFormat(cf);
            }
        }
    }
}

// Merges cells as QTextTable::mergeCells does, keeping every paragraph's format: Qt joins the
// paragraph before each cell it removes with that cell's first one, and when the paragraph
// before is empty, the joined one takes the removed cell's format (an empty list item falls
// out of its list). A stand-in character in such a paragraph keeps its format. The stand-in is
// a character no text read can hold, so every one is found again, wherever the merge moved it.
// What the merge added for a stand-in goes with it: Qt puts a blank between the texts of a
// row's cells and starts a paragraph for each further row, and merged cells of the writer's,
// which holds nothing but the stand-in, would grow by them with every saving and reading.
void ReaderEngine::mergeCells(int row, int column, int rows, int columns)
{
    constexpr char16_t kStandIn = kMergeStandIn;
    QTextTable *table = m_table;
    bool any = false;
    for (int r = row; r < row + rows; ++r) {
        for (int c = column; c < column + columns; ++c) {
            if (r == row && c == column)
                continue;
            const QTextTableCell before = c > 0 ? table->cellAt(r, c - 1) : table->cellAt(r - 1, table->columns() - 1);
            if (!before.isValid())
                continue;
            QTextCursor end = before.lastCursorPosition();
            if (end.block().length() != 1)
                continue;
            end.insertText(QString(QChar(kStandIn)));
            any = true;
        }
    }
    table->mergeCells(row, column, rows, columns);
    if (!any)
        return;
    QTextCursor c(m_doc);
    c.setPosition(table->firstPosition());
    while (true) {
        c = m_doc->find(QString(QChar(kStandIn)), c);
        if (c.isNull() || c.position() > table->lastPosition())
            break;
        c.removeSelectedText();
        const QTextTableCell cell = table->cellAt(c.position());
        if (!c.atBlockStart()) {
            c.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            if (c.selectedText() == QLatin1String(" "))
                c.removeSelectedText();
            else
                c.clearSelection();
        } else if (c.atBlockEnd() && cell.isValid() && c.block() != cell.firstCursorPosition().block()) {
            c.deletePreviousChar();   // the paragraph the merge started for it
        }
    }
}

void ReaderEngine::finishFontEntry()
{
    sanitize(m_fontName);
    const QString name = m_fontName.trimmed();
    m_fontName.clear();
    if (m_fontEntry >= 0 && !name.isEmpty()) {
        FontEntry &f = m_fonts[m_fontEntry];
        if (f.name.isEmpty())
            f.name = name;
    }
}

void ReaderEngine::finishColour()
{
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_colours.emplace_back();
    else
        m_colours.emplace_back(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0));
    m_red = m_green = m_blue = -1;
}

void ReaderEngine::finishListLevelText()
{
    if (!m_list.levels.empty())
        m_list.levels.back().text = m_levelText;
    m_levelText.clear();
}

void ReaderEngine::finishPicture()
{
    PictInfo pict = std::move(m_pict);
    m_pict = PictInfo();
    // A shape's picture (text may flow around it) is shown inline where the shape stands.
    const bool shapePicture = st().dest == Dest::ShapeInst && m_shapeName == QLatin1String("pib");
    if ((st().dest != Dest::Text && !shapePicture) || st().chr.hidden)
        return;
    const QByteArray data = pict.binary.isEmpty() ? QByteArray::fromHex(pict.hex) : pict.binary;
    QImage image;
    switch (pict.kind) {
    case PictInfo::Png:
    case PictInfo::Jpeg:
        image.loadFromData(data);
        break;
    case PictInfo::Dib:
        image = imageFromDib(data);
        break;
    default:
        break;
    }
    if (image.isNull())
        return;
    const double scaleX = std::clamp(pict.scalex, 1, 1000) / 100.0;
    const double scaleY = std::clamp(pict.scaley, 1, 1000) / 100.0;
    double w = pict.goalw > 0 ? pict.goalw / kTwipsPerPixel : image.width();
    double h = pict.goalh > 0 ? pict.goalh / kTwipsPerPixel : image.height();
    w = std::clamp(w * scaleX, 1.0, 20000.0);
    h = std::clamp(h * scaleY, 1.0, 20000.0);

    const QString name = QStringLiteral("rtf-image-%1").arg(++m_imageCount);
    m_doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(w);
    f.setHeight(h);
    decodeBytes();
    if (m_pendingCells > 0) {
        m_text.append(QString(m_pendingCells, QLatin1Char('\t')));
        m_pendingCells = 0;
    }
    resolveLabel();
    flushText();
    ensureBlock();
    m_cursor.insertImage(f);
    ++m_inserted;
}

void ReaderEngine::finishFootnote()
{
    Note note = std::move(m_note);
    m_note = Note();
    // Notes are few; a flood of them in hostile input is not kept.
    if (m_notes.size() < 10000)
        m_notes.push_back(std::move(note));
}

// The notes follow the text, outside any table: each a paragraph, or several, of plain text,
// the first beginning with the note's number raised as its mark in the text is.
void ReaderEngine::appendNotes()
{
    if (m_notes.empty())
        return;
    if (m_table)
        closeTable();
    m_tablesAsText = false;
    m_pendingCells = 0;
    m_stack.push_back(State());
    for (size_t i = 0; i < m_notes.size(); ++i) {
        const Note &note = m_notes[i];
        QStringList paragraphs = note.text.split(QLatin1Char('\n'));
        while (paragraphs.size() > 1 && paragraphs.last().trimmed().isEmpty())
            paragraphs.removeLast();
        for (qsizetype k = 0; k < paragraphs.size(); ++k) {
            QString text = paragraphs[k];
            if (k == 0) {
                // The note's own copy of its mark was left out; the blank after it goes too.
                while (!text.isEmpty() && text.front().isSpace())
                    text.remove(0, 1);
                if (note.numbered) {
                    st().chr.vertical = 1;
                    charChanged();
                    m_text = QString::number(i + 1);
                    flushText();
                    st().chr.vertical = 0;
                    charChanged();
                    text.prepend(QLatin1Char(' '));
                }
            }
            m_text += text;
            endParagraph();
        }
    }
    m_stack.pop_back();
}

} // namespace Rtf

bool RtfReader::isRtf(const QByteArray &bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return QByteArrayView(bytes).sliced(i).startsWith("{\\rtf");
}

namespace {

bool readInto(const QByteArray &bytes, QTextDocument *doc, QString *error, const std::atomic<bool> *stop)
{
    if (!doc) {
        if (error)
            *error = QStringLiteral("No document to read into");
        return false;
    }
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    bool complete = true;
    if (RtfReader::isRtf(bytes)) {
        Rtf::ReaderEngine engine(doc, stop);
        complete = engine.run(bytes);
    } else {
        QString text = DecodeText(bytes);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        Rtf::sanitizeText(text);
        doc->setPlainText(text);
    }
    doc->setUndoRedoEnabled(undo);
    if (error)
        error->clear();
    return complete;
}

} // namespace

bool RtfReader::read(const QByteArray &bytes, QTextDocument *doc, QString *error)
{
    return readInto(bytes, doc, error, nullptr);
}

bool RtfReader::read(const QByteArray &bytes, QTextDocument *doc, const std::atomic<bool> &stop)
{
    return readInto(bytes, doc, nullptr, &stop) && !stop.load();
}

RtfStreamReader::RtfStreamReader(const QByteArray &bytes, QTextDocument *doc) : m_bytes(bytes), m_doc(doc)
{
    m_undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    if (RtfReader::isRtf(m_bytes)) {
        doc->clear();
        m_engine = std::make_unique<Rtf::ReaderEngine>(doc);
        m_engine->begin(m_bytes);
    } else {
        RtfReader::read(m_bytes, doc);
        m_bytes.clear();
        doc->setUndoRedoEnabled(m_undo);
    }
}

RtfStreamReader::~RtfStreamReader()
{
    // A reader dropped halfway leaves the document as far as it got.
    if (m_engine && m_doc)
        m_doc->setUndoRedoEnabled(m_undo);
}

bool RtfStreamReader::readMore(qsizetype bytes)
{
    if (!m_engine)
        return false;
    if (m_doc && m_engine->readSome(qMax<qsizetype>(1, bytes)))
        return true;
    m_engine.reset();
    m_bytes.clear();
    if (m_doc)
        m_doc->setUndoRedoEnabled(m_undo);
    return false;
}

bool RtfStreamReader::atEnd() const
{
    return !m_engine;
}

int RtfStreamReader::settledPosition() const
{
    return m_engine ? m_engine->settledPosition() : std::numeric_limits<int>::max();
}

bool RtfReader::read(QIODevice *in, QTextDocument *doc, QString *error)
{
    if (!in || !in->isReadable()) {
        if (error)
            *error = QStringLiteral("The RTF source cannot be read");
        return false;
    }
    const QByteArray bytes = in->readAll();
    return read(bytes, doc, error);
}
