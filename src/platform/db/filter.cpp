/*
 * Parses the filter language into a tree of FilterNode, binds that tree to a dataset and evaluates
 * it against rows. tokenize turns the text into Tokens that end in one End token. Parser builds
 * the tree by recursive descent: "or" binds weakest, then "and", then "not" and brackets, then
 * single comparisons. Bind resolves field names to column indexes and converts literals to the
 * field types once, so Matches only indexes the row array and compares. Parse must come first,
 * then Bind, then Matches, and every error is thrown as DbError with the text and a 1-based
 * position.
 */
#include "platform/db/filter.h"

#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/db/likematch.h"
#include "platform/error.h"

namespace {

// Word is one of the eight keywords and is always stored in lower case. Name is a bracketed or
// bare field name. End is appended once after the last character, so peek has a token to read at
// the end of the text.
enum class Tok { End, Name, Word, String, Number, Op, LParen, RParen };

struct Token
{
    Tok kind = Tok::End;
    QString text;
    int pos = 0;   // 1-based column, for messages
};

// Brackets and "not" may nest this deep; beyond it the text is refused rather than parsed,
// bound and evaluated by recursion that would run out of stack. No filter a person or the
// program writes comes near it (the grid and navigator add one level per condition at most).
constexpr int kMaxNesting = 256;

// A pasted filter can be megabytes long; the message quotes only its beginning.
QString quotedText(const QString &text)
{
    constexpr int kShown = 500;
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral(" …");
}

[[noreturn]] void fail(const QString &text, int pos, const QString &what)
{
    throw DbError(QStringLiteral("Filter ungültig an Position %1: %2\n%3").arg(pos).arg(what, quotedText(text)));
}

std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        // Positions count from 1, so an error on the first character reports position 1 and the
        // End token gets the text length plus one.
        t.pos = i + 1;
        // A bracketed name runs to the first "]" and has no escape. It may hold spaces or keywords
        // but never "]" itself: "[Order Date]" gives the name "Order Date".
        if (c == u'[') {
            const int close = s.indexOf(u']', i + 1);
            if (close < 0)
                fail(s, i + 1, QStringLiteral("\"]\" fehlt"));
            t.kind = Tok::Name;
            t.text = s.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == u'\'' || c == u'"') {
            QString v;
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    fail(s, i + 1, QStringLiteral("Text ohne schließendes Anführungszeichen"));
                if (s[j] == c) {
                    // A doubled quote of the same kind stands for one quote, so 'it''s' gives
                    // it's. The other kind of quote needs no doubling inside.
                    if (j + 1 < n && s[j + 1] == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                v += s[j++];
            }
            t.kind = Tok::String;
            t.text = v;
            i = j + 1;
        } else if (c.isDigit() || ((c == u'-' || c == u'.') && i + 1 < n && (s[i + 1].isDigit() || s[i + 1] == u'.'))) {
            int j = i + 1;
            // A sign is taken only right after e or E, as in "1e-3". In "5-3" the number ends at
            // "-", and that "-" starts the next number, "-3".
            while (j < n && (s[j].isDigit() || s[j] == u'.' || s[j] == u'e' || s[j] == u'E'
                             || ((s[j] == u'-' || s[j] == u'+') && (s[j - 1] == u'e' || s[j - 1] == u'E'))))
                ++j;
            t.kind = Tok::Number;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c == u'(' || c == u')') {
            t.kind = c == u'(' ? Tok::LParen : Tok::RParen;
            t.text = c;
            ++i;
        } else if (c == u'=' || c == u'<' || c == u'>') {
            int j = i + 1;
            // The two-character operators are "<=", "<>" and ">=". Any other character after "<"
            // or ">" is left for the next token.
            if (j < n && ((c == u'<' && (s[j] == u'=' || s[j] == u'>')) || (c == u'>' && s[j] == u'=')))
                ++j;
            t.kind = Tok::Op;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c.isLetter() || c == u'_') {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_'))
                ++j;
            t.text = s.mid(i, j - i);
            static const QStringList words = {QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"),
                                              QStringLiteral("like"), QStringLiteral("is"), QStringLiteral("null"),
                                              QStringLiteral("true"), QStringLiteral("false")};
            // Keywords are recognized in any case and stored in lower case. A field whose name is
            // a keyword must be bracketed, because a bare "Not" becomes the word "not".
            t.kind = words.contains(t.text.toLower()) ? Tok::Word : Tok::Name;
            if (t.kind == Tok::Word)
                t.text = t.text.toLower();
            i = j;
        } else {
            fail(s, i + 1, QStringLiteral("unerwartetes Zeichen \"%1\"").arg(c));
        }
        out.push_back(t);
    }
    Token end;
    end.pos = n + 1;
    out.push_back(end);
    return out;
}

} // namespace

// Operand: a field reference or a literal; literals are converted to the type of the field
// they are compared with when the filter is bound.
struct Operand
{
    bool isField = false;
    QString name;
    // Column index into the row array, set by bindOperand. It stays -1 for literals.
    int field = -1;
    // The field's type for field operands. Literals keep ftUnknown and get their stored form from
    // fitLiteral.
    FieldType type = ftUnknown;
    QVariant value;   // literal
    // Set for number tokens so fitLiteral can turn 0 into false and any other number into true for
    // boolean fields.
    bool numberLiteral = false;
    int pos = 0;
};

// And and Or hold all terms of one "a or b or c" list side by side (kids), so a long list
// is one wide node, not a chain as deep as the list is long; Not holds its operand in kids[0].
struct FilterNode
{
    // Compare uses l, op and r. Like uses l, negate and pattern. IsNull uses l and negate. And, Or
    // and Not use only kids.
    enum Kind { And, Or, Not, Compare, Like, IsNull } kind = Compare;
    std::vector<std::unique_ptr<FilterNode>> kids;
    Operand l, r;
    QString op;
    bool negate = false;
    std::unique_ptr<LikePattern> pattern;

    FilterNode() = default;
    FilterNode(const FilterNode &) = delete;
    FilterNode &operator=(const FilterNode &) = delete;
    // Frees the subtree without recursion: children are taken over into a work list and each
    // is emptied of its own children before it is destroyed.
    ~FilterNode()
    {
        std::vector<std::unique_ptr<FilterNode>> pending = std::move(kids);
        while (!pending.empty()) {
            std::unique_ptr<FilterNode> n = std::move(pending.back());
            pending.pop_back();
            for (auto &k : n->kids)
                pending.push_back(std::move(k));
            n->kids.clear();
        }
    }
};

namespace {

class Parser
{
public:
    // Tokenizing happens in the constructor, so errors in the characters themselves are thrown
    // before any parsing starts.
    Parser(const QString &text) : m_text(text), m_toks(tokenize(text)) {}

    // The whole token list must be consumed. In "a = 1 b" parsing stops at "b" and fails there.
    std::unique_ptr<FilterNode> parse()
    {
        auto n = orExpr();
        if (peek().kind != Tok::End)
            fail(m_text, peek().pos, QStringLiteral("unerwartet \"%1\"").arg(peek().text));
        return n;
    }

private:
    const Token &peek() const { return m_toks[m_i]; }
    bool isWord(const char *w) const { return peek().kind == Tok::Word && peek().text == QLatin1String(w); }
    Token take() { return m_toks[m_i++]; }

    // "a op b op c" as one node with the terms side by side; a single term stays itself.
    std::unique_ptr<FilterNode> list(FilterNode::Kind k, const char *word,
                                     std::unique_ptr<FilterNode> (Parser::*term)())
    {
        // The terms are gathered in a loop rather than by recursion. So "a=1 or b=2 or c=3"
        // becomes one Or node with three kids, and each extra term needs no extra stack.
        auto first = (this->*term)();
        if (!isWord(word))
            return first;
        auto n = std::make_unique<FilterNode>();
        n->kind = k;
        n->kids.push_back(std::move(first));
        while (isWord(word)) {
            take();
            n->kids.push_back((this->*term)());
        }
        return n;
    }
    std::unique_ptr<FilterNode> orExpr() { return list(FilterNode::Or, "or", &Parser::andExpr); }
    std::unique_ptr<FilterNode> andExpr() { return list(FilterNode::And, "and", &Parser::notExpr); }
    // Only brackets and "not" count toward m_depth, because only they recurse back into orExpr or
    // notExpr. Each successful exit decrements it again.
    void enter()
    {
        if (++m_depth > kMaxNesting)
            fail(m_text, peek().pos, QStringLiteral("mehr als %1 Klammern oder \"not\" ineinander").arg(kMaxNesting));
    }
    std::unique_ptr<FilterNode> notExpr()
    {
        // "not not x" builds two nested Not nodes, and each one counts against kMaxNesting.
        if (isWord("not")) {
            enter();
            take();
            auto n = std::make_unique<FilterNode>();
            n->kind = FilterNode::Not;
            n->kids.push_back(notExpr());
            --m_depth;
            return n;
        }
        if (peek().kind == Tok::LParen) {
            enter();
            take();
            auto n = orExpr();
            if (peek().kind != Tok::RParen)
                fail(m_text, peek().pos, QStringLiteral("\")\" erwartet"));
            take();
            --m_depth;
            return n;
        }
        return comparison();
    }
    Operand operand()
    {
        const Token t = take();
        Operand o;
        o.pos = t.pos;
        switch (t.kind) {
        case Tok::Name:
            o.isField = true;
            o.name = t.text;
            return o;
        case Tok::String:
            o.value = t.text;
            return o;
        case Tok::Number: {
            bool ok = false;
            const double d = t.text.toDouble(&ok);
            if (!ok)
                fail(m_text, t.pos, QStringLiteral("keine Zahl \"%1\"").arg(t.text));
            o.value = d;
            o.numberLiteral = true;
            return o;
        }
        case Tok::Word:
            if (t.text == QLatin1String("true") || t.text == QLatin1String("false")) {
                o.value = t.text == QLatin1String("true");
                return o;
            }
            if (t.text == QLatin1String("null"))
                return o;   // null literal
            break;
        default:
            break;
        }
        // This is reached for operators, brackets, "and", "or", "like", "is" and End, since none
        // of them can start a value.
        fail(m_text, t.pos, t.kind == Tok::End ? QStringLiteral("Wert fehlt")
                                               : QStringLiteral("Wert erwartet statt \"%1\"").arg(t.text));
    }
    std::unique_ptr<FilterNode> comparison()
    {
        auto n = std::make_unique<FilterNode>();
        n->l = operand();
        // After the left operand, "is [not] null", "[not] like" or an operator must follow. "not"
        // is valid here only before "like".
        if (isWord("is")) {
            take();
            n->kind = FilterNode::IsNull;
            if (isWord("not")) {
                take();
                n->negate = true;
            }
            if (!isWord("null"))
                fail(m_text, peek().pos, QStringLiteral("\"null\" erwartet"));
            take();
            return n;
        }
        if (isWord("not")) {
            take();
            n->negate = true;
            if (!isWord("like"))
                fail(m_text, peek().pos, QStringLiteral("\"like\" erwartet"));
        }
        if (isWord("like")) {
            take();
            n->kind = FilterNode::Like;
            n->r = operand();
            // The pattern must be a quoted string literal and is compiled once here. The left side
            // may be a field or a literal and is never converted to another type.
            if (n->r.isField || n->r.value.typeId() != QMetaType::QString)
                fail(m_text, n->r.pos, QStringLiteral("Muster in Anführungszeichen erwartet"));
            n->pattern = std::make_unique<LikePattern>(n->r.value.toString());
            return n;
        }
        if (peek().kind != Tok::Op)
            fail(m_text, peek().pos, peek().kind == Tok::End ? QStringLiteral("Vergleich fehlt")
                                                             : QStringLiteral("Vergleich erwartet statt \"%1\"").arg(peek().text));
        n->op = take().text;
        n->r = operand();
        // "= null" and "<> null" read as "is [not] null".
        if (!n->r.isField && n->r.value.isNull() && (n->op == QLatin1String("=") || n->op == QLatin1String("<>"))) {
            n->kind = FilterNode::IsNull;
            n->negate = n->op == QLatin1String("<>");
        }
        return n;
    }

    QString m_text;
    std::vector<Token> m_toks;
    size_t m_i = 0;
    int m_depth = 0;
};

void bindOperand(Operand &o, const DataSet &ds, const QString &text)
{
    // Literals pass through untouched. A field name is replaced by its column index and type, or
    // the filter fails at the name's position.
    if (!o.isField)
        return;
    const Field *f = ds.FindField(o.name);
    if (!f)
        fail(text, o.pos, QStringLiteral("Feld \"%1\" nicht gefunden").arg(o.name));
    o.field = f->Index();
    o.type = f->DataType();
}

// Literal compared with a field: convert it to the field's type once, here.
void fitLiteral(Operand &lit, const Operand &field, const QString &text)
{
    // Nothing is done unless a literal meets a field. Two fields, or two literals, are compared as
    // they stand, and a null literal stays null.
    if (lit.isField || !field.isField || lit.value.isNull())
        return;
    QVariant out;
    QVariant in = lit.value;
    // Date text is tried first in the fixed form yyyy-MM-dd HH:mm:ss and then through
    // TextToDateTime. The literal is rejected only if both fail.
    if (IsDateType(field.type) && in.typeId() == QMetaType::QString) {
        QDateTime dt = QDateTime::fromString(in.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = TextToDateTime(in.toString());
        if (!dt.isValid())
            fail(text, lit.pos, QStringLiteral("\"%1\" ist kein Datum").arg(in.toString()));
        in = dt;
    }
    // For a boolean field a number literal means false for 0 and true for anything else, so
    // "[Paid] = 1" matches true.
    if (field.type == ftBoolean && lit.numberLiteral)
        in = lit.value.toDouble() != 0;
    // Memos are compared as text, but the other blob types are refused even against a string
    // literal.
    if (IsBlobType(field.type) && !IsMemoType(field.type))
        fail(text, lit.pos, QStringLiteral("Binärfelder sind nicht vergleichbar"));
    if (!ConvertToFieldType(in, field.type, out))
        fail(text, lit.pos, QStringLiteral("\"%1\" passt nicht zum Feld \"%2\"").arg(lit.value.toString(), field.name));
    lit.value = out;
}

void bindNode(FilterNode *n, const DataSet &ds, const QString &text)
{
    if (!n)
        return;
    switch (n->kind) {
    case FilterNode::And:
    case FilterNode::Or:
    case FilterNode::Not:
        for (auto &k : n->kids)
            bindNode(k.get(), ds, text);
        return;
    case FilterNode::IsNull:
        bindOperand(n->l, ds, text);
        return;
    case FilterNode::Like:
        bindOperand(n->l, ds, text);
        return;
    case FilterNode::Compare:
        // Both sides are bound before fitting, because fitLiteral needs the type of the field
        // side. Fitting runs in both directions, so the literal may stand on either side, as in "5
        // < [Qty]".
        bindOperand(n->l, ds, text);
        bindOperand(n->r, ds, text);
        fitLiteral(n->l, n->r, text);
        fitLiteral(n->r, n->l, text);
        return;
    }
}

inline const QVariant &valueOf(const Operand &o, const QVariant *row)
{
    // row holds one value per dataset field, in field-index order. The bound index is used
    // directly, so the caller must supply that layout.
    return o.isField ? row[o.field] : o.value;
}

// Three-way comparison of two non-null values; strings ignore letter case.
int compareValues(const QVariant &a, const QVariant &b)
{
    const int ta = a.typeId(), tb = b.typeId();
    // If either side is a string, both are compared as text, ignoring case. Two QStrings are
    // compared in place without conversion.
    if (ta == QMetaType::QString || tb == QMetaType::QString) {
        if (ta == QMetaType::QString && tb == QMetaType::QString)
            return QString::compare(*static_cast<const QString *>(a.constData()),
                                    *static_cast<const QString *>(b.constData()), Qt::CaseInsensitive);
        return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    }
    auto isDate = [](int t) { return t == QMetaType::QDateTime || t == QMetaType::QDate || t == QMetaType::QTime; };
    // Date, time and date-time values are both converted to ftDateTime and then compared as
    // QDateTime.
    if (isDate(ta) || isDate(tb)) {
        QVariant x, y;
        ConvertToFieldType(a, ftDateTime, x);
        ConvertToFieldType(b, ftDateTime, y);
        const QDateTime dx = x.toDateTime(), dy = y.toDateTime();
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    }
    if (ta == QMetaType::QByteArray || tb == QMetaType::QByteArray) {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Integers and booleans are compared as qint64, which keeps them exact beyond the 53 bits a
    // double holds. false and true count as 0 and 1.
    if ((ta == QMetaType::LongLong || ta == QMetaType::Int || ta == QMetaType::Bool)
        && (tb == QMetaType::LongLong || tb == QMetaType::Int || tb == QMetaType::Bool)) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Every other pair, such as a double against an int, is compared as doubles.
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}

bool evalNode(const FilterNode *n, const QVariant *row)
{
    switch (n->kind) {
    // And stops at the first false kid and Or at the first true one, so the later terms are not
    // evaluated.
    case FilterNode::And:
        for (const auto &k : n->kids)
            if (!evalNode(k.get(), row))
                return false;
        return true;
    case FilterNode::Or:
        for (const auto &k : n->kids)
            if (evalNode(k.get(), row))
                return true;
        return false;
    case FilterNode::Not:
        return !evalNode(n->kids.front().get(), row);
    case FilterNode::IsNull:
        // negate flips the test, so "is not null" is true exactly when the value is non-null.
        return valueOf(n->l, row).isNull() != n->negate;
    case FilterNode::Like: {
        const QVariant &v = valueOf(n->l, row);
        // A null value fails both "like" and "not like".
        if (v.isNull())
            return false;
        const bool m = v.typeId() == QMetaType::QString
                           ? n->pattern->Matches(*static_cast<const QString *>(v.constData()))
                           : n->pattern->Matches(VariantToText(v));
        return m != n->negate;
    }
    case FilterNode::Compare: {
        const QVariant &a = valueOf(n->l, row);
        const QVariant &b = valueOf(n->r, row);
        // A null on either side makes every comparison false, "<>" included, so "[A] <> 1" leaves
        // out rows where A is null.
        if (a.isNull() || b.isNull())
            return false;
        const int c = compareValues(a, b);
        const QString &op = n->op;
        // The one-character operators are "=", "<" and ">". Among the two-character ones, anything
        // that is neither "<>" nor "<=" must be ">=", the only other one the tokenizer produces.
        if (op.size() == 1) {
            const QChar o = op[0];
            return o == u'=' ? c == 0 : o == u'<' ? c < 0 : c > 0;
        }
        if (op == QLatin1String("<>"))
            return c != 0;
        if (op == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }
    }
    return false;
}

} // namespace

FilterExpression::~FilterExpression() = default;

std::unique_ptr<FilterExpression> FilterExpression::Parse(const QString &text)
{
    // Whitespace-only text counts as empty and gives nullptr. Any other text either throws or
    // yields a non-null root.
    if (text.trimmed().isEmpty())
        return nullptr;
    std::unique_ptr<FilterExpression> e(new FilterExpression);
    e->m_text = text;
    e->m_root = Parser(text).parse();
    return e;
}

void FilterExpression::Bind(const DataSet &dataSet)
{
    // Must come before Matches, because an unbound field operand still has index -1.
    bindNode(m_root.get(), dataSet, m_text);
}

bool FilterExpression::Matches(const QVariant *values) const
{
    // values is one row in field order. The tree is only read here, so one bound expression can
    // test many rows.
    return evalNode(m_root.get(), values);
}
