#pragma once
// The machinery behind RtfReader: a state stack over the tokenizer, a table of control words
// (rtfcontrolwords.cpp) and the code that builds the QTextDocument (rtfreader.cpp).

#include "platform/rtf/rtftokenizer.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextListFormat>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

class QTextDocument;
class QTextList;
class QTextTable;

namespace Rtf {

enum class Dest : quint8 {
    Text,              // document text (also field results and \shppict)
    FontTable,
    ColorTable,
    Pict,
    FieldInst,
    Label,             // \pntext, \listtext: a list label rendered as text
    Pn,                // \pn paragraph numbering
    PnBefore,          // \pntxtb
    PnAfter,           // \pntxta
    ListTable,
    List,
    ListLevel,
    LevelText,
    ListOverrideTable,
    ListOverride,
    ShapeInst,         // \shpinst and its properties: only the picture of "pib" is read
    ShapeName,         // \sn: the name of a shape property
    Footnote,          // \footnote: its text is collected and follows the document's text
    Skip,              // only used in the control word table: the group is jumped over
};

// A tab stop as RTF describes it; Qt keeps position and kind, the leader and bar tabs ride along
// in a block property (see rtfreader.h).
struct TabStop
{
    int twips = 0;
    int kind = 0;   // 0 left, 1 right, 2 centre, 3 decimal, 4 bar
    int leader = 0; // 0 none, 1 dots, 2 hyphens, 3 underline, 4 thick line, 5 equal signs, 6 middle dots
    bool operator==(const TabStop &) const = default;
};

// One cell of a table row definition (\trowd ... \cellx).
struct CellDef
{
    int right = 0;         // \cellx, twips
    bool mergeFirst = false, merged = false;     // \clmgf, \clmrg
    bool vMergeFirst = false, vMerged = false;   // \clvmgf, \clvmrg
    int shading = 0;       // \clcbpat colour index; 0 none
};

struct CharProps
{
    int font = -1;         // -1: the document's default font
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int foreground = 0;    // colour table index; 0 is the automatic colour
    int background = 0;
    int vertical = 0;      // 0 normal, 1 superscript, 2 subscript
    QString href;          // set inside the result of a HYPERLINK field
    QString field;         // the instruction of another field, inside its result
};

enum class ListKind : quint8 { None, Bullet, Number };

struct PnProps
{
    ListKind kind = ListKind::None;
    int level = 1;
    QTextListFormat::Style style = QTextListFormat::ListDecimal;
    int font = -1;
    int start = 1;
    QString before;
    QString after;
    bool operator==(const PnProps &) const = default;
    // Items continue a list when they number alike, whatever font their labels use.
    bool sameNumbering(const PnProps &o) const
    {
        return kind == o.kind && level == o.level && style == o.style && before == o.before
               && after == o.after;
    }
};

struct ParaProps
{
    int align = 0; // 0 left, 1 right, 2 centre, 3 justified
    int li = 0;    // twips
    int ri = 0;
    int fi = 0;
    int sb = 0;
    int sa = 0;
    int sl = 0;
    bool slMult = false;
    bool inTable = false;
    int ls = 0;    // list override number; 0 = none
    int ilvl = 0;
    PnProps pn;
    std::vector<TabStop> tabs;
    TabStop nextTab;       // kind and leader given before its \tx
    bool operator==(const ParaProps &) const = default;
};

struct State
{
    CharProps chr;
    ParaProps para;
    QTextCharFormat format;
    bool formatDirty = true;
    int uc = 1;
    Dest dest = Dest::Text;
};

struct FontEntry
{
    QString name;
    int charset = -1;
    int codePage = 0;
};

struct ListLevelDef
{
    int nfc = 0;
    QString text; // \leveltext as read: length char, then text with level-number markers
};

struct ListDef
{
    std::vector<ListLevelDef> levels;
};

struct PictInfo
{
    enum Kind { None, Png, Jpeg, Dib, Other } kind = None;
    int picw = 0;
    int pich = 0;
    int goalw = 0;
    int goalh = 0;
    int scalex = 100;
    int scaley = 100;
    QByteArray hex;
    QByteArray binary;
};

// Plain text made fit for a QTextDocument: line feeds and tabs stay, other control characters,
// object and frame markers go, lone surrogates become U+FFFD.
void sanitizeText(QString &text);

// The target of a HYPERLINK field instruction; empty for other fields.
QString hyperlinkTarget(const QString &instruction);

class ReaderEngine
{
public:
    explicit ReaderEngine(QTextDocument *doc, const std::atomic<bool> *stop = nullptr);
    // Reads rtf into the document; false when it was stopped before the end.
    bool run(QByteArrayView rtf);
    // The same a part at a time: begin, then readSome until it returns false. rtf must outlive
    // the reading.
    void begin(QByteArrayView rtf);
    // Reads about budget more bytes of input; false once the input is read to its end or the
    // reading was stopped.
    bool readSome(qsizetype budget);
    bool stopped() const { return m_stopped; }
    // The document before this position no longer changes as reading goes on.
    int settledPosition() const;

    // Control word handlers; arg comes from the table.
    using Handler = void (ReaderEngine::*)(int arg, const RtfToken &t);
    struct WordEntry
    {
        const char *name;
        Handler handler;
        int arg;
    };
    static const WordEntry *findWord(QByteArrayView word);

    void onCharToggle(int arg, const RtfToken &t);
    void onCharValue(int arg, const RtfToken &t);
    void onPlain(int arg, const RtfToken &t);
    void onParaValue(int arg, const RtfToken &t);
    void onPard(int arg, const RtfToken &t);
    void onChar(int arg, const RtfToken &t);
    void onBreak(int arg, const RtfToken &t);
    void onUnicode(int arg, const RtfToken &t);
    void onUnicodeSkip(int arg, const RtfToken &t);
    void onDestination(int arg, const RtfToken &t);
    void onField(int arg, const RtfToken &t);
    void onFieldResult(int arg, const RtfToken &t);
    void onDocument(int arg, const RtfToken &t);
    void onFontTable(int arg, const RtfToken &t);
    void onColour(int arg, const RtfToken &t);
    void onPict(int arg, const RtfToken &t);
    void onPn(int arg, const RtfToken &t);
    void onList(int arg, const RtfToken &t);
    void onTab(int arg, const RtfToken &t);
    void onCell(int arg, const RtfToken &t);
    void onFootnoteMark(int arg, const RtfToken &t);

    // Argument values shared by the table and the handlers.
    enum CharProp { Bold, Italic, Underline, UnderlineNone, Strike, Hidden, Font, FontSize,
                    Foreground, Background, Super, Sub, NoSuperSub, Up, Down };
    enum ParaProp { AlignLeft, AlignRight, AlignCenter, AlignJustify, LeftIndent, RightIndent,
                    FirstIndent, SpaceBefore, SpaceAfter, LineSpacing, LineMultiple, ListOverrideNo,
                    ListLevelNo, InTable };
    enum BreakKind { Paragraph, Cell, Row, NestedCell, NestedRow };
    enum DocProp { AnsiCodePage, DefaultFont, CodePageAnsi, CodePageMac, CodePagePc, CodePagePca };
    enum FontProp { Charset, FontCodePage };
    enum ColourPart { Red, Green, Blue };
    enum PictProp { PictPng, PictJpeg, PictDib, PictOther, PicW, PicH, PicGoalW, PicGoalH,
                    PicScaleX, PicScaleY };
    enum PnProp { PnBullet, PnBody, PnLevel, PnCont, PnDec, PnUpperLetter, PnLowerLetter,
                  PnUpperRoman, PnLowerRoman, PnFont, PnStart };
    enum ListProp { ListId, LevelNfc };
    enum TabProp { TabRight, TabCenter, TabDecimal, TabLeaderDot, TabLeaderHyphen, TabLeaderLine,
                   TabLeaderThick, TabLeaderEqual, TabLeaderMiddleDot, TabPosition, TabBar };
    enum CellProp { RowDefaults, CellRight, CellMergeFirst, CellMerged, CellVMergeFirst,
                    CellVMerged, CellShading, TableLeft };

private:
    State &st() { return m_stack.back(); }
    void groupStart();
    void groupEnd();
    void handleWord(const RtfToken &t, bool ignorable);
    void addBytes(QByteArrayView bytes);
    void decodeBytes();
    void appendText(const QString &text);
    void appendChar(char16_t c);
    int codePageNow() const;
    void flushText();
    void ensureBlock();
    void resolveLabel();
    void finishBlock();
    void endParagraph();
    void endCell();
    void endRow();
    void syncTable();
    void openTable();
    void nextCell();
    void nextRow();
    void closeTable();
    void shapeTable();
    void mergeCells(int row, int column, int rows, int columns);
    void finish();
    void charChanged();
    QTextCharFormat &currentFormat();
    QTextBlockFormat blockFormat(const ParaProps &p) const;
    int listIndent(const ParaProps &p) const;
    void applyList();
    QTextList *openListFor(const ParaProps &p) const;
    void finishFontEntry();
    void finishColour();
    void finishPicture();
    void finishListLevelText();
    void finishField();
    void finishFootnote();
    void appendNotes();
    QString levelPrefix(int ls, int level, const QString &content, qsizetype ownNumber) const;

    QTextDocument *m_doc;
    QTextCursor m_cursor;
    RtfTokenizer *m_tok = nullptr;
    const std::atomic<bool> *m_stop = nullptr;
    bool m_stopped = false;
    std::unique_ptr<RtfTokenizer> m_ownTok;
    std::vector<State> m_stack;
    bool m_ended = false;

    // Text waiting to be decoded (bytes) and inserted (text).
    QByteArray m_bytes;
    QString m_text;
    int m_skip = 0;          // \uc fallback characters still to skip
    int m_pendingCells = 0;  // tabs owed before the next text where cells are read as text

    // Blocks are created lazily so a trailing \par adds no empty paragraph.
    bool m_fresh = true;     // the cursor's block exists but holds nothing read yet
    bool m_needBlock = false;
    ParaProps m_blockPara;
    QString m_label;         // \pntext / \listtext text, used only if no real list is built
    bool m_hasLabel = false;
    // The open \pn list of each level (1..9): a paragraph continues the list of its level while
    // only deeper items come between; a paragraph outside any list closes them all.
    struct OpenList
    {
        QPointer<QTextList> list; // Qt deletes a list that loses its last paragraph
        PnProps props;
        int items = 0;            // items read into it, and into the links of its chain before it
    };
    std::array<OpenList, 10> m_pnLists;
    std::array<OpenList, 10> m_pnRecent; // the last list of each level, closed or not
    QHash<quint64, QPointer<QTextList>> m_lsLists;
    // The number each level of a \ls list stands at, for labels that show the numbers of the
    // levels above ("1.2.3"): an item counts at its level and starts the levels below anew.
    QHash<int, std::array<int, 9>> m_lsNumbers;
    bool m_blockDone = false; // the current block has its paragraph format and list already

    // The table being read. Cells move on lazily, when content for the next cell arrives, so a
    // row's last \cell adds no column and its \row no empty row.
    QTextTable *m_table = nullptr;
    int m_row = 0;
    int m_column = 0;
    bool m_cellEnded = false;
    bool m_rowEnded = false;
    qint64 m_tableCells = 0; // cells created in all tables, bounded
    // The row definition being read, and the one of each row of the table being read; they
    // give widths, merges and shading when the table is complete.
    std::vector<CellDef> m_rowDef;
    CellDef m_nextCell;
    int m_tableLeft = 0;
    int m_tableLeftEdge = 0; // \trleft of the table's first row
    std::vector<std::vector<CellDef>> m_rowDefs;
    bool m_tablesAsText = false;

    // Document tables.
    int m_ansiCodePage = 1252;
    int m_defaultFont = 0;
    std::map<int, FontEntry> m_fonts;
    int m_fontEntry = -1;
    QString m_fontName;
    std::vector<QColor> m_colours;
    int m_red = -1, m_green = -1, m_blue = -1;
    std::map<int, ListDef> m_lists;  // by \listid
    std::map<int, int> m_overrides;  // \ls -> \listid
    ListDef m_list;
    int m_listId = 0;
    int m_overrideListId = 0;
    int m_overrideLs = 0;
    QString m_levelText;
    bool m_levelLengthPending = false; // the next byte of \leveltext is its length, raw
    PictInfo m_pict;
    int m_imageCount = 0;
    QString m_fieldInst;
    QString m_shapeName;     // the \sn of the shape property being read
    bool m_doubleByte = false; // some text may be in a double-byte code page
    qint64 m_inserted = 0;   // characters and pictures put into the document so far
    // The fields being read, innermost last: the depth of the field's group, and how much was
    // inserted before it, so a field whose result is missing or empty can be told.
    struct OpenField
    {
        size_t depth = 0;
        qint64 insertedBefore = 0;
        qsizetype noteBefore = 0;
        Dest dest = Dest::Text;   // where its result goes
        QString instruction;
    };
    std::vector<OpenField> m_fields;
    // Footnotes and endnotes, in the order of their marks; numbered: the mark is the automatic
    // number (\chftn), which the note's paragraph then starts with.
    struct Note
    {
        QString text;
        bool numbered = false;
    };
    std::vector<Note> m_notes;
    Note m_note;             // the note being read
    bool m_notePending = false; // an automatic number was given to the note that follows
};

} // namespace Rtf
