/*
 * Keeps the process-wide ProgramValues and turns short file and folder names into full paths from
 * them. Prog() hands out one shared instance that start-up fills and every later call reads, and
 * ExeFileName prefers its ExePath field over the running executable. The local resolve does the
 * steps shared by ResolvePath and ResolveFolder: it maps the folder codes "*", "**" and "#p" to
 * folders, follows leading "../" steps, and gives a name that starts with "." the executable's
 * name. SpecialFolder maps short codes to standard user locations, and BackupFileName builds
 * time-stamped names in a "backup" subfolder.
 */
#include "common/program.h"

#include "common/texthelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

ProgramValues &Prog()
{
    // A function-local static: it is built on the first call, and every caller gets the same
    // object.
    static ProgramValues values;
    return values;
}

QString ExeFileName()
{
    // The order is ExePath when set, then the path Qt reports, then the current folder plus a
    // fixed name when Qt reports none.
    if (!Prog().ExePath.isEmpty())
        return Prog().ExePath;
    const QString p = QCoreApplication::applicationFilePath();
    return p.isEmpty() ? QDir::currentPath() + QStringLiteral("/merilo") : p;
}

QString ExeBaseName()
{
    // completeBaseName drops only the last suffix: "a.b.ini" gives "a.b".
    return QFileInfo(ExeFileName()).completeBaseName();
}

QString AppTitleSub()
{
    QString t = Prog().AppTitle;
    // SpecialFolder adds the title as a single folder name, so a "/" in it would otherwise open a
    // subfolder.
    t.replace(QLatin1Char('/'), QLatin1Char('-'));
    return t;
}

QString WithSlash(const QString &folder)
{
    // An empty folder stays empty rather than becoming "/", which would name the root.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// Part of a file name up to and including its last "/"; empty when there is none.
QString FolderPart(const QString &name)
{
    const int at = name.lastIndexOf(QLatin1Char('/'));
    // "a/b/c.txt" gives "a/b/"; "c.txt" gives an empty text.
    return at < 0 ? QString() : name.left(at + 1);
}

namespace {

// A dot counts as an extension only when it lies after the last "/": "app.exe" with ".ini" gives
// "app.ini", while "dir.v2/app" gives "dir.v2/app.ini".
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
    // A doubled backslash after a colon is cut to one before backslashes turn into "/", so the
    // name comes out with a single "/" after the colon and, holding ":", is later left unprefixed.
    file.replace(QLatin1String(":\\\\"), QLatin1String(":\\"));
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With takeDirectory the path names a file, and only its folder part is kept.
    if (isFolder && takeDirectory)
        file = FolderPart(file);
    // An empty file name stands for the executable itself.
    if (!isFolder && file.isEmpty())
        file = ExeFileName();

    QString folder;
    // An empty argument and "*" both mean the data folder; "**" means the settings folder and "#p"
    // the program folder.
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
        // Example: "/etc/app/conf.ini" becomes "/etc/app/". A text whose first character is a dot,
        // or that has no "/", stays as it is.
        if (firstDot > 0 && lastSlash >= 0 && lastSlash < lastDot)
            folder = folder.left(lastSlash + 1);
    }
    folder = WithSlash(folder);

    // A name such as ".ini" takes the executable's file name with that extension: for "/opt/x/app"
    // it becomes "app.ini".
    if (!isFolder && !file.contains(QLatin1String("..")) && file.startsWith(QLatin1Char('.')))
        file = replaceExtension(QFileInfo(ExeFileName()).fileName(), file);

    // Each leading "../" climbs one folder: data folder "/home/u/data/" with "../x.ini" gives
    // "/home/u/x.ini".
    while (file.startsWith(QLatin1String("../"))) {
        file.remove(0, 3);
        // The size check keeps "/" from being chopped to nothing, so climbing above the root stays
        // at "/".
        if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        const int at = folder.lastIndexOf(QLatin1Char('/'));
        if (at >= 0)
            folder = folder.left(at + 1);
    }
    // Names that begin with "/", or that hold "//" or ":", are taken as complete and get no folder
    // in front.
    if (!file.startsWith(QLatin1Char('/')) && !file.contains(QLatin1String("//"))
        && !file.contains(QLatin1Char(':')))
        file = folder + file;
    if (isFolder)
        file = WithSlash(file);
    return file;
}

} // namespace

QString GetEnvVar(const QString &name)
{
    // qEnvironmentVariable gives an empty text for a variable that is not set.
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString SpecialFolder(const QString &code)
{
    // Codes are matched without regard to case. "*", "doc" and "*doc" pick the documents location;
    // "**" and the app/dat codes pick the generic data location; any other code gives an empty
    // text.
    const QString c = code.toLower();
    QString base;
    if (InList(c, QStringLiteral("*,doc,*doc")))
        base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    else if (InList(c, QStringLiteral("**,app,dat,*app,*dat")))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    else
        return QString();
    // Only the starred codes get the application title as a subfolder: "*" gives the documents
    // folder plus "/" plus the title, while "doc" gives the documents folder alone.
    if (InList(c, QStringLiteral("*,**,*doc,*app,*dat")))
        base += QLatin1Char('/') + AppTitleSub();
    // Unlike the other folder texts here, the result carries no trailing "/"; a lone "/" is kept.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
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
    // Value names are matched without regard to case; both version names give the version compiled
    // in through MERILO_VERSION.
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
    // A name without a folder part is placed under the current folder.
    QString folder = FolderPart(name);
    if (folder.isEmpty())
        folder = WithSlash(QDir::currentPath());
    folder += QStringLiteral("backup/");
    if (createFolder)
        QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString ext = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    // "/d/a.txt" becomes "/d/backup/" plus "a~", the yyyyMMdd_HHmmss stamp, "~" and ".txt"; a name
    // without a suffix ends in "~". Two calls within the same second give the same name.
    return folder + fi.completeBaseName() + QLatin1Char('~') + stamp + QLatin1Char('~') + ext;
}

