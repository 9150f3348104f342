#pragma once
// An INI file with the semantics of the classic Windows profile functions: sections and keys
// match without regard to letter case, values are taken as written after "=" (blanks around
// them dropped, one pair of enclosing quotes removed), no escaping of any kind, and a write keeps
// every other line (comments, unknown lines, order) as it was. Reads never fail; a missing or
// unreadable file reads as empty.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class IniFile
{
public:
    explicit IniFile(QString fileName);

    // Reads the file anew; returns false when it does not exist or cannot be read.
    bool load();
    // Writes the file through a save file so a failed write leaves the old file intact.
    // Throws DbError naming the file when it cannot be written.
    void save() const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    bool hasKey(const QString &section, const QString &key) const;
    void writeString(const QString &section, const QString &key, const QString &value);
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

    QStringList lines() const;
    const QString &fileName() const { return m_fileName; }

private:
    // A line is a piece of the text as read, or a text of its own once written or added.
    struct Line
    {
        QString own;             // null: the line is m_text's [start, start + length)
        qsizetype start = 0;
        qsizetype length = 0;
        bool section = false;    // a "[section]" line
    };
    QStringView lineAt(qsizetype i) const
    {
        const Line &l = m_lines[size_t(i)];
        return l.own.isNull() ? QStringView(m_text).mid(l.start, l.length) : QStringView(l.own);
    }
    void appendLine(qsizetype at, QString text);
    void setLine(qsizetype i, QString text);
    // Index of the "[section]" line, -1 when absent. The first of duplicate sections wins.
    int findSection(QStringView section) const;
    // End (exclusive) of the section starting at line index start.
    int sectionEnd(int start) const;
    int findKey(int sectionLine, QStringView key) const;

    QString m_fileName;
    QString m_text;   // the file as read, decoded once; the lines point into it
    std::vector<Line> m_lines;
    // Line of each section (case-folded name), built with the lines and again on the first
    // lookup after a change that moved lines.
    mutable QHash<QString, int> m_sectionLines;
    mutable bool m_indexed = false;
};
