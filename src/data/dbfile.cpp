#include "data/dbfile.h"

#include "app/startup.h"
#include "common/messages.h"
#include "platform/db/sqlconnection.h"
#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <sqlite3.h>

namespace {

int g_failRename = 0;

struct SqliteCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

QString native(const QString &name)
{
    return MessagePath(name);
}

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

void exec(sqlite3 *db, const QString &sql, const QString &fileName)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw DbError(QStringLiteral("Datenbank \"%1\": %2").arg(native(fileName), msg));
    }
}

bool renameFile(const QString &from, const QString &to, int step)
{
    if (g_failRename == step) {
        g_failRename = 0;
        return false;
    }
    return QFile::rename(from, to);
}

} // namespace

void SetCompactRenameFailure(int step)
{
    g_failRename = step;
}

QString ProviderConnectionText(const QString &fileName, const QString &password)
{
    QString s = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + fileName;
    if (!password.isEmpty())
        s += QStringLiteral(";Jet OLEDB:Database Password=") + password;
    return s;
}

QString ForeignDatabaseKind(const QString &fileName)
{
    QFile f(fileName);
    if (!f.exists())
        return QString();
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("eine Datei, die nicht gelesen werden kann");
    const QByteArray head = f.read(32);
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return QString();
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
        QFile::remove(fileName);
        throw;
    }
    return true;
}

bool CompactAccessDatabase(const QString &fileName, const QString &password, const QString &newPasswordArg)
{
    const QString newPassword = newPasswordArg == QLatin1String("@") ? password : newPasswordArg;
    if (!password.isEmpty() || !newPassword.isEmpty())
        throw DbError(QStringLiteral("Die Datenbank \"%1\" kann nicht mit Kennwort komprimiert werden: "
                                     "Datenbankdateien dieses Programms haben keine Kennwörter.")
                          .arg(native(fileName)));
    const QFileInfo fi(fileName);
    if (!fi.exists())
        throw DbError(QStringLiteral("Die Datenbank \"%1\" gibt es nicht.").arg(native(fileName)));
    const QString foreign = ForeignDatabaseKind(fileName);
    if (!foreign.isEmpty())
        throw DbError(QStringLiteral("\"%1\" ist %2.").arg(native(fileName), foreign));

    const QString folder = fi.absolutePath() + QLatin1Char('/');
    const QString temp = folder + QStringLiteral("~temp~") + fi.fileName();
    if (QFileInfo::exists(temp) && !QFile::remove(temp))
        throw DbError(QStringLiteral("Die alte Arbeitskopie \"%1\" kann nicht gelöscht werden.").arg(native(temp)));

    {
        SqliteHandle db = openFile(fileName, SQLITE_OPEN_READWRITE);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db.get(), "vacuum into ?1", -1, &st, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db.get())));
        const QByteArray t = temp.toUtf8();
        sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db.get()));
            db.reset();
            QFile::remove(temp);
            throw DbError(QStringLiteral("Die Datenbank \"%1\" kann nicht komprimiert werden: %2").arg(native(fileName), msg));
        }
        // The copy keeps the write-ahead journal mode of its source.
        exec(db.get(), QStringLiteral("pragma wal_checkpoint(truncate)"), fileName);
    }

    const QString backup = BackupFileName(fileName, true);
    if (!renameFile(fileName, backup, 1)) {
        QFile::remove(temp);
        throw DbError(QStringLiteral("Die Datenbank \"%1\" kann nicht nach \"%2\" verschoben werden; "
                                     "sie bleibt unverändert.")
                          .arg(native(fileName), native(backup)));
    }
    if (!renameFile(temp, fileName, 2)) {
        // Put the old file back so that nothing is lost.
        const bool restored = QFile::rename(backup, fileName);
        QFile::remove(temp);
        if (restored)
            throw DbError(QStringLiteral("Die komprimierte Datenbank kann nicht an die Stelle von \"%1\" treten; "
                                         "die alte Datei bleibt unverändert.")
                              .arg(native(fileName)));
        throw DbError(QStringLiteral("Die komprimierte Datenbank kann nicht an die Stelle von \"%1\" treten. "
                                     "Die alte Datei liegt unter \"%2\".")
                          .arg(native(fileName), native(backup)));
    }
    // Journals of the old file belong to the backup now; none may stick to the new file.
    QFile::remove(fileName + QStringLiteral("-wal"));
    QFile::remove(fileName + QStringLiteral("-shm"));
    ShowMessageBox(QStringLiteral("OK: Compact Database."), MsgType::Custom, mbOK);
    return true;
}
