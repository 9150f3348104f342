#include "data/infostore.h"

#include "common/program.h"
#include "common/texthelpers.h"
#include "data/adolib.h"
#include "data/dbfile.h"
#include "data/entryops.h"
#include "platform/db/datasource.h"
#include "platform/db/sqldataset.h"
#include "platform/db/sqltext.h"
#include "platform/error.h"
#include "common/messages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

Tdbm *dbm = nullptr;
TVarForm *VarForm = nullptr;

static void initResources()
{
    Q_INIT_RESOURCE(merilo);
}

TVarForm::TVarForm()
{
    initResources();
    QFile f(QStringLiteral(":/schema.txt"));
    if (f.open(QIODevice::ReadOnly)) {
        QString text = QString::fromUtf8(f.readAll());
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        DBCom = text.split(QLatin1Char('\n'));
        if (!DBCom.isEmpty() && DBCom.last().isEmpty() && DBCom.size() > 52)
            DBCom.removeLast();
    }
}

Tdbm::Tdbm(QObject *parent)
    : QObject(parent),
      ADOConnection1(std::make_unique<SqlConnection>()),
      aInfo(std::make_unique<SqlQuery>()),
      aInfoList(std::make_unique<SqlQuery>()),
      aIni(std::make_unique<SqlTable>()),
      dsInfo(new DataSource(this))
{
    AccDatei = ResolvePath(QStringLiteral("info.mdb"), QString());
    aInfo->Name = QStringLiteral("aInfo");
    aInfoList->Name = QStringLiteral("aInfoList");
    aIni->Name = QStringLiteral("aIni");
    for (SqlQuery *q : {aInfo.get(), aInfoList.get()}) {
        q->Connection = ADOConnection1.get();
        q->SetSQL(QStringLiteral("select * from Info"));
        q->BeforePost = [this](DataSet &ds) { aInfoBeforePost(ds); };
        q->OnNewRecord = [this](DataSet &ds) { aInfoNewRecord(ds); };
    }
    aIni->Connection = ADOConnection1.get();
    aIni->SetTableName(QStringLiteral("Ini"));
    dsInfo->setDataSet(aInfo.get());
}

Tdbm::~Tdbm()
{
    dsInfo->setDataSet(nullptr);
}

namespace {

// Whether a statement gives at least one row; reads no further than that row.
bool hasRows(SqlConnection &con, const QString &sql, const QVariantList &params = {})
{
    sqlite3_stmt *st = con.Cached(sql, params);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        con.ThrowError(rc);
    return rc == SQLITE_ROW;
}

} // namespace

void AddInfoIndexes(SqlConnection &con)
{
    // With Id in the key a level comes back in order without a sort.
    con.Execute(QStringLiteral("create index if not exists idx_Info_Oid on Info (Oid, Id)"));
}

QString ChildListingSql(bool withChildFlag)
{
    // Both parts stand on the parent index: the level is read in Id order, and whether an entry
    // has children is one look into the index (an entry listed here is never its own parent, so
    // any entry naming it as parent is a child).
    return withChildFlag
               ? QStringLiteral("select i.Id, i.Title, i.Id in (select Oid from Info)"
                                " from Info i where i.Oid = ? and i.Id <> i.Oid order by i.Id")
               : QStringLiteral("select i.Id, i.Title from Info i where i.Oid = ? and i.Id <> i.Oid order by i.Id");
}

QString ParentsInRangeSql()
{
    return QStringLiteral("select Oid from Info indexed by idx_Info_Oid where Oid between ? and ? order by Oid");
}

QString LastChildSql()
{
    return QStringLiteral("select Id from Info indexed by idx_Info_Oid where Oid = ?1 and Id <> ?1 order by Id desc limit 1");
}

QString ChildListingAfterSql()
{
    return QStringLiteral("select i.Id, i.Title, i.Id in (select Oid from Info)"
                          " from Info i where i.Oid = ? and i.Id <> i.Oid and i.Id > ? order by i.Id");
}

bool HasParentIndex(SqlConnection &con)
{
    return hasRows(con, QStringLiteral("select 1 from sqlite_master where type = 'index' and name = 'idx_Info_Oid'"));
}

QString TopLevelListingSql(bool parentIndex, const QString &fields)
{
    // The top level: entries without a parent, entries that are their own parent, and entries
    // whose parent is gone (so none is out of reach). The parents are found by stepping from
    // one distinct Oid to the next through the parent index, and each is looked at with a
    // seek or two, so the work follows the number of parents and never reads the whole table.
    // The planner is held to the parent index where it would rather scan in Id order for the sort.
    const QString byParent = parentIndex ? QStringLiteral(" indexed by idx_Info_Oid") : QString();
    QString columns = QStringLiteral(" select i.Id, i.Oid, i.Title,"
                                     " exists (select 1 from Info c where c.Oid = i.Id and c.Id <> i.Id) as Children");
    if (!fields.isEmpty()) {
        QStringList qualified;
        for (const QString &f : fields.split(QLatin1Char(','), Qt::SkipEmptyParts))
            qualified << QStringLiteral("i.[") + f.trimmed() + QLatin1Char(']');
        columns = QStringLiteral(" select ") + qualified.join(QStringLiteral(", "));
    }
    return QStringLiteral("with recursive p(v) as (select min(Oid) from Info"
                          " union all select (select min(Oid) from Info where Oid > p.v) from p where p.v is not null)")
           + columns + QStringLiteral(" from Info i where i.Oid is null or i.Oid = 0 union all")
           + columns + QStringLiteral(" from p cross join Info i") + byParent
           + QStringLiteral(" on i.Oid = p.v and i.Id = p.v where p.v <> 0 union all")
           + columns
           + QStringLiteral(" from p cross join Info i") + byParent
           + QStringLiteral(" on i.Oid = p.v where p.v <> 0 and not exists (select 1 from Info x where x.Id = p.v)"
                            " order by 1");
}

namespace {

// Steps a listing statement to its end, handing each row on; answers the number of rows.
int stepListing(SqlConnection &con, sqlite3_stmt *st, const std::function<void(sqlite3_stmt *)> &row)
{
    int count = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        row(st);
        ++count;
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        con.ThrowError(rc);
    return count;
}

} // namespace

int ListChildEntries(SqlConnection &con, qint64 parent, bool withChildFlag,
                     const std::function<void(qint64 id, const char *title, int titleBytes, bool hasChildren)> &row)
{
    const auto emitRow = [&](sqlite3_stmt *st) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        row(sqlite3_column_int64(st, 0), text, sqlite3_column_bytes(st, 1), withChildFlag && sqlite3_column_int(st, 2) != 0);
    };
    if (!withChildFlag || !HasParentIndex(con))
        return stepListing(con, con.Cached(ChildListingSql(withChildFlag), {QVariant(parent)}), emitRow);

    // Which entries of the level have children comes from a walk over the parent index between
    // the level's first and last Id, side by side with the level (both in Id order): a look into
    // the index for every entry would cost as much as the listing itself. Where that stretch of
    // the index holds far more entries than the level (its Ids spread over a large store), the
    // rest of the level is read with a look per entry instead.
    qint64 last = 0;
    {
        sqlite3_stmt *st = con.Cached(LastChildSql(), {QVariant(parent)});
        const int rc = sqlite3_step(st);
        last = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_reset(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            con.ThrowError(rc);
        if (rc == SQLITE_DONE)
            return 0;
    }
    sqlite3_stmt *level = con.Cached(ChildListingSql(false), {QVariant(parent)});
    sqlite3_stmt *parents = nullptr;   // the walk over the parent index, once the first Id is known
    qint64 named = 0;                  // the parent index's current Oid
    bool namedValid = false;
    qint64 steps = 0;
    int count = 0;
    int rc;
    const auto cleanUp = [&] {
        sqlite3_reset(level);
        if (parents)
            sqlite3_reset(parents);
    };
    while ((rc = sqlite3_step(level)) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(level, 0);
        if (!parents) {
            parents = con.Cached(ParentsInRangeSql(), {QVariant(id), QVariant(last)});
            namedValid = false;
        }
        bool kids = false;
        for (;;) {
            if (namedValid && named >= id) {
                kids = named == id;
                break;
            }
            if (++steps > 4 * qint64(count) + 64) {
                // Too far apart: the rest of the level with a look per entry.
                cleanUp();
                sqlite3_stmt *rest = con.Cached(ChildListingAfterSql(), {QVariant(parent), QVariant(id - 1)});
                return count + stepListing(con, rest, emitRow);
            }
            const int prc = sqlite3_step(parents);
            if (prc == SQLITE_ROW) {
                named = sqlite3_column_int64(parents, 0);
                namedValid = true;
            } else if (prc == SQLITE_DONE) {
                named = last + 1;   // nothing further names a parent in the level's stretch
                namedValid = true;
            } else {
                cleanUp();
                con.ThrowError(prc);
            }
        }
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(level, 1));
        row(id, text, sqlite3_column_bytes(level, 1), kids);
        ++count;
    }
    cleanUp();
    if (rc != SQLITE_DONE)
        con.ThrowError(rc);
    return count;
}

void Tdbm::DBOpen()
{
    AccDatei = ResolvePath(QStringLiteral("info.mdb"), QString());
    ReadOnly = false;
    OpenNotice.clear();
    // Working copies of a creation or compaction that was cut short are of no use.
    RemoveStoreLeftovers(AccDatei);
    const QFileInfo fi(AccDatei);
    // A 0-byte file is what a creation cut short used to leave: it holds nothing and is
    // replaced. A file with content that is not ours is never touched.
    const bool create = !fi.exists() || fi.size() == 0;
    if (!create) {
        const QString foreign = ForeignDatabaseKind(AccDatei);
        if (!foreign.isEmpty())
            throw DbError(QStringLiteral("Die Datei \"%1\" ist %2. Sie wird nicht verändert.")
                              .arg(MessagePath(AccDatei), foreign));
    }

    aInfo->Close();
    aInfoList->Close();
    aIni->Close();
    ADOLib->DBCom = VarForm ? VarForm->DBCom : TVarForm().DBCom;
    if (create) {
        const QString folder = fi.absolutePath();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw DbError(QStringLiteral("Der Datenordner \"%1\" kann nicht angelegt werden.")
                              .arg(MessagePath(folder)));
        CreateStoreAtomically(AccDatei, [this](const QString &temp) {
            try {
                prepareStore(temp);
            } catch (...) {
                closeStore();
                throw;
            }
            closeStore();
        });
    }
    prepareStore(AccDatei);
    ReadOnly = ADOConnection1->ReadOnly();
    if (ReadOnly) {
        OpenNotice = ReadOnlyNotice(*ADOConnection1);
        // Entries that are missing need more than a line in the status bar.
        if (ADOConnection1->ReadOnlyLog() == SqlConnection::LogState::Unread)
            ShowMessageBox(OpenNotice, MsgType::Warning, mbOK);
    }
    if (AfterOpen)
        AfterOpen();
}

void Tdbm::closeStore()
{
    aInfo->Close();
    aInfoList->Close();
    aIni->Close();
    ADOConnection1->Close();
}

void Tdbm::prepareStore(const QString &file)
{
    ADOLib->ADOOpen(ADOConnection1.get(), file, QString(), QString(), QString());
    if (ADOConnection1->ReadOnly()) {
        // Nothing can be added to a store that may not be written; it is read as it is.
        ADOLib->QueryOpen(aInfo.get(), QStringLiteral("select * from Info where Id = 1"), QStringLiteral("*"));
        return;
    }
    ADOLib->CreateAllTables(QString());
    ensureDeclaredColumns();
    ensureDeclaredKeys();
    AddInfoIndexes(*ADOConnection1);
    StoreKeyValue(aIni.get(), QStringLiteral("DBVersion"), QStringLiteral("1"), false);
    // Empty or not is one row's question; counting would read the whole table.
    if (!hasRows(*ADOConnection1, QStringLiteral("select 1 from Info limit 1"))) {
        ADOLib->QueryOpen(aInfo.get(), QStringLiteral("select * from Info"), QStringLiteral("*"));
        static const char *const seed[] = {"Home", "ToDo", "Infos", "Diverses", "Dokumente",
                                           "Geschäft", "Privat", "Reserve", "Internet"};
        for (int i = 0; i < 9; ++i)
            AddSeedEntry(i + 1, QString::fromUtf8(seed[i]));
    }
    ADOLib->QueryOpen(aInfo.get(), QStringLiteral("select * from Info where Id = 1"), QStringLiteral("*"));
    if (aInfo->IsEmpty())
        AddSeedEntry(1, QStringLiteral("Home"));
}

QString ReadOnlyNotice(const SqlConnection &con)
{
    const QString file = con.FileName();
    QString notice = con.ReadOnlyFolder()
                         ? QStringLiteral("Der Datenordner \"%1\" ist schreibgeschützt; die Datenbank ist nur zum Lesen "
                                          "geöffnet, Änderungen können nicht gespeichert werden.")
                               .arg(MessagePath(QFileInfo(file).absolutePath()))
                         : QStringLiteral("Die Datenbank \"%1\" ist schreibgeschützt und nur zum Lesen geöffnet; "
                                          "Änderungen können nicht gespeichert werden.")
                               .arg(MessagePath(file));
    const QString log = QFileInfo(file).fileName() + QStringLiteral("-wal");
    if (con.ReadOnlyLog() == SqlConnection::LogState::Read)
        notice += QStringLiteral(" Die letzten Einträge stehen noch im Protokoll \"%1\" und werden mit angezeigt.").arg(log);
    else if (con.ReadOnlyLog() == SqlConnection::LogState::Unread)
        notice += QStringLiteral(" Die letzten Einträge stehen noch im Protokoll \"%1\", das nicht gelesen werden "
                                 "kann; sie fehlen hier. Machen Sie Datenordner und Datenbank wieder beschreibbar und "
                                 "starten Sie Merilo neu, dann werden sie übernommen.")
                      .arg(log);
    return notice;
}

void Tdbm::ensureDeclaredColumns()
{
    QStringList tables, problems;
    ReadSection(ADOLib->DBCom, tables, QStringLiteral("Tables"), true, false);
    const QStringList existing = ADOConnection1->TableNames();
    static const QRegularExpression firstToken(QStringLiteral("^\\s*(\"(?:[^\"]|\"\")*\"|\\[[^\\]]*\\]|\\S+)"));
    static const QRegularExpression notNull(QStringLiteral("\\s+not\\s+null\\b"), QRegularExpression::CaseInsensitiveOption);
    for (const QString &entry : tables) {
        const QString tab = entry.trimmed();
        if (tab.isEmpty() || !existing.contains(tab, Qt::CaseInsensitive))
            continue;
        const QStringList have = ADOConnection1->FieldNames(tab);
        QStringList lines;
        ReadSection(ADOLib->DBCom, lines, tab, true, false);
        // The columns as the table's create statement declares them, in the engine's types.
        const QString create = SqlText::MapColumnTypes(ADOLib->getCreateTable(tab, lines));
        const int open = create.indexOf(QLatin1Char('('));
        const int close = open < 0 ? -1 : SqlText::MatchParen(create, open);
        if (close < 0)
            continue;
        for (QString def : SqlText::SplitTopLevel(create.mid(open + 1, close - open - 2))) {
            def = def.trimmed();
            const QString column = SqlText::Unquote(firstToken.match(def).captured(1));
            if (column.isEmpty() || have.contains(column, Qt::CaseInsensitive))
                continue;
            // The rows already there have no value for it: "not null" could not be added.
            def.remove(notNull);
            try {
                ADOConnection1->Execute(QStringLiteral("alter table %1 add column %2").arg(SqlText::Quote(tab), def));
            } catch (const DbError &e) {
                problems << QStringLiteral("Der Tabelle \"%1\" fehlt die Spalte \"%2\"; sie kann nicht angelegt werden, "
                                           "und was in ihr stehen sollte, kann nicht gespeichert werden. (%3)")
                                .arg(tab, column, e.message());
            }
        }
    }
    if (!problems.isEmpty())
        ShowMessageBox(QStringLiteral("In der Datenbank \"%1\":/n").arg(MessagePath(AccDatei)) + problems.join(QStringLiteral("/n")),
                       MsgType::Warning, mbOK);
}

void Tdbm::ensureDeclaredKeys()
{
    QStringList tables, problems;
    ReadSection(ADOLib->DBCom, tables, QStringLiteral("Tables"), true, false);
    const QStringList existing = ADOConnection1->TableNames();
    for (const QString &entry : tables) {
        const QString tab = entry.trimmed();
        if (tab.isEmpty() || !existing.contains(tab, Qt::CaseInsensitive))
            continue;
        QStringList indexes;
        ReadSection(ADOLib->DBCom, indexes, QStringLiteral("idx_") + tab, true, false);
        for (const QString &line : indexes) {
            if (TokenAt(line, QStringLiteral(","), 2).trimmed() != QLatin1String("p"))
                continue;
            StatementPtr st = ADOConnection1->Prepare(
                QStringLiteral("select count(*) from pragma_table_info(?) where pk > 0"), {tab});
            if (sqlite3_step(st.get()) == SQLITE_ROW && sqlite3_column_int(st.get(), 0) > 0)
                continue;
            st.reset();
            try {
                ADOLib->ADOExec(ADOLib->getCreateIndex(tab, line), QString());
            } catch (const DbError &e) {
                problems << QStringLiteral("Der Tabelle \"%1\" fehlt ihr Schlüssel; er kann nicht angelegt werden, "
                                           "weil Zeilen ihn nicht zulassen (doppelte oder leere Werte). (%2)")
                                .arg(tab, e.message());
            }
        }
    }
    if (!problems.isEmpty())
        ShowMessageBox(QStringLiteral("In der Datenbank \"%1\":/n").arg(MessagePath(AccDatei)) + problems.join(QStringLiteral("/n"))
                           + QStringLiteral("/nDie Einträge bleiben, wie sie sind. Bereinigen Sie die doppelten "
                                            "Zeilen, damit der Schlüssel beim nächsten Start angelegt wird."),
                       MsgType::Warning, mbOK);
}

void Tdbm::AddSeedEntry(int id, const QString &name)
{
    aInfo->Append();
    aInfo->FieldByName(QStringLiteral("Id"))->SetAsInteger(id);
    const QString title = (id > 0 && id < 10) ? QStringLiteral("0") + QString::number(id) + QLatin1Char(' ') + name : name;
    aInfo->FieldByName(QStringLiteral("Title"))->SetAsString(title);
    aInfo->Post();
}

void Tdbm::aInfoNewRecord(DataSet &ds)
{
    ds.FieldByName(QStringLiteral("Oid"))->SetAsInteger(0);
}

namespace {

// Whether an entry has this Id. Asked on every post of a new entry (imports post thousands),
// so the answer comes from a statement the connection keeps prepared.
bool idTaken(qint64 id)
{
    if (!ADOLib->ADOCon)
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank"));
    return hasRows(*ADOLib->ADOCon, QStringLiteral("select 1 from Info where Id=?"), {id});
}

} // namespace

void Tdbm::aInfoBeforePost(DataSet &ds)
{
    if (ds.FieldByName(QStringLiteral("Title"))->AsString().trimmed().isEmpty())
        throw DbError(QStringLiteral("Titel fehlt!"));
    // whole seconds, as the database keeps them
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    ds.FieldByName(QStringLiteral("DateMut"))->SetAsDateTime(now);
    Field *oid = ds.FieldByName(QStringLiteral("Oid"));
    if (oid->AsString().isEmpty())
        oid->SetAsInteger(0);
    Field *id = ds.FieldByName(QStringLiteral("Id"));
    qint64 n = id->IsNull() ? 0 : id->AsLargeInt();
    if (ds.State() == DataSetState::Insert) {
        ds.FieldByName(QStringLiteral("Date"))->SetAsDateTime(now);
        if (n != 0 && idTaken(n))
            n = 0;
    }
    if (n == 0) {
        n = ADOLib->getMaxId(QStringLiteral("Info"), QStringLiteral("Id"), 1);
        // Past the highest Id an entry can have, the lowest free one is taken instead.
        if (n > kMaxEntryId || n < 1)
            n = ADOLib->getFreeId(QStringLiteral("Info"), QStringLiteral("Id"), kMaxEntryId);
        if (n < 1)
            throw DbError(QStringLiteral("Es ist keine Id mehr frei: alle Nummern von 1 bis %1 sind vergeben.").arg(kMaxEntryId));
        id->SetValue(n);
    }
    // No entry below itself, whichever dataset over the entries posts it.
    if (ADOLib && ADOLib->ADOCon)
        CheckEntryRules(ds, *ADOLib->ADOCon, false);
}

bool ParseEntryId(const QString &text, qint64 &id, QString &error)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n < 1 || n > kMaxEntryId) {
        error = QStringLiteral("Die Id muss eine ganze Zahl von 1 bis %1 sein.").arg(kMaxEntryId);
        return false;
    }
    id = n;
    return true;
}

bool StoreKeyValue(DataSet *table, const QString &key, const QString &value, bool deleteIfEmpty)
{
    if (!table)
        return false;
    try {
        if (!table->Active())
            table->Open();
    } catch (const DbError &) {
        return false;
    }
    if (table->FieldCount() < 2)
        return false;
    Field *keyField = table->FieldAt(0);
    Field *valueField = table->FieldAt(1);
    // Whole-value match ignoring case, as the key column is looked up everywhere.
    if (table->Locate(keyField->FieldName(), key, loCaseInsensitive)) {
        if (deleteIfEmpty && value.isEmpty()) {
            table->Delete();
        } else if (valueField->AsString() != value) {
            table->Edit();
            valueField->SetAsString(value);
            table->Post();
        }
    } else if (!(deleteIfEmpty && value.isEmpty())) {
        table->Append();
        keyField->SetAsString(key);
        valueField->SetAsString(value);
        table->Post();
    }
    return true;
}
