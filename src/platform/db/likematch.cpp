/*
 * Implements LIKE matching, where % stands for any run of characters and _ for exactly one,
 * ignoring case by comparing case-folded code points. LikeMatch is the general matcher.
 * LikePattern classifies a pattern once in its constructor. For patterns whose only wildcards are
 * a leading or trailing %, Matches then uses a direct case-insensitive search instead of the
 * general matcher.
 */
#include "platform/db/likematch.h"

namespace {

// Reads one code point at i, folded, and advances i.
inline char32_t foldedAt(QStringView s, qsizetype &i)
{
    const QChar c = s[i];
    // A surrogate pair is read as one code point, so "_" consumes a whole character outside the
    // basic plane. An unpaired surrogate is folded on its own.
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1]);
        i += 2;
        return QChar::toCaseFolded(cp);
    }
    ++i;
    return QChar::toCaseFolded(char32_t(c.unicode()));
}

bool hasWildcards(QStringView p, QChar escape)
{
    for (QChar c : p)
        if (c == u'%' || c == u'_' || (!escape.isNull() && c == escape))
            return true;
    return false;
}

} // namespace

bool LikeMatch(QStringView pattern, QStringView text, QChar escape)
{
    // Iterative matcher with one backtrack point per "%": linear for the usual patterns.
    qsizetype p = 0, t = 0;
    // starP is the pattern position after the last %, and starT is where that % currently stops in
    // the text. With "a%c" against "abc", "c" fails at "b". The % then absorbs "b", the text
    // resumes at 2, and "c" matches.
    qsizetype starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar pc = pattern[p];
            if (pc == u'%') {
                starP = ++p;
                starT = t;
                continue;
            }
            qsizetype tn = t;
            const char32_t tc = foldedAt(text, tn);
            if (pc == u'_') {
                ++p;
                t = tn;
                continue;
            }
            qsizetype pn = p;
            // An escape character makes the next pattern character literal. An escape at the very
            // end of the pattern matches itself.
            if (!escape.isNull() && pc == escape && p + 1 < pattern.size())
                ++pn;
            const char32_t lit = foldedAt(pattern, pn);
            if (lit == tc) {
                p = pn;
                t = tn;
                continue;
            }
        }
        if (starP < 0)
            return false;
        p = starP;
        foldedAt(text, starT);
        t = starT;
    }
    // A trailing % may match nothing, so "ab%" matches "ab".
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

LikePattern::LikePattern(const QString &pattern, QChar escape) : m_escape(escape)
{
    // Common shapes get a direct search; everything else goes through the general matcher.
    const QStringView p(pattern);
    const bool lead = p.startsWith(u'%');
    // Requiring a length above 1 keeps a lone "%" from counting as both leading and trailing.
    const bool trail = p.size() > 1 && p.endsWith(u'%');
    QStringView inner = p.mid(lead ? 1 : 0);
    if (trail)
        inner.chop(1);
    if (p == u"%" || p == u"%%") {
        m_kind = Kind::Anything;
        return;
    }
    // The escape character counts as a wildcard here, so any pattern that uses it goes to the
    // general matcher.
    if (!hasWildcards(inner, escape)) {
        m_folded = inner.toString();
        m_kind = lead && trail ? Kind::Contains : lead ? Kind::Suffix : trail ? Kind::Prefix : Kind::Exact;
        return;
    }
    m_folded = pattern;
}

bool LikePattern::Matches(QStringView text) const
{
    switch (m_kind) {
    case Kind::Anything:
        return true;
    case Kind::Contains:
        return text.contains(m_folded, Qt::CaseInsensitive);
    case Kind::Prefix:
        return text.startsWith(m_folded, Qt::CaseInsensitive);
    case Kind::Suffix:
        return text.endsWith(m_folded, Qt::CaseInsensitive);
    case Kind::Exact:
        return text.compare(m_folded, Qt::CaseInsensitive) == 0;
    case Kind::General:
        break;
    }
    return LikeMatch(m_folded, text, m_escape);
}
