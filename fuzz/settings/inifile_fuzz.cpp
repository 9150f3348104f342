// Settings files from arbitrary bytes: every section and key the reader finds is read, one
// existing key and one new key are written and the file saved. Read again, the written keys
// hold their new values and every other key reads as before (a write keeps all other lines).

#include "platform/error.h"
#include "common/inifile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

QString path;

struct Entry
{
    QString section, key, value;
};

std::vector<Entry> allEntries(const IniFile &ini)
{
    std::vector<Entry> out;
    for (const QString &s : ini.sections())
        for (const QString &k : ini.keys(s))
            out.push_back({s, k, ini.readString(s, k, QStringLiteral("\x01missing"))});
    return out;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0 || a.toCaseFolded() == b.toCaseFolded();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static int appArgc = 1;
    static char *appArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    static QCoreApplication app(appArgc, appArgv);
    static QTemporaryDir dir;
    path = dir.filePath(QStringLiteral("fuzz.ini"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    IniFile ini(path);
    ini.load();
    const std::vector<Entry> before = allEntries(ini);
    for (const Entry &e : before)
        if (!ini.hasKey(e.section, e.key))
            std::abort();

    // Overwrite the first key found, add a key to the first section (or a new one).
    const QString newValue = QStringLiteral("neu 1");
    Entry changed;
    if (!before.empty()) {
        changed = before.front();
        ini.writeString(changed.section, changed.key, newValue);
    }
    const QStringList sections = ini.sections();
    const QString target = sections.isEmpty() ? QStringLiteral("Neu") : sections.front();
    const QString added = QStringLiteral("FuzzSchluessel");
    ini.writeString(target, added, newValue);
    try {
        ini.save();
    } catch (const DbError &) {
        std::abort();
    }

    IniFile again(path);
    again.load();
    if (again.readString(target, added, QString()) != newValue)
        std::abort();
    if (!before.empty() && again.readString(changed.section, changed.key, QString()) != newValue)
        std::abort();
    for (const Entry &e : before) {
        if (sameName(e.section, changed.section) && sameName(e.key, changed.key))
            continue;
        if (sameName(e.section, target) && sameName(e.key, added))
            continue;
        if (again.readString(e.section, e.key, QStringLiteral("\x01missing")) != e.value)
            std::abort();
    }
    return 0;
}
