#pragma once
// Formatting commands of the rich text editor, on a QTextCursor so that they work without a
// window, and the arithmetic of the ruler. Indents are handled in points as the ruler shows
// them; the document keeps them in pixels (1 pt = 4/3 px at 96 dpi).

#include <QFont>
#include <QString>
#include <QTextCharFormat>

#include <optional>

class QTextBlockFormat;
class QTextCursor;

// Paragraph indents in whole points: first = indent of the first line from the left edge,
// left = indent of the following lines relative to the first line, right = from the right edge.
struct ParaIndents
{
    int first = 0;
    int left = 0;
    int right = 0;
    bool operator==(const ParaIndents &) const = default;
};

ParaIndents ParagraphIndents(const QTextBlockFormat &format);
enum IndentPart { ipFirst = 1, ipLeft = 2, ipRight = 4, ipAll = 7 };
// Applies the parts of indents named by mask to every paragraph the cursor touches; each
// paragraph keeps its other parts. Text is never pushed beyond the left or right edge.
void SetParagraphIndents(QTextCursor &cursor, const ParaIndents &indents, int mask = ipAll);

// Left edges of the three ruler markers (pixels) for the indents and the ruler's client width.
struct RulerMarkers
{
    int first = 0;
    int left = 0;
    int right = 0;
};
RulerMarkers MarkerPositions(const ParaIndents &indents, int rulerWidth);
// Indents given by a dropped marker; dragOfs is half the marker's width.
int FirstIndentAt(int markerLeft, int dragOfs);
int LeftIndentAt(int markerLeft, int dragOfs, int firstIndent);
int RightIndentAt(int markerLeft, int dragOfs, int rulerWidth);

// The character and paragraph attributes the toolbar shows for a selection.
struct SelectionState
{
    QString family;
    int pointSize = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int alignment = 0;     // 0 left, 1 right, 2 centre, -1 justified
    bool bullets = false;
    bool numbered = false; // the paragraph is in a numbered list
    bool inTable = false;  // the selection starts in a table cell
    int line = 1;          // line of the selection start, from 1
    int column = 1;        // position in that line, from 1
};
// defaultFont is the document's default font, for characters that set no face or size.
SelectionState CurrentState(const QTextCursor &cursor, const QFont &defaultFont);

// Point size of a font whether it was given in points or pixels (13 px -> 10 pt).
int FontPointSize(const QFont &font);

// Character formatting: applied to the selection, or to what is typed next without one.
void SetBold(QTextCursor &cursor, bool on);
void SetItalic(QTextCursor &cursor, bool on);
void SetUnderline(QTextCursor &cursor, bool on);
void SetFontFamily(QTextCursor &cursor, const QString &family);
// A text that is no whole number above 0 changes nothing; answers whether it applied.
bool SetFontSize(QTextCursor &cursor, const QString &sizeText);
void SetCharFont(QTextCursor &cursor, const QFont &font, const QColor &colour = QColor());
void SetTextColour(QTextCursor &cursor, const QColor &colour);
// White (or an invalid or transparent colour) removes the highlight: the colour dialog offers
// no "none".
void SetHighlight(QTextCursor &cursor, const QColor &colour);

// The format to type with at the cursor: at the end of a link (or of another field read with a
// document), the format of the text before it, so that typing there does not lengthen it. Null
// when the cursor's format stands.
std::optional<QTextCharFormat> FormatAfterLink(const QTextCursor &cursor);

// Paragraph formatting of every paragraph the cursor touches.
void SetAlignment(QTextCursor &cursor, int tag);   // 0 left, 1 right, 2 centre
void SetBullets(QTextCursor &cursor, bool on);
// A numbered list (1., 2., ...) over the paragraphs, one undo step; off turns any list off.
void SetNumbering(QTextCursor &cursor, bool on);

// Tables. The size is typed as "rows x columns" ("3x4", "3 x 4", "3*4"); each part from 1 to
// kMaxTableSide. Null for anything else.
constexpr int kMaxTableSide = 100;
struct TableSize
{
    int rows = 0;
    int columns = 0;
};
std::optional<TableSize> ParseTableSize(const QString &text);
// Inserts an empty table at the cursor as one undo step; the cursor ends in its first cell.
void InsertTable(QTextCursor &cursor, TableSize size);
// Row and column commands on the table the cursor is in; false outside a table. A row or
// column is added after the cursor's; removing the last row or column removes the table.
bool TableInsertRow(QTextCursor &cursor);
bool TableInsertColumn(QTextCursor &cursor);
bool TableRemoveRow(QTextCursor &cursor);
bool TableRemoveColumn(QTextCursor &cursor);

// The attributes "Attr. Copy" takes and "Attr. Paste" applies: face, size, styles, colour.
QTextCharFormat CopyAttributes(const QTextCursor &cursor, const QFont &defaultFont);
void PasteAttributes(QTextCursor &cursor, const QTextCharFormat &attributes);

// The font of the selection as the font dialog starts with it.
QFont SelectionFont(const QTextCursor &cursor, const QFont &defaultFont);
