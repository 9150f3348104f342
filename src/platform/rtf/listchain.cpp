/*
 * Numbers long lists held as chains of short QTextLists, draws their labels and writes them into
 * HTML. NewChainFormat turns a list format into a link format with a fresh chain id. A ListChains
 * object files the document's links by chain id and indent, keeps them in document order and
 * caches the first number of each link. When it follows the document, it scans only the blocks
 * each contentsChange touches, marks itself stale when a link appears or changes, and rebuilds its
 * caches in refresh on the next change or query. DrawListChainLabels and HtmlWithListNumbers read
 * numbers through numberOf, using the document's tracker when of() returns one and a short-lived
 * reader otherwise.
 */
#include "platform/rtf/listchain.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Source of chain ids: it starts at 0 and NewChainFormat pre-increments it, so the first id handed
// out is 1 and every id passes IsChainLink's test of above 0; being atomic, two threads calling at
// once get different ids.
std::atomic<int> g_lastChainId{0};

// Packs the chain id into the high 32 bits and the indent into the low 32, so links sharing an id
// at different indents form separate chains: id 3 at indent 2 gives 0x0000000300000002.
quint64 chainKey(const QTextListFormat &f)
{
    return (quint64(quint32(f.intProperty(kListChainProperty))) << 32) | quint32(f.indent());
}

// Letters with no zero digit: the decrement before each step maps 1..26 to base..base+25, and 27
// becomes "aa" (26 gives 'a', then 1 gives 'a') and 28 "ab"; zero or negative n gives an empty
// string.
QString alphaNumber(int n, char16_t base)
{
    QString s;
    while (n > 0) {
        --n;
        s.prepend(QChar(char16_t(base + n % 26)));
        n /= 26;
    }
    return s;
}

// Greedy subtraction over the table, largest value first, with the subtractive pairs as entries of
// their own: 1994 takes M, CM, XC and IV, giving "MCMXCIV"; anything outside 1..4999 gives "?".
QString romanNumber(int n, bool upper)
{
    if (n <= 0 || n >= 5000)
        return QStringLiteral("?");
    static constexpr struct { int value; const char *lower; const char *upper; } kParts[] = {
        {1000, "m", "M"}, {900, "cm", "CM"}, {500, "d", "D"}, {400, "cd", "CD"}, {100, "c", "C"},
        {90, "xc", "XC"}, {50, "l", "L"}, {40, "xl", "XL"}, {10, "x", "X"}, {9, "ix", "IX"},
        {5, "v", "V"}, {4, "iv", "IV"}, {1, "i", "I"}};
    QString s;
    for (const auto &p : kParts) {
        while (n >= p.value) {
            s += QLatin1String(upper ? p.upper : p.lower);
            n -= p.value;
        }
    }
    return s;
}

} // namespace

bool IsChainLink(const QTextListFormat &format)
{
    // A format without the property reads as 0, so only a positive chain id makes a link.
    return format.intProperty(kListChainProperty) > 0;
}

QTextListFormat::Style LabelStyle(const QTextListFormat &format)
{
    // A link's own style is ListStyleUndefined, so its label style comes from the property
    // NewChainFormat moved it into.
    if (IsChainLink(format))
        return QTextListFormat::Style(format.intProperty(kListChainStyleProperty));
    return format.style();
}

QTextListFormat NewChainFormat(const QTextListFormat &format)
{
    // Every property of format is kept; the style is read through LabelStyle, so continuing a link
    // keeps its label style rather than Undefined, and an existing first number survives.
    QTextListFormat f = format;
    f.setProperty(kListChainProperty, ++g_lastChainId);
    f.setProperty(kListChainStyleProperty, int(LabelStyle(format)));
    if (!f.hasProperty(kListChainFirstProperty))
        f.setProperty(kListChainFirstProperty, 1);
    f.setStyle(QTextListFormat::ListStyleUndefined);
    return f;
}

QString ListLabel(const QTextListFormat &format, int number, Qt::LayoutDirection direction)
{
    QString digits;
    // Any style but the five numbered ones, bullets included, returns an empty label, which
    // callers skip. Example: decimal 12 with prefix "(" and suffix ")" gives "(12)" left to right
    // and ")12(" right to left.
    switch (LabelStyle(format)) {
    case QTextListFormat::ListDecimal: digits = QString::number(number); break;
    case QTextListFormat::ListLowerAlpha: digits = alphaNumber(number, u'a'); break;
    case QTextListFormat::ListUpperAlpha: digits = alphaNumber(number, u'A'); break;
    case QTextListFormat::ListLowerRoman: digits = romanNumber(number, false); break;
    case QTextListFormat::ListUpperRoman: digits = romanNumber(number, true); break;
    default: return {};
    }
    const QString suffix = format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix()
                                                                             : QStringLiteral(".");
    // Right to left the suffix comes first, so that it shows after the number as the eye reads.
    return direction == Qt::RightToLeft ? suffix + digits + format.numberPrefix() : format.numberPrefix() + digits + suffix;
}

ListChains::ListChains(const QTextDocument *doc, bool follow) : m_doc(doc)
{
    // Following, the tracker becomes a child of doc, so it is destroyed with it and found again by
    // existing() through its object name.
    if (follow) {
        setParent(const_cast<QTextDocument *>(doc));
        setObjectName(QStringLiteral("listChains"));
        // A document tells the range of a change only once it has a layout.
        doc->documentLayout();
        connect(doc, &QTextDocument::contentsChange, this, &ListChains::onContentsChange);
    }
    // Both modes scan the whole document once; a reader that does not follow sees later links only
    // when firstNumber is asked about them.
    scan(doc->begin(), doc->lastBlock());
}

ListChains *ListChains::existing(const QTextDocument *doc)
{
    // Only direct children with this object name count, so only a following tracker is found.
    return doc ? doc->findChild<ListChains *>(QStringLiteral("listChains"), Qt::FindDirectChildrenOnly) : nullptr;
}

ListChains *ListChains::of(const QTextDocument *doc)
{
    if (!doc)
        return nullptr;
    if (ListChains *c = existing(doc))
        return c;
    // A child must live in its parent's thread; elsewhere the caller reads the chains itself.
    if (doc->thread() != QThread::currentThread())
        return nullptr;
    return new ListChains(doc, true);
}

void ListChains::scan(const QTextBlock &from, const QTextBlock &to)
{
    // Visits from up to and including to; an invalid from visits nothing, and an invalid to lets
    // the walk run to the last block.
    for (QTextBlock b = from; b.isValid(); b = b.next()) {
        if (QTextList *list = b.textList(); list && IsChainLink(list->format()))
            take(list);
        if (b == to)
            break;
    }
}

void ListChains::take(QTextList *list)
{
    // m_known holds a guarded pointer per address: if a known list was deleted and a new list got
    // its address, the stored pointer has gone null, differs from list, and the new list is taken.
    const QPointer<QTextList> known = m_known.value(list);
    if (known == list)
        return;
    m_known.insert(list, list);
    // A new link gets count -1, which no list has, so unchanged() fails for it until refresh
    // stores its real count.
    m_chains[chainKey(list->format())].links.push_back({list, -1});
    m_stale = true;
}

// Whether every link is still there, in its chain, with as many items as when the numbers were
// worked out: then typing within items changes no number.
bool ListChains::unchanged() const
{
    for (auto it = m_chains.cbegin(); it != m_chains.cend(); ++it) {
        for (const Link &l : it->links) {
            if (!l.list || l.list->count() != l.count)
                return false;
            const QTextListFormat f = l.list->format();
            // A link whose chain id or indent changed no longer matches the key it is filed under.
            if (!IsChainLink(f) || chainKey(f) != it.key())
                return false;
        }
    }
    return true;
}

void ListChains::onContentsChange(int from, int removed, int added)
{
    Q_UNUSED(removed);
    // The new content spans from to from + added, so only the blocks it touches are scanned for
    // new links; links that lost items or vanished show up in unchanged() instead.
    scan(m_doc->findBlock(from), m_doc->findBlock(from + added));
    if (m_chains.isEmpty() || (!m_stale && unchanged()))
        return;
    m_stale = true;
    // Snapshot for the comparison below: the signal fires only when some link's first number
    // differs, so a count change in a chain's last link alone emits nothing.
    const QHash<const QTextList *, int> before = m_first;
    refresh();
    if (m_first != before)
        Q_EMIT numbersChanged();
}

// Sorts the links of every chain into document order and gives each the number of its first
// item. A link whose format changed (another indent) moves to the chain it belongs to now.
void ListChains::refresh()
{
    // m_stale is set by take and onContentsChange; while it is clear the cached numbers stand.
    if (!m_stale)
        return;
    m_stale = false;
    struct Live
    {
        QTextList *list;
        quint64 key;
        int position;   // of its first item
    };
    std::vector<Live> live;
    for (const Chain &c : std::as_const(m_chains)) {
        for (const Link &l : c.links) {
            // Links that are gone, empty or no longer links are dropped here; clearing m_known
            // below forgets them, so a later scan can take them again.
            if (!l.list || l.list->count() == 0)
                continue;
            const QTextListFormat f = l.list->format();
            if (IsChainLink(f))
                live.push_back({l.list.data(), chainKey(f), l.list->item(0).position()});
        }
    }
    // Two lists never share a block, so their first items' positions differ and the order is
    // total.
    std::sort(live.begin(), live.end(), [](const Live &a, const Live &b) { return a.position < b.position; });
    m_chains.clear();
    m_known.clear();
    m_first.clear();
    for (const Live &l : live) {
        m_known.insert(l.list, l.list);
        // A link whose id or indent changed is filed under its new key, joining that chain in
        // document order.
        Chain &c = m_chains[l.key];
        // Example: a head with kListChainFirstProperty 5 and 3 items starts at 5; the next link of
        // that chain starts at 5 + 3 = 8, and with 4 items the one after starts at 12.
        int first = 1;
        if (c.links.empty()) {
            const QTextListFormat head = l.list->format();
            if (head.hasProperty(kListChainFirstProperty))
                first = head.intProperty(kListChainFirstProperty);
        } else {
            first = m_first.value(c.links.back().list.data()) + c.links.back().count;
        }
        c.links.push_back({l.list, l.list->count()});
        m_first.insert(l.list, first);
    }
}

int ListChains::firstNumber(QTextList *list)
{
    if (!list || !IsChainLink(list->format()))
        return 0;
    // Taking the list first lets a link no scan has met yet be numbered; refresh recomputes only
    // if that made the cache stale. A list dropped as empty gets 0.
    take(list);
    refresh();
    return m_first.value(list, 0);
}

int ListChains::numberOf(const QTextBlock &block)
{
    QTextList *list = block.textList();
    const int first = firstNumber(list);
    // itemNumber counts from 0, so a link's first item shows its first number: first 8 and the
    // third item give 10. A block outside any list yields a null list, firstNumber returns 0, and
    // list is then never dereferenced.
    return first > 0 ? first + list->itemNumber(block) : 0;
}

namespace {

// The highlight behind a selected label, as Qt fills behind the labels of its lists: the label's
// size in whole pixels, centred on the line's whole-pixel half (a half pixel up for odd heights).
QRectF selectedLabelRect(qreal x, qreal y, int width, int height)
{
    // Integer halving first: height 15 gives 7 - 7.5, a rect half a pixel above y; height 14 gives
    // 0 and starts at y.
    return QRectF(x, y + height / 2 - height / 2.0, width, height);
}

} // namespace

void DrawListChainLabels(QPainter *painter, const QTextDocument *doc, const QRectF &clip, const QColor &text,
                         const QList<QAbstractTextDocumentLayout::Selection> &selections)
{
    if (!doc)
        return;
    // A tracker from of() is shared and outlives the call; otherwise own holds a one-off reader
    // freed on return.
    std::unique_ptr<ListChains> own;
    ListChains *chains = ListChains::of(doc);
    if (!chains) {
        own.reset(new ListChains(doc, false));
        chains = own.get();
    }
    if (chains->isEmpty())
        return;
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const int hit = layout->hitTest(clip.topLeft(), Qt::FuzzyHit);
    // The block at the clip's top-left, or the first block when the hit test finds no position;
    // the walk then starts one block earlier still.
    QTextBlock b = hit >= 0 ? doc->findBlock(hit) : doc->begin();
    if (b.previous().isValid())
        b = b.previous();
    for (; b.isValid(); b = b.next()) {
        if (!b.isVisible())
            continue;
        const QRectF br = layout->blockBoundingRect(b);
        if (br.top() > clip.bottom()) {
            // In a table, the next cell may begin higher up again.
            if (doc->frameAt(b.position()) == doc->rootFrame())
                break;
            continue;
        }
        if (br.bottom() < clip.top())
            continue;
        QTextList *list = b.textList();
        if (!list)
            continue;
        // Blocks of plain lists get 0 here and keep the labels Qt draws for them.
        const int number = chains->numberOf(b);
        if (number <= 0)
            continue;
        const QTextLayout *tl = b.layout();
        if (!tl || tl->lineCount() == 0)
            continue;
        const QString label = ListLabel(list->format(), number, b.textDirection());
        if (label.isEmpty())
            continue;
        // Placed as Qt places the labels of its lists: right-aligned a blank before the first line.
        const QTextCharFormat cf = b.charFormat();
        QFont font = cf.font();
        if (QPaintDevice *device = layout->paintDevice())
            font = QFont(font, device);
        const QFontMetrics fm(font); // whole pixels, as Qt places its labels
        const Qt::LayoutDirection dir = b.textDirection();
        // The block's top-left and the first line's offset are each rounded to whole pixels; right
        // to left, pos moves to the line's right end.
        QPointF pos = br.topLeft().toPoint();
        const QRectF textRect = tl->lineAt(0).naturalTextRect();
        pos += textRect.topLeft().toPoint();
        if (dir == Qt::RightToLeft)
            pos.rx() += textRect.width();
        const int width = fm.horizontalAdvance(label);
        const int blank = fm.horizontalAdvance(QLatin1Char(' '));
        // Example left to right: pos.x 100, a blank of 4 and a label 20 wide give x 76, so the
        // label ends at 96, one blank before the text.
        const qreal x = dir == Qt::LeftToRight ? pos.x() - blank - width : pos.x() + blank;

        QTextLayout labelLayout(label, font, layout->paintDevice());
        // AlignAbsolute keeps left meaning left for a right-to-left label, so it is drawn from x
        // in either direction.
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTextDirection(dir);
        labelLayout.setTextOption(option);
        labelLayout.beginLayout();
        QTextLine line = labelLayout.createLine();
        if (line.isValid())
            line.setLeadingIncluded(true);
        labelLayout.endLayout();
        // save and restore keep the antialiasing and pen set below from reaching the caller's
        // painter.
        painter->save();
        // The colour passed in is used only when neither the character format nor a selection
        // gives a foreground.
        QBrush fg = cf.foreground();
        if (fg.style() == Qt::NoBrush)
            fg = QBrush(text);
        for (const QAbstractTextDocumentLayout::Selection &sel : selections) {
            // Only a selection starting strictly before the item's first position and ending after
            // it counts; when several do, later ones paint over earlier ones and their foreground
            // wins.
            if (sel.cursor.selectionStart() < b.position() && sel.cursor.selectionEnd() > b.position()) {
                if (sel.format.hasProperty(QTextFormat::BackgroundBrush))
                {
                    painter->setRenderHint(QPainter::Antialiasing, true);   // its edges fall between pixels
                    painter->fillRect(selectedLabelRect(x, pos.y(), width, fm.height()), sel.format.background());
                }
                if (sel.format.hasProperty(QTextFormat::ForegroundBrush))
                    fg = sel.format.foreground();
            }
        }
        // Width 0 makes a cosmetic pen, as Qt's text drawing uses it for the glyph brush.
        painter->setPen(QPen(fg, 0));
        labelLayout.draw(painter, QPointF(x, pos.y()));
        painter->restore();
    }
}

namespace {

// The labels of the chained items among the blocks from first to last, in order.
QStringList chainLabels(const QTextDocument *doc, const QTextBlock &first, const QTextBlock &last)
{
    QStringList labels;
    // Same choice of tracker as DrawListChainLabels. A chained item with a bullet style still adds
    // an entry, an empty label, so entries stay one per numbered chained item in document order.
    ListChains *follower = ListChains::of(doc);
    std::unique_ptr<ListChains> own;
    if (!follower)
        own.reset(new ListChains(doc, false));
    ListChains *chains = follower ? follower : own.get();
    if (chains->isEmpty())
        return labels;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (const int number = chains->numberOf(b); number > 0)
            labels << ListLabel(b.textList()->format(), number, b.textDirection());
        if (b == last)
            break;
    }
    return labels;
}

// Gives the chained items of doc, in order, the labels and takes them out of their lists.
void flatten(QTextDocument *doc, const QStringList &labels)
{
    // Collected before any edit, so the loop below works on a fixed set of blocks.
    std::vector<QTextBlock> items;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.textList() && IsChainLink(b.textList()->format()))
            items.push_back(b);
    QTextCursor c(doc);
    // All items change in one undo step.
    c.beginEditBlock();
    // The n-th chained item gets labels[n]; surplus items or labels on either side are left alone.
    for (size_t i = 0; i < items.size() && i < size_t(labels.size()); ++i) {
        const QTextBlock &block = items[i];
        QTextList *list = block.textList();
        // The list's indent is read before removal and added to the block's, so a list indent 2 on
        // a block of indent 0 leaves the paragraph at indent 2.
        const int indent = list->format().indent();
        list->remove(block);
        QTextBlockFormat f = block.blockFormat();
        f.setIndent(f.indent() + indent);
        c.setPosition(block.position());
        c.setBlockFormat(f);
        c.insertText(labels[qsizetype(i)] + QLatin1Char(' '), block.charFormat());
    }
    c.endEditBlock();
}

} // namespace

QString HtmlWithListNumbers(const QTextCursor &selection)
{
    const QTextDocument *doc = selection.document();
    // Labels come from the source document, where whole chains and so the true numbers are known;
    // a copy holding only the selection would number from its first selected link.
    const QStringList labels = chainLabels(doc, doc->findBlock(selection.selectionStart()),
                                           doc->findBlock(selection.selectionEnd()));
    const QTextDocumentFragment fragment = selection.selection();
    if (labels.isEmpty())
        return fragment.toHtml();
    QTextDocument copy;
    // The copy's chained items are the selected ones in the same order, which flatten's pairing
    // with labels relies on.
    QTextCursor(&copy).insertFragment(fragment);
    flatten(&copy, labels);
    return QTextDocumentFragment(&copy).toHtml();
}
