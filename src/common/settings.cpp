#include "common/settings.h"

#include "common/program.h"
#include "common/texthelpers.h"
#include "platform/error.h"
#include "platform/settings/inifile.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

IniFile openIni(const QString &fullName)
{
    IniFile ini(fullName);
    ini.load();
    return ini;
}

void settingDefaults(QString &section, QString &folder, QString &file)
{
    if (section.isEmpty())
        section = ExeBaseName();
    if (file.isEmpty())
        file = QStringLiteral(".ini");
    if (folder.isEmpty())
        folder = Prog().SettingsFolder;
}

QString expandKeyPath(QString keyPath)
{
    keyPath.replace(QLatin1String("#t"), Prog().AppTitle);
    keyPath.replace(QLatin1String("#v"), Prog().AppTitle + QStringLiteral("\\Var"));
    keyPath.replace(QLatin1String("#n"), ExeBaseName());
    return keyPath;
}

QString registrySection(const QString &keyPath)
{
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
    value = VariantToText(defaultValue);
    if (QFileInfo::exists(full))
        value = openIni(full).readString(section, key, value);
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
    const QString text = VariantToText(value);
    IniFile ini = openIni(full);
    if (ini.readString(section, key, QString()) == text)
        return true;
    ini.writeString(section, key, text);
    ini.save();
    return true;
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
    if (Prog().Portable == 1 && root == RegRoot::CurrentUser) {
        ReadSetting(keyPath, valueName, defaultValue, text);
        return;
    }
    text.clear();
    if (root == RegRoot::CurrentUser)
        text = openIni(RegistryFileName()).readString(registrySection(keyPath), valueName, QString());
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
        IniFile ini = openIni(RegistryFileName());
        const QString section = registrySection(keyPath);
        if (ini.readString(section, valueName, QString()) == text)
            return true;
        ini.writeString(section, valueName, text);
        ini.save();
        return true;
    } catch (const DbError &) {
        return false;
    }
}
