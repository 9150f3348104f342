#include "common/inifile.h"

#include "common/error.h"
#include "common/messages.h"
#include "common/texthelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kMaxLine = 64 * 1024; // longer lines are kept but never matched
constexpr qint64 kPiece = 64 * 1024;      // bytes read from the file at a time

// The name of a "[section]" line: the first non-blank character is "[", the name ends at the
// first "]" and is taken without blanks around it.
bool sectionName(QStringView line, QStringView &name)
{
    if (line.size() > kMaxLine)
        return false;
    qsizetype first = 0;
    while (first < line.size() && line.at(first).isSpace())
        ++first;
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

bool keyOf(QStringView line, QStringView &key, QStringView &value)
{
    if (line.size() > kMaxLine)
        return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    const QStringView t = line.trimmed();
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


// Checks bytes for well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF),
// fed in pieces as they are read.
class Utf8Check
{
public:
    void feed(const char *text, qsizetype n)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(text);
        const auto *const end = p + n;
        while (p < end && !m_bad) {
            if (m_need == 0) {
                // Runs of ASCII eight bytes at a time.
                quint64 word;
                while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ULL) == 0))
                    p += 8;
                if (p == end)
                    break;
                const unsigned char c = *p++;
                if (c < 0x80)
                    continue;
                m_low = 0x80;
                m_high = 0xBF;
                if (c >= 0xC2 && c <= 0xDF) {
                    m_need = 1;
                } else if (c >= 0xE0 && c <= 0xEF) {
                    m_need = 2;
                    if (c == 0xE0)
                        m_low = 0xA0;   // overlong
                    else if (c == 0xED)
                        m_high = 0x9F;  // surrogates
                } else if (c >= 0xF0 && c <= 0xF4) {
                    m_need = 3;
                    if (c == 0xF0)
                        m_low = 0x90;   // overlong
                    else if (c == 0xF4)
                        m_high = 0x8F;  // beyond U+10FFFF
                } else {
                    m_bad = true;
                }
            } else {
                const unsigned char c = *p++;
                if (c < m_low || c > m_high)
                    m_bad = true;
                --m_need;
                m_low = 0x80;
                m_high = 0xBF;
            }
        }
    }
    bool valid() const { return !m_bad && m_need == 0; }

private:
    int m_need = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    bool m_bad = false;
};

// Calls line(p, n, at, next) for each line of the bytes [from, to) that read(at, buffer, n)
// delivers: p and n the line without its end, at the offset of its first byte, next the offset
// after its end. Lines end at LF, CR LF or a lone CR; no line follows a final line end. piece(p, n)
// sees every byte once. Returns the offset reached, short of to when the file ended early.
template <typename Read, typename Piece, typename Line>
qint64 forEachLine(qint64 from, qint64 to, const Read &read, const Piece &piece, const Line &line)
{
    const qint64 capacity = std::clamp<qint64>(to - from, 1, kPiece);
    const std::unique_ptr<char[]> buffer(new char[size_t(capacity)]);
    QByteArray spill;   // a line begun in an earlier piece
    qint64 pos = from;
    qint64 lineAt = from;
    while (pos < to) {
        qint64 n = read(pos, buffer.get(), std::min(capacity, to - pos));
        if (n <= 0)
            break;
        // A CR ending the piece may be the first half of a CR LF: it is read again with the next.
        if (n > 1 && buffer[size_t(n - 1)] == '\r' && pos + n < to)
            --n;
        piece(buffer.get(), qsizetype(n));
        const char *p = buffer.get();
        const char *const end = p + n;
        // The next LF and CR at or after p, end when there is none; each searched for again only
        // once p has passed it, so a file with few of one kind is not searched over and over.
        const char *lf = nullptr;
        const char *cr = nullptr;
        const auto next = [&](const char *&found, char c) {
            if (!found || (found < p && found != end)) {
                found = static_cast<const char *>(std::memchr(p, c, size_t(end - p)));
                if (!found)
                    found = end;
            }
            return found;
        };
        while (p < end) {
            const char *const q = std::min(next(lf, '\n'), next(cr, '\r'));
            if (q == end) {
                spill.append(p, end - p);
                break;
            }
            const qint64 endLength = (*q == '\r' && q + 1 < end && q[1] == '\n') ? 2 : 1;
            if (spill.isEmpty()) {
                line(p, qsizetype(q - p), lineAt, lineAt + (q - p) + endLength);
            } else {
                spill.append(p, q - p);
                line(spill.constData(), spill.size(), lineAt, lineAt + spill.size() + endLength);
                spill.clear();
            }
            p = q + endLength;
            lineAt = pos + (p - buffer.get());
        }
        pos += n;
    }
    if (!spill.isEmpty())
        line(spill.constData(), spill.size(), lineAt, lineAt + spill.size());
    return pos;
}

} // namespace

// The file as read: kept open, so a section's lines can be read when first wanted. save()
// replaces the file by a new one, which leaves this one as it was.
struct IniFile::Source
{
    enum class Encoding { Utf8, Utf8Lenient, Cp1252 };

    int fd = -1;
    QByteArray memory;   // the whole text, for a file that had to be converted (UTF-16)
    qint64 size = 0;
    timespec modified{};
    Encoding encoding = Encoding::Utf8;

    Source() = default;
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;
    ~Source()
    {
        if (fd >= 0)
            ::close(fd);
    }

    qint64 read(qint64 at, char *to, qint64 n) const
    {
        if (fd < 0) {
            n = std::min(n, qint64(memory.size()) - at);
            if (n <= 0)
                return 0;
            std::memcpy(to, memory.constData() + at, size_t(n));
            return n;
        }
        qint64 got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd, to + got, size_t(n - got), off_t(at + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += r;
        }
        return got;
    }

    // True when another program wrote into the file since it was read: the byte ranges of the
    // sections no longer hold what they did.
    bool changed() const
    {
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0)
            return false;
        return st.st_size != size || st.st_mtim.tv_sec != modified.tv_sec
               || st.st_mtim.tv_nsec != modified.tv_nsec;
    }

    QString decode(const char *p, qsizetype n) const
    {
        QString text;
        if (encoding == Encoding::Cp1252) {
            text = DecodeCp1252(QByteArray::fromRawData(p, n));
        } else if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
            // fromUtf8 drops a byte-order mark at the start of what it decodes; here it is a
            // character of the line (the file's own mark was skipped before the first line).
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless
                                                          | QStringDecoder::Flag::ConvertInitialBom);
            text = utf8.decode(QByteArrayView(p, n));
        } else {
            text = QString::fromUtf8(p, n);
        }
        // NUL characters would cut the line in other readers; keep the line but drop them.
        if (std::memchr(p, 0, size_t(n)))
            text.remove(QChar(0));
        return text;
    }
};

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

bool IniFile::load()
{
    m_edits.clear();
    return read();
}

bool IniFile::read() const
{
    m_source.reset();
    m_sections.assign(1, Section());
    m_index.clear();
    m_indexed = false;

    auto source = std::make_shared<Source>();
    source->fd = ::open(QFile::encodeName(m_fileName).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (source->fd < 0 || ::fstat(source->fd, &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    source->size = st.st_size;
    source->modified = st.st_mtim;

    // The encoding as DecodeText() decides it: a byte-order mark, else UTF-8 when the whole file
    // is valid UTF-8, else Windows-1252.
    char head[3] = {};
    const qint64 headSize = source->read(0, head, 3);
    qint64 begin = 0;
    bool lenient = false;
    if (headSize == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) {
        begin = 3;
        lenient = true;
    } else if (headSize >= 2 && (std::memcmp(head, "\xFF\xFE", 2) == 0 || std::memcmp(head, "\xFE\xFF", 2) == 0)) {
        // UTF-16 settings files are rare: converted as a whole and held as UTF-8.
        QByteArray bytes(source->size, Qt::Uninitialized);
        bytes.resize(source->read(0, bytes.data(), source->size));
        source->memory = DecodeText(bytes).toUtf8();
        ::close(source->fd);
        source->fd = -1;
        source->size = source->memory.size();
        lenient = true;
    }

    // One pass over the bytes, none of them decoded: a line can only be a section line when its
    // first non-blank character is "[". Bytes beyond ASCII may be blanks of their own, so such
    // lines are decided once the encoding is known.
    struct Candidate
    {
        qint64 at, next;
        qsizetype offset, length;
    };
    std::vector<Candidate> candidates;
    QByteArray candidateBytes;
    Utf8Check utf8;
    const Source &src = *source;
    const qint64 end = forEachLine(
        begin, src.size, [&](qint64 at, char *to, qint64 n) { return src.read(at, to, n); },
        [&](const char *p, qsizetype n) {
            if (!lenient)
                utf8.feed(p, n);
        },
        [&](const char *p, qsizetype n, qint64 at, qint64 next) {
            qsizetype i = 0;
            while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\v' || p[i] == '\f' || p[i] == '\0'))
                ++i;
            if (i == n || (p[i] != '[' && static_cast<unsigned char>(p[i]) < 0x80))
                return;
            // Three bytes make at least one character: a longer line is never matched.
            if (n > 3 * kMaxLine && n - std::count(p, p + n, '\0') > 3 * kMaxLine)
                return;
            candidates.push_back({at, next, candidateBytes.size(), n});
            candidateBytes.append(p, n);
        });
    source->encoding = lenient ? Source::Encoding::Utf8Lenient
                       : utf8.valid() ? Source::Encoding::Utf8
                                      : Source::Encoding::Cp1252;

    m_sections.reserve(candidates.size() + 1);
    m_sections[0].from = begin;
    for (const Candidate &c : candidates) {
        QString text = source->decode(candidateBytes.constData() + c.offset, c.length);
        QStringView name;
        if (!sectionName(text, name))
            continue;
        m_sections.back().to = c.at;
        Section section;
        section.header = std::move(text);
        section.from = c.next;
        m_sections.push_back(std::move(section));
    }
    m_sections.back().to = end;
    for (Section &section : m_sections)
        section.loaded = section.from >= section.to;
    m_source = std::move(source);
    return true;
}

void IniFile::refresh() const
{
    if (!m_source || !m_source->changed())
        return;
    std::vector<Edit> edits;
    edits.swap(m_edits);
    read();
    for (const Edit &edit : edits)
        apply(edit);
    m_edits = std::move(edits);
}

IniFile::Section &IniFile::loaded(int index) const
{
    Section &section = m_sections[size_t(index)];
    if (!section.loaded) {
        section.loaded = true;
        const Source &src = *m_source;
        const qint64 reached = forEachLine(
            section.from, section.to, [&](qint64 at, char *to, qint64 n) { return src.read(at, to, n); },
            [](const char *, qsizetype) {},
            [&](const char *p, qsizetype n, qint64, qint64) { section.lines.push_back(src.decode(p, n)); });
        // Saving what could be read would cut the file short: save() refuses.
        section.incomplete = reached < section.to;
    }
    return section;
}

QStringList IniFile::lines() const
{
    refresh();
    QStringList out;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const Section &section = loaded(int(i));
        if (!section.header.isNull())
            out.append(section.header);
        for (const QString &line : section.lines)
            out.append(line);
    }
    return out;
}

void IniFile::save() const
{
    refresh();
    const auto failure = [this](const QString &why) {
        return DbError(QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht geschrieben werden: %2")
                           .arg(MessagePath(m_fileName), why));
    };
    const QFileInfo fi(m_fileName);
    QDir().mkpath(fi.absolutePath());
    for (int attempt = 1;; ++attempt) {
        bool incomplete = false;
        QSaveFile f(m_fileName);
        if (!f.open(QIODevice::WriteOnly))
            throw failure(f.errorString());
        QByteArray out;
        out.reserve(kPiece + 4096);
        const auto flush = [&] {
            f.write(out);
            out.truncate(0);
        };
        const auto put = [&](QStringView line) {
            out += line.toUtf8();
            out += "\r\n";
            if (out.size() >= kPiece)
                flush();
        };
        for (const Section &section : m_sections) {
            incomplete = incomplete || section.incomplete;
            if (!section.header.isNull())
                put(section.header);
            if (section.loaded) {
                for (const QString &line : section.lines)
                    put(line);
                continue;
            }
            // Lines never looked at go from the old file to the new one piece by piece; lines
            // of a file in UTF-8 already go as they are, with CR LF ends.
            const Source &src = *m_source;
            const bool asTheyAre = src.encoding == Source::Encoding::Utf8;
            const qint64 reached = forEachLine(
                section.from, section.to, [&](qint64 at, char *to, qint64 n) { return src.read(at, to, n); },
                [](const char *, qsizetype) {},
                [&](const char *p, qsizetype n, qint64, qint64) {
                    if (!asTheyAre || std::memchr(p, 0, size_t(n))) {
                        put(src.decode(p, n));
                        return;
                    }
                    out.append(p, n);
                    out += "\r\n";
                    if (out.size() >= kPiece)
                        flush();
                });
            incomplete = incomplete || reached < section.to;
        }
        flush();
        if (m_source && m_source->changed()) {
            // Written into by another program while being copied: start again from the file as
            // it now is, with the changes made on it once more.
            f.cancelWriting();
            if (attempt == 3)
                throw failure(QStringLiteral("Sie wird gerade von einem anderen Programm geändert."));
            refresh();
            continue;
        }
        if (incomplete) {
            f.cancelWriting();
            throw failure(QStringLiteral("Sie kann nicht mehr ganz gelesen werden."));
        }
        if (!f.commit())
            throw failure(f.errorString());
        break;
    }
    m_edits.clear();
}

int IniFile::findSection(QStringView section) const
{
    if (!m_indexed) {
        m_index.clear();
        m_index.reserve(qsizetype(m_sections.size()));
        QStringView name;
        for (size_t i = 1; i < m_sections.size(); ++i)
            if (sectionName(m_sections[i].header, name))
                if (const QString folded = foldedName(name); !m_index.contains(folded))
                    m_index.insert(folded, int(i)); // the first of duplicates wins
        m_indexed = true;
    }
    return m_index.value(foldedName(section), -1);
}

int IniFile::findKey(const Section &section, QStringView key) const
{
    QStringView k, v;
    for (size_t i = 0; i < section.lines.size(); ++i)
        if (keyOf(section.lines[i], k, v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    refresh();
    const int s = findSection(section);
    if (s < 0)
        return defaultValue;
    const Section &sec = loaded(s);
    const int k = findKey(sec, key);
    if (k < 0)
        return defaultValue;
    QStringView kk, v;
    keyOf(sec.lines[size_t(k)], kk, v);
    return v.toString();
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    refresh();
    const int s = findSection(section);
    return s >= 0 && findKey(loaded(s), key) >= 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    refresh();
    Edit edit{Edit::Write, section, key, value};
    apply(edit);
    m_edits.push_back(std::move(edit));
}

void IniFile::eraseSection(const QString &section)
{
    refresh();
    Edit edit{Edit::EraseSection, section, {}, {}};
    apply(edit);
    m_edits.push_back(std::move(edit));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    refresh();
    Edit edit{Edit::DeleteKey, section, key, {}};
    apply(edit);
    m_edits.push_back(std::move(edit));
}

void IniFile::apply(const Edit &edit) const
{
    const int s = findSection(edit.section);
    if (edit.kind == Edit::EraseSection) {
        if (s >= 0) {
            m_sections.erase(m_sections.begin() + s);
            m_indexed = false;
        }
        return;
    }
    if (edit.kind == Edit::DeleteKey) {
        if (s < 0)
            return;
        Section &sec = loaded(s);
        if (const int k = findKey(sec, edit.key); k >= 0)
            sec.lines.erase(sec.lines.begin() + k);
        return;
    }

    // Line breaks cannot live in an INI value: they would start a new line.
    QString v = edit.value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (s < 0) {
        // A new section at the end, after a blank line.
        Section &last = loaded(int(m_sections.size()) - 1);
        const QString *lastLine = !last.lines.empty() ? &last.lines.back()
                                  : last.header.isNull() ? nullptr
                                                         : &last.header;
        if (lastLine && !lastLine->trimmed().isEmpty())
            last.lines.emplace_back();
        Section added;
        added.header = QLatin1Char('[') + edit.section + QLatin1Char(']');
        added.lines.push_back(edit.key + QLatin1Char('=') + v);
        m_sections.push_back(std::move(added));
        m_indexed = false;
        return;
    }
    Section &sec = loaded(s);
    if (const int k = findKey(sec, edit.key); k >= 0) {
        QStringView oldKey, oldValue;
        keyOf(sec.lines[size_t(k)], oldKey, oldValue);
        sec.lines[size_t(k)] = oldKey.toString() + QLatin1Char('=') + v;
        return;
    }
    // Append after the last non-blank line of the section.
    auto end = sec.lines.end();
    while (end != sec.lines.begin() && (end - 1)->trimmed().isEmpty())
        --end;
    QString line = edit.key + QLatin1Char('=') + v;
    if (!isSectionLine(line)) {
        sec.lines.insert(end, std::move(line));
        return;
    }
    // A key that reads as a section line ("[E]=" does) starts a section at once, as it will when
    // the file is read again.
    Section split;
    split.header = std::move(line);
    split.lines.assign(std::make_move_iterator(end), std::make_move_iterator(sec.lines.end()));
    sec.lines.erase(end, sec.lines.end());
    m_sections.insert(m_sections.begin() + s + 1, std::move(split));
    m_indexed = false;
}

QStringList IniFile::sections() const
{
    refresh();
    QStringList result;
    QStringView name;
    for (size_t i = 1; i < m_sections.size(); ++i)
        if (sectionName(m_sections[i].header, name))
            result.append(name.toString());
    return result;
}

QStringList IniFile::keys(const QString &section) const
{
    refresh();
    QStringList result;
    const int s = findSection(section);
    if (s < 0)
        return result;
    QStringView k, v;
    for (const QString &line : loaded(s).lines)
        if (keyOf(line, k, v))
            result.append(k.toString());
    return result;
}
