/*
 * Checks how start-up picks the program, data and settings folders, how relative names resolve
 * against them, and how settings are read and written in the ini file or the registry file. Each
 * test builds a ProgramSandbox whose path ends in a separator, and the folder tests also hold an
 * EnvGuard so the two override variables come back as they were. Prog() is shared state that
 * StartUp and InitFolders read, so tests reset fields such as EnvFlag and Portable before calling
 * them again. Settings tests compare the file's bytes, so each edit is checked as it lands on
 * disk.
 */
#include "app/startup.h"
#include "platform/error.h"
#include "common/inifile.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Saves the Doc and Dat override variables when built and puts them back when destroyed, so a test
// may set or unset them freely; declared after the sandbox, it is destroyed first.
class EnvGuard
{
public:
    EnvGuard() : m_doc(qgetenv("Orvanta_Doc")), m_dat(qgetenv("Orvanta_Dat")) {}
    ~EnvGuard()
    {
        restore("Orvanta_Doc", m_doc);
        restore("Orvanta_Dat", m_dat);
    }

private:
    // An empty saved value counts as unset, so a variable that was set to an empty string comes
    // back removed rather than empty.
    static void restore(const char *name, const QByteArray &v)
    {
        if (v.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, v);
    }
    QByteArray m_doc, m_dat;
};

TEST(Folders, PortableWithoutOverridesKeepsEverythingBesideTheProgram)
{
    ProgramSandbox box;
    EnvGuard env;
    qunsetenv("Orvanta_Doc");
    qunsetenv("Orvanta_Dat");
    // Empties the sandbox so StartUp has to create the data folder itself, which the isDir check
    // below depends on.
    QDir(box.path()).removeRecursively();
    QDir().mkpath(box.path());
    StartUp(true);
    EXPECT_EQ(Prog().ProgFolder, box.path());
    EXPECT_EQ(Prog().DataFolder, box.path() + "data/");
    EXPECT_EQ(Prog().SettingsFolder, box.path());
    EXPECT_TRUE(QFileInfo(box.path() + "data").isDir());
    // StartUp also makes the data folder the working directory; currentPath has no trailing
    // separator, hence the one added here.
    EXPECT_EQ(QDir::currentPath() + "/", box.path() + "data/");
    // A name that is only an extension, with the "#p" folder, becomes the program's base name with
    // that extension in the program folder.
    EXPECT_EQ(ResolvePath(".ini", "#p"), box.path() + "merilo.ini");
    EXPECT_EQ(Prog().ProgTitle, "Merilo");
    EXPECT_FALSE(Prog().ProgVersion.isEmpty());
}

TEST(Folders, EnvironmentOverrides)
{
    ProgramSandbox box;
    EnvGuard env;
    // Override values are relative to the sandbox, null meaning unset; an empty settingsFolder
    // means the sandbox itself.
    struct Row { const char *doc, *dat, *dataFolder, *settingsFolder; };
    const Row rows[] = {
        {"office/", nullptr, "office/Merilo/", ""},     // trailing slash: subfolder inside
        {"office", nullptr, "officeMerilo/", ""},       // taken as written, no separator added
        {"office/", "conf/", "office/Merilo/", "conf/"},
        {nullptr, "conf/", "data/", ""},                // Dat alone is not looked at
    };
    for (const Row &r : rows) {
        if (r.doc)
            qputenv("Orvanta_Doc", (box.path() + r.doc).toUtf8());
        else
            qunsetenv("Orvanta_Doc");
        if (r.dat)
            qputenv("Orvanta_Dat", (box.path() + r.dat).toUtf8());
        else
            qunsetenv("Orvanta_Dat");
        // Rows without Doc expect EnvFlag 0, so a 1 left by an earlier row must be cleared before
        // each call.
        Prog().EnvFlag = 0;
        InitFolders(true);
        EXPECT_EQ(Prog().DataFolder, box.path() + r.dataFolder) << r.doc;
        EXPECT_EQ(Prog().SettingsFolder, box.path() + r.settingsFolder) << r.doc;
        // Each chosen data folder is created, even the nested one under office.
        EXPECT_TRUE(QFileInfo(Prog().DataFolder).isDir());
        EXPECT_EQ(Prog().EnvFlag, r.doc ? 1 : 0);
    }
}

TEST(Folders, InstalledProgramKeepsDataAndSettingsInTheUsersFolders)
{
    ProgramSandbox box;
    EnvGuard env;
    qunsetenv("Orvanta_Doc");
    qunsetenv("Orvanta_Dat");
    // The XDG folders are saved here and restored at the end by hand, since EnvGuard covers only
    // the two override variables.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", (box.path() + "home/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (box.path() + "home/config").toUtf8());

    // Without the desktop entry beside it, a writable bin folder is still a portable program.
    QDir().mkpath(box.path() + "usr/bin");
    // ExePath is set by hand so the program seems to run from a bin folder inside the sandbox;
    // Portable is set to 1 before each StartUp because the installed case is expected to clear it.
    Prog().ExePath = box.path() + "usr/bin/merilo";
    Prog().Portable = 1;
    StartUp(true);
    EXPECT_EQ(Prog().DataFolder, box.path() + "usr/bin/data/");
    EXPECT_FALSE(Prog().Installed);

    QDir().mkpath(box.path() + "usr/share/applications");
    // The desktop entry under share/applications beside the bin folder is what makes the program
    // count as installed.
    writeFile(box.path() + "usr/share/applications/" + QLatin1String(DesktopEntryName), "[Desktop Entry]\n");
    Prog().Portable = 1;
    StartUp(true);
    EXPECT_TRUE(Prog().Installed);
    EXPECT_EQ(Prog().Portable, 0);
    EXPECT_EQ(Prog().DataFolder, box.path() + "home/share/Merilo/");
    EXPECT_EQ(Prog().SettingsFolder, box.path() + "home/config/Merilo/");
    EXPECT_TRUE(QFileInfo(Prog().DataFolder).isDir());
    // Once installed, nothing is created in the portable data folder beside the program.
    EXPECT_FALSE(QFileInfo::exists(box.path() + "usr/bin/data/info.mdb"));
    // With "**" the name goes to the settings folder, here the user's config folder.
    EXPECT_EQ(ResolvePath(".ini", "**"), box.path() + "home/config/Merilo/merilo.ini");

    // The overrides still win over the user's folders.
    qputenv("Orvanta_Doc", (box.path() + "office/").toUtf8());
    Prog().Portable = 1;
    // EnvFlag and Portable are reset so this start applies the override afresh.
    Prog().EnvFlag = 0;
    StartUp(true);
    EXPECT_EQ(Prog().DataFolder, box.path() + "office/Merilo/");

    // qputenv with an empty saved value leaves the variable set but empty, so one that was unset
    // before is removed again below.
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    if (oldData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
}

TEST(Paths, ResolvePath)
{
    ProgramSandbox box;
    struct Row { QString file, folder, expected; };
    // Empty and "*" mean the data folder; "**" and "#p" the settings and program folders, both the
    // sandbox here. A folder without a final separator counts as a folder unless its last part
    // names a file, so "/a/report.fr3" stands for "/a/" but "/a/b" for "/a/b/". A dot in a folder
    // such as ".config" followed by a separator is kept as a folder. An empty name gives the
    // program's base name.
    const Row rows[] = {
        {"info.mdb", "", box.path() + "data/info.mdb"},
        {"info.mdb", "*", box.path() + "data/info.mdb"},
        {"x.ini", "**", box.path() + "x.ini"},
        {".ini", "#p", box.path() + "merilo.ini"},
        {"../x.txt", "/a/b/", "/a/x.txt"},
        {"../../x.txt", "/a/b/", "/x.txt"},
        {"..\\x.txt", "\\a\\b\\", "/a/x.txt"},           // backslashes accepted
        {"/x.txt", "/data/", "/x.txt"},
        {"/x/y.txt", "/a/", "/x/y.txt"},                 // absolute names come back unchanged
        {"f.txt", "/a/report.fr3", "/a/f.txt"},          // a folder naming a file stands for its folder
        {"f.txt", "/a/b", "/a/b/f.txt"},
        {"f.txt", "/home/u/.config/", "/home/u/.config/f.txt"},
        {"http://host/x", "/a/", "http://host/x"},
        {"", "/a/", box.path() + "merilo"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ResolvePath(r.file, r.folder), r.expected) << r.file.toStdString() << " | " << r.folder.toStdString();

    // Each result here ends in a separator; with the last argument true the first one names a file
    // and only its folder is kept, and "../" climbs from the base folder as in ResolvePath.
    EXPECT_EQ(ResolveFolder("", "/a/b", false), "/a/b/");
    EXPECT_EQ(ResolveFolder("sub", "/a/", false), "/a/sub/");
    EXPECT_EQ(ResolveFolder("/x/y/z.txt", "/a/", true), "/x/y/");
    EXPECT_EQ(ResolveFolder("../c", "/a/b/", false), "/a/c/");
}

TEST(Paths, BackupFileName)
{
    ProgramSandbox box;
    // The copy goes into a backup subfolder beside the file, created on the way, with
    // "~date_time~" put before the extension.
    const QString name = BackupFileName(box.path() + "data/info.mdb", true);
    EXPECT_TRUE(QFileInfo(box.path() + "data/backup").isDir());
    const QRegularExpression re("^" + QRegularExpression::escape(box.path() + "data/backup/info~")
                                + "\\d{8}_\\d{6}~\\.mdb$");
    EXPECT_TRUE(re.match(name).hasMatch()) << name.toStdString();
}

TEST(Settings, WriteReadAndUnchangedValueLeavesFileAlone)
{
    ProgramSandbox box;
    const QString ini = box.path() + "merilo.ini";
    EXPECT_EQ(ReadSetting("", "Missing", "dflt"), "dflt");     // no file yet
    EXPECT_TRUE(WriteSetting("", "MeriloMain.top", 120));
    EXPECT_EQ(ReadSetting("", "MeriloMain.top", "-10"), "120");
    // Naming the program's section in any case reaches the same value as the empty section name.
    EXPECT_EQ(ReadSetting("MERILO", "meriloMAIN.TOP", "-10"), "120");  // case-insensitive
    const QDateTime before = QFileInfo(ini).lastModified();
    const QByteArray content = readFile(ini);
    QFile::setPermissions(ini, QFile::ReadOwner);               // a write would now fail
    EXPECT_TRUE(WriteSetting("", "MeriloMain.top", "120"));     // same value: not written
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    // Bytes and modification time are both compared, so a rewrite with identical content would
    // still show.
    EXPECT_EQ(readFile(ini), content);
    EXPECT_EQ(QFileInfo(ini).lastModified(), before);
}

TEST(Settings, KeptCopyFollowsTheFileAndWritesGoThrough)
{
    ProgramSandbox box;
    const QString ini = box.path() + "merilo.ini";
    writeFile(ini, "[merilo]\r\nA=1\r\n");
    EXPECT_EQ(ReadSetting("", "A", ""), "1");
    writeFile(ini, "[merilo]\r\nA=22\r\n");                // edited outside the program
    // The kept copy is read again after the file changes outside, not reused as it was.
    EXPECT_EQ(ReadSetting("", "A", ""), "22");
    EXPECT_TRUE(WriteSetting("", "B", "x"));
    EXPECT_EQ(readFile(ini), "[merilo]\r\nA=22\r\nB=x\r\n"); // written through at once
}

TEST(Settings, SectionNamesAndKeysSurviveAsWritten)
{
    ProgramSandbox box;
    const QString ini = box.path() + "merilo.ini";
    // A comment, a line that is neither key nor header and a blank line before the next section
    // must all come through the writes in place.
    writeFile(ini, "; my notes\r\n[merilo]\r\nFormColor=12345\r\nunknown line\r\n\r\n[Other]\r\nx=1\r\n");
    // In portable mode "#t" in a registry key becomes a section named after the program followed
    // by the rest of the key, as the final check shows.
    EXPECT_TRUE(WriteRegSetting("#t\\Grid", "Info", "Id:40,Title:200"));
    EXPECT_TRUE(WriteSetting("", "MeriloMain.left", 7));
    EXPECT_EQ(ReadRegSetting("#t\\Grid", "Info", ""), "Id:40,Title:200");
    const QByteArray text = readFile(ini);
    // The new key goes after the section's last line but before the blank line that parts it from
    // the next section.
    EXPECT_TRUE(text.startsWith("; my notes\r\n[merilo]\r\nFormColor=12345\r\nunknown line\r\nMeriloMain.left=7\r\n\r\n[Other]"))
        << text.constData();
    EXPECT_TRUE(text.contains("[Other]\r\nx=1\r\n"));
    EXPECT_TRUE(text.contains("[Merilo\\Grid]\r\nInfo=Id:40,Title:200\r\n"));
}

TEST(Settings, DamagedFileIsReadWhereItCanBe)
{
    ProgramSandbox box;
    const QString ini = box.path() + "merilo.ini";
    const char head[] = "\x00\xff\xfe garbage\n[merilo]\nA=1\n";
    // The array length minus its terminator keeps the leading zero byte, which a C string length
    // would treat as the end.
    QByteArray junk(head, sizeof head - 1);
    junk += QByteArray(200000, 'x');
    junk += "\n[merilo]\nA=2\n[Tail]\nB= \"quoted\" ";   // duplicate section, no final line end
    writeFile(ini, junk);
    EXPECT_EQ(ReadSetting("", "A", ""), "1");             // the first section wins
    // Quotes around the value are dropped along with the spaces outside them.
    EXPECT_EQ(ReadSetting("Tail", "B", ""), "quoted");
    // Writing into the last section, whose line has no line end, must neither join the new line to
    // the old one nor disturb the first section.
    EXPECT_TRUE(WriteSetting("Tail", "C", "3"));
    EXPECT_EQ(ReadSetting("Tail", "B", ""), "quoted");
    EXPECT_EQ(ReadSetting("Tail", "C", ""), "3");
    EXPECT_EQ(ReadSetting("", "A", ""), "1");
}

TEST(Settings, UnwritableFolderRaisesErrorNamingTheFile)
{
    ProgramSandbox box;
    // A plain file where the folder should be: no one, not even root, can write below it.
    writeFile(box.path() + "blocked", "x");
    try {
        // The folder argument lies below a plain file, so the settings file cannot be created and
        // WriteSetting is expected to throw.
        WriteSetting("", "k", "v", box.path() + "blocked/", "");
        FAIL() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("merilo.ini")) << e.message().toStdString();
    }
}

TEST(Settings, RegistryOutsidePortableMode)
{
    ProgramSandbox box;
    // With Portable off, registry settings go to a file of their own, and the config home is moved
    // into the sandbox before any write.
    Prog().Portable = 0;
    qputenv("XDG_CONFIG_HOME", (box.path() + "cfg").toUtf8());
    EXPECT_TRUE(WriteRegSetting("#t\\Grid", "Info", "x"));
    EXPECT_TRUE(WriteRegSetting("\\Custom\\Key", "V", "y"));
    EXPECT_EQ(ReadRegSetting("#t\\Grid", "Info", "d"), "x");
    EXPECT_EQ(ReadRegSetting("#t\\Grid", "Nothing", "d"), "d");
    IniFile reg(RegistryFileName());
    ASSERT_TRUE(reg.load());
    // "#t" expands to the program's key under Software, while a key that starts with a backslash
    // is used as given.
    EXPECT_EQ(reg.readString("\\Software\\Tessaro\\Merilo\\Grid", "Info", ""), "x");
    EXPECT_EQ(reg.readString("\\Custom\\Key", "V", ""), "y");      // leading backslash: no prefix
    EXPECT_FALSE(QFileInfo::exists(box.path() + "merilo.ini"));
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
