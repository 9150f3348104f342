#pragma once
// Program-wide values, folders, path resolution and the settings store. Set once during
// start-up, read everywhere afterwards. Every folder text ends with "/".

#include <QString>
#include <QVariant>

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

// Root keys of the registry stand-in. Only the current user's branch exists on Linux.
enum class RegRoot { CurrentUser, LocalMachine };

// File name of the desktop entry an installation puts into share/applications.
inline constexpr char DesktopEntryName[] = "de.merilo.Merilo.desktop";

void StartUp(bool createFolders);
// True for a program folder the program cannot write, or the bin folder of an installation.
bool IsInstalledProgram(const QString &progFolder);
void InitFolders(bool createFolders);

QString ExeFileName();   // full path of the executable (Prog().ExePath or the running one)
QString ExeBaseName();   // file name without folder and extension
QString SpecialFolder(const QString &code);
QString GetEnvVar(const QString &name);
QString ResolvePath(const QString &fileName, const QString &folder = QString());
QString ResolveFolder(const QString &path, const QString &folder, bool takeDirectory);
QString FileVersionText(const QString &fileName, const QString &valueName);
QString BackupFileName(const QString &fileName, bool createFolder);

void ReadSetting(const QString &section, const QString &key, const QVariant &defaultValue,
                 QString &value, const QString &folder = QString(), const QString &file = QString());
QString ReadSetting(const QString &section, const QString &key, const QVariant &defaultValue = QVariant());
// Throws DbError naming the file when the file cannot be written.
bool WriteSetting(const QString &section, const QString &key, const QVariant &value,
                  const QString &folder = QString(), const QString &file = QString());
void ReadRegSetting(const QString &keyPath, const QString &valueName, const QString &defaultValue,
                    QString &text, RegRoot root = RegRoot::CurrentUser);
QString ReadRegSetting(const QString &keyPath, const QString &valueName,
                       const QString &defaultValue = QString());
bool WriteRegSetting(const QString &keyPath, const QString &valueName, const QString &text,
                     RegRoot root = RegRoot::CurrentUser);
// The file that stands in for the registry outside portable mode.
QString RegistryFileName();
