#include "app/startup.h"

#include "common/texthelpers.h"
#include "platform/error.h"
#include "platform/settings/inifile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

ProgramValues &Prog()
{
    static ProgramValues values;
    return values;
}

QString ExeFileName()
{
    if (!Prog().ExePath.isEmpty())
        return Prog().ExePath;
    const QString p = QCoreApplication::applicationFilePath();
    return p.isEmpty() ? QDir::currentPath() + QStringLiteral("/merilo") : p;
}

QString ExeBaseName()
{
    return QFileInfo(ExeFileName()).completeBaseName();
}

namespace {

QString titleSub()
{
    QString t = Prog().AppTitle;
    t.replace(QLatin1Char('/'), QLatin1Char('-'));
    return t;
}

bool dirExists(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

QString withSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// Part of a file name up to and including its last "/"; empty when there is none.
QString folderPart(const QString &name)
{
    const int at = name.lastIndexOf(QLatin1Char('/'));
    return at < 0 ? QString() : name.left(at + 1);
}

QString replaceExtension(const QString &name, const QString &ext)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return name.left(dot) + ext;
    return name + ext;
}

// The shared steps of ResolvePath and ResolveFolder. "\" in input is taken as "/". There are no
// drive letters: a name that begins with "/" is absolute and is left as it stands.
QString resolve(QString file, const QString &folderArg, bool isFolder, bool takeDirectory)
{
    file.replace(QLatin1String(":\\\\"), QLatin1String(":\\"));
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (isFolder && takeDirectory)
        file = folderPart(file);
    if (!isFolder && file.isEmpty())
        file = ExeFileName();

    QString folder;
    if (folderArg.isEmpty() || folderArg == QLatin1String("*"))
        folder = Prog().DataFolder;
    else if (folderArg == QLatin1String("**"))
        folder = Prog().SettingsFolder;
    else if (folderArg == QLatin1String("#p"))
        folder = Prog().ProgFolder;
    else
        folder = folderArg;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));

    // A folder argument that names a file stands for its folder.
    if (!folder.contains(QLatin1String(".."))) {
        const int firstDot = folder.indexOf(QLatin1Char('.'));
        const int lastDot = folder.lastIndexOf(QLatin1Char('.'));
        const int lastSlash = folder.lastIndexOf(QLatin1Char('/'));
        if (firstDot > 0 && lastSlash >= 0 && lastSlash < lastDot)
            folder = folder.left(lastSlash + 1);
    }
    folder = withSlash(folder);

    if (!isFolder && !file.contains(QLatin1String("..")) && file.startsWith(QLatin1Char('.')))
        file = replaceExtension(QFileInfo(ExeFileName()).fileName(), file);

    while (file.startsWith(QLatin1String("../"))) {
        file.remove(0, 3);
        if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        const int at = folder.lastIndexOf(QLatin1Char('/'));
        if (at >= 0)
            folder = folder.left(at + 1);
    }
    if (!file.startsWith(QLatin1Char('/')) && !file.contains(QLatin1String("//"))
        && !file.contains(QLatin1Char(':')))
        file = folder + file;
    if (isFolder)
        file = withSlash(file);
    return file;
}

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

QString GetEnvVar(const QString &name)
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString SpecialFolder(const QString &code)
{
    const QString c = code.toLower();
    QString base;
    if (InList(c, QStringLiteral("*,doc,*doc")))
        base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    else if (InList(c, QStringLiteral("**,app,dat,*app,*dat")))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    else
        return QString();
    if (InList(c, QStringLiteral("*,**,*doc,*app,*dat")))
        base += QLatin1Char('/') + titleSub();
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

bool IsInstalledProgram(const QString &progFolder)
{
    // The installed layout: <prefix>/bin/merilo beside <prefix>/share/applications/<our entry>.
    const QString folder = withSlash(progFolder);
    if (folder.endsWith(QStringLiteral("/bin/"))
        && QFileInfo::exists(folder + QStringLiteral("../share/applications/") + QLatin1String(DesktopEntryName)))
        return true;
    const QFileInfo info(folder);
    return info.isDir() && !info.isWritable();
}

void InitFolders(bool createFolders)
{
    ProgramValues &p = Prog();
    p.DocFolder = withSlash(SpecialFolder(QStringLiteral("doc")));
    p.AppDataFolder = withSlash(SpecialFolder(QStringLiteral("app")));
    p.TitleSub = titleSub() + QLatin1Char('/');
    p.ProgFolder = folderPart(QFileInfo(ExeFileName()).absoluteFilePath());
    if (p.EnvFlag == 0 && !GetEnvVar(QStringLiteral("Orvanta_Doc")).isEmpty())
        p.EnvFlag = 1;
    if (!dirExists(p.DocFolder))
        p.DocFolder = p.ProgFolder;
    if (!dirExists(p.AppDataFolder))
        p.AppDataFolder = p.DocFolder;
    p.DataFolder = p.DocFolder + p.TitleSub;
    p.SettingsFolder = p.AppDataFolder + p.TitleSub;
    if (p.DocFolder == p.ProgFolder)
        p.DataFolder = p.ProgFolder + QStringLiteral("data/");
    if (p.Portable < 0) {
        QString v;
        ReadSetting(QString(), QStringLiteral("Portable"), QStringLiteral("0"), v, p.ProgFolder, QString());
        p.Portable = TextToInt(v);
    }
    // A program installed into the system (a package, cmake --install) cannot keep its data
    // beside itself: it uses the user's data and config folders instead.
    if (p.Portable > 0 && IsInstalledProgram(p.ProgFolder)) {
        p.Portable = 0;
        p.Installed = true;
    }
    if (p.Portable > 0) {
        p.DataFolder = p.ProgFolder + QStringLiteral("data/");
        p.SettingsFolder = p.ProgFolder;
    } else if (p.Installed) {
        p.DataFolder = withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                       + p.TitleSub;
        p.SettingsFolder = withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                           + p.TitleSub;
    }
    if (p.EnvFlag > 0) {
        const QString doc = GetEnvVar(QStringLiteral("Orvanta_Doc"));
        const QString dat = GetEnvVar(QStringLiteral("Orvanta_Dat"));
        // The override is taken as written: no separator goes between it and the subfolder.
        if (!doc.isEmpty())
            p.DataFolder = QString(doc).replace(QLatin1Char('\\'), QLatin1Char('/')) + p.TitleSub;
        if (!dat.isEmpty())
            p.SettingsFolder = QString(dat).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    if (createFolders) {
        QDir().mkpath(p.SettingsFolder);
        if (!QDir().mkpath(p.DataFolder))
            return;
    }
    if (dirExists(p.DataFolder))
        QDir::setCurrent(p.DataFolder);
}

void StartUp(bool createFolders)
{
    InitFolders(createFolders);
    if (Prog().ProgTitle.isEmpty())
        Prog().ProgTitle = Prog().AppTitle;
    Prog().ProgVersion = FileVersionText(QString(), QStringLiteral("FileVersion"));
}

QString ResolvePath(const QString &fileName, const QString &folder)
{
    return resolve(fileName, folder, false, false);
}

QString ResolveFolder(const QString &path, const QString &folder, bool takeDirectory)
{
    return resolve(path, folder, true, takeDirectory);
}

QString FileVersionText(const QString &fileName, const QString &valueName)
{
    // Only the program itself carries a version; it is compiled in.
    if (!fileName.isEmpty() && QFileInfo(fileName) != QFileInfo(ExeFileName()))
        return QString();
    if (valueName.compare(QLatin1String("FileVersion"), Qt::CaseInsensitive) == 0
        || valueName.compare(QLatin1String("ProductVersion"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(MERILO_VERSION);
    if (valueName.compare(QLatin1String("ProductName"), Qt::CaseInsensitive) == 0)
        return Prog().AppTitle;
    return QString();
}

QString BackupFileName(const QString &fileName, bool createFolder)
{
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo fi(name);
    QString folder = folderPart(name);
    if (folder.isEmpty())
        folder = withSlash(QDir::currentPath());
    folder += QStringLiteral("backup/");
    if (createFolder)
        QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString ext = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    return folder + fi.completeBaseName() + QLatin1Char('~') + stamp + QLatin1Char('~') + ext;
}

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
