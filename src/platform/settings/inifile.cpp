/*
 * Keeps an INI file as a list of lines, so that a save writes back every line it did not change,
 * comments and blank lines included. load decodes the whole file once into m_text, and each Line
 * records a start and length in that text, or holds its own string once it is edited or has had
 * NUL characters removed. A map from case-folded section name to line index answers findSection.
 * Inserting or erasing lines, or changing a section line, clears m_indexed so that the map is
 * rebuilt on the next lookup. Keys are searched line by line between a section line and the next
 * section line, and save writes all lines through a QSaveFile, throwing DbError when that fails.
 */
#include "platform/settings/inifile.h"

#include "common/texthelpers.h"
#include "platform/error.h"
#include "common/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr qsizetype kMaxLine = 64 * 1024; // longer lines are kept but never matched

// The name of a "[section]" line: the first non-blank character is "[", the name ends at the
// first "]" and is taken without blanks around it.
bool sectionName(QStringView line, QStringView &name)
{
    if (line.size() > kMaxLine)
        return false;
    qsizetype first = 0;
    while (first < line.size() && line.at(first).isSpace())
        ++first;
    // The first non-blank character must be "[", so "a [b]" is no section. Example: "  [ Main ] ;
    // x" gives t = "[ Main ] ; x" and close = 7, so name is "Main" and the text after "]" is
    // ignored.
    if (first == line.size() || line.at(first) != QLatin1Char('['))
        return false;
    const QStringView t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    name = t.mid(1, close - 1).trimmed();
    return true;
}

// Section names match without regard to case; plain ASCII names are folded without the
// Unicode tables.
QString foldedName(QStringView name)
{
    // The buffer is filled character by character. The first character at or above 0x80 abandons
    // it and folds the whole name with toCaseFolded, so "Main" becomes "main" either way.
    QString out(name.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 0x80)
            return name.toString().toCaseFolded();
        d[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return out;
}

bool isSectionLine(QStringView line)
{
    QStringView name;
    return sectionName(line, name);
}

// A key line has "=" after at least one character and does not start with ";" or "[" after blanks.
// Example: " Name = "a b" " gives key "Name" and value a b. A blank key, as in " =x", returns
// false.
bool keyOf(QStringView line, QStringView &key, QStringView &value)
{
    if (line.size() > kMaxLine)
        return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // eq is 0 for "=x" and -1 when there is no "=", so both cases are rejected.
    if (eq <= 0)
        return false;
    const QStringView t = line.trimmed();
    if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    // Only matching quotes at both ends are stripped, and the size check keeps a lone quote as the
    // value.
    if (value.size() >= 2
        && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
        value = value.mid(1, value.size() - 2);
    return !key.isEmpty();
}

} // namespace

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

bool IniFile::load()
{
    // Everything is cleared before the open, so a missing file leaves no lines and an empty, valid
    // index, and only this case returns false.
    m_lines.clear();
    m_text.clear();
    m_sectionLines.clear();
    m_indexed = true;
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // One pass over the text, decoded once: the lines are pieces of it, not copies, found with
    // the library's vectorised character search, and the sections are indexed on the way. A
    // large file is read at start-up.
    m_text = DecodeText(f.readAll());
    const QStringView all(m_text);
    const qsizetype size = all.size();
    // Both searches run once over the whole text, so files without CR or NUL skip the inner CR
    // scan and the per-line NUL copies.
    const bool hasCr = all.contains(QChar(u'\r'));
    const bool hasNul = all.contains(QChar(0));
    m_lines.reserve(size_t(size / 40 + 1));
    const auto add = [&](qsizetype from, qsizetype to) {
        Line line;
        line.start = from;
        line.length = to - from;
        QStringView text = all.sliced(from, to - from);
        // NUL characters would cut the line in other readers; keep the line but drop them.
        if (hasNul && text.contains(QChar(0))) {
            line.own = text.toString();
            line.own.remove(QChar(0));
            text = line.own;
        }
        QStringView name;
        if (sectionName(text, name)) {
            line.section = true;
            const QString folded = foldedName(name);
            if (!m_sectionLines.contains(folded))
                m_sectionLines.insert(folded, int(m_lines.size())); // the first of duplicates wins
        }
        m_lines.push_back(std::move(line));
    };
    // Lines end at LF, CR LF or a lone CR; no line after a final line end.
    qsizetype start = 0;
    // Example: "a\r\nb\rc\n" has its first LF at 2. The CR at 1 adds "a" and ends that line, since
    // from reaches lf. The next LF is at 6, where the CR at 4 adds "b" and the remainder adds "c",
    // giving three lines and none after the final LF.
    while (start < size) {
        qsizetype lf = all.indexOf(QChar(u'\n'), start);
        if (lf < 0)
            lf = size;
        qsizetype from = start;
        bool ended = false;   // by a CR right before the LF
        while (hasCr && !ended) {
            const qsizetype cr = all.sliced(from, lf - from).indexOf(QChar(u'\r'));
            if (cr < 0)
                break;
            add(from, from + cr);
            from += cr + 1;
            ended = from == lf;
        }
        if (!ended && (lf < size || from < size))
            add(from, lf);
        start = lf + 1;
    }
    return true;
}

QStringList IniFile::lines() const
{
    QStringList out;
    out.reserve(qsizetype(m_lines.size()));
    for (size_t i = 0; i < m_lines.size(); ++i)
        out.append(lineAt(qsizetype(i)).toString());
    return out;
}

// Inserts before index at, so at equal to the line count appends. The index is always dropped
// because every later line shifts down.
void IniFile::appendLine(qsizetype at, QString text)
{
    Line line;
    line.section = isSectionLine(text);
    line.own = std::move(text);
    m_lines.insert(m_lines.begin() + at, std::move(line));
    m_indexed = false;
}

void IniFile::setLine(qsizetype i, QString text)
{
    Line &line = m_lines[size_t(i)];
    // Editing a key line keeps the index, since no line moves; it only goes stale when the old or
    // the new text is a section line.
    const bool section = isSectionLine(text);
    if (section || line.section)
        m_indexed = false;
    line.section = section;
    line.own = std::move(text);
}

void IniFile::save() const
{
    const QFileInfo fi(m_fileName);
    // The directory is created first so that a settings file in a new folder can be written.
    QDir().mkpath(fi.absolutePath());
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        throw DbError(QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht geschrieben werden: %2")
                          .arg(MessagePath(m_fileName), f.errorString()));
    }
    QString all;
    all.reserve(m_text.size() + qsizetype(m_lines.size()) * 2 + 256);
    // Every line, the last included, ends with CR LF whatever endings the file was read with, and
    // the text is written as UTF-8.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        all += lineAt(qsizetype(i));
        all += QLatin1String("\r\n");
    }
    f.write(all.toUtf8());
    // QSaveFile replaces the file only on commit, so a failed write leaves the old file in place.
    if (!f.commit()) {
        throw DbError(QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht geschrieben werden: %2")
                          .arg(MessagePath(m_fileName), f.errorString()));
    }
}

int IniFile::findSection(QStringView section) const
{
    // This is a lazy rebuild in a const method, so the map and flag must be mutable. Only lines
    // flagged as sections are parsed again.
    if (!m_indexed) {
        m_sectionLines.clear();
        QStringView name;
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].section && sectionName(lineAt(qsizetype(i)), name))
                if (const QString folded = foldedName(name); !m_sectionLines.contains(folded))
                    m_sectionLines.insert(folded, int(i)); // the first of duplicates wins
        m_indexed = true;
    }
    return m_sectionLines.value(foldedName(section), -1);
}

int IniFile::sectionEnd(int start) const
{
    // Returns the index of the next section line, or the line count for the last section.
    size_t i = size_t(start) + 1;
    while (i < m_lines.size() && !m_lines[i].section)
        ++i;
    return int(i);
}

int IniFile::findKey(int sectionLine, QStringView key) const
{
    const int end = sectionEnd(sectionLine);
    QStringView k, v;
    // The first key in the section that matches without regard to case is taken, and later
    // duplicates are never seen.
    for (int i = sectionLine + 1; i < end; ++i)
        if (keyOf(lineAt(i), k, v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int s = findSection(section);
    if (s < 0)
        return defaultValue;
    // A key that exists with an empty value returns an empty string, not defaultValue.
    const int k = findKey(s, key);
    if (k < 0)
        return defaultValue;
    QStringView kk, v;
    keyOf(lineAt(k), kk, v);
    return v.toString();
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    const int s = findSection(section);
    return s >= 0 && findKey(s, key) >= 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // Line breaks cannot live in an INI value: they would start a new line.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A new section goes at the end of the file, after one blank separator line when the last line
    // is not blank.
    int s = findSection(section);
    if (s < 0) {
        if (!m_lines.empty() && !lineAt(qsizetype(m_lines.size()) - 1).trimmed().isEmpty())
            appendLine(qsizetype(m_lines.size()), QString());
        appendLine(qsizetype(m_lines.size()), QLatin1Char('[') + section + QLatin1Char(']'));
        appendLine(qsizetype(m_lines.size()), key + QLatin1Char('=') + v);
        return;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        QStringView oldKey, oldValue;
        keyOf(lineAt(k), oldKey, oldValue);
        // The old spelling of the key is kept. Quotes are not added back, so a quoted value is
        // rewritten bare.
        setLine(k, oldKey.toString() + QLatin1Char('=') + v);
        return;
    }
    // Append after the last non-blank line of the section.
    int end = sectionEnd(s);
    // Example: section at 5, "a=1" at 6, a blank line at 7 and the next section at 8. end drops
    // from 8 to 7, so the key follows "a=1" and the blank line stays before the next section.
    while (end - 1 > s && lineAt(end - 1).trimmed().isEmpty())
        --end;
    appendLine(end, key + QLatin1Char('=') + v);
}

QStringList IniFile::sections() const
{
    QStringList result;
    QStringView name;
    // Names are given in file order with their own case, and duplicate sections are all listed.
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].section && sectionName(lineAt(qsizetype(i)), name))
            result.append(name.toString());
    return result;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList result;
    const int s = findSection(section);
    if (s < 0)
        return result;
    const int end = sectionEnd(s);
    QStringView k, v;
    for (int i = s + 1; i < end; ++i)
        if (keyOf(lineAt(i), k, v))
            result.append(k.toString());
    return result;
}

void IniFile::eraseSection(const QString &section)
{
    const int s = findSection(section);
    if (s < 0)
        return;
    const int end = sectionEnd(s);
    // Removes the section line and every line up to the next section, comments and blank lines
    // included. Only the first of duplicate sections is affected.
    m_lines.erase(m_lines.begin() + s, m_lines.begin() + end);
    m_indexed = false;
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    const int s = findSection(section);
    if (s < 0)
        return;
    const int k = findKey(s, key);
    if (k >= 0) {
        // Only the first matching key is erased, so a duplicate further down becomes the one that
        // is read next.
        m_lines.erase(m_lines.begin() + k);
        m_indexed = false;
    }
}
