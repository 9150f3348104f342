#pragma once
// Long numbered lists as chains of short ones.
//
// Qt marks every paragraph of a list for relayout whenever a paragraph joins it, so building one
// QTextList of n items takes time that grows with n², and a QTextList always numbers from 1. A
// long numbered list is therefore held as a chain of consecutive short lists, its links. The
// links of a chain share a chain id and an indent and show one run of numbers: a link's first
// item carries on from the last item of the link before it in the document, so adding or
// removing an item anywhere renumbers every item after it, as in one list.
//
// Qt draws no label for a link (its list style is ListStyleUndefined, the style of its labels is
// kept in kListChainStyleProperty); DrawListChainLabels draws them after the document, where
// Qt would have drawn its own; the editor, reports and printing call it. Short lists stay plain
// QTextLists.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QTextFormat>

#include <vector>

class QPainter;
class QRectF;
class QTextBlock;
class QTextDocument;
class QTextCursor;
class QTextList;
class QColor;

// In the QTextListFormat of a link: the id of its chain (int, above 0), unique in the program.
constexpr int kListChainProperty = QTextFormat::UserProperty + 0x5243;
// The QTextListFormat::Style the labels of a link show.
constexpr int kListChainStyleProperty = QTextFormat::UserProperty + 0x5244;
// The number of the first item of the chain; 1 when missing.
constexpr int kListChainFirstProperty = QTextFormat::UserProperty + 0x5245;

// Whether a list format is that of a chain link.
bool IsChainLink(const QTextListFormat &format);
// The style a list's labels show: its own, or for a link the one it keeps for its labels.
QTextListFormat::Style LabelStyle(const QTextListFormat &format);
// The format for the links of a new chain that continues a list of the given format: a fresh
// chain id, the style moved into kListChainStyleProperty, everything else kept.
QTextListFormat NewChainFormat(const QTextListFormat &format);
// A label as Qt writes it for the item number of a list of this format: prefix, number in the
// list's style, suffix ("." without one); for a right-to-left paragraph suffix, number, prefix.
// Empty for bullets.
QString ListLabel(const QTextListFormat &format, int number, Qt::LayoutDirection direction = Qt::LeftToRight);

// The chains of one document and the numbers their items show. It lives as a child of the
// document and follows its changes: new links are looked for only in the changed part, and the
// numbers are worked out again, over the links alone, when a link gained or lost items or
// changed its format.
class ListChains : public QObject
{
    Q_OBJECT
public:
    // The chains of doc, looked for in the whole document the first time; nullptr when doc
    // lives in another thread.
    static ListChains *of(const QTextDocument *doc);
    // With follow a child of doc that follows its changes (as of() makes them); without, a
    // reading of a document that does not change while it is used.
    ListChains(const QTextDocument *doc, bool follow);
    // The tracker of doc if it has one already, else nullptr.
    static ListChains *existing(const QTextDocument *doc);

    // Whether the document holds any link (as far as it was ever seen).
    bool isEmpty() const { return m_chains.isEmpty(); }
    // The number the block's item shows, or 0 when it is no item of a link.
    int numberOf(const QTextBlock &block);
    // The number of a link's first item, 0 for a list that is no link.
    int firstNumber(QTextList *list);

Q_SIGNALS:
    // Items were added to, moved between or removed from links: their numbers may have changed.
    void numbersChanged();

private:
    void onContentsChange(int from, int removed, int added);
    void scan(const QTextBlock &from, const QTextBlock &to);
    void take(QTextList *list);
    void refresh();

    bool unchanged() const;

    struct Link
    {
        QPointer<QTextList> list;
        int count = -1;   // its items when the numbers were worked out
    };
    struct Chain
    {
        std::vector<Link> links;   // in document order once the numbers are worked out
    };
    const QTextDocument *m_doc;
    QHash<quint64, Chain> m_chains;              // by chain id and indent
    QHash<const QTextList *, QPointer<QTextList>> m_known;
    QHash<const QTextList *, int> m_first;       // first numbers, valid unless m_stale
    bool m_stale = true;
};

// Draws the labels of the chain links whose paragraphs meet clip (document coordinates) as Qt
// draws those of its lists: in the paragraph's font, before its first line. text is the colour
// of labels whose paragraph sets none.
// selections: as Qt's paint context has them; a label whose item begins inside one is drawn
// selected, as Qt draws its own.
void DrawListChainLabels(QPainter *painter, const QTextDocument *doc, const QRectF &clip, const QColor &text,
                         const QList<QAbstractTextDocumentLayout::Selection> &selections = {});

// The HTML of the selection. HTML lists of Qt always count from 1, so the items of chained lists
// go as paragraphs outside any list, at its indent, that begin with the label they show here.
QString HtmlWithListNumbers(const QTextCursor &selection);
