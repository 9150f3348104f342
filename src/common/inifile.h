#pragma once
// An INI file with the semantics of the classic Windows profile functions: sections and keys
// match without regard to letter case, values are taken as written after "=" (blanks around
// them dropped, one pair of enclosing quotes removed), no escaping of any kind, and a write keeps
// every other line (comments, unknown lines, order) as it was. Reads never fail; a missing or
// unreadable file reads as empty.
//
// A settings file can be large (long lists of grids and recent files) while a start reads a few
// keys from it, so the text is not held in memory: load() scans the bytes once for the section
// lines, keeps the file open, and a section's lines are read and decoded on the first look into
// that section. Only the sections looked into or changed are held as text.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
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
    struct Source;

    // A section: its "[section]" line and the lines up to the next one. The lines stay in the
    // file (a byte range of the source) until the section is first looked into.
    struct Section
    {
        QString header;              // null for the lines before the first section
        qint64 from = 0;             // the lines as bytes of the source while not loaded
        qint64 to = 0;
        bool loaded = true;
        bool incomplete = false;     // the file could not be read to the section's end
        std::vector<QString> lines;  // once loaded
    };

    // A change not yet saved. When the file is changed in place by another program before the
    // save, the changes are made again on the file as it now is.
    struct Edit
    {
        enum Kind { Write, EraseSection, DeleteKey } kind;
        QString section, key, value;
    };

    // All state is mutable: reads load sections as they go, and any access first re-reads a
    // file that was changed in place underneath.
    bool read() const;
    void refresh() const;
    void apply(const Edit &edit) const;
    Section &loaded(int index) const;
    // Index of the section, -1 when absent. The first of duplicate sections wins.
    int findSection(QStringView section) const;
    int findKey(const Section &section, QStringView key) const;

    QString m_fileName;
    mutable std::shared_ptr<const Source> m_source;
    mutable std::vector<Section> m_sections;   // [0]: the lines before the first section
    mutable std::vector<Edit> m_edits;
    // Section of each case-folded name, built on the first lookup and after sections moved.
    mutable QHash<QString, int> m_index;
    mutable bool m_indexed = false;
};
