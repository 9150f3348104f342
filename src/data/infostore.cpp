#include "data/infostore.h"

#include "common/program.h"
#include "data/adolib.h"
#include "data/dbfile.h"
#include "platform/db/datasource.h"
#include "platform/db/sqldataset.h"
#include "platform/error.h"
#include "common/messages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

void Tdbm::DBOpen()
{
    AccDatei = ResolvePath(QStringLiteral("info.mdb"), QString());
    // A file that is there but not ours is never touched, let alone replaced.
    const QString foreign = ForeignDatabaseKind(AccDatei);
    if (!foreign.isEmpty())
        throw DbError(QStringLiteral("Die Datei \"%1\" ist %2. Sie wird nicht verändert.")
                          .arg(MessagePath(AccDatei), foreign));
    if (!QFileInfo::exists(AccDatei)) {
        const QString folder = QFileInfo(AccDatei).absolutePath();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw DbError(QStringLiteral("Der Datenordner \"%1\" kann nicht angelegt werden.")
                              .arg(MessagePath(folder)));
        CreateAccessDatabase(AccDatei, QString());
    }

    aInfo->Close();
    aInfoList->Close();
    aIni->Close();
    ADOLib->DBCom = VarForm ? VarForm->DBCom : TVarForm().DBCom;
    ADOLib->ADOOpen(ADOConnection1.get(), AccDatei, QString(), QString(), QString());
    ADOLib->CreateAllTables(QString());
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
    if (AfterOpen)
        AfterOpen();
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
    if (n == 0)
        id->SetAsInteger(ADOLib->getMaxId(QStringLiteral("Info"), QStringLiteral("Id"), 1));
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
