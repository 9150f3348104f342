#include "platform/db/sqlconnection.h"

#include "platform/db/enginemessage.h"

#include "platform/db/likematch.h"
#include "platform/db/sqltext.h"
#include "platform/error.h"
#include "common/messages.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

void SqliteCloser::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

void StatementFinalizer::operator()(sqlite3_stmt *stmt) const
{
    sqlite3_finalize(stmt);
}

namespace {

// Returns the value of the first "key=value" part whose key matches any of keys, with spaces
// trimmed and case ignored. Parts without "=" are skipped. For "Driver=x; DBQ = C:\a.mdb" and key
// "dbq" the result is "C:\a.mdb". A value is cut at the next ";", and a null string means no key
// matched.
QString keyValue(const QString &connectionString, const QStringList &keys)
{
    for (const QString &part : connectionString.split(QLatin1Char(';'))) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed();
        for (const QString &k : keys)
            if (key.compare(k, Qt::CaseInsensitive) == 0)
                return part.mid(eq + 1).trimmed();
    }
    return QString();
}

// like(pattern, text [, escape]) with "%" and "_", letter case ignored for all of Unicode.
void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;   // null result
    QChar escape;
    if (argc == 3) {
        const auto *e = static_cast<const char16_t *>(sqlite3_value_text16(argv[2]));
        // The escape must be exactly one UTF-16 unit, that is 2 bytes. An empty escape is refused,
        // and so is a character outside the basic plane, which takes 4 bytes.
        if (!e || sqlite3_value_bytes16(argv[2]) != 2) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = QChar(e[0]);
    }
    // The compiled pattern is kept as auxiliary data of argument 0, so a statement whose pattern
    // stays the same over many rows builds it only once. After sqlite3_set_auxdata, the pointer is
    // fetched again instead of being reused, because the engine may already have deleted it.
    auto *pattern = static_cast<LikePattern *>(sqlite3_get_auxdata(ctx, 0));
    if (!pattern) {
        const auto *p = static_cast<const char16_t *>(sqlite3_value_text16(argv[0]));
        // The engine gives UTF-16 text with a byte count; halving the count gives the number of
        // QChars.
        const QString ps = QString(reinterpret_cast<const QChar *>(p), sqlite3_value_bytes16(argv[0]) / 2);
        pattern = new LikePattern(ps, escape);
        sqlite3_set_auxdata(ctx, 0, pattern, [](void *x) { delete static_cast<LikePattern *>(x); });
        pattern = static_cast<LikePattern *>(sqlite3_get_auxdata(ctx, 0));
        if (!pattern) {   // not kept by the engine: match with a local copy
            sqlite3_result_int(ctx, LikePattern(ps, escape).Matches(QStringView(
                static_cast<const char16_t *>(sqlite3_value_text16(argv[1])), sqlite3_value_bytes16(argv[1]) / 2)));
            return;
        }
    }
    const auto *t = static_cast<const char16_t *>(sqlite3_value_text16(argv[1]));
    sqlite3_result_int(ctx, pattern->Matches(QStringView(t, sqlite3_value_bytes16(argv[1]) / 2)));
}

// One body serves lower/lcase and upper/ucase. Only the upper forms are registered with user data,
// so a non-null pointer selects toUpper. Qt's conversion covers all of Unicode, so "Ä" becomes
// "ä". SQLITE_TRANSIENT makes the engine copy r before r goes out of scope.
void caseFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    const auto *t = static_cast<const char16_t *>(sqlite3_value_text16(argv[0]));
    const QString s(reinterpret_cast<const QChar *>(t), sqlite3_value_bytes16(argv[0]) / 2);
    const bool upper = sqlite3_user_data(ctx) != nullptr;
    const QString r = upper ? s.toUpper() : s.toLower();
    sqlite3_result_text16(ctx, r.utf16(), int(r.size() * 2), SQLITE_TRANSIENT);
}

// Text compares as the client filter compares it: letter case ignored for all of Unicode.
int nocaseCollation(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    // Compares the UTF-8 bytes of both texts. "abc" against "ABD" ties on a/A and b/B, then c < d
    // gives -1 without leaving the ASCII loop.
    const auto *pa = static_cast<const unsigned char *>(a);
    const auto *pb = static_cast<const unsigned char *>(b);
    const int n = std::min(lengthA, lengthB);
    int i = 0;
    // ASCII is folded here; from the first other character on, Qt folds the rest.
    for (; i < n && pa[i] < 0x80 && pb[i] < 0x80; ++i) {
        const int ca = std::tolower(pa[i]), cb = std::tolower(pb[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // The common part tied, and no non-ASCII byte follows it, so the shorter text sorts first:
    // "ab" comes before "AbC".
    if (i == n && (i == lengthA || pa[i] < 0x80) && (i == lengthB || pb[i] < 0x80))
        return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
    // i stops before the first non-ASCII byte and every byte ahead of it is ASCII, so both
    // remainders start on a character boundary and no UTF-8 sequence is cut.
    const QString sa = QString::fromUtf8(reinterpret_cast<const char *>(pa + i), lengthA - i);
    const QString sb = QString::fromUtf8(reinterpret_cast<const char *>(pb + i), lengthB - i);
    const int c = sa.compare(sb, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The replacements hold only for the handle they are registered on, so this runs for every
// connection Open makes. The flag marks the functions as deterministic: the same arguments always
// give the same result.
void registerFunctions(sqlite3 *db)
{
    // Replaces the engine's ASCII-only NOCASE, which text columns are declared with.
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, nocaseCollation, nullptr);
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr);
    // Only its address is used. A non-null user-data pointer marks the upper forms for
    // caseFunction, and being static it outlives every connection.
    static int upperTag = 1;
    for (const char *name : {"lower", "lcase"})
        sqlite3_create_function(db, name, 1, flags, nullptr, caseFunction, nullptr, nullptr);
    for (const char *name : {"upper", "ucase"})
        sqlite3_create_function(db, name, 1, flags, &upperTag, caseFunction, nullptr, nullptr);
}

// Matches "create [unique] index name on table (columns) with primary | disallow null | ignore
// null". The captures are 1 unique, 2 the index name, 3 the table (double-quoted with doubled
// quotes allowed, or bare up to a space or "("), 4 the column list and 5 the option.
const QRegularExpression &indexWithRe()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*create\\s+(unique\\s+)?index\\s+(\\S+)\\s+on\\s+(\"(?:[^\"]|\"\")*\"|[^\\s(]+)\\s*\\((.*)\\)\\s*with\\s+(primary|disallow\\s+null|ignore\\s+null)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// Matches "alter table T add constraint N primary key (cols)". The captures are 1 the table, 2 the
// constraint name and 3 the column list.
const QRegularExpression &addPrimaryRe()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*alter\\s+table\\s+(\"(?:[^\"]|\"\")*\"|\\S+)\\s+add\\s+constraint\\s+(\\S+)\\s+primary\\s+key\\s*\\((.*)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// Matches only the start of a create table, temporary and "if not exists" forms included, and
// captures the table name in 1. Nothing after the "(" is checked.
const QRegularExpression &createTableRe()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*create\\s+(?:temp\\w*\\s+)?table\\s+(?:if\\s+not\\s+exists\\s+)?(\"(?:[^\"]|\"\")*\"|[^\\s(]+)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Splits a key list at top-level commas, trims each part, drops a trailing asc or desc and
// unquotes it. "\"a\" desc, b" gives "\"a\"" and "b" before unquoting.
QStringList keyColumns(const QString &list)
{
    QStringList cols;
    for (QString c : SqlText::SplitTopLevel(list)) {
        c = c.trimmed();
        c.remove(QRegularExpression(QStringLiteral("\\s+(asc|desc)$"), QRegularExpression::CaseInsensitiveOption));
        cols << SqlText::Unquote(c);
    }
    return cols;
}

// Binds "yyyy-MM-dd HH:mm:ss" written by hand: posts carry two time stamps per row, and the
// locale-aware formatter costs more than the whole insert.
void bindStamp(sqlite3_stmt *stmt, int index, QDate d, QTime t)
{
    const int y = d.year();
    // Years outside 1 to 9999 do not fit four digits and go through QDateTime's formatter. An
    // invalid date reports year 0, so it also takes this path.
    if (y < 1 || y > 9999) {
        const QString s = QDateTime(d, t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        sqlite3_bind_text16(stmt, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    // Exactly 19 characters, with no terminator, since the length is passed. The year y is written
    // as y / 100 and y % 100, so 987 becomes "09" and "87". An invalid time counts as midnight.
    char buf[20];
    auto two = [&buf](int at, int v) {
        buf[at] = char('0' + v / 10);
        buf[at + 1] = char('0' + v % 10);
    };
    two(0, y / 100);
    two(2, y % 100);
    buf[4] = '-';
    two(5, d.month());
    buf[7] = '-';
    two(8, d.day());
    buf[10] = ' ';
    two(11, t.isValid() ? t.hour() : 0);
    buf[13] = ':';
    two(14, t.isValid() ? t.minute() : 0);
    buf[16] = ':';
    two(17, t.isValid() ? t.second() : 0);
    sqlite3_bind_text(stmt, index, buf, 19, SQLITE_TRANSIENT);
}

} // namespace

void SqlConnection::RegisterFunctions(sqlite3 *db)
{
    registerFunctions(db);
}

// Null or invalid values bind as NULL, bool as 0 or 1, every integer type as a 64-bit integer, and
// floats as doubles. A date binds as a stamp at midnight and a time as "HH:mm:ss", so stored
// values of all three are text. Every other type, strings included, binds as the UTF-8 form of
// toString. Indexes count from 1.
void BindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        // SQLITE_TRANSIENT makes the engine take its own copy, because b is destroyed on return.
        sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        bindStamp(stmt, index, dt.date(), dt.time());
        return;
    }
    case QMetaType::QDate:
        bindStamp(stmt, index, value.toDate(), QTime(0, 0));
        return;
    case QMetaType::QTime: {
        const QString s = value.toTime().toString(QStringLiteral("HH:mm:ss"));
        sqlite3_bind_text16(stmt, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    default: {
        // The database holds UTF-8: handing it over so saves the engine a conversion per value.
        const QByteArray s = value.toString().toUtf8();
        sqlite3_bind_text64(stmt, index, s.constData(), sqlite3_uint64(s.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

SqlConnection::SqlConnection() = default;
SqlConnection::~SqlConnection()
{
    // The cached statements belong to the handle and are finalized before it closes.
    DropCached();
    m_db.reset();   // before the private copy it may read
}

// The map holds raw statement pointers that no StatementPtr owns, so they are finalized here one
// by one.
void SqlConnection::DropCached()
{
    for (sqlite3_stmt *st : std::as_const(m_cached))
        sqlite3_finalize(st);
    m_cached.clear();
}

// Keeps up to 64 prepared statements, keyed by the untranslated SQL text. The 65th distinct text
// finalizes all of them and starts the cache again. A hit is reset and its bindings cleared, so no
// value from its last use remains. Only params that have a placeholder are bound: extra ones are
// ignored and missing ones stay null. The cache keeps ownership, so callers must not finalize the
// result, and DropCached or Close makes it invalid.
sqlite3_stmt *SqlConnection::Cached(const QString &sql, const QVariantList &params)
{
    if (!m_db)
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank"));
    sqlite3_stmt *st = m_cached.value(sql);
    if (st) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    } else {
        if (m_cached.size() >= 64)
            DropCached();
        StatementPtr fresh = Prepare(sql);
        st = fresh.release();
        m_cached.insert(sql, st);
    }
    const int count = sqlite3_bind_parameter_count(st);
    for (int i = 0; i < count && i < params.size(); ++i)
        BindValue(st, i + 1, params[i]);
    return st;
}

int SqlConnection::ExecuteCached(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *st = Cached(sql, params);
    // Steps once, so a statement that returns rows yields only its first row, which is not read.
    // The reset before ThrowError leaves the cached statement ready for reuse.
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        sqlite3_reset(st);
        ThrowError(rc);
    }
    sqlite3_reset(st);
    return sqlite3_changes(m_db.get());
}

// Only file-based strings name a file. ODBC strings for the desktop driver, or those mentioning
// "*.mdb", take DBQ, and OLE DB strings with a Jet or ACE provider take Data Source. Any other
// text gives a null string.
QString SqlConnection::FileOfConnectionString(const QString &cs)
{
    if (cs.contains(QLatin1String("Microsoft Access Driver"), Qt::CaseInsensitive)
        || cs.contains(QLatin1String("*.mdb"), Qt::CaseInsensitive))
        return keyValue(cs, {QStringLiteral("DBQ")});
    if (cs.contains(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive)
        || cs.contains(QLatin1String("Microsoft.ACE.OLEDB"), Qt::CaseInsensitive))
        return keyValue(cs, {QStringLiteral("Data Source")});
    return QString();
}

QString SqlConnection::ServerOfConnectionString(const QString &cs)
{
    // A string that names a file is not a server. Otherwise the first driver word found decides,
    // and "unbekannt" is the answer when none is found. Open uses this in its refusal message.
    if (!FileOfConnectionString(cs).isEmpty())
        return QString();
    if (cs.contains(QLatin1String("MySQL"), Qt::CaseInsensitive))
        return QStringLiteral("MySQL");
    if (cs.contains(QLatin1String("Firebird"), Qt::CaseInsensitive))
        return QStringLiteral("Firebird");
    if (cs.contains(QLatin1String("InterBase"), Qt::CaseInsensitive))
        return QStringLiteral("InterBase");
    if (cs.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive) || cs.contains(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive)
        || cs.contains(QLatin1String("SQLNCLI"), Qt::CaseInsensitive) || cs.contains(QLatin1String("MSOLEDBSQL"), Qt::CaseInsensitive))
        return QStringLiteral("SQL Server");
    return QStringLiteral("unbekannt");
}

namespace {
// Without TZ the C library looks at /etc/localtime again for every local time conversion,
// which makes reading 100,000 date values take half a second. ":/etc/localtime" names the
// same zone and is read once; Qt understands it as the system zone.
void settleLocalTimeZone()
{
    // The lambda runs once per process, at the first Open. A TZ the environment already sets is
    // left as it is.
    static const bool done = [] {
        if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime"))) {
            qputenv("TZ", ":/etc/localtime");
            tzset();
        }
        return true;
    }();
    (void)done;
}
bool notWritable(const QFileInfo &fi)
{
    // Counts as not writable when this process may not write, or when no write permission bit is
    // set for anyone.
    return !fi.isWritable() || !(fi.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

// A private copy of a store and its log, readable and writable by us alone; null when it
// cannot be made (no room, unreadable log).
std::unique_ptr<QTemporaryDir> copyWithLog(const QString &file, const QString &log)
{
    // The copy is named "store" and its log "store-wal", so the engine finds the log beside the
    // copy. Each copy is limited to the owner, so it can be written even when the originals could
    // not. The directory and both files are removed when the returned object is destroyed, which
    // Close does by resetting m_copy.
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        return nullptr;
    const QString copy = dir->path() + QStringLiteral("/store");
    for (const auto &[from, to] : {std::pair{file, copy}, std::pair{log, copy + QStringLiteral("-wal")}}) {
        if (!QFile::copy(from, to))
            return nullptr;
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
    return dir;
}

} // namespace

void SqlConnection::Open(const QString &user, const QString &password)
{
    settleLocalTimeZone();
    (void)user;
    (void)password;   // the embedded engine has no logins
    // Closes first, so after a failed open no earlier store stays open and every flag is reset.
    Close();
    const QString file = FileOfConnectionString(ConnectionString);
    // A string with no "=" cannot hold a driver at all. One with keys but no file names a server,
    // and it is refused with that server's kind.
    if (file.isEmpty() && !ConnectionString.contains(QLatin1Char('=')))
        throw DbError(QStringLiteral("Verbindungstext ohne Treiber oder Datenquelle: %1").arg(ConnectionString));
    if (file.isEmpty()) {
        const QString server = ServerOfConnectionString(ConnectionString);
        throw DbError(QStringLiteral("Datenbank-Server \"%1\" wird nicht unterstützt: nur die eingebettete "
                                     "Datenbank (Access-Verbindung mit Dateiname) kann geöffnet werden.")
                          .arg(server));
    }
    QFile f(file);
    if (!f.exists())
        throw DbError(QStringLiteral("Datenbankdatei nicht gefunden: %1").arg(MessagePath(file)));
    // Check the header ourselves: the engine would take an empty file for a new database and
    // write to it.
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Datenbankdatei kann nicht gelesen werden: %1").arg(MessagePath(file)));
    // Sixteen bytes: the header text of a SQLite 3 file with its terminating zero, which the
    // explicit length keeps in the QByteArray.
    const QByteArray head = f.read(16);
    f.close();
    if (head != QByteArray("SQLite format 3\0", 16))
        throw DbError(QStringLiteral("Die Datei ist keine Datenbank: %1").arg(MessagePath(file)));
    // A file the user marked read-only (or may not write), or one in such a folder, is opened
    // for reading only and leaves nothing beside it: no journal or shared-memory file that could
    // stay behind and keep the store unwritable once it is writable again.
    const QFileInfo info(file);
    m_readOnlyFolder = notWritable(QFileInfo(info.absolutePath()));
    m_readOnly = m_readOnlyFolder || notWritable(info);
    QString target = file;
    if (m_readOnly) {
        // The entries saved last may still stand in the write-ahead log (the program that wrote
        // them was cut off before it moved them into the file). Reading the file alone would
        // hide them: file and log are then read from a private copy.
        const QString log = file + QStringLiteral("-wal");
        // Only a non-empty log is copied; without one, the file alone holds everything. When the
        // copy fails, m_log records the log as unread and the original file is opened by itself.
        if (QFileInfo(log).size() > 0) {
            m_copy = copyWithLog(file, log);
            m_log = m_copy ? LogState::Read : LogState::Unread;
            if (m_copy)
                target = m_copy->path() + QStringLiteral("/store");
        }
    }
    sqlite3 *raw = nullptr;
    // A connection belongs to the interface thread alone: no lock around every engine call.
    const bool immutable = m_readOnly && !m_copy;
    const QByteArray name = immutable ? QByteArray("file:") + QUrl::fromLocalFile(target).path(QUrl::FullyEncoded).toUtf8()
                                            + "?immutable=1"
                                      : QFile::encodeName(target);
    const int flags = (m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | (immutable ? SQLITE_OPEN_URI : 0)
                      | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(name.constData(), &raw, flags, nullptr);
    // The handle goes into db at once, so every later throw closes it. On failure the engine may
    // still return a handle that carries the message, or none when it ran out of memory.
    std::unique_ptr<sqlite3, SqliteCloser> db(raw);
    if (rc != SQLITE_OK)
        throw DbError(raw ? EngineMessage(sqlite3_extended_errcode(raw), QString::fromUtf8(sqlite3_errmsg(raw)), file)
                          : QStringLiteral("%1: kein Speicher").arg(MessagePath(file)));
    sqlite3_extended_result_codes(raw, 1);
    // Waits up to 3 seconds for another process's lock before reporting the store as busy.
    sqlite3_busy_timeout(raw, 3000);
    char *err = nullptr;
    auto fail = [&](int code) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(raw));
        sqlite3_free(err);
        throw DbError(EngineMessage(code, msg, file));
    };
    // Reading the schema makes the engine read and check the file now, so a file it cannot use
    // fails here with its own code instead of at the first query.
    if (const int c = sqlite3_exec(raw, "select count(*) from sqlite_master", nullptr, nullptr, &err); c != SQLITE_OK)
        fail(sqlite3_extended_errcode(raw));
    // Only the exact value "1" for Exclusive keeps the lock for the whole connection; any other
    // value, or none, leaves normal locking.
    const bool exclusive = keyValue(ConnectionString, {QStringLiteral("Exclusive")}) == QLatin1String("1");
    // WAL keeps the file consistent after a crash, and "full" syncs the log at every commit: a
    // save reported as done survives a power cut (bulk work runs in one transaction and pays
    // one sync). Pages are read through a memory map rather than one read call each.
    const char *setup = m_readOnly ? "pragma mmap_size=268435456;"
                        : exclusive ? "pragma locking_mode=exclusive; pragma journal_mode=wal; pragma synchronous=full; pragma mmap_size=268435456;"
                                    : "pragma journal_mode=wal; pragma synchronous=full; pragma mmap_size=268435456;";
    if (sqlite3_exec(raw, setup, nullptr, nullptr, &err) != SQLITE_OK)
        fail(sqlite3_extended_errcode(raw));
    registerFunctions(raw);
    // Device and inode identify the file that was opened, and FileReplaced compares them at every
    // commit. The hook is installed only on writable connections, the only ones that commit.
    if (!m_readOnly) {
        struct stat st;
        if (::stat(QFile::encodeName(file).constData(), &st) != 0)
            throw DbError(QStringLiteral("Datenbankdatei nicht gefunden: %1").arg(MessagePath(file)));
        m_device = quint64(st.st_dev);
        m_inode = quint64(st.st_ino);
        sqlite3_commit_hook(raw, &SqlConnection::CommitHook, this);
    }
    // Kept only after every step has succeeded; until then db owns the handle and closes it on a
    // throw.
    m_db = std::move(db);
    m_file = file;
}

int SqlConnection::CommitHook(void *self)
{
    // A non-zero answer turns the commit into a rollback: nothing reaches the log or the file.
    return static_cast<SqlConnection *>(self)->FileReplaced() ? 1 : 0;
}

// Once set, m_replaced stays true until Close, so a file that comes back under the name later does
// not undo it. A failing stat, because the file was deleted or moved, also counts as replaced. A
// closed or read-only connection answers with the stored flag.
bool SqlConnection::FileReplaced()
{
    if (m_replaced || !m_db || m_readOnly)
        return m_replaced;
    // The log and shared-memory files go by the name: once another file stands under it, what
    // this connection writes would be read as part of that file.
    struct stat st;
    if (::stat(QFile::encodeName(m_file).constData(), &st) != 0 || quint64(st.st_dev) != m_device
        || quint64(st.st_ino) != m_inode)
        m_replaced = true;
    return m_replaced;
}

void SqlConnection::ThrowReplaced() const
{
    // The checkpoint runs only on the first refused write; every later call just throws.
    if (!m_logSettled) {
        // What this connection saved before belongs to the file it opened: it is moved out of
        // the log into that file, and the log is emptied, so the file now under the name never
        // takes it up (not even when the program is ended without closing the store).
        m_logSettled = true;
        sqlite3_wal_checkpoint_v2(m_db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    throw DbError(QStringLiteral("Die Datenbank \"%1\" ist nicht mehr die Datei, die %2 geöffnet hat: sie wurde "
                                 "ersetzt, verschoben oder gelöscht, während %2 lief (etwa durch ein Abgleichprogramm "
                                 "oder eine Wiederherstellung von Hand). Die Änderung wurde nicht gespeichert, damit "
                                 "die Datei nicht beschädigt wird. Bitte beenden Sie %2 und starten Sie es neu.")
                      .arg(MessagePath(m_file), QStringLiteral("Merilo")));
}

// Resets everything Open sets, in the same order as the destructor: statements before the handle,
// and the handle before the private copy it reads.
void SqlConnection::Close()
{
    DropCached();
    m_db.reset();
    m_copy.reset();
    m_file.clear();
    m_readOnly = false;
    m_readOnlyFolder = false;
    m_log = LogState::None;
    m_replaced = false;
    m_logSettled = false;
}

// A replaced file is reported with its own message in place of the engine's. With no engine
// message, the standard text for code is used. The extended code is kept only when its low byte
// matches code. With code 5 (busy) and extended 2067, whose low byte is 19, code 5 is reported.
void SqlConnection::ThrowError(int code) const
{
    if (!m_db)
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank"));
    if (m_replaced)
        ThrowReplaced();
    QString msg = QString::fromUtf8(sqlite3_errmsg(m_db.get()));
    if (msg.isEmpty() || msg == QLatin1String("not an error"))
        msg = QString::fromUtf8(sqlite3_errstr(code));
    int extended = sqlite3_extended_errcode(m_db.get());
    if ((extended & 0xff) == SQLITE_OK || (code != 0 && (extended & 0xff) != (code & 0xff)))
        extended = code;
    throw DbError(EngineMessage(extended, msg, m_file));
}

qint64 SqlConnection::LastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db.get()) : 0;
}

int SqlConnection::Changes() const
{
    return m_db ? sqlite3_changes(m_db.get()) : 0;
}

// Caches the translation per SQL text. At 512 entries the whole cache is cleared rather than
// trimmed one entry at a time.
QString SqlConnection::Translated(const QString &sql)
{
    const auto it = m_translated.constFind(sql);
    if (it != m_translated.constEnd())
        return it.value();
    if (m_translated.size() >= 512)
        m_translated.clear();
    const QString text = SqlText::TranslateAccess(sql);
    m_translated.insert(sql, text);
    return text;
}

// Only the first statement of the text is prepared, and the tail is not used. Params beyond the
// placeholders are ignored. Text with no statement, only blanks or comments, gives no handle and
// throws.
StatementPtr SqlConnection::Prepare(const QString &sql, const QVariantList &params)
{
    if (!m_db)
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank"));
    const QString text = Translated(sql);
    sqlite3_stmt *raw = nullptr;
    const void *tail = nullptr;
    const int rc = sqlite3_prepare16_v2(m_db.get(), text.utf16(), int(text.size() * 2), &raw, &tail);
    StatementPtr stmt(raw);
    if (rc != SQLITE_OK)
        ThrowError(rc);
    if (!raw)
        throw DbError(QStringLiteral("Leere Anweisung"));
    const int count = sqlite3_bind_parameter_count(raw);
    for (int i = 0; i < count && i < params.size(); ++i)
        BindValue(raw, i + 1, params[i]);
    return stmt;
}

// Runs each statement in turn, all drawing on one parameter list: each takes as many values as it
// has placeholders, starting where the previous one stopped. "insert ... (?, ?); update ... where
// id = ?" with [1, 2, 3] binds 1 and 2 to the insert and 3 to the update. The result is the summed
// count of insert, update, delete and replace statements, or -1 when none ran. Statements before a
// failing one stay done.
int SqlConnection::Execute(const QString &sql, const QVariantList &params)
{
    if (!m_db)
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank"));
    const QStringList statements = SqlText::SplitStatements(Translated(sql));
    int total = -1;
    int offset = 0;
    for (const QString &s : statements) {
        const int n = ExecuteOne(s, params, offset);
        if (n >= 0)
            total = (total < 0 ? 0 : total) + n;
    }
    return total;
}

// Dialect-only forms are handled before the engine sees them. "with primary" and an added primary
// key constraint become a table rebuild, while "disallow null" and "ignore null" are dropped, so a
// plain index remains. A created table gets its column types mapped and, once it exists, triggers
// for its counter columns.
int SqlConnection::ExecuteOne(const QString &statement, const QVariantList &params, int &paramOffset)
{
    QString s = statement;
    if (const auto m = indexWithRe().match(s); m.hasMatch()) {
        if (m.captured(5).toLower() == QLatin1String("primary")) {
            MakePrimaryKey(SqlText::Unquote(m.captured(3)), SqlText::Unquote(m.captured(2)), keyColumns(m.captured(4)));
            return -1;
        }
        // Cutting at capture 5 and trimming leaves "with" as the last four characters.
        s = s.left(m.capturedStart(5)).trimmed();
        s.chop(4);   // "with"
    } else if (const auto a = addPrimaryRe().match(s); a.hasMatch()) {
        MakePrimaryKey(SqlText::Unquote(a.captured(1)), SqlText::Unquote(a.captured(2)), keyColumns(a.captured(3)));
        return -1;
    }
    QString createdTable;
    if (const auto c = createTableRe().match(s); c.hasMatch()) {
        createdTable = SqlText::Unquote(c.captured(1));
        s = SqlText::MapColumnTypes(s);
    }
    sqlite3_stmt *raw = nullptr;
    const int rc = sqlite3_prepare16_v2(m_db.get(), s.utf16(), int(s.size() * 2), &raw, nullptr);
    StatementPtr stmt(raw);
    if (rc != SQLITE_OK)
        ThrowError(rc);
    if (!raw)
        return -1;
    const int count = sqlite3_bind_parameter_count(raw);
    // Placeholders beyond the given params bind as null.
    for (int i = 0; i < count; ++i)
        BindValue(raw, i + 1, paramOffset + i < params.size() ? params[paramOffset + i] : QVariant());
    paramOffset += count;
    int step;
    // Any rows the statement returns are stepped through and dropped.
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
    }
    if (step != SQLITE_DONE)
        ThrowError(step);
    if (!createdTable.isEmpty())
        AddAutoIncrementTriggers(createdTable);
    // sqlite3_changes still holds the count of the last data change after a create or a select, so
    // only data statements report it.
    const QString word = SqlText::LeadingWord(s);
    if (word == QLatin1String("insert") || word == QLatin1String("update") || word == QLatin1String("delete")
        || word == QLatin1String("replace"))
        return sqlite3_changes(m_db.get());
    return -1;
}

// Reads the stored type of each column of the new table. Columns typed counter, autoincrement or
// autoinc each get an after-insert trigger named table_column_autoinc. When a row arrives with
// that column null and the highest value is 41, the trigger sets it to 42; the first row gets 1.
void SqlConnection::AddAutoIncrementTriggers(const QString &table)
{
    StatementPtr info = Prepare(QStringLiteral("select name, type from pragma_table_info(?)"), {table});
    QStringList columns;
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 1))).toLower();
        if (type == QLatin1String("autoincrement") || type == QLatin1String("counter") || type == QLatin1String("autoinc"))
            columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 0)));
    }
    info.reset();
    // The engine numbers only integer primary keys by itself; these columns get the next
    // number after the highest when a row arrives without one.
    for (const QString &c : columns) {
        const QString t = SqlText::Quote(table), q = SqlText::Quote(c);
        Execute(QStringLiteral("create trigger %1 after insert on %2 for each row when new.%3 is null begin "
                               "update %2 set %3 = (select ifnull(max(%3), 0) + 1 from %2) where rowid = new.rowid; end")
                    .arg(SqlText::Quote(table + QStringLiteral("_") + c + QStringLiteral("_autoinc")), t, q));
    }
}

void SqlConnection::MakePrimaryKey(const QString &table, const QString &name, const QStringList &columns)
{
    // The engine cannot add a key to an existing table: build the table anew with the key,
    // copy the rows and bring back its indexes and triggers, all in one transaction.
    StatementPtr q = Prepare(QStringLiteral("select name, sql from sqlite_master where type = 'table' and name = ? collate nocase"), {table});
    // The lookup ignores case, so realName takes the spelling the schema stores.
    if (sqlite3_step(q.get()) != SQLITE_ROW)
        throw DbError(QStringLiteral("no such table: %1").arg(table));
    const QString realName = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q.get(), 0)));
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q.get(), 1)));
    q.reset();
    // A table that already has a key, inline or as a constraint, is refused before anything
    // changes.
    StatementPtr pk = Prepare(QStringLiteral("select count(*) from pragma_table_info(?) where pk > 0"), {realName});
    if (sqlite3_step(pk.get()) == SQLITE_ROW && sqlite3_column_int(pk.get(), 0) > 0)
        throw DbError(QStringLiteral("Tabelle %1 hat bereits einen Primärschlüssel").arg(realName));
    pk.reset();

    // The column definitions are taken from inside the first "(" and its matching ")". Whatever
    // follows the ")" is appended to the new create unchanged.
    const int open = sql.indexOf(QLatin1Char('('));
    const int close = open < 0 ? -1 : SqlText::MatchParen(sql, open);
    if (close < 0)
        throw DbError(QStringLiteral("Tabellendefinition von %1 nicht lesbar").arg(realName));
    QStringList defs = SqlText::SplitTopLevel(sql.mid(open + 1, close - open - 2));
    static const QRegularExpression notNull(QStringLiteral("\\bnot\\s+null\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression firstToken(QStringLiteral("^\\s*(\"(?:[^\"]|\"\")*\"|`[^`]*`|\\[[^\\]]*\\]|\\S+)"));
    for (QString &d : defs) {
        // firstToken takes the column name whether it is in double quotes, backquotes or brackets,
        // or bare.
        const QString col = SqlText::Unquote(firstToken.match(d).captured(1));
        bool isKey = false;
        for (const QString &k : columns)
            isKey = isKey || k.compare(col, Qt::CaseInsensitive) == 0;
        if (!isKey)
            continue;
        // A primary key admits no null, except an auto-numbered one: its trigger fills it in
        // after the row is in, which "not null" would refuse.
        static const QRegularExpression counterType(QStringLiteral("^\\s*(?:\"(?:[^\"]|\"\")*\"|\\S+)\\s+counter\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
        if (counterType.match(d).hasMatch())
            d.remove(QRegularExpression(QStringLiteral("\\s+not\\s+null\\b"), QRegularExpression::CaseInsensitiveOption));
        else if (!notNull.match(d).hasMatch())
            d += QStringLiteral(" not null");
        // A key declared "integer" would become the row number, which the engine fills in
        // instead of refusing a missing value; "int" keeps it an ordinary, not-null column.
        static const QRegularExpression integerType(QStringLiteral("^(\\s*(?:\"(?:[^\"]|\"\")*\"|\\S+)\\s+)integer\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
        // Only for a key of one column, because a compound key never stands for the row number.
        if (columns.size() == 1)
            d.replace(integerType, QStringLiteral("\\1int"));
    }
    QStringList quoted;
    for (const QString &k : columns)
        quoted << SqlText::Quote(k);
    defs << QStringLiteral("\r\n constraint %1 primary key (%2)").arg(SqlText::Quote(name), quoted.join(QStringLiteral(", ")));
    // The new table is built under the old name plus "~pk"; the old table is then dropped, and the
    // new one is renamed to the old name.
    const QString temp = realName + QStringLiteral("~pk");
    const QString create = QStringLiteral("create table %1 (%2)%3").arg(SqlText::Quote(temp), defs.join(QLatin1Char(',')), sql.mid(close));

    // Bypasses Translated and ExecuteOne, whose rewriting is meant for dialect text; the stored
    // schema text is already in the engine's form.
    auto execRaw = [this](const QString &s) {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare16_v2(m_db.get(), s.utf16(), int(s.size() * 2), &raw, nullptr) != SQLITE_OK)
            ThrowError();
        StatementPtr st(raw);
        if (sqlite3_step(raw) != SQLITE_DONE)
            ThrowError();
    };
    QStringList others;
    // Indexes and triggers are read before the drop removes them with the table. Automatic indexes
    // have null sql and are left out, because the new create brings its own.
    StatementPtr o = Prepare(QStringLiteral("select sql from sqlite_master where tbl_name = ? and type in ('index', 'trigger') and sql is not null"), {realName});
    while (sqlite3_step(o.get()) == SQLITE_ROW)
        others << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(o.get(), 0)));
    o.reset();

    // A savepoint also works inside a transaction the caller has open. On any error, everything
    // from the create on is undone and the error is passed on.
    Execute(QStringLiteral("savepoint make_key"));
    try {
        // Created as it stands: the table's own triggers come back below, once.
        execRaw(create);
        Execute(QStringLiteral("insert into %1 select * from %2").arg(SqlText::Quote(temp), SqlText::Quote(realName)));
        Execute(QStringLiteral("drop table %1").arg(SqlText::Quote(realName)));
        Execute(QStringLiteral("alter table %1 rename to %2").arg(SqlText::Quote(temp), SqlText::Quote(realName)));
        for (const QString &s : others)
            execRaw(s);
        Execute(QStringLiteral("release make_key"));
    } catch (...) {
        sqlite3_exec(m_db.get(), "rollback to make_key; release make_key;", nullptr, nullptr, nullptr);
        throw;
    }
}

QStringList SqlConnection::TableNames() const
{
    QStringList names;
    if (!m_db)
        return names;
    sqlite3_stmt *raw = nullptr;
    // The engine's internal tables, whose names start with "sqlite_", are left out; "~" escapes
    // the "_" so that it matches only itself. A failed prepare gives an empty list.
    sqlite3_prepare_v2(m_db.get(), "select name from sqlite_master where type = 'table' and name not like 'sqlite~_%' escape '~' order by name",
                       -1, &raw, nullptr);
    StatementPtr st(raw);
    while (raw && sqlite3_step(raw) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
    return names;
}

QStringList SqlConnection::FieldNames(const QString &table) const
{
    QStringList names;
    if (!m_db)
        return names;
    sqlite3_stmt *raw = nullptr;
    // Column names come in declared order; an unknown table gives an empty list.
    sqlite3_prepare_v2(m_db.get(), "select name from pragma_table_info(?) order by cid", -1, &raw, nullptr);
    StatementPtr st(raw);
    BindValue(raw, 1, table);
    while (raw && sqlite3_step(raw) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
    return names;
}

void SqlConnection::CreateDatabase(const QString &fileName)
{
    // Only a file with content is refused. A missing or empty file is created or taken over.
    if (QFileInfo(fileName).size() > 0)
        throw DbError(QStringLiteral("Datei existiert bereits: %1").arg(MessagePath(fileName)));
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, SqliteCloser> db(raw);
    if (rc != SQLITE_OK)
        throw DbError(QStringLiteral("%1: %2").arg(MessagePath(fileName), raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QStringLiteral("kein Speicher")));
    // Writing the schema cookie gives the file its header, so it is a database from now on.
    char *err = nullptr;
    if (sqlite3_exec(raw, "pragma journal_mode=wal; pragma user_version=1;", nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        throw DbError(QStringLiteral("%1: %2").arg(MessagePath(fileName), msg));
    }
}

void SqlConnection::CompactInto(const QString &fileName)
{
    if (!m_db)
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank"));
    sqlite3_stmt *raw = nullptr;
    // The target name is bound as a parameter, so it needs no quoting; the open store itself stays
    // as it is.
    if (sqlite3_prepare_v2(m_db.get(), "vacuum into ?", -1, &raw, nullptr) != SQLITE_OK)
        ThrowError();
    StatementPtr st(raw);
    BindValue(raw, 1, fileName);
    if (sqlite3_step(raw) != SQLITE_DONE)
        ThrowError();
}
