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

bool sectionName(const QString &line, QString &name)
{
    qsizetype first = 0;
    while (first < line.size() && line.at(first).isSpace())
        ++first;
    if (first == line.size() || line.at(first) != QLatin1Char('['))
        return false;
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    name = t.mid(1, close - 1).trimmed();
    return true;
}

bool keyOf(const QString &line, QString &key, QString &value)
{
    if (line.size() > kMaxLine)
        return false;
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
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
    m_lines.clear();
    m_indexed = false;
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // One pass over the text: a large file is read at start-up, so no whole-text replacements.
    const QString text = DecodeText(f.readAll());
    const bool hasNul = text.contains(QChar(0));
    const QChar *const begin = text.constData();
    const qsizetype size = text.size();
    m_lines.reserve(size / 32);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= size; ++i) {
        const bool end = i == size;
        if (!end && begin[i] != QLatin1Char('\n') && begin[i] != QLatin1Char('\r'))
            continue;
        if (end && start == size)
            break; // no line after a final line end
        QString line(begin + start, i - start);
        // NUL characters would cut the line in other readers; keep the line but drop them.
        if (hasNul)
            line.remove(QChar(0));
        m_lines.append(line);
        if (!end && begin[i] == QLatin1Char('\r') && i + 1 < size && begin[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    return true;
}

void IniFile::save() const
{
    const QFileInfo fi(m_fileName);
    QDir().mkpath(fi.absolutePath());
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        throw DbError(QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht geschrieben werden: %2")
                          .arg(MessagePath(m_fileName), f.errorString()));
    }
    QByteArray out;
    for (const QString &l : m_lines) {
        out += l.toUtf8();
        out += "\r\n";
    }
    f.write(out);
    if (!f.commit()) {
        throw DbError(QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht geschrieben werden: %2")
                          .arg(MessagePath(m_fileName), f.errorString()));
    }
}

int IniFile::findSection(const QString &section) const
{
    if (!m_indexed) {
        m_sectionLines.clear();
        QString name;
        for (int i = 0; i < m_lines.size(); ++i)
            if (m_lines.at(i).size() <= kMaxLine && sectionName(m_lines.at(i), name))
                if (const QString folded = name.toCaseFolded(); !m_sectionLines.contains(folded))
                    m_sectionLines.insert(folded, i); // the first of duplicates wins
        m_indexed = true;
    }
    return m_sectionLines.value(section.toCaseFolded(), -1);
}

int IniFile::sectionEnd(int start) const
{
    QString name;
    int i = start + 1;
    while (i < m_lines.size() && !(m_lines.at(i).size() <= kMaxLine && sectionName(m_lines.at(i), name)))
        ++i;
    return i;
}

int IniFile::findKey(int sectionLine, const QString &key) const
{
    const int end = sectionEnd(sectionLine);
    QString k, v;
    for (int i = sectionLine + 1; i < end; ++i)
        if (keyOf(m_lines.at(i), k, v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int s = findSection(section);
    if (s < 0)
        return defaultValue;
    const int k = findKey(s, key);
    if (k < 0)
        return defaultValue;
    QString kk, v;
    keyOf(m_lines.at(k), kk, v);
    return v;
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
    const QString line = key + QLatin1Char('=') + v;
    int s = findSection(section);
    if (s < 0) {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_indexed = false;
        m_lines.append(line);
        return;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        QString oldKey, oldValue;
        keyOf(m_lines.at(k), oldKey, oldValue);
        m_lines[k] = oldKey + QLatin1Char('=') + v;
        return;
    }
    // Append after the last non-blank line of the section.
    int end = sectionEnd(s);
    while (end - 1 > s && m_lines.at(end - 1).trimmed().isEmpty())
        --end;
    m_lines.insert(end, line);
    m_indexed = false;
}

QStringList IniFile::sections() const
{
    QStringList result;
    QString name;
    for (const QString &l : m_lines)
        if (l.size() <= kMaxLine && sectionName(l, name))
            result.append(name);
    return result;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList result;
    const int s = findSection(section);
    if (s < 0)
        return result;
    const int end = sectionEnd(s);
    QString k, v;
    for (int i = s + 1; i < end; ++i)
        if (keyOf(m_lines.at(i), k, v))
            result.append(k);
    return result;
}

void IniFile::eraseSection(const QString &section)
{
    const int s = findSection(section);
    if (s < 0)
        return;
    const int end = sectionEnd(s);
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
        m_lines.removeAt(k);
        m_indexed = false;
    }
}
