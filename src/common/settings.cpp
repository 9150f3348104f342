#include "common/settings.h"

#include "common/error.h"
#include "common/inifile.h"
#include "common/program.h"
#include "common/texthelpers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <memory>
#include <QStandardPaths>

namespace {

// Each settings file is read once and kept; a write goes to the kept copy and straight through
// to the file. A file changed by someone else (its time or size differs from what was last
// read or written) is read anew, so an edit made while the program runs is still seen.
struct CachedIni
{
    IniFile ini;
    QDateTime modified;
    qint64 size = -1;
    bool exists = false;
};

// The shared_ptr in the hash is the only owner of each copy: a reference handed out by openIni
// dies when a later openIni replaces that slot or ForgetSettings clears the hash, so it must not
// be kept across such calls.
QHash<QString, std::shared_ptr<CachedIni>> &iniCache()
{
    static QHash<QString, std::shared_ptr<CachedIni>> cache;
    return cache;
}

void stampOf(const QString &fullName, CachedIni &c)
{
    const QFileInfo fi(fullName);
    c.exists = fi.exists();
    // A missing file is stamped with a null time and size -1, and the cache check compares only
    // existence for it.
    c.modified = c.exists ? fi.lastModified() : QDateTime();
    c.size = c.exists ? fi.size() : -1;
}

IniFile &openIni(const QString &fullName)
{
    // operator[] puts an empty slot in place for a name seen for the first time, which the null
    // test below then treats as not cached.
    std::shared_ptr<CachedIni> &slot = iniCache()[fullName];
    const QFileInfo fi(fullName);
    const bool exists = fi.exists();
    // The kept copy is reused when the file is still missing, or when it exists with the same size
    // and modification time as last stamped.
    if (slot && slot->exists == exists
        && (!exists || (slot->size == fi.size() && slot->modified == fi.lastModified())))
        return slot->ini;
    // A fresh entry replaces the old one instead of reloading it in place.
    slot = std::make_shared<CachedIni>(CachedIni{IniFile(fullName), {}, -1, false});
    slot->ini.load();
    stampOf(fullName, *slot);
    return slot->ini;
}

// Writes one value through to the file; nothing is written when the value is already there.
void writeIni(const QString &fullName, const QString &section, const QString &key, const QString &text)
{
    IniFile &ini = openIni(fullName);
    // Comparing first means that writing the same value twice never touches the file or its time.
    if (ini.readString(section, key, QString()) == text)
        return;
    ini.writeString(section, key, text);
    try {
        ini.save();
    } catch (const DbError &) {
        // The load restores the copy, and the rethrow lets WriteSetting's caller see the DbError.
        ini.load(); // the kept copy goes back to what the file still holds
        throw;
    }
    // The slot is looked up again rather than kept, and the stamp is taken after the save so this
    // write counts as already seen.
    stampOf(fullName, *iniCache()[fullName]);
}

void settingDefaults(QString &section, QString &folder, QString &file)
{
    if (section.isEmpty())
        section = ExeBaseName();
    // ".ini" resolves to the executable's name with that extension: for ".../app" the file becomes
    // "app.ini" in the chosen folder.
    if (file.isEmpty())
        file = QStringLiteral(".ini");
    if (folder.isEmpty())
        folder = Prog().SettingsFolder;
}

QString expandKeyPath(QString keyPath)
{
    // "#t" is replaced before "#v", and the title that "#v" brings in holds no further codes, so
    // no text is replaced twice.
    keyPath.replace(QLatin1String("#t"), Prog().AppTitle);
    keyPath.replace(QLatin1String("#v"), Prog().AppTitle + QStringLiteral("\\Var"));
    keyPath.replace(QLatin1String("#n"), ExeBaseName());
    return keyPath;
}

QString registrySection(const QString &keyPath)
{
    // A path that starts with "\" is used as the section unchanged; any other path gets the fixed
    // software prefix in front.
    if (keyPath.startsWith(QLatin1Char('\\')))
        return keyPath;
    return QStringLiteral("\\Software\\Tessaro\\") + keyPath;
}

} // namespace

void ReadSetting(const QString &sectionArg, const QString &key, const QVariant &defaultValue,
                 QString &value, const QString &folderArg, const QString &fileArg)
{
    QString section = sectionArg, folder = folderArg, file = fileArg;
    settingDefaults(section, folder, file);
    const QString full = ResolvePath(file, folder);
    // The default goes through VariantToText, so a bool default reads back as "True" or "False"
    // and a date as text in four-digit-year form.
    value = openIni(full).readString(section, key, VariantToText(defaultValue));
}

QString ReadSetting(const QString &section, const QString &key, const QVariant &defaultValue)
{
    QString v;
    ReadSetting(section, key, defaultValue, v);
    return v;
}

bool WriteSetting(const QString &sectionArg, const QString &key, const QVariant &value,
                  const QString &folderArg, const QString &fileArg)
{
    QString section = sectionArg, folder = folderArg, file = fileArg;
    settingDefaults(section, folder, file);
    const QString full = ResolvePath(file, folder);
    writeIni(full, section, key, VariantToText(value));
    // Always true: a failed write ends in the DbError thrown from writeIni instead.
    return true;
}

void ForgetSettings()
{
    iniCache().clear();
}

QString RegistryFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Tessaro/registry.ini");
}

void ReadRegSetting(const QString &keyPathArg, const QString &valueName, const QString &defaultValue,
                    QString &text, RegRoot root)
{
    const QString keyPath = expandKeyPath(keyPathArg);
    // In portable mode the expanded key path becomes a section of the program's own settings file.
    if (Prog().Portable == 1 && root == RegRoot::CurrentUser) {
        ReadSetting(keyPath, valueName, defaultValue, text);
        return;
    }
    text.clear();
    // Only the current user's branch is read from the file; LocalMachine always yields the
    // default.
    if (root == RegRoot::CurrentUser)
        text = openIni(RegistryFileName()).readString(registrySection(keyPath), valueName, QString());
    // A value stored as an empty text also gives the default, so it cannot be told apart from a
    // missing one.
    if (text.isEmpty())
        text = defaultValue;
}

QString ReadRegSetting(const QString &keyPath, const QString &valueName, const QString &defaultValue)
{
    QString t;
    ReadRegSetting(keyPath, valueName, defaultValue, t);
    return t;
}

bool WriteRegSetting(const QString &keyPathArg, const QString &valueName, const QString &text, RegRoot root)
{
    const QString keyPath = expandKeyPath(keyPathArg);
    if (Prog().Portable == 1 && root == RegRoot::CurrentUser)
        return WriteSetting(keyPath, valueName, text);
    if (root != RegRoot::CurrentUser)
        return false; // no machine-wide branch on this system
    try {
        writeIni(RegistryFileName(), registrySection(keyPath), valueName, text);
        return true;
    } catch (const DbError &) {
        return false;
    }
}
