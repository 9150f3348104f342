/*
 * Creates, builds and compacts SQLite database files directly through the SQLite C API, outside
 * the program's connection objects. New stores are built under a "~new~" name and renamed into
 * place. Compaction writes a "vacuum into" copy under "~temp~", copies the old file to a backup,
 * then renames the copy over the old file. The file and its folder are synced around each rename,
 * so a crash leaves either the old or the new whole file. Failures surface as DbError with a
 * German message naming the file, and a file-wide test counter set by SetCompactRenameFailure
 * makes one chosen compaction step fail once.
 */
#include "data/dbfile.h"

#include "common/program.h"
#include "common/fileio.h"
#include "common/messages.h"
#include "platform/db/enginemessage.h"
#include "platform/db/sqlconnection.h"
#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Test hook: 0 is off; a step number stored here makes that step fail once, after which the hook
// drops back to 0.
int g_failRename = 0;

struct SqliteCloser
{
    // The v2 close defers the real close until outstanding statements are finalized, instead of
    // failing.
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

QString native(const QString &name)
{
    return MessagePath(name);
}

// The handle is wrapped before rc is checked, because the engine can hand back a handle even when
// opening fails; the wrapper then closes it as the throw leaves the scope. Only a null handle
// means none could be allocated, hence the fixed message in that case.
SqliteHandle openFile(const QString &fileName, int flags)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &raw, flags, nullptr);
    SqliteHandle db(raw);
    if (rc != SQLITE_OK) {
        const QString msg = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QStringLiteral("out of memory");
        throw DbError(QStringLiteral("Die Datenbank \"%1\" kann nicht geöffnet werden: %2").arg(native(fileName), msg));
    }
    // Indexes on text are rebuilt by the compaction: with the store's own text comparison.
    SqlConnection::RegisterFunctions(raw);
    return db;
}

// Runs one or more statements. The error text comes from the engine's message (freed after
// copying) or, when there is none, from the connection's last error.
void exec(sqlite3 *db, const QString &sql, const QString &fileName)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw DbError(QStringLiteral("Datenbank \"%1\": %2").arg(native(fileName), msg));
    }
}

// Forces a file's (or folder's) data to the disk, so a rename that follows cannot outlive it.
void syncPath(const QString &path)
{
    // A path that cannot be opened is simply not synced; errors are ignored. Opening a folder
    // read-only and syncing it is what makes a rename inside it durable.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Puts from in the place of to in one step; to is replaced only while it is missing or empty.
bool replaceFile(const QString &from, const QString &to)
{
    // A POSIX rename within one folder is a single step, so readers see the old file or the new
    // one and never a mix.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Used for the compaction's rename, step 2. When the hook names the step, it fails without
// touching any file and clears the hook.
bool renameFile(const QString &from, const QString &to, int step)
{
    if (g_failRename == step) {
        g_failRename = 0;
        return false;
    }
    return replaceFile(from, to);
}

} // namespace

void SetCompactRenameFailure(int step)
{
    g_failRename = step;
}

QString ProviderConnectionText(const QString &fileName, const QString &password)
{
    // The password part is appended only when it is non-empty; e.g. ("a.mdb", "") gives the fixed
    // prefix followed by "a.mdb" and nothing more.
    QString s = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + fileName;
    if (!password.isEmpty())
        s += QStringLiteral(";Jet OLEDB:Database Password=") + password;
    return s;
}

QString ForeignDatabaseKind(const QString &fileName)
{
    QFile f(fileName);
    // A missing file gives an empty answer, the same as a valid store, so callers must check
    // existence themselves.
    if (!f.exists())
        return QString();
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("eine Datei, die nicht gelesen werden kann");
    const QByteArray head = f.read(32);
    // The SQLite magic is 16 bytes including its terminating zero byte, hence the explicit length.
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return QString();
    // Both other signatures are 15 bytes at offset 4, so at least 19 bytes are needed. E.g. a
    // 10-byte text file fails both checks and, not being empty, is reported as no database.
    if (head.size() >= 19 && head.mid(4, 15) == "Standard Jet DB")
        return QStringLiteral("eine Access-Datenbank aus Windows (Jet-Format), die dieses Programm nicht lesen kann");
    if (head.size() >= 19 && head.mid(4, 15) == "Standard ACE DB")
        return QStringLiteral("eine Access-Datenbank aus Windows (ACE-Format), die dieses Programm nicht lesen kann");
    if (head.isEmpty())
        return QStringLiteral("eine leere Datei");
    return QStringLiteral("keine Datenbank");
}

bool CreateAccessDatabase(const QString &fileName, const QString &password)
{
    const QString conn = ProviderConnectionText(fileName, password);
    Q_UNUSED(conn);
    // A non-empty password is refused before anything touches the disk. An existing file is
    // refused even when it is empty.
    if (!password.isEmpty())
        throw DbError(QStringLiteral("Die Datenbank \"%1\" kann nicht mit Kennwort angelegt werden: "
                                     "Datenbankdateien dieses Programms haben keine Kennwörter.")
                          .arg(native(fileName)));
    if (QFileInfo::exists(fileName))
        throw DbError(QStringLiteral("Die Datei \"%1\" besteht bereits.").arg(native(fileName)));
    try {
        SqliteHandle db = openFile(fileName, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // Writing the application id forces the header onto disk, so the new file is a
        // recognisable database right away and never an empty file.
        exec(db.get(), QStringLiteral("pragma application_id=%1; pragma journal_mode=wal;").arg(kMeriloApplicationId),
             fileName);
    } catch (const DbError &) {
        // The half-created file is removed before the error goes on to the caller.
        QFile::remove(fileName);
        throw;
    }
    return true;
}


void CreateStoreAtomically(const QString &fileName, const std::function<void(const QString &)> &fill)
{
    const QFileInfo fi(fileName);
    // A 0-byte file counts as absent: e.g. an empty placeholder is replaced, while a file with any
    // content is refused.
    if (fi.exists() && fi.size() > 0)
        throw DbError(QStringLiteral("Die Datei \"%1\" besteht bereits.").arg(native(fileName)));
    const QString folder = fi.absolutePath() + QLatin1Char('/');
    // The working copy sits in the same folder, so the final rename stays within one file system.
    const QString temp = folder + QStringLiteral("~new~") + fi.fileName();
    // Working copies of an earlier interrupted run, "~temp~" ones included, are cleared before
    // building.
    RemoveStoreLeftovers(fileName);
    try {
        CreateAccessDatabase(temp, QString());
        fill(temp);
    } catch (...) {
        RemoveStoreLeftovers(fileName);
        throw;
    }
    // The content must reach the disk before the rename makes it visible under the real name.
    syncPath(temp);
    // Checked again right before the rename: content is never replaced.
    if (QFileInfo(fileName).size() > 0 || !replaceFile(temp, fileName)) {
        RemoveStoreLeftovers(fileName);
        throw DbError(QStringLiteral("Die neue Datenbank kann nicht als \"%1\" gespeichert werden.").arg(native(fileName)));
    }
    // Syncing the folder makes the rename itself survive a crash.
    syncPath(folder);
}

void RemoveStoreLeftovers(const QString &fileName)
{
    const QFileInfo fi(fileName);
    const QString folder = fi.absolutePath() + QLatin1Char('/');
    // Two prefixes times four suffixes give eight names; each is removed if present, and missing
    // ones just make QFile::remove return false.
    for (const QString &prefix : {QStringLiteral("~new~"), QStringLiteral("~temp~")})
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QFile::remove(folder + prefix + fi.fileName() + suffix);
}

bool CompactAccessDatabase(const QString &fileName, const QString &password, const QString &newPasswordArg)
{
    // "@" as the new password means keeping the current one. Since both must then be empty, the
    // call goes on only with two empty passwords, or an empty one and "@".
    const QString newPassword = newPasswordArg == QLatin1String("@") ? password : newPasswordArg;
    if (!password.isEmpty() || !newPassword.isEmpty())
        throw DbError(QStringLiteral("Die Datenbank \"%1\" kann nicht mit Kennwort komprimiert werden: "
                                     "Datenbankdateien dieses Programms haben keine Kennwörter.")
                          .arg(native(fileName)));
    const QFileInfo fi(fileName);
    if (!fi.exists())
        throw DbError(QStringLiteral("Die Datenbank \"%1\" gibt es nicht.").arg(native(fileName)));
    // A foreign or non-database file is refused before the engine ever opens it.
    const QString foreign = ForeignDatabaseKind(fileName);
    if (!foreign.isEmpty())
        throw DbError(QStringLiteral("\"%1\" ist %2.").arg(native(fileName), foreign));

    const QString folder = fi.absolutePath() + QLatin1Char('/');
    const QString temp = folder + QStringLiteral("~temp~") + fi.fileName();
    // A stale working copy has to go first, because "vacuum into" refuses a target file that
    // exists with content.
    if (QFileInfo::exists(temp) && !QFile::remove(temp))
        throw DbError(QStringLiteral("Die alte Arbeitskopie \"%1\" kann nicht gelöscht werden.").arg(native(temp)));

    // No create flag here: a file that vanished meanwhile makes this throw instead of producing a
    // new empty database.
    SqliteHandle db = openFile(fileName, SQLITE_OPEN_READWRITE);
    // Leaving the write-ahead mode needs the only connection to the file: while anything else
    // has it open this fails, and once it succeeds the exclusive mode keeps everyone out until
    // the compacted copy is in place.
    char *err = nullptr;
    if (sqlite3_exec(db.get(), "pragma locking_mode=exclusive; pragma journal_mode=delete; begin exclusive; commit;",
                     nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db.get()));
        sqlite3_free(err);
        throw DbError(QStringLiteral("Die Datenbank \"%1\" wird noch von einem anderen Programm benutzt und wird "
                                     "deshalb nicht komprimiert. Schließen Sie das andere Programm und versuchen "
                                     "Sie es erneut. (%2)")
                          .arg(native(fileName), msg));
    }
    {
        sqlite3_stmt *st = nullptr;
        // The target path is bound as a parameter, so it needs no quoting inside the statement.
        if (sqlite3_prepare_v2(db.get(), "vacuum into ?1", -1, &st, nullptr) != SQLITE_OK)
            throw DbError(EngineMessage(sqlite3_extended_errcode(db.get()), QString::fromUtf8(sqlite3_errmsg(db.get())), fileName));
        const QByteArray t = temp.toUtf8();
        // SQLITE_TRANSIENT makes the engine copy the bytes at bind time.
        sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            // The message is built before db.reset(), because building it needs the still-open
            // handle.
            const QString msg = EngineMessage(sqlite3_extended_errcode(db.get()), QString::fromUtf8(sqlite3_errmsg(db.get())), fileName);
            db.reset();
            QFile::remove(temp);
            throw DbError(QStringLiteral("Die Datenbank \"%1\" kann nicht komprimiert werden: %2").arg(native(fileName), msg));
        }
    }
    // The copy is synced before the backup and the rename, so it is complete on disk when it takes
    // the file's place.
    syncPath(temp);

    // The old file is copied to the backup folder first; only then does the compacted copy
    // take its place, in one rename, so there is a whole "info.mdb" at every moment.
    const QString backup = BackupFileName(fileName, true);
    bool copied = false;
    // Test step 1 skips the copy as if it had failed and clears the hook.
    if (g_failRename != 1) {
        try {
            WriteFileBytes(backup, ReadFileBytes(fileName));
            copied = true;
        } catch (const DbError &) {
            // A partial backup is removed; the old file itself has not been touched.
            QFile::remove(backup);
        }
    } else {
        g_failRename = 0;
    }
    if (!copied) {
        QFile::remove(temp);
        throw DbError(QStringLiteral("Die Datenbank \"%1\" kann nicht nach \"%2\" gesichert werden; "
                                     "sie bleibt unverändert.")
                          .arg(native(fileName), native(backup)));
    }
    if (!renameFile(temp, fileName, 2)) {
        // After a failed rename the old file is still in place, so both the copy and the now
        // needless backup go.
        QFile::remove(temp);
        QFile::remove(backup);
        throw DbError(QStringLiteral("Die komprimierte Datenbank kann nicht an die Stelle von \"%1\" treten; "
                                     "die alte Datei bleibt unverändert.")
                          .arg(native(fileName)));
    }
    syncPath(folder);
    // The connection is closed only after the rename, so the exclusive lock holds the old file
    // until the copy has replaced it.
    db.reset();
    // Side files of the old file must not stick to the new one.
    QFile::remove(fileName + QStringLiteral("-wal"));
    QFile::remove(fileName + QStringLiteral("-shm"));
    QFile::remove(fileName + QStringLiteral("-journal"));
    ShowMessageBox(QStringLiteral("Die Datenbank \"%1\" wurde komprimiert. Die alte Fassung liegt unter \"%2\".")
                       .arg(native(fileName), native(backup)),
                   MsgType::Information, mbOK);
    return true;
}
