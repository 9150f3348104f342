#pragma once
// Program-wide values, folders and path resolution. Set once during start-up, read everywhere
// afterwards. Every folder text ends with "/".

#include <QString>

struct ProgramValues
{
    QString ProgFolder;     // folder of the running executable
    QString DocFolder;      // the user's documents folder, or the program folder
    QString AppDataFolder;  // the user's application data folder, or the documents folder
    QString TitleSub;       // application title ("/" -> "-") + "/"
    QString DataFolder;     // database, log.txt and other data files
    QString SettingsFolder; // where the INI settings file lives
    QString ProgTitle;
    QString ProgVersion;
    QString Owner;          // "Freeware"
    QString ProgId;         // "ID"
    int Portable = -1;      // -1 undecided, 0 no, 1 yes
    int EnvFlag = -1;       // -1 do not look, 0 look for the overrides, 1 override found
    bool Installed = false; // installed into the system: data and settings in the user's folders

    // What the values are derived from; tests set them to run the rules in a sandbox.
    QString AppTitle = QStringLiteral("Merilo");
    QString ExePath;        // full path of the executable
};

ProgramValues &Prog();

QString ExeFileName();   // full path of the executable (Prog().ExePath or the running one)
QString ExeBaseName();   // file name without folder and extension
QString AppTitleSub();   // application title with "/" replaced by "-"
QString WithSlash(const QString &folder);  // folder with one trailing "/" (empty stays empty)
QString FolderPart(const QString &name);   // up to and including the last "/", or empty
QString SpecialFolder(const QString &code);
QString GetEnvVar(const QString &name);
QString ResolvePath(const QString &fileName, const QString &folder = QString());
QString ResolveFolder(const QString &path, const QString &folder, bool takeDirectory);
QString FileVersionText(const QString &fileName, const QString &valueName);
QString BackupFileName(const QString &fileName, bool createFolder);
