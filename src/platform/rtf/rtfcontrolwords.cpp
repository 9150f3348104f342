// The control words the reader understands and what each does. Words not in the table are
// ignored; ignorable destinations ({\*\word ...}) not in the table are skipped whole.

#include "platform/rtf/rtfcodepage.h"
#include "platform/rtf/rtfreader_p.h"

#include <QTextDocument>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Rtf {

namespace {

using E = ReaderEngine;

int clampInt(int v, int lo, int hi)
{
    return std::clamp(v, lo, hi);
}

// The four double-byte pages among those the decoder names; once one is seen, m_doubleByte stays
// set.
bool isDoubleByte(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// Lengths beyond 22 inches are nonsense; clamping keeps the layout arithmetic sane.
constexpr int kMaxTwips = 31680;

// Each entry pairs a word with its handler and an argument that picks the handler's case, so one
// handler serves a family: every underline variant sets the same flag. Destination words pass a
// Dest value; words listed only to hide their text all pass Dest::Skip.
std::vector<E::WordEntry> makeTable()
{
    const int dText = int(Dest::Text);
    const int dSkip = int(Dest::Skip);
    std::vector<E::WordEntry> t = {
        // Character formatting
        {"b", &E::onCharToggle, E::Bold},
        {"i", &E::onCharToggle, E::Italic},
        {"ul", &E::onCharToggle, E::Underline},
        {"uld", &E::onCharToggle, E::Underline},
        {"uldash", &E::onCharToggle, E::Underline},
        {"uldashd", &E::onCharToggle, E::Underline},
        {"uldashdd", &E::onCharToggle, E::Underline},
        {"uldb", &E::onCharToggle, E::Underline},
        {"ulhwave", &E::onCharToggle, E::Underline},
        {"ulldash", &E::onCharToggle, E::Underline},
        {"ulth", &E::onCharToggle, E::Underline},
        {"ulthd", &E::onCharToggle, E::Underline},
        {"ulthdash", &E::onCharToggle, E::Underline},
        {"ulthdashd", &E::onCharToggle, E::Underline},
        {"ulthdashdd", &E::onCharToggle, E::Underline},
        {"ulthldash", &E::onCharToggle, E::Underline},
        {"ululdbwave", &E::onCharToggle, E::Underline},
        {"ulw", &E::onCharToggle, E::Underline},
        {"ulwave", &E::onCharToggle, E::Underline},
        {"ulnone", &E::onCharToggle, E::UnderlineNone},
        {"strike", &E::onCharToggle, E::Strike},
        {"striked", &E::onCharToggle, E::Strike},
        {"v", &E::onCharToggle, E::Hidden},
        {"f", &E::onCharValue, E::Font},
        {"fs", &E::onCharValue, E::FontSize},
        {"cf", &E::onCharValue, E::Foreground},
        {"cb", &E::onCharValue, E::Background},
        {"chcbpat", &E::onCharValue, E::Background},
        {"highlight", &E::onCharValue, E::Background},
        {"super", &E::onCharValue, E::Super},
        {"sub", &E::onCharValue, E::Sub},
        {"nosupersub", &E::onCharValue, E::NoSuperSub},
        {"up", &E::onCharValue, E::Up},
        {"dn", &E::onCharValue, E::Down},
        {"plain", &E::onPlain, 0},
        // Paragraph formatting
        {"pard", &E::onPard, 0},
        {"ql", &E::onParaValue, E::AlignLeft},
        {"qr", &E::onParaValue, E::AlignRight},
        {"qc", &E::onParaValue, E::AlignCenter},
        {"qj", &E::onParaValue, E::AlignJustify},
        {"qd", &E::onParaValue, E::AlignJustify},
        {"li", &E::onParaValue, E::LeftIndent},
        {"lin", &E::onParaValue, E::LeftIndent},
        {"ri", &E::onParaValue, E::RightIndent},
        {"rin", &E::onParaValue, E::RightIndent},
        {"fi", &E::onParaValue, E::FirstIndent},
        {"sb", &E::onParaValue, E::SpaceBefore},
        {"sa", &E::onParaValue, E::SpaceAfter},
        {"sl", &E::onParaValue, E::LineSpacing},
        {"slmult", &E::onParaValue, E::LineMultiple},
        {"ls", &E::onParaValue, E::ListOverrideNo},
        {"ilvl", &E::onParaValue, E::ListLevelNo},
        {"intbl", &E::onParaValue, E::InTable},
        // Characters
        {"tab", &E::onChar, '\t'},
        {"line", &E::onChar, 0x2028},
        {"bullet", &E::onChar, 0x2022},
        {"emdash", &E::onChar, 0x2014},
        {"endash", &E::onChar, 0x2013},
        {"emspace", &E::onChar, 0x2003},
        {"enspace", &E::onChar, 0x2002},
        {"qmspace", &E::onChar, 0x2005},
        {"lquote", &E::onChar, 0x2018},
        {"rquote", &E::onChar, 0x2019},
        {"ldblquote", &E::onChar, 0x201C},
        {"rdblquote", &E::onChar, 0x201D},
        {"zwj", &E::onChar, 0x200D},
        {"zwnj", &E::onChar, 0x200C},
        {"zwbo", &E::onChar, 0x200B},
        {"ltrmark", &E::onChar, 0x200E},
        {"rtlmark", &E::onChar, 0x200F},
        {"u", &E::onUnicode, 0},
        {"uc", &E::onUnicodeSkip, 0},
        // Breaks
        {"par", &E::onBreak, E::Paragraph},
        {"sect", &E::onBreak, E::Paragraph},
        {"page", &E::onBreak, E::Paragraph},
        {"column", &E::onBreak, E::Paragraph},
        {"cell", &E::onBreak, E::Cell},
        {"nestcell", &E::onBreak, E::NestedCell},
        {"row", &E::onBreak, E::Row},
        {"nestrow", &E::onBreak, E::NestedRow},
        // Document
        {"ansicpg", &E::onDocument, E::AnsiCodePage},
        {"deff", &E::onDocument, E::DefaultFont},
        {"ansi", &E::onDocument, E::CodePageAnsi},
        {"mac", &E::onDocument, E::CodePageMac},
        {"pc", &E::onDocument, E::CodePagePc},
        {"pca", &E::onDocument, E::CodePagePca},
        {"fcharset", &E::onFontTable, E::Charset},
        {"cpg", &E::onFontTable, E::FontCodePage},
        {"red", &E::onColour, E::Red},
        {"green", &E::onColour, E::Green},
        {"blue", &E::onColour, E::Blue},
        // Pictures
        {"pngblip", &E::onPict, E::PictPng},
        {"jpegblip", &E::onPict, E::PictJpeg},
        {"dibitmap", &E::onPict, E::PictDib},
        {"wbitmap", &E::onPict, E::PictOther},
        {"wmetafile", &E::onPict, E::PictOther},
        {"emfblip", &E::onPict, E::PictOther},
        {"macpict", &E::onPict, E::PictOther},
        {"pmmetafile", &E::onPict, E::PictOther},
        {"picw", &E::onPict, E::PicW},
        {"pich", &E::onPict, E::PicH},
        {"picwgoal", &E::onPict, E::PicGoalW},
        {"pichgoal", &E::onPict, E::PicGoalH},
        {"picscalex", &E::onPict, E::PicScaleX},
        {"picscaley", &E::onPict, E::PicScaleY},
        // Old-style paragraph numbering
        {"pnlvlblt", &E::onPn, E::PnBullet},
        {"pnlvlbody", &E::onPn, E::PnBody},
        {"pnlvl", &E::onPn, E::PnLevel},
        {"pnlvlcont", &E::onPn, E::PnCont},
        {"pndec", &E::onPn, E::PnDec},
        {"pnucltr", &E::onPn, E::PnUpperLetter},
        {"pnlcltr", &E::onPn, E::PnLowerLetter},
        {"pnucrm", &E::onPn, E::PnUpperRoman},
        {"pnlcrm", &E::onPn, E::PnLowerRoman},
        {"pnf", &E::onPn, E::PnFont},
        {"pnstart", &E::onPn, E::PnStart},
        // List tables
        {"listid", &E::onList, E::ListId},
        {"levelnfc", &E::onList, E::LevelNfc},
        {"levelnfcn", &E::onList, E::LevelNfc},
        // Destinations
        {"fonttbl", &E::onDestination, int(Dest::FontTable)},
        {"colortbl", &E::onDestination, int(Dest::ColorTable)},
        {"pict", &E::onDestination, int(Dest::Pict)},
        {"fldinst", &E::onDestination, int(Dest::FieldInst)},
        {"pntext", &E::onDestination, int(Dest::Label)},
        {"listtext", &E::onDestination, int(Dest::Label)},
        {"pn", &E::onDestination, int(Dest::Pn)},
        {"pntxtb", &E::onDestination, int(Dest::PnBefore)},
        {"pntxta", &E::onDestination, int(Dest::PnAfter)},
        {"listtable", &E::onDestination, int(Dest::ListTable)},
        {"list", &E::onDestination, int(Dest::List)},
        {"listlevel", &E::onDestination, int(Dest::ListLevel)},
        {"leveltext", &E::onDestination, int(Dest::LevelText)},
        {"listoverridetable", &E::onDestination, int(Dest::ListOverrideTable)},
        {"listoverride", &E::onDestination, int(Dest::ListOverride)},
        {"shppict", &E::onDestination, dText},
        {"shpinst", &E::onDestination, int(Dest::ShapeInst)},
        {"sp", &E::onDestination, int(Dest::ShapeInst)},
        {"sv", &E::onDestination, int(Dest::ShapeInst)},
        {"sn", &E::onDestination, int(Dest::ShapeName)},
        // Tab stops
        {"tqr", &E::onTab, E::TabRight},
        {"tqc", &E::onTab, E::TabCenter},
        {"tqdec", &E::onTab, E::TabDecimal},
        {"tldot", &E::onTab, E::TabLeaderDot},
        {"tlhyph", &E::onTab, E::TabLeaderHyphen},
        {"tlul", &E::onTab, E::TabLeaderLine},
        {"tlth", &E::onTab, E::TabLeaderThick},
        {"tleq", &E::onTab, E::TabLeaderEqual},
        {"tlmdot", &E::onTab, E::TabLeaderMiddleDot},
        {"tx", &E::onTab, E::TabPosition},
        {"tb", &E::onTab, E::TabBar},
        // Table row definitions
        {"trowd", &E::onCell, E::RowDefaults},
        {"trleft", &E::onCell, E::TableLeft},
        {"cellx", &E::onCell, E::CellRight},
        {"clmgf", &E::onCell, E::CellMergeFirst},
        {"clmrg", &E::onCell, E::CellMerged},
        {"clvmgf", &E::onCell, E::CellVMergeFirst},
        {"clvmrg", &E::onCell, E::CellVMerged},
        {"clcbpat", &E::onCell, E::CellShading},
        {"footnote", &E::onDestination, int(Dest::Footnote)},
        {"chftn", &E::onFootnoteMark, 0},
        {"field", &E::onField, 0},
        {"fldrslt", &E::onFieldResult, 0},
    };
    // Destinations whose text must not show up in the document.
    for (const char *skip : {"stylesheet", "info", "header", "headerl", "headerr", "headerf",
                             "footer", "footerl", "footerr", "footerf", "annotation",
                             "nonshppict", "pnseclvl", "levelnumbers", "listpicture", "xe", "tc",
                             "txe", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn",
                             "filetbl", "revtbl", "private", "atnid", "atnauthor", "atndate",
                             "atntime", "atnref", "template", "fontemb", "fontfile", "objdata",
                             "objclass", "objname", "bkmkstart", "bkmkend", "panose", "falt",
                             "shprslt", "fldtype", "themedata",
                             "colorschememapping", "datastore", "latentstyles", "rsidtbl",
                             "generator", "xmlnstbl", "userprops", "docvar"})
        t.push_back({skip, &E::onDestination, dSkip});
    // Sorted by name with strcmp; lookups go through findWord's hash index, which keeps the first
    // entry it meets for a name.
    std::sort(t.begin(), t.end(),
              [](const E::WordEntry &a, const E::WordEntry &b) { return std::strcmp(a.name, b.name) < 0; });
    return t;
}

} // namespace

const ReaderEngine::WordEntry *ReaderEngine::findWord(QByteArrayView word)
{
    // Every token of a document is looked up here: by hash, not by comparing with half the table.
    static const std::vector<WordEntry> table = makeTable();
    // The index keys view the entries' name literals and its values point into the const table, so
    // both stay valid for the program's life; both are built once, on the first call.
    static const std::unordered_map<std::string_view, const WordEntry *> index = [] {
        std::unordered_map<std::string_view, const WordEntry *> m;
        for (const WordEntry &e : table)
            m.emplace(e.name, &e);
        return m;
    }();
    const auto it = index.find(std::string_view(word.data(), size_t(word.size())));
    // Words without an entry give nullptr.
    return it == index.end() ? nullptr : it->second;
}

void ReaderEngine::onCharToggle(int arg, const RtfToken &t)
{
    // Text read so far is flushed before the flag changes, so it keeps the formatting it was read
    // with.
    flushText();
    CharProps &c = st().chr;
    const bool on = !t.hasParam || t.param != 0;
    switch (arg) {
    case Bold: c.bold = on; break;
    case Italic: c.italic = on; break;
    case Underline: c.underline = on; break;
    case UnderlineNone: c.underline = false; break;
    case Strike: c.strike = on; break;
    case Hidden: c.hidden = on; break;
    default: break;
    }
    charChanged();
}

void ReaderEngine::onCharValue(int arg, const RtfToken &t)
{
    flushText();
    State &s = st();
    // Inside the font table \f starts a font entry instead: the previous one is finished, and
    // indexing m_fonts creates the new one if absent. A missing or negative number gives -1, so
    // onFontTable ignores words until the next \f.
    if (arg == Font && s.dest == Dest::FontTable) {
        finishFontEntry();
        m_fontEntry = t.hasParam ? t.param : -1;
        if (m_fontEntry >= 0)
            m_fonts[m_fontEntry];
        return;
    }
    CharProps &c = s.chr;
    const int v = t.param;
    switch (arg) {
    case Font:
        if (t.hasParam && v >= 0)
            c.font = v;
        break;
    case FontSize:
        if (t.hasParam && v > 0)
            c.halfPoints = clampInt(v, 2, 3276);
        break;
    // A negative colour index reads as 0.
    case Foreground: c.foreground = std::max(v, 0); break;
    case Background: c.background = std::max(v, 0); break;
    case Super: c.vertical = 1; break;
    case Sub: c.vertical = 2; break;
    case NoSuperSub: c.vertical = 0; break;
    case Up: c.vertical = (!t.hasParam || v > 0) ? 1 : 0; break;
    case Down: c.vertical = (!t.hasParam || v > 0) ? 2 : 0; break;
    default: break;
    }
    charChanged();
}

void ReaderEngine::onPlain(int, const RtfToken &)
{
    flushText();
    CharProps &c = st().chr;
    // The link or field of a field result is not a character property of the text inside it.
    QString href = c.href;
    QString field = c.field;
    // Every other character property goes back to its default.
    c = CharProps();
    c.href = std::move(href);
    c.field = std::move(field);
    charChanged();
}

void ReaderEngine::onParaValue(int arg, const RtfToken &t)
{
    State &s = st();
    // Inside a list override \ls is the override's own number, not a paragraph property.
    if (arg == ListOverrideNo && s.dest == Dest::ListOverride) {
        m_overrideLs = t.param;
        return;
    }
    ParaProps &p = s.para;
    // Lengths are clamped once to ±kMaxTwips for every case; spacing before and after is also kept
    // at 0 or above.
    const int v = clampInt(t.param, -kMaxTwips, kMaxTwips);
    switch (arg) {
    case AlignLeft: p.align = 0; break;
    case AlignRight: p.align = 1; break;
    case AlignCenter: p.align = 2; break;
    case AlignJustify: p.align = 3; break;
    case LeftIndent: p.li = v; break;
    case RightIndent: p.ri = v; break;
    case FirstIndent: p.fi = v; break;
    case SpaceBefore: p.sb = std::max(v, 0); break;
    case SpaceAfter: p.sa = std::max(v, 0); break;
    case LineSpacing: p.sl = v; break;
    case LineMultiple: p.slMult = !t.hasParam || t.param != 0; break;
    // List numbers stay at 0 or above; levels stay within 0..8.
    case ListOverrideNo: p.ls = std::max(t.param, 0); break;
    case ListLevelNo: p.ilvl = clampInt(t.param, 0, 8); break;
    case InTable: p.inTable = !t.hasParam || t.param != 0; break;
    default: break;
    }
}

void ReaderEngine::onTab(int arg, const RtfToken &t)
{
    ParaProps &p = st().para;
    // Kind and leader words gather in nextTab until \tx or \tb gives the position and commits the
    // stop; nextTab then starts afresh even when the cap of 64 drops the stop.
    TabStop &next = p.nextTab;
    switch (arg) {
    case TabRight: next.kind = 1; break;
    case TabCenter: next.kind = 2; break;
    case TabDecimal: next.kind = 3; break;
    case TabLeaderDot: next.leader = 1; break;
    case TabLeaderHyphen: next.leader = 2; break;
    case TabLeaderLine: next.leader = 3; break;
    case TabLeaderThick: next.leader = 4; break;
    case TabLeaderEqual: next.leader = 5; break;
    case TabLeaderMiddleDot: next.leader = 6; break;
    case TabPosition:
    case TabBar:
        // A paragraph has a handful of tabs; hostile input gets no more than a page can show.
        if (p.tabs.size() < 64) {
            next.twips = clampInt(t.param, 0, kMaxTwips);
            if (arg == TabBar)
                next.kind = 4;
            p.tabs.push_back(next);
        }
        next = TabStop();
        break;
    default:
        break;
    }
}

void ReaderEngine::onCell(int arg, const RtfToken &t)
{
    // Row and cell definitions count only in body text.
    if (st().dest != Dest::Text)
        return;
    switch (arg) {
    case RowDefaults:
        // \trowd starts a new row definition; cell flags gather in m_nextCell until \cellx gives
        // the cell's right edge and appends it, at most 64 cells per row, past which the flags are
        // dropped with the cell.
        m_rowDef.clear();
        m_nextCell = CellDef();
        m_tableLeft = 0;
        break;
    case TableLeft: m_tableLeft = clampInt(t.param, -kMaxTwips, kMaxTwips); break;
    case CellMergeFirst: m_nextCell.mergeFirst = true; break;
    case CellMerged: m_nextCell.merged = true; break;
    case CellVMergeFirst: m_nextCell.vMergeFirst = true; break;
    case CellVMerged: m_nextCell.vMerged = true; break;
    case CellShading: m_nextCell.shading = std::max(t.param, 0); break;
    case CellRight:
        if (m_rowDef.size() < 64) {
            m_nextCell.right = clampInt(t.param, -kMaxTwips, kMaxTwips);
            m_rowDef.push_back(m_nextCell);
        }
        m_nextCell = CellDef();
        break;
    default:
        break;
    }
}

void ReaderEngine::onPard(int, const RtfToken &)
{
    // Resets every paragraph property of the current group, tabs and old-style numbering included.
    st().para = ParaProps();
}

void ReaderEngine::onChar(int arg, const RtfToken &)
{
    // The table carries the character as the argument, so \emdash appends U+2014 through this one
    // handler.
    appendChar(char16_t(arg));
}

void ReaderEngine::onBreak(int arg, const RtfToken &)
{
    if (st().dest == Dest::Footnote) {
        // A note's text is collected as text: paragraphs on lines, cells apart by tabs.
        decodeBytes();
        m_note.text.append(arg == Cell || arg == NestedCell ? QLatin1Char('\t') : QLatin1Char('\n'));
        return;
    }
    // Breaks in other destinations, such as the font or list table, are ignored.
    if (st().dest != Dest::Text)
        return;
    switch (arg) {
    case Paragraph:
        endParagraph();
        break;
    case Cell:
        endCell();
        break;
    case Row:
        endRow();
        break;
    case NestedCell:
        // Tables inside a cell are read as text: cells separated by tabs, rows as paragraphs.
        decodeBytes();
        // A nested cell end only counts; a nested row end resets the count and ends the paragraph.
        ++m_pendingCells;
        break;
    case NestedRow:
        decodeBytes();
        m_pendingCells = 0;
        endParagraph();
        break;
    default:
        break;
    }
}

void ReaderEngine::onUnicode(int, const RtfToken &t)
{
    if (!t.hasParam)
        return;
    int v = t.param;
    if (v < 0)
        v += 65536;
    // The Symbol font's bullet in the private use area, as word processors write it.
    if (v == 0xF0B7)
        v = 0x2022;
    // Values outside one UTF-16 unit are dropped, but the skip count is set either way, so the
    // fallback characters after the word are still skipped.
    if (v >= 0 && v <= 0xFFFF)
        appendChar(char16_t(v));
    m_skip = st().uc;
}

void ReaderEngine::onUnicodeSkip(int, const RtfToken &t)
{
    st().uc = t.hasParam ? clampInt(t.param, 0, 255) : 1;
}

void ReaderEngine::onDestination(int arg, const RtfToken &)
{
    flushText();
    // The tokenizer skips the rest of the group and its state is popped; once only the outermost
    // state or none remains, reading ends.
    if (arg == int(Dest::Skip)) {
        m_tok->skipGroup();
        if (m_stack.size() > 1)
            m_stack.pop_back();
        if (m_stack.size() <= 1)
            m_ended = true;
        return;
    }
    State &s = st();
    const Dest d = Dest(arg);
    // Naming the current destination again changes nothing and clears no buffer; Dest::Text is set
    // anew every time.
    if (d == s.dest && d != Dest::Text)
        return;
    s.dest = d;
    // Each destination that collects into a member starts it empty.
    switch (d) {
    case Dest::Pict:
        m_pict = PictInfo();
        break;
    case Dest::FieldInst:
        m_fieldInst.clear();
        break;
    case Dest::Label:
        m_label.clear();
        m_hasLabel = true;
        break;
    case Dest::Pn:
        s.para.pn = PnProps();
        break;
    case Dest::List:
        m_list = ListDef();
        m_listId = 0;
        break;
    case Dest::ListLevel:
        m_list.levels.emplace_back();
        break;
    case Dest::LevelText:
        m_levelText.clear();
        m_levelLengthPending = true;
        break;
    case Dest::ListOverride:
        m_overrideListId = 0;
        m_overrideLs = 0;
        break;
    case Dest::ShapeName:
        m_shapeName.clear();
        break;
    case Dest::Footnote:
        m_note = Note();
        // Only a note opened after \chftn in the text is numbered; the flag is consumed here.
        m_note.numbered = m_notePending;
        m_notePending = false;
        break;
    default:
        break;
    }
}

void ReaderEngine::onFootnoteMark(int, const RtfToken &)
{
    // The automatic number of a note: in the text it is the mark, and the note that follows
    // begins with the same number. Within the note the number is given when the notes follow
    // the text.
    const Dest d = st().dest;
    if (d == Dest::Text) {
        decodeBytes();
        // The mark is the count of notes read so far plus one: after two notes it is "3".
        appendText(QString::number(m_notes.size() + 1));
        m_notePending = true;
    }
}

void ReaderEngine::onField(int, const RtfToken &)
{
    flushText();
    State &s = st();
    // A field in a note belongs to the note.
    if (s.dest != Dest::Footnote)
        s.dest = Dest::Text;
    // The instruction text collects afresh for this field.
    m_fieldInst.clear();
    // The record holds the stack depth, the count inserted so far, the note's length and the
    // destination at the field's start; finishField compares against these. Fields nested beyond
    // 64 go unrecorded.
    if (m_fields.size() < 64)
        m_fields.push_back({m_stack.size(), m_inserted, m_note.text.size(), s.dest, QString()});
}

void ReaderEngine::onFieldResult(int, const RtfToken &)
{
    flushText();
    State &s = st();
    // The result belongs to the innermost recorded field only while the stack is at least as deep
    // as at that field's start; otherwise it goes to body text with no stored instruction.
    const bool inField = !m_fields.empty() && m_stack.size() >= m_fields.back().depth;
    s.dest = inField ? m_fields.back().dest : Dest::Text;
    // A stored instruction wins; failing that, the trimmed \fldinst text is used and stored so
    // finishField sees it.
    QString instruction = inField ? m_fields.back().instruction : QString();
    if (instruction.isEmpty())
        instruction = m_fieldInst.trimmed();
    if (inField)
        m_fields.back().instruction = instruction;
    const QString target = hyperlinkTarget(instruction);
    // A hyperlink instruction makes the result text a link; any other non-empty one tags it with
    // the instruction.
    if (!target.isEmpty()) {
        s.chr.href = target;
        charChanged();
    } else if (!instruction.isEmpty()) {
        s.chr.field = instruction;
        charChanged();
    }
}

// A field ends. One whose result is missing or empty shows its instruction instead, so that
// neither gets lost: it is kept with the text and written back as the field.
void ReaderEngine::finishField()
{
    // Needs an open field; its record is copied before the pop.
    const OpenField field = m_fields.back();
    m_fields.pop_back();
    QString instruction = field.instruction;
    sanitizeText(instruction);
    // Links and empty instructions leave the result as read.
    if (instruction.isEmpty() || !hyperlinkTarget(instruction).isEmpty())
        return;
    State &s = st();
    if (s.dest == Dest::Footnote) {
        // In a note the instruction is added only when the note text did not grow since the field
        // began.
        if (m_note.text.size() == field.noteBefore)
            m_note.text.append(instruction);
        return;
    }
    // In the body only when nothing was inserted since the field began and the text goes to the
    // document.
    if (s.dest != Dest::Text || m_inserted != field.insertedBefore)
        return;
    // The instruction goes in visible, tagged as the field, and is flushed before the earlier
    // character properties come back, so text that follows carries neither.
    const CharProps before = s.chr;
    s.chr.field = instruction;
    s.chr.hidden = false;
    charChanged();
    appendText(instruction);
    flushText();
    st().chr = before;
    charChanged();
}

void ReaderEngine::onDocument(int arg, const RtfToken &t)
{
    flushText();
    switch (arg) {
    case AnsiCodePage:
        // Only a positive \ansicpg is taken; \ansi, \mac, \pc and \pca set 1252, 10000, 437 and
        // 850.
        if (t.hasParam && t.param > 0)
            m_ansiCodePage = t.param;
        m_doubleByte = m_doubleByte || isDoubleByte(m_ansiCodePage);
        break;
    case DefaultFont:
        if (t.hasParam && t.param >= 0) {
            m_defaultFont = t.param;
            charChanged();
        }
        break;
    case CodePageAnsi: m_ansiCodePage = 1252; break;
    case CodePageMac: m_ansiCodePage = 10000; break;
    case CodePagePc: m_ansiCodePage = 437; break;
    case CodePagePca: m_ansiCodePage = 850; break;
    default: break;
    }
}

void ReaderEngine::onFontTable(int arg, const RtfToken &t)
{
    // Only within a font entry of the font table and with a value; \fcharset through its mapped
    // page, or \cpg directly, can mark the document double-byte.
    if (st().dest != Dest::FontTable || m_fontEntry < 0 || !t.hasParam)
        return;
    decodeBytes();
    FontEntry &f = m_fonts[m_fontEntry];
    if (arg == Charset)
        f.charset = t.param;
    else if (arg == FontCodePage)
        f.codePage = std::max(t.param, 0);
    m_doubleByte = m_doubleByte || isDoubleByte(f.codePage) || isDoubleByte(codePageForCharset(f.charset));
}

void ReaderEngine::onColour(int arg, const RtfToken &t)
{
    // Colour components count only in the colour table and stay within 0..255.
    if (st().dest != Dest::ColorTable)
        return;
    const int v = clampInt(t.param, 0, 255);
    switch (arg) {
    case Red: m_red = v; break;
    case Green: m_green = v; break;
    case Blue: m_blue = v; break;
    default: break;
    }
}

void ReaderEngine::onPict(int arg, const RtfToken &t)
{
    // Picture words outside \pict are ignored; goal sizes are clamped to 0..316800 twips, ten
    // times kMaxTwips, and the other values kept as read.
    if (st().dest != Dest::Pict)
        return;
    const int v = t.param;
    switch (arg) {
    case PictPng: m_pict.kind = PictInfo::Png; break;
    case PictJpeg: m_pict.kind = PictInfo::Jpeg; break;
    case PictDib: m_pict.kind = PictInfo::Dib; break;
    case PictOther: m_pict.kind = PictInfo::Other; break;
    case PicW: m_pict.picw = v; break;
    case PicH: m_pict.pich = v; break;
    case PicGoalW: m_pict.goalw = clampInt(v, 0, kMaxTwips * 10); break;
    case PicGoalH: m_pict.goalh = clampInt(v, 0, kMaxTwips * 10); break;
    case PicScaleX: m_pict.scalex = v; break;
    case PicScaleY: m_pict.scaley = v; break;
    default: break;
    }
}

void ReaderEngine::onPn(int arg, const RtfToken &t)
{
    PnProps &pn = st().para.pn;
    switch (arg) {
    // \pnlvlblt and \pnlvlbody set level 1 as bullet or number; \pnlvlN clamps N into 1..9;
    // \pnlvlcont sets the kind to none; \pnstart stays within 0..32767; \pnf with no value gives
    // -1.
    case PnBullet:
        pn.kind = ListKind::Bullet;
        pn.level = 1;
        break;
    case PnBody:
        pn.kind = ListKind::Number;
        pn.level = 1;
        break;
    case PnLevel:
        pn.kind = ListKind::Number;
        pn.level = clampInt(t.param, 1, 9);
        break;
    case PnCont: pn.kind = ListKind::None; break;
    case PnDec: pn.style = QTextListFormat::ListDecimal; break;
    case PnUpperLetter: pn.style = QTextListFormat::ListUpperAlpha; break;
    case PnLowerLetter: pn.style = QTextListFormat::ListLowerAlpha; break;
    case PnUpperRoman: pn.style = QTextListFormat::ListUpperRoman; break;
    case PnLowerRoman: pn.style = QTextListFormat::ListLowerRoman; break;
    case PnFont: pn.font = t.hasParam ? t.param : -1; break;
    case PnStart: pn.start = clampInt(t.param, 0, 32767); break;
    default: break;
    }
}

void ReaderEngine::onList(int arg, const RtfToken &t)
{
    const Dest d = st().dest;
    // \listid goes to the list being defined or to the override, by destination; \levelnfc sets
    // the format of the last level opened and is ignored before any level.
    if (arg == ListId) {
        if (d == Dest::List)
            m_listId = t.param;
        else if (d == Dest::ListOverride)
            m_overrideListId = t.param;
    } else if (arg == LevelNfc && d == Dest::ListLevel && !m_list.levels.empty()) {
        m_list.levels.back().nfc = t.param;
    }
}

} // namespace Rtf
