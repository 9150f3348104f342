/*
 * Rewrites and splits statement text with a character scanner that steps over quoted parts and
 * comments, so only top-level characters count. skipQuoted and skipComment are the two skips the
 * other functions share. TranslateAccess copies text through while turning bracketed names and #…#
 * literals into engine forms. SplitTopLevel and SplitStatements cut at top-level separators.
 * MapColumnTypes uses SplitTopLevel and MatchParen to rewrite column types inside a create table
 * statement, and no function keeps state beyond its static regular expressions.
 */
#include "platform/db/sqltext.h"

#include "platform/error.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace SqlText {

namespace {

// Skips a literal or quoted part that starts at i; returns the index after it.
int skipQuoted(const QString &s, int i)
{
    const QChar q = s[i];
    // A bracket closes with ']', every other opener with itself.
    const QChar close = q == u'[' ? QChar(u']') : q;
    int j = i + 1;
    while (j < s.size()) {
        if (s[j] == close) {
            // Inside quotes a doubled closer, as in 'it''s', is an escaped character and the scan
            // goes on; brackets have no such escape. An unterminated part runs to the end of the
            // text.
            if (close != u']' && j + 1 < s.size() && s[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return int(s.size());
}

// Answers i unchanged when no comment starts there, which is how callers test for one. A line
// comment ends at its newline, not after it, so the newline is scanned as ordinary text; an
// unclosed block comment runs to the end.
int skipComment(const QString &s, int i)
{
    if (s.mid(i, 2) == QLatin1String("--")) {
        const int nl = s.indexOf(u'\n', i);
        return nl < 0 ? int(s.size()) : nl;
    }
    if (s.mid(i, 2) == QLatin1String("/*")) {
        const int end = s.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? int(s.size()) : end + 2;
    }
    return i;
}

QString dateLiteral(const QString &body)
{
    const QString t = body.trimmed();
    // Forms are tried in order and the first that parses wins; a form without a time gives
    // 00:00:00, so a value in M/d/yyyy form comes out as 'yyyy-MM-dd 00:00:00'.
    static const char *const forms[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd H:mm:ss", "yyyy-MM-dd HH:mm",
                                        "yyyy-MM-dd H:mm", "yyyy-MM-dd", "M/d/yyyy H:mm:ss", "M/d/yyyy H:mm",
                                        "M/d/yyyy", "yyyy/M/d H:mm:ss", "yyyy/M/d"};
    for (const char *f : forms) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return QLatin1Char('\'') + dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'');
    }
    // Only when no date form fits is the body read as a time of day, giving 'HH:mm:ss' alone; an
    // empty answer means the literal is refused.
    for (const char *f : {"H:mm:ss", "H:mm"}) {
        const QTime tm = QTime::fromString(t, QLatin1String(f));
        if (tm.isValid())
            return QLatin1Char('\'') + tm.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('\'');
    }
    return QString();
}

} // namespace

QString TranslateAccess(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    int i = 0;
    const int n = int(sql.size());
    while (i < n) {
        const QChar c = sql[i];
        // Comments and literals are copied verbatim, so brackets or '#' inside them stay as
        // written.
        const int afterComment = skipComment(sql, i);
        if (afterComment != i) {
            out += QStringView(sql).mid(i, afterComment - i);
            i = afterComment;
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            const int j = skipQuoted(sql, i);
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'[') {
            const int j = skipQuoted(sql, i);
            // The name is the text between the brackets, so [Order Date] becomes "Order Date";
            // max(0, …) keeps a lone '[' at the very end from giving a negative length.
            const QString name = sql.mid(i + 1, std::max(0, j - i - 2));
            out += Quote(name);
            i = j;
        } else if (c == u'#') {
            // Without a closing '#', or with a body no form accepts, the statement is refused; the
            // message quotes the literal, or up to 20 characters from the '#' when it has no end.
            const int close = sql.indexOf(u'#', i + 1);
            const QString lit = close > i ? dateLiteral(sql.mid(i + 1, close - i - 1)) : QString();
            if (lit.isEmpty())
                throw DbError(QStringLiteral("Ungültiges Datum im Ausdruck: %1").arg(sql.mid(i, close > i ? close - i + 1 : 20)));
            out += lit;
            i = close + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QStringList SplitTopLevel(const QString &text, QChar separator)
{
    QStringList parts;
    // Depth counts parentheses so that a comma inside decimal(10,2) or a function call does not
    // split; comments are stepped over, so they never split, but stay inside the parts.
    int depth = 0;
    int start = 0;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        const QChar c = text[i];
        const int afterComment = skipComment(text, i);
        if (afterComment != i) {
            i = afterComment;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            i = skipQuoted(text, i);
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == separator && depth == 0) {
            parts << text.mid(start, i - start);
            start = i + 1;
        }
        ++i;
    }
    // The last part is always added: text without separators gives one part, and empty text gives
    // one empty part.
    parts << text.mid(start);
    return parts;
}

QStringList SplitStatements(const QString &sql)
{
    // A trigger body holds ";" of its own: keep it together up to its "end".
    static const QRegularExpression trigger(QStringLiteral("^\\s*create\\s+(temp\\w*\\s+)?trigger\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression end(QStringLiteral("\\bend\\s*$"), QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString pending;
    for (const QString &p : SplitTopLevel(sql, QLatin1Char(';'))) {
        // Parts are joined back with the ';' the split removed for as long as a create trigger
        // statement has not yet reached a trailing 'end'.
        pending = pending.isEmpty() ? p : pending + QLatin1Char(';') + p;
        if (trigger.match(pending).hasMatch() && !end.match(pending).hasMatch())
            continue;
        // Parts are trimmed and blank ones dropped, so 'a;;b;' gives two statements.
        if (!pending.trimmed().isEmpty())
            out << pending.trimmed();
        pending.clear();
    }
    if (!pending.trimmed().isEmpty())
        out << pending.trimmed();
    return out;
}

QString Unquote(const QString &identifier)
{
    const QString t = identifier.trimmed();
    if (t.size() >= 2) {
        const QChar a = t.front(), b = t.back();
        // Doubled quotes inside are reduced to one; brackets take no escape and are only stripped.
        // Text not wrapped in a matching pair comes back only trimmed.
        if ((a == u'"' && b == u'"') || (a == u'`' && b == u'`'))
            return t.mid(1, t.size() - 2).replace(QString(2, a), QString(a));
        if (a == u'[' && b == u']')
            return t.mid(1, t.size() - 2);
    }
    return t;
}

QString Quote(const QString &identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

int MatchParen(const QString &text, int open)
{
    int depth = 0;
    int i = open;
    while (i < text.size()) {
        const QChar c = text[i];
        // Quoted parts are stepped over, so parentheses inside literals do not count. The answer
        // is -1 when the text ends before the depth returns to zero.
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            i = skipQuoted(text, i);
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return i + 1;
        ++i;
    }
    return -1;
}

QString LeadingWord(const QString &sql)
{
    // Only ASCII letters count, so a statement starting with '(' or a digit gives an empty word.
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z]+)"));
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

const QRegularExpression &notNullRe()
{
    // The match includes the blanks before 'not', so removing it leaves no double space.
    static const QRegularExpression re(QStringLiteral("\\s+not\\s+null\\b"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// "collate nocase" right after the type and its size, before any constraint.
QString insertCollation(const QString &def, int typeEnd)
{
    // Blanks after the type are looked past only to find a size in parentheses; without one the
    // collation goes right after the type word. 'name varchar(50) not null' becomes 'name
    // varchar(50) collate nocase not null'.
    int at = typeEnd;
    while (at < def.size() && def[at].isSpace())
        ++at;
    if (at < def.size() && def[at] == u'(') {
        const int close = def.indexOf(u')', at);
        at = close < 0 ? def.size() : close + 1;
    } else {
        at = typeEnd;
    }
    return def.left(at) + QStringLiteral(" collate nocase") + def.mid(at);
}

QString MapColumnTypes(const QString &createTable)
{
    // Works on the text between the first '(' and its match; without a balanced pair the statement
    // comes back unchanged. close is past the ')', so for 'create table t (a memo)' open is 15,
    // close 23, and mid(16, 6) is 'a memo'; mid(close - 1) keeps the ')' and what follows.
    const int open = createTable.indexOf(u'(');
    const int close = open < 0 ? -1 : MatchParen(createTable, open);
    if (close < 0)
        return createTable;
    static const QRegularExpression constraint(
        QStringLiteral("^\\s*(constraint|primary|unique|foreign|check)\\b"), QRegularExpression::CaseInsensitiveOption);
    // name, blanks, type word
    static const QRegularExpression column(
        QStringLiteral("^(\\s*(?:\"(?:[^\"]|\"\")*\"|`[^`]*`|\\S+)\\s+)([A-Za-z_]+)"));
    QStringList defs = SplitTopLevel(createTable.mid(open + 1, close - open - 2));
    for (QString &d : defs) {
        // Table constraints and parts the column pattern does not fit are kept as written.
        if (constraint.match(d).hasMatch())
            continue;
        const auto m = column.match(d);
        if (!m.hasMatch())
            continue;
        const QString type = m.captured(2).toLower();
        QString mapped;
        if (type == QLatin1String("memo") || type == QLatin1String("longtext") || type == QLatin1String("longchar")
            || type == QLatin1String("note") || type == QLatin1String("ntext"))
            mapped = QStringLiteral("text");
        else if (type == QLatin1String("image") || type == QLatin1String("longbinary")
                 || type == QLatin1String("oleobject") || type == QLatin1String("general"))
            mapped = QStringLiteral("blob");
        else if (type == QLatin1String("autoincrement"))
            mapped = QStringLiteral("counter");   // a keyword of the engine; numbered by a trigger
        // Only the type word is replaced; the name and everything after the type stay.
        if (!mapped.isEmpty())
            d = m.captured(1) + mapped + d.mid(m.capturedEnd(2));
        // Text compares, sorts and keys without regard to letter case, as "like" does.
        static const QRegularExpression collate(QStringLiteral("\\bcollate\\b"), QRegularExpression::CaseInsensitiveOption);
        const QString textType = mapped.isEmpty() ? type : mapped;
        // The type word starts at the same place in the rewritten definition, so its start plus
        // the length of the final type name is where the type now ends: 'a memo' becomes 'a text
        // collate nocase'.
        if ((textType == QLatin1String("text") || textType == QLatin1String("varchar") || textType == QLatin1String("char")
             || textType == QLatin1String("nvarchar") || textType == QLatin1String("nchar"))
            && !collate.match(d).hasMatch())
            d = insertCollation(d, m.capturedEnd(2) - m.captured(2).size() + textType.size());
        // The numbering trigger runs after the row is in; "not null" would refuse the row first.
        if (type == QLatin1String("autoincrement") || type == QLatin1String("counter"))
            d.remove(notNullRe());
    }
    return createTable.left(open + 1) + defs.join(QLatin1Char(',')) + createTable.mid(close - 1);
}

} // namespace SqlText
