/*
 * Works out where the program keeps its documents, data and settings, and stores those folders in
 * the shared program values. InitFolders starts from the system document and app-data folders and
 * falls back to the program folder. It then applies the portable or installed layout and finally
 * any environment overrides. It can create the folders and makes the data folder current. StartUp
 * runs it, then fills in the title and version.
 */
#include "app/startup.h"

#include "common/texthelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool dirExists(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

} // namespace

bool IsInstalledProgram(const QString &progFolder)
{
    // The installed layout: <prefix>/bin/merilo beside <prefix>/share/applications/<our entry>.
    const QString folder = WithSlash(progFolder);
    if (folder.endsWith(QStringLiteral("/bin/"))
        && QFileInfo::exists(folder + QStringLiteral("../share/applications/") + QLatin1String(DesktopEntryName)))
        return true;
    // A program folder that exists but cannot be written to also counts as installed.
    const QFileInfo info(folder);
    return info.isDir() && !info.isWritable();
}

void InitFolders(bool createFolders)
{
    ProgramValues &p = Prog();
    p.DocFolder = WithSlash(SpecialFolder(QStringLiteral("doc")));
    p.AppDataFolder = WithSlash(SpecialFolder(QStringLiteral("app")));
    p.TitleSub = AppTitleSub() + QLatin1Char('/');
    p.ProgFolder = FolderPart(QFileInfo(ExeFileName()).absoluteFilePath());
    // The flag is only raised from 0; a value already set elsewhere is kept.
    if (p.EnvFlag == 0 && !GetEnvVar(QStringLiteral("Orvanta_Doc")).isEmpty())
        p.EnvFlag = 1;
    if (!dirExists(p.DocFolder))
        p.DocFolder = p.ProgFolder;
    if (!dirExists(p.AppDataFolder))
        p.AppDataFolder = p.DocFolder;
    p.DataFolder = p.DocFolder + p.TitleSub;
    p.SettingsFolder = p.AppDataFolder + p.TitleSub;
    // When the document folder fell back to the program folder, data goes into its data/ subfolder
    // instead of the title subfolder.
    if (p.DocFolder == p.ProgFolder)
        p.DataFolder = p.ProgFolder + QStringLiteral("data/");
    // A negative value means undecided: the Portable setting is read from the program folder,
    // defaulting to 0.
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
        p.DataFolder = WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                       + p.TitleSub;
        p.SettingsFolder = WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                           + p.TitleSub;
    }
    if (p.EnvFlag > 0) {
        const QString doc = GetEnvVar(QStringLiteral("Orvanta_Doc"));
        const QString dat = GetEnvVar(QStringLiteral("Orvanta_Dat"));
        // The override is taken as written: no separator goes between it and the subfolder.
        if (!doc.isEmpty())
            p.DataFolder = QString(doc).replace(QLatin1Char('\\'), QLatin1Char('/')) + p.TitleSub;
        // Unlike the document override, this one gets no title subfolder.
        if (!dat.isEmpty())
            p.SettingsFolder = QString(dat).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    if (createFolders) {
        QDir().mkpath(p.SettingsFolder);
        // If the data folder cannot be created, the current directory stays unchanged.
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

