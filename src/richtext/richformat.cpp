/*
 * Reads and applies the editor's character and paragraph formatting, and converts between Qt's
 * pixel lengths and the whole points that the toolbar and ruler show. A paragraph's indents are
 * stored as Qt leftMargin, textIndent and rightMargin at 4/3 px per point. ParaIndents holds the
 * first-line position, the offset of the other lines from it, and the right indent, and the marker
 * functions convert these to and from ruler pixels. Most setters merge a partial QTextCharFormat
 * so that properties they do not set survive. Removing a highlight and changing lists and tables
 * edit the document directly inside one edit block. State is read from the first selected
 * character, or from the character before an empty cursor.
 */
#include "richtext/richformat.h"

#include "platform/rtf/rtfreader.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// 96 pixels per inch over 72 points per inch.
constexpr double kPxPerPt = 4.0 / 3.0;

// Whole points of a pixel length; rounding absorbs the error of the 4/3 factor.
int toPoints(double px)
{
    // 20 px gives 15 pt, and 13.33 px gives 10 pt.
    return int(std::lround(px / kPxPerPt));
}

// Points to pixels, truncated toward zero as the ruler places its markers.
int markerPixels(int pt)
{
    // 7 pt gives 9.33, which truncates to 9 px.
    return int(std::trunc(pt * kPxPerPt));
}

// Points of a marker distance in pixels. Rounded rather than truncated: markers are placed
// with truncated pixels, so truncating again would move an indent by a point every time its
// marker is merely clicked.
int markerPoints(int px)
{
    // 9 px gives 6.75, which rounds back to 7 pt; truncation would give 6.
    return int(std::lround(px / kPxPerPt));
}

void mergeChar(QTextCursor &cursor, const QTextCharFormat &f)
{
    cursor.mergeCharFormat(f);
}

// The three bullet styles count as one kind, so a disc, circle or square list can be joined by
// bullets.
bool isBulletStyle(QTextListFormat::Style s)
{
    return s == QTextListFormat::ListDisc || s == QTextListFormat::ListCircle
        || s == QTextListFormat::ListSquare;
}

} // namespace

ParaIndents ParagraphIndents(const QTextBlockFormat &f)
{
    ParaIndents r;
    // Qt starts the first line at leftMargin + textIndent and the other lines at leftMargin. With
    // leftMargin 40 px and textIndent -20 px, first is 15 pt and left is 15 pt.
    r.first = toPoints(f.leftMargin() + f.textIndent());
    r.left = toPoints(-f.textIndent());
    r.right = toPoints(f.rightMargin());
    return r;
}

void SetParagraphIndents(QTextCursor &cursor, const ParaIndents &ind, int mask)
{
    QTextDocument *doc = cursor.document();
    // The last block is found before any edit, and every paragraph from the selection start up to
    // it is changed in one undo step. Fields the mask leaves out keep each paragraph's own value.
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    cursor.beginEditBlock();
    for (QTextBlock b = doc->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
        ParaIndents p = ParagraphIndents(b.blockFormat());
        if (mask & ipFirst)
            p.first = ind.first;
        if (mask & ipLeft)
            p.left = ind.left;
        if (mask & ipRight)
            p.right = ind.right;
        // Clamping keeps first and right non-negative and first + left non-negative, so no line
        // starts left of zero; first 10 with left -20 becomes left -10.
        p.first = std::max(p.first, 0);
        p.left = std::max(p.left, -p.first);
        p.right = std::max(p.right, 0);
        // A fresh format is merged, so only the three length properties change.
        QTextBlockFormat f;
        // The inverse of ParagraphIndents: first 15 with left 15 gives leftMargin 40 px and
        // textIndent -20 px.
        f.setLeftMargin((p.first + p.left) * kPxPerPt);
        f.setTextIndent(-p.left * kPxPerPt);
        f.setRightMargin(p.right * kPxPerPt);
        QTextCursor c(b);
        c.mergeBlockFormat(f);
        if (b == last)
            break;
    }
    cursor.endEditBlock();
}

RulerMarkers MarkerPositions(const ParaIndents &ind, int rulerWidth)
{
    RulerMarkers m;
    // ind.first 7 gives 9 + 2 = 11. For the right marker, right 0 on a 500 px ruler gives 500 - 8
    // - 6 = 486.
    m.first = markerPixels(ind.first) + 2;
    m.left = markerPixels(ind.left + ind.first) + 2;
    m.right = rulerWidth - markerPixels(ind.right + 6) - 6;
    return m;
}

int FirstIndentAt(int markerLeft, int dragOfs)
{
    // markerLeft 11 with dragOfs 4 gives 9 px, which is 7 pt, the value that placed the marker.
    return markerPoints(markerLeft + dragOfs - 6);
}

int LeftIndentAt(int markerLeft, int dragOfs, int firstIndent)
{
    // The ruler position is absolute, so subtracting the first-line indent gives left relative to
    // the first line.
    return markerPoints(markerLeft + dragOfs - 6) - firstIndent;
}

int RightIndentAt(int markerLeft, int dragOfs, int rulerWidth)
{
    // rulerWidth 500, markerLeft 486 and dragOfs 4 give 16 px, which is 12 pt, minus 12 = 0, the
    // value that placed the marker.
    return markerPoints(rulerWidth - markerLeft + dragOfs - 2) - 12;
}

int FontPointSize(const QFont &font)
{
    // The point size is used when set. Otherwise pixels are converted at 0.75, so 16 px gives 12;
    // failing both, the size is 10.
    if (font.pointSizeF() > 0)
        return int(std::lround(font.pointSizeF()));
    if (font.pixelSize() > 0)
        return int(std::lround(font.pixelSize() * 0.75));
    return 10;
}

SelectionState CurrentState(const QTextCursor &cursor, const QFont &defaultFont)
{
    SelectionState s;
    // The attributes at the selection start, as a rich edit control reports them.
    QTextCursor start(cursor);
    // An empty cursor reports the character before it. With a selection, stepping one character
    // forward makes charFormat report the first selected character.
    start.setPosition(cursor.selectionStart());
    if (cursor.hasSelection())
        start.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat cf = cursor.hasSelection() ? start.charFormat() : cursor.charFormat();
    const QFont f = cf.font().resolve(defaultFont);
    // Family and size come from the format only when it sets them; otherwise the document's
    // default font is used.
    s.family = cf.hasProperty(QTextFormat::FontFamilies) ? f.family() : defaultFont.family();
    s.pointSize = cf.hasProperty(QTextFormat::FontPointSize) || cf.hasProperty(QTextFormat::FontPixelSize)
                      ? FontPointSize(f)
                      : FontPointSize(defaultFont);
    // DemiBold and heavier weights count as bold.
    s.bold = cf.fontWeight() >= QFont::DemiBold;
    s.italic = cf.fontItalic();
    s.underline = cf.fontUnderline();

    const QTextBlock block = cursor.document()->findBlock(cursor.selectionStart());
    // Codes: 0 left, 1 right, 2 centred, -1 justified; HCenter is tested first, so a centred
    // paragraph reports 2.
    const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
        s.alignment = 2;
    else if (a & Qt::AlignRight)
        s.alignment = 1;
    else if (a & Qt::AlignJustify)
        s.alignment = -1;
    else
        s.alignment = 0;
    // Bullets mean any bullet style and numbered means decimal only; other list styles set
    // neither.
    if (QTextList *list = block.textList()) {
        s.bullets = isBulletStyle(list->format().style());
        s.numbered = list->format().style() == QTextListFormat::ListDecimal;
    }
    s.inTable = QTextCursor(block).currentTable() != nullptr;
    // Line and column are 1-based: a selection starting at position 12 in a block that begins at
    // 10 reports column 3.
    s.line = block.blockNumber() + 1;
    s.column = cursor.selectionStart() - block.position() + 1;
    return s;
}

void SetBold(QTextCursor &cursor, bool on)
{
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeChar(cursor, f);
}

void SetItalic(QTextCursor &cursor, bool on)
{
    QTextCharFormat f;
    f.setFontItalic(on);
    mergeChar(cursor, f);
}

void SetUnderline(QTextCursor &cursor, bool on)
{
    QTextCharFormat f;
    f.setFontUnderline(on);
    mergeChar(cursor, f);
}

void SetFontFamily(QTextCursor &cursor, const QString &family)
{
    // An empty family is ignored, so the font stays as it is.
    if (family.isEmpty())
        return;
    QTextCharFormat f;
    f.setFontFamilies({family});
    mergeChar(cursor, f);
}

bool SetFontSize(QTextCursor &cursor, const QString &sizeText)
{
    bool ok = false;
    // Only a whole number from 1 to 1638 is accepted after trimming: " 12 " is applied, while
    // "12.5" or "0" returns false and changes nothing.
    const int size = sizeText.trimmed().toInt(&ok);
    if (!ok || size <= 0 || size > 1638)
        return false;
    QTextCharFormat f;
    f.setFontPointSize(size);
    mergeChar(cursor, f);
    return true;
}

void SetTextColour(QTextCursor &cursor, const QColor &colour)
{
    QTextCharFormat f;
    f.setForeground(colour);
    mergeChar(cursor, f);
}

void SetHighlight(QTextCursor &cursor, const QColor &colour)
{
    // A valid, visible, non-white colour sets the highlight. White, transparent or invalid colours
    // remove it instead.
    if (colour.isValid() && colour.alpha() > 0 && colour != QColor(Qt::white)) {
        QTextCharFormat f;
        f.setBackground(colour);
        mergeChar(cursor, f);
        return;
    }
    // Merging cannot remove a property: each fragment of the selection loses it by itself.
    if (!cursor.hasSelection()) {
        // Without a selection, only the format for the next typed text loses its background.
        QTextCharFormat f = cursor.charFormat();
        f.clearBackground();
        cursor.setCharFormat(f);
        return;
    }
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    struct Run
    {
        int from, to;
        QTextCharFormat format;
    };
    std::vector<Run> runs;
    // The runs are collected before any change, because setCharFormat rewrites the fragments being
    // walked. A selection of 5..20 over fragments 0..8 and 8..30 gives runs 5..8 and 8..20, each
    // keeping its own attributes minus the background.
    for (QTextBlock b = cursor.document()->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int s = std::max(from, frag.position());
            const int e = std::min(to, frag.position() + frag.length());
            if (s < e) {
                runs.push_back({s, e, frag.charFormat()});
                runs.back().format.clearBackground();
            }
        }
    }
    QTextCursor c(cursor.document());
    c.beginEditBlock();
    for (const Run &r : runs) {
        c.setPosition(r.from);
        c.setPosition(r.to, QTextCursor::KeepAnchor);
        c.setCharFormat(r.format);
    }
    c.endEditBlock();
}

// Returns the format typing should use after a link or field, so the new text does not join it. It
// gives none with a selection, outside a link or field, or when the next character belongs to the
// same run.
std::optional<QTextCharFormat> FormatAfterLink(const QTextCursor &cursor)
{
    if (cursor.hasSelection())
        return std::nullopt;
    const QTextCharFormat here = cursor.charFormat();
    // A link, or another field read with a document: typing after it must not become part of it.
    const bool link = here.isAnchor() && !here.anchorHref().isEmpty();
    const QString field = here.stringProperty(kFieldInstructionProperty);
    if (!link && field.isEmpty())
        return std::nullopt;
    // A link run continues while the href stays the same, and a field run while the instruction
    // stays the same.
    const auto sameRun = [&](const QTextCharFormat &f) {
        return link ? f.isAnchor() && f.anchorHref() == here.anchorHref()
                    : f.stringProperty(kFieldInstructionProperty) == field;
    };
    // Inside the link (the next character belongs to it) typing lengthens the text of the link.
    const QTextBlock block = cursor.block();
    const int pos = cursor.position();
    // A block's length counts its paragraph separator, so a next character exists only before the
    // last position.
    if (pos < block.position() + block.length() - 1) {
        QTextCursor next(cursor);
        next.movePosition(QTextCursor::NextCharacter);
        if (sameRun(next.charFormat()))
            return std::nullopt;
    }
    // Walk back to the link's start; what stands before it gives the format.
    QTextCursor back(cursor);
    // The walk stops at the block start. back ends on the run's first character, whose charFormat
    // is that of the character before the run.
    while (back.position() > block.position()) {
        QTextCursor probe(back);
        probe.movePosition(QTextCursor::PreviousCharacter);
        if (!sameRun(probe.charFormat()))
            break;
        back = probe;
    }
    // When the run starts its paragraph, nothing precedes it, so the block's character format is
    // used.
    QTextCharFormat f = back.position() > block.position() ? back.charFormat() : block.charFormat();
    if (link && (f.isAnchor() || f.anchorHref() == here.anchorHref())) {
        // The link starts its paragraph and the paragraph mark carries the link: keep the face
        // and size, drop the link's look.
        f = here;
        f.clearForeground();
        f.setFontUnderline(false);
    }
    // When the character before a field carries the same field, the field's own format is kept
    // instead.
    if (!link && f.stringProperty(kFieldInstructionProperty) == field)
        f = here;
    // Whichever format was chosen, every link and field property is removed from it.
    f.setAnchor(false);
    f.clearProperty(QTextFormat::AnchorHref);
    f.clearProperty(QTextFormat::AnchorName);
    f.clearProperty(kFieldInstructionProperty);
    return f;
}

void SetCharFont(QTextCursor &cursor, const QFont &font, const QColor &colour)
{
    // Every font attribute is set explicitly, so the whole selection takes the dialog's font. The
    // size is rounded to whole points, and the colour is set only when valid.
    QTextCharFormat f;
    f.setFontFamilies({font.family()});
    f.setFontPointSize(FontPointSize(font));
    f.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(font.italic());
    f.setFontUnderline(font.underline());
    f.setFontStrikeOut(font.strikeOut());
    if (colour.isValid())
        f.setForeground(colour);
    mergeChar(cursor, f);
}

void SetAlignment(QTextCursor &cursor, int tag)
{
    QTextBlockFormat f;
    // Tag 1 is right, 2 is centre, and anything else, justified -1 included, is left.
    // AlignAbsolute keeps left and right from mirroring in right-to-left text.
    switch (tag) {
    case 1: f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case 2: f.setAlignment(Qt::AlignHCenter); break;
    default: f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    }
    cursor.mergeBlockFormat(f);
}

namespace {

// Puts the paragraphs into a list of the style (joining an adjacent list of the same kind), or
// takes every paragraph out of any list.
void setListStyle(QTextCursor &cursor, bool on, QTextListFormat::Style style)
{
    QTextDocument *doc = cursor.document();
    const QTextBlock first = doc->findBlock(cursor.selectionStart());
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    if (on) {
        // Join an adjacent list of the kind rather than starting a new one for every paragraph.
        auto bulletList = [style](const QTextBlock &b) -> QTextList * {
            QTextList *l = b.isValid() ? b.textList() : nullptr;
            if (!l)
                return nullptr;
            const QTextListFormat::Style s = l->format().style();
            return (isBulletStyle(style) ? isBulletStyle(s) : s == style) ? l : nullptr;
        };
        cursor.beginEditBlock();
        // A list to join is looked for in the paragraph above, then in the first listed paragraph
        // of the selection, then in the paragraph below.
        QTextList *list = bulletList(first.previous());
        for (QTextBlock b = first; !list && b.isValid(); b = b.next()) {
            list = bulletList(b);
            if (b == last)
                break;
        }
        if (!list)
            list = bulletList(last.next());
        // With no list found, createList makes the cursor's paragraph its first item, with indent
        // 1, and the loop adds the others.
        if (!list) {
            QTextCursor c(cursor);
            QTextListFormat lf;
            lf.setStyle(style);
            lf.setIndent(1);
            list = c.createList(lf);
        }
        // Paragraphs in another list leave it before joining, so each belongs to one list only.
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (b.textList() != list) {
                if (QTextList *other = b.textList())
                    other->remove(b);
                list->add(b);
            }
            if (b == last)
                break;
        }
        cursor.endEditBlock();
        return;
    }
    // Turning off removes paragraphs from any list whatever its style, and resets their block
    // indent to 0.
    cursor.beginEditBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (QTextList *l = b.textList()) {
            l->remove(b);
            QTextCursor c(b);
            QTextBlockFormat bf = b.blockFormat();
            bf.setIndent(0);
            c.setBlockFormat(bf);
        }
        if (b == last)
            break;
    }
    cursor.endEditBlock();
}

} // namespace

void SetBullets(QTextCursor &cursor, bool on)
{
    setListStyle(cursor, on, QTextListFormat::ListDisc);
}

void SetNumbering(QTextCursor &cursor, bool on)
{
    setListStyle(cursor, on, QTextListFormat::ListDecimal);
}

std::optional<TableSize> ParseTableSize(const QString &text)
{
    // Accepts rows and columns of one to four digits, separated by x, X, ×, or *, with optional
    // spaces: "3 x 4" and "3×4" both give 3 rows, 4 columns. Values outside 1..kMaxTableSide give
    // nothing.
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,4})\s*[xX×*]\s*(\d{1,4})\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const TableSize size{m.captured(1).toInt(), m.captured(2).toInt()};
    if (size.rows < 1 || size.columns < 1 || size.rows > kMaxTableSide || size.columns > kMaxTableSide)
        return std::nullopt;
    return size;
}

void InsertTable(QTextCursor &cursor, TableSize size)
{
    // Replacing the selection and inserting the full-width table form one undo step; the cursor
    // then moves into the first cell.
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    QTextTableFormat tf;
    tf.setBorder(1);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setCellPadding(2);
    tf.setCellSpacing(0);
    tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable *table = cursor.insertTable(size.rows, size.columns, tf);
    cursor.endEditBlock();
    cursor = table->cellAt(0, 0).firstCursorPosition();
}

namespace {

QTextTableCell cellAtCursor(const QTextCursor &cursor, QTextTable *&table)
{
    table = cursor.currentTable();
    // The cell is taken at the selection start; outside a table an invalid cell is returned and
    // table is null.
    return table ? table->cellAt(cursor.selectionStart()) : QTextTableCell();
}

// Outside the table: just after where it stood.
void removeTable(QTextCursor &cursor, QTextTable *table)
{
    QTextCursor c(cursor.document());
    // The selection reaches one position past each end of the table's cells, so the whole table is
    // deleted.
    c.setPosition(table->firstPosition() - 1);
    c.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    cursor = c;
}

} // namespace

bool TableInsertRow(QTextCursor &cursor)
{
    QTextTable *table = nullptr;
    const QTextTableCell cell = cellAtCursor(cursor, table);
    if (!table)
        return false;
    // The new row goes below the cell's span: a cell at row 1 spanning 2 rows inserts at row 3,
    // and the cursor moves there in the same column.
    const int row = cell.row() + cell.rowSpan();
    table->insertRows(row, 1);
    cursor = table->cellAt(row, cell.column()).firstCursorPosition();
    return true;
}

bool TableInsertColumn(QTextCursor &cursor)
{
    QTextTable *table = nullptr;
    const QTextTableCell cell = cellAtCursor(cursor, table);
    if (!table)
        return false;
    const int column = cell.column() + cell.columnSpan();
    table->insertColumns(column, 1);
    cursor = table->cellAt(cell.row(), column).firstCursorPosition();
    return true;
}

bool TableRemoveRow(QTextCursor &cursor)
{
    QTextTable *table = nullptr;
    const QTextTableCell cell = cellAtCursor(cursor, table);
    if (!table)
        return false;
    // When the cell's rows are all the table has, the whole table is removed instead.
    if (table->rows() <= cell.rowSpan()) {
        removeTable(cursor, table);
        return true;
    }
    // The cell is gone with its row: keep where it stood first.
    const int row = cell.row();
    const int column = cell.column();
    table->removeRows(row, cell.rowSpan());
    // The cursor keeps the row index, or takes the new last row. Removing row 2 of 3 moves it to
    // row 1.
    cursor = table->cellAt(std::min(row, table->rows() - 1), column).firstCursorPosition();
    return true;
}

bool TableRemoveColumn(QTextCursor &cursor)
{
    QTextTable *table = nullptr;
    const QTextTableCell cell = cellAtCursor(cursor, table);
    if (!table)
        return false;
    // When the cell's columns are all the table has, the whole table is removed; otherwise the
    // cursor stays in the column index or the new last one.
    if (table->columns() <= cell.columnSpan()) {
        removeTable(cursor, table);
        return true;
    }
    const int row = cell.row();
    const int column = cell.column();
    table->removeColumns(column, cell.columnSpan());
    cursor = table->cellAt(row, std::min(column, table->columns() - 1)).firstCursorPosition();
    return true;
}

QTextCharFormat CopyAttributes(const QTextCursor &cursor, const QFont &defaultFont)
{
    // Every font property and the colour are set explicitly, so pasting overwrites them all; an
    // unset colour is copied as black.
    const QFont f = SelectionFont(cursor, defaultFont);
    QTextCharFormat a;
    a.setFontFamilies({f.family()});
    a.setFontPointSize(FontPointSize(f));
    a.setFontWeight(f.bold() ? QFont::Bold : QFont::Normal);
    a.setFontItalic(f.italic());
    a.setFontUnderline(f.underline());
    a.setFontStrikeOut(f.strikeOut());
    QTextCursor start(cursor);
    start.setPosition(cursor.selectionStart());
    if (cursor.hasSelection())
        start.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat cf = cursor.hasSelection() ? start.charFormat() : cursor.charFormat();
    a.setForeground(cf.hasProperty(QTextFormat::ForegroundBrush) ? cf.foreground() : QBrush(Qt::black));
    return a;
}

void PasteAttributes(QTextCursor &cursor, const QTextCharFormat &attributes)
{
    // A format without properties, as from nothing copied, leaves the text unchanged.
    if (attributes.isEmpty())
        return;
    mergeChar(cursor, attributes);
}

QFont SelectionFont(const QTextCursor &cursor, const QFont &defaultFont)
{
    const SelectionState s = CurrentState(cursor, defaultFont);
    QFont f(s.family);
    // A size of 0 or less falls back to 10 points. Strike-out is read from the same character
    // CurrentState reads.
    f.setPointSize(s.pointSize > 0 ? s.pointSize : 10);
    f.setBold(s.bold);
    f.setItalic(s.italic);
    f.setUnderline(s.underline);
    QTextCursor start(cursor);
    start.setPosition(cursor.selectionStart());
    if (cursor.hasSelection())
        start.movePosition(QTextCursor::NextCharacter);
    f.setStrikeOut((cursor.hasSelection() ? start.charFormat() : cursor.charFormat()).fontStrikeOut());
    return f;
}
