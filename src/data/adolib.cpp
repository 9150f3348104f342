/*
 * Wraps one database connection and a default query. Statements are adapted to a SQL dialect and
 * then run. The dialect comes from the connection text in ADOOpen, and CreaEngMap then fills a map
 * of name=value lines with type names and quote characters; FieldStart and FieldEnd, used to quote
 * every table and field name, are only filled at that point, so ADOOpen should come before
 * statements that build names. Statements pass through Prepare, which applies the SqlChg rules and
 * logging. The schema text DBCom is read by [section] to create missing tables and indexes. TMyAdo
 * keeps one state per dataset name and reopens a dataset after an inserted record is posted.
 */
#include "data/adolib.h"

#include "common/program.h"
#include "common/messages.h"
#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/error.h"

#include <QFileInfo>
#include <QStringBuilder>
#include <sqlite3.h>

// Starts as null; nothing in this file assigns it.
TADOLib *ADOLib = nullptr;

namespace {
// Static instance behind MyAdo, so the change capture exists before any code runs and needs no
// creation.
TMyAdo s_myAdo;

const QString kCrLf = QStringLiteral("\r\n");

// Finds the first line whose text before its first '=' equals name, ignoring case, so "engine"
// finds "Engine=SQL". Lines without '=' never match; -1 means no match.
int nameValueIndex(const QStringList &lines, const QString &name)
{
    for (int i = 0; i < lines.size(); ++i) {
        const int eq = lines[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(lines[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
} // namespace

TMyAdo *MyAdo = &s_myAdo;

// Collects the lines below the first line starting with "[name]" (case ignored), up to the next
// line starting with '['. A later section of the same name is never read. The result is true when
// the header exists, even if the section is empty. With clear false the lines are appended to
// target.
bool ReadSection(const QStringList &source, QStringList &target, const QString &name, bool clear, bool keepBlank)
{
    if (clear)
        target.clear();
    const QString header = QLatin1Char('[') + name + QLatin1Char(']');
    bool inside = false;
    bool found = false;
    for (const QString &line : source) {
        if (inside) {
            if (line.startsWith(QLatin1Char('[')))
                break;
            if (!keepBlank && line.trimmed().isEmpty())
                continue;
            target << line;
        } else if (line.startsWith(header, Qt::CaseInsensitive)) {
            inside = true;
            found = true;
        }
    }
    return found;
}

// The default query is created here and lives as long as the library object.
TADOLib::TADOLib() : ADOQuery(std::make_unique<SqlQuery>())
{
    ADOQuery->Name = QStringLiteral("ADOQuery");
}

TADOLib::~TADOLib() = default;

// ---------------------------------------------------------------------------------------------
// Engine map

QString TADOLib::EngValue(const QString &name) const
{
    const int i = nameValueIndex(EngMap, name);
    // The value is everything after the first '=', so a value may itself contain '=', as CreateOpt
    // does; a missing name reads as an empty string.
    return i < 0 ? QString() : EngMap[i].mid(EngMap[i].indexOf(QLatin1Char('=')) + 1);
}

bool TADOLib::HasEngValue(const QString &name) const
{
    return nameValueIndex(EngMap, name) >= 0;
}

void TADOLib::SetEngValue(const QString &name, const QString &value)
{
    const int i = nameValueIndex(EngMap, name);
    // An existing entry is replaced as a whole line, taking the new spelling of the name as well.
    const QString line = name + QLatin1Char('=') + value;
    if (i < 0)
        EngMap << line;
    else
        EngMap[i] = line;
}

void TADOLib::CreaEngMap(const QString &engine)
{
    // "*" reuses the current dialect. The map is cleared only when the engine is empty or differs
    // from the stored one.
    const QString eng = engine == QLatin1String("*") ? SQLDialect : engine;
    if (eng.isEmpty() || eng != EngValue(QStringLiteral("Engine")))
        EngMap.clear();   // an unchanged engine keeps entries that others added
    SQLDialect = eng;
    SetEngValue(QStringLiteral("Engine"), eng);
    struct Entry { const char *name, *acc, *sql, *fbd, *mysql; };
    // One row per map name with the replacement for each dialect; null leaves that name out of the
    // map, so the type is written as in the schema. Example: under "Acc", float becomes double and
    // names are quoted with [ and ].
    static const Entry entries[] = {
        {"autoinc", "autoincrement", nullptr, nullptr, "int(11) auto_increment"},
        {"blob", "image", "image", "image", nullptr},
        {"image", nullptr, nullptr, nullptr, "blob"},
        {"float", "double", nullptr, nullptr, nullptr},
        {"double", nullptr, "float", "float", nullptr},
        {"memo", nullptr, "text", "varchar(32000)", "text"},
        {"date", nullptr, "datetime", nullptr, nullptr},
        {"datetime", nullptr, nullptr, "timestamp", nullptr},
        {"logical", nullptr, nullptr, nullptr, "tinyint(1)"},
        {"FieldStart", "[", "\"", "\"", "`"},
        {"FieldEnd", "]", "\"", "\"", "`"},
        {"CreateOpt", nullptr, nullptr, nullptr, "ENGINE=MyISAM DEFAULT CHARSET=latin1 COLLATE=latin1_german1_ci"},
    };
    for (const Entry &e : entries) {
        // A dialect other than the four gets only the Engine line, which leaves FieldStart and
        // FieldEnd empty and names unquoted.
        const char *v = eng == QLatin1String("Acc") ? e.acc
                        : eng == QLatin1String("SQL") ? e.sql
                        : eng == QLatin1String("FBD") ? e.fbd
                        : eng == QLatin1String("MySQL") ? e.mysql
                                                        : nullptr;
        if (v)
            SetEngValue(QString::fromLatin1(e.name), QString::fromLatin1(v));
    }
    FieldStart = EngValue(QStringLiteral("FieldStart"));
    FieldEnd = EngValue(QStringLiteral("FieldEnd"));
}

// ---------------------------------------------------------------------------------------------
// Connection

bool TADOLib::ADOOpen(SqlConnection *ADO, const QString &conStr, const QString &DB, const QString &Usr, const QString &Pw)
{
    if (!ADO)
        return false;
    QString cs = conStr;
    // Runs on success and on a failed open alike. It binds the default query to the connection and
    // takes the dialect from the connection text; checks made later override earlier ones, and
    // "SQL" is the default. Example: a text naming both a driver ending in "*.mdb" and nothing
    // else known gives "Acc".
    auto finish = [this, ADO, &cs] {
        ADOCon = ADO;
        ADOQuery->Close();
        ADOQuery->Connection = ADO;
        if (cs.isEmpty())
            cs = ADO->ConnectionString;
        QString dialect = QStringLiteral("SQL");
        if (cs.contains(QLatin1String("MySQL")))
            dialect = QStringLiteral("MySQL");
        if (cs.contains(QLatin1String("Microsoft Access")))
            dialect = QStringLiteral("Acc");
        if (cs.contains(QLatin1String("*.mdb")))
            dialect = QStringLiteral("Acc");
        if (cs.contains(QLatin1String("Firebird")))
            dialect = QStringLiteral("FBD");
        if (cs.contains(QLatin1String("InterBase")))
            dialect = QStringLiteral("FBD");
        SQLDialect = dialect;
        CreaEngMap(QStringLiteral("*"));
    };
    // An empty conStr leaves the connection as it is, without closing or reopening it, and the
    // dialect is read from its existing connection string.
    if (!cs.isEmpty()) {
        ADO->Close();
        // A bare file path ending in ".mdb" and holding no ';' is wrapped into a full driver
        // string.
        if (!cs.contains(QLatin1Char(';')) && cs.endsWith(QLatin1String(".mdb")))
            cs = QStringLiteral("DRIVER=Microsoft Access Driver (*.mdb); DBQ=") + cs + QLatin1Char(';');
        // The exclusive flag is appended with a separating ';' only when the text does not already
        // end in one.
        if (Exclusive)
            cs += (cs.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";")) + QStringLiteral("Exclusive=1;");
        ConStr = cs;
        ADO->ConnectionString = cs;
        ADO->DefaultDatabase = DB;
        try {
            if (!Usr.isEmpty() || !Pw.isEmpty())
                ADO->Open(Usr, Pw);
            else
                ADO->Open();
        } catch (const DbError &) {
            // The dialect follows the connection text even when the engine cannot be reached.
            finish();
            // The error still reaches the caller, but ADOCon and the dialect are already set.
            throw;
        }
    }
    const bool connected = ADO->Connected();
    finish();
    return connected;
}

// ---------------------------------------------------------------------------------------------
// Statements

QString TADOLib::getSql(const QString &sql)
{
    QString s = sql;
    // Each rule is an "old=new" line; lines with no '=' or with nothing before it are skipped.
    // Rules apply in list order, case-sensitively, each one to the output of the previous one, so
    // a later rule also sees text an earlier one inserted.
    for (const QString &line : SqlChg) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        s.replace(line.left(eq), line.mid(eq + 1), Qt::CaseSensitive);
    }
    return s;
}

QString TADOLib::Prepare(QString sql, const QString &Eng)
{
    // An empty Eng sends the statement unchanged, skipping the SqlChg rules.
    if (!Eng.isEmpty())   // "*" is the current dialect: translation as for any other engine
        sql = getSql(sql);
    // Logging takes the translated text. Log 1 shows it as a message of kind "i", Log 2 appends it
    // with CR LF to log.txt, and any other value logs nothing.
    if (Log == 1)
        MessageByKind(sql, QStringLiteral("i"));
    else if (Log == 2)
        SaveTextToFile((sql + kCrLf).toUtf8(), ResolvePath(QStringLiteral("log.txt"), QString()), true);
    return sql;
}

int TADOLib::ADOExec(SqlConnection *ADO, const QString &sql, const QString &Eng)
{
    // A blank statement counts as done with result 0, while a missing or closed connection gives
    // -1.
    if (sql.trimmed().isEmpty())
        return 0;
    if (!ADO || !ADO->Connected())
        return -1;
    QString s = sql;
    if (!s.contains(QLatin1Char(' '))) {
        // A word alone names a section of the schema text that holds the statement.
        QStringList lines;
        ReadSection(DBCom, lines, s, true, true);
        s = lines.join(kCrLf).trimmed();
        // A missing or empty section runs nothing and returns 0.
        if (s.isEmpty())
            return 0;
    }
    s = Prepare(s, Eng);
    return ADO->Execute(s);
}

int TADOLib::ADOExec(const QString &sql, const QString &Eng)
{
    return ADOExec(ADOCon, sql, Eng);
}

int TADOLib::ADOExec(const QStringList &sql, const QString &Eng)
{
    int sum = 0;
    // The results are added up, so a -1 from a closed connection lowers the sum.
    for (const QString &line : sql)
        sum += ADOExec(ADOCon, line, Eng);
    return sum;
}

bool TADOLib::QueryOpen(SqlQuery *query, const QString &sql, const QString &Eng)
{
    if (!query)
        return false;
    query->Close();
    const QString s = Prepare(sql, Eng);
    // A query already bound to a connection keeps it; only an unbound query takes the library's
    // connection.
    if (!query->Connection)
        query->Connection = ADOCon;
    query->SetSQL(s);
    query->Open();
    return query->Active();
}

bool TADOLib::QueryOpen(const QString &sql, const QString &Eng)
{
    return QueryOpen(ADOQuery.get(), sql, Eng);
}

QString TADOLib::ScalarQuery(const QString &sql)
{
    ADOQuery->Close();
    if (!ADOCon)
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank"));
    // One value: read it straight from the engine instead of buffering a dataset for it.
    sqlite3_stmt *st = ADOCon->Cached(sql);
    const int rc = sqlite3_step(st);
    QString value;
    // Only the first column of the first row is read; no row, no column or a NULL value gives an
    // empty string.
    if (rc == SQLITE_ROW && sqlite3_column_count(st) > 0 && sqlite3_column_type(st, 0) != SQLITE_NULL)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    // The statement is reset before any error is raised, so the cached statement can be stepped
    // again on its next use.
    sqlite3_reset(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        ADOCon->ThrowError(rc);
    return value;
}

qint64 TADOLib::getMaxId(const QString &Tab, const QString &Field, int inc)
{
    // asked before every new entry is stored: the text is put together in one allocation
    const QString v = ScalarQuery(u"select max(" % FieldStart % Field % FieldEnd % u") as Idx from " % FieldStart % Tab % FieldEnd);
    return v.toLongLong() + inc;   // an empty table reads as 0; 64 bits never wrap here
}

qint64 TADOLib::getFreeId(const QString &Tab, const QString &Field, qint64 limit)
{
    const QString F = FieldStart + Field + FieldEnd, T = FieldStart + Tab + FieldEnd;
    // Gives 1 when no row holds 1. Otherwise it gives one more than the smallest value from 1 to
    // below limit whose successor is missing. Example: values 1, 2, 3, 5 give 4. With limit 4 and
    // values 1 to 4 no such value exists, the inner minimum is NULL, and the result is 0.
    const QString v = ScalarQuery(
        u"select case when not exists (select 1 from " % T % u" where " % F % u" = 1) then 1 else "
        u"(select min(a." % F % u") + 1 from " % T % u" a where a." % F % u" >= 1 and a." % F % u" < " % QString::number(limit)
        % u" and not exists (select 1 from " % T % u" b where b." % F % u" = a." % F % u" + 1)) end");
    return v.toLongLong();
}

int TADOLib::getRecCt(const QString &Tab)
{
    // Reads the count as text through ScalarQuery and converts it with TextToInt.
    return TextToInt(ScalarQuery(QStringLiteral("select count(*) as Ct from ") + FieldStart + Tab + FieldEnd));
}

QString TADOLib::GetTableNames()
{
    QString out;
    if (ADOCon)
        for (const QString &t : ADOCon->TableNames())
            out += t + QLatin1Char(',');
    return out;
}

QString TADOLib::GetFieldNames(const QString &Tab)
{
    QString out;
    if (ADOCon)
        for (const QString &f : ADOCon->FieldNames(Tab))
            out += f + QLatin1Char(',');
    return out;
}

// ---------------------------------------------------------------------------------------------
// Schema text

bool TADOLib::CreateAllTables(const QString &Tabs)
{
    if (!ADOCon || !ADOCon->Connected())
        return false;
    const QStringList existing = ADOCon->TableNames();
    QStringList list;
    // An empty Tabs takes the list from the [Tables] section, skipping blank lines; otherwise it
    // is a comma-separated list.
    if (Tabs.isEmpty())
        ReadSection(DBCom, list, QStringLiteral("Tables"), true, false);
    else
        list = Tabs.split(QLatin1Char(','));
    bool created = false;
    for (const QString &entry : list) {
        const QString tab = entry.trimmed();
        // Whole names only: "Info" is missing even when "InfoCat" exists.
        if (tab.isEmpty() || existing.contains(tab, Qt::CaseInsensitive))
            continue;
        // The field lines come from the section named like the table and go into the member sTemp,
        // which keeps them after the call.
        ReadSection(DBCom, sTemp, tab, true, false);
        // The generated text always contains blanks, so ADOExec runs it as a statement and never
        // takes it for a section name; the empty Eng skips the SqlChg rules.
        ADOExec(getCreateTable(tab, sTemp), QString());
        QStringList indexes;
        // Index lines come from the section "idx_" plus the table name; a line getCreateIndex
        // cannot build gives an empty string, which ADOExec skips.
        ReadSection(DBCom, indexes, QStringLiteral("idx_") + tab, true, false);
        for (const QString &line : indexes)
            ADOExec(getCreateIndex(tab, line), QString());
        // Only the attempt is recorded: the results of ADOExec are not checked.
        created = true;
    }
    return created;
}

QString TADOLib::getCreateTable(const QString &tab, const QStringList &fl)
{
    QString s = QStringLiteral("create table ") + tab + QStringLiteral(" (");
    bool first = true;
    for (const QString &raw : fl) {
        QString line = raw;
        // Everything from "//" on is a comment and is cut before the line is split.
        const int comment = line.indexOf(QLatin1String("//"));
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        QStringList tok = line.split(QLatin1Char(','));
        // A line has the form [position,]name,type[,size[,extra]]; an empty or all-digit first
        // token is the position and is dropped.
        if (tok.first().isEmpty() || IsDigits(tok.first()))
            tok.removeFirst();   // a leading position number
        const QString name = tok.value(0);
        QString type = tok.value(1);
        QString size, extra;
        // A type that already holds its size, such as "varchar(40)", takes the third token as the
        // extra part instead of a size.
        if (type.contains(QLatin1Char('('))) {
            extra = tok.value(2);
        } else {
            size = tok.value(2);
            extra = tok.value(3);
        }
        if (type == QLatin1String("boolean"))
            type = QStringLiteral("logical");
        // Example: "3,Note,memo" under "SQL" gives the type text, and the column reads as "Note"
        // in double quotes followed by text.
        if (HasEngValue(type))
            type = EngValue(type);
        if (!first)
            s += QLatin1Char(',');
        first = false;
        s += kCrLf + QLatin1Char(' ') + FieldStart + name + FieldEnd + QLatin1Char(' ') + type;
        if (!size.isEmpty())
            s += QLatin1Char('(') + size + QLatin1Char(')');
        if (!extra.isEmpty())
            s += QLatin1Char(' ') + extra;
    }
    s += kCrLf + QLatin1Char(')');
    if (HasEngValue(QStringLiteral("CreateOpt")))
        s += QLatin1Char(' ') + EngValue(QStringLiteral("CreateOpt"));
    // Brackets anywhere in the statement, in the table name or in extras written with brackets,
    // are turned into the dialect's quote characters; with an empty FieldStart they stay as
    // written.
    if (!FieldStart.isEmpty())
        s.replace(QLatin1Char('['), FieldStart);
    if (!FieldEnd.isEmpty())
        s.replace(QLatin1Char(']'), FieldEnd);
    return s;
}

QString TADOLib::getCreateIndex(const QString &tab, const QString &idx)
{
    QString rest = idx;
    const QString name = CutToken(rest, QStringLiteral(","));
    const QString kind = CutToken(rest, QStringLiteral(","));
    QStringList fields;
    while (!rest.isEmpty()) {
        const QString tok = CutToken(rest, QStringLiteral(",")).trimmed();
        if (tok.isEmpty())
            continue;
        const int blank = tok.indexOf(QLatin1Char(' '));
        // A field with a blank keeps the rest as a suffix outside the quotes. Example: "Date desc"
        // becomes the quoted Date followed by desc.
        fields << (blank < 0 ? FieldStart + tok + FieldEnd : FieldStart + tok.left(blank) + FieldEnd + QLatin1Char(' ') + tok.mid(blank + 1));
    }
    // The line has the form name,kind,field[,field...]; any missing part gives an empty string
    // instead of a statement.
    if (name.isEmpty() || kind.isEmpty() || tab.isEmpty() || fields.isEmpty())
        return QString();
    const QString F = QLatin1Char('(') + fields.join(QLatin1Char(',')) + QLatin1Char(')');
    const QString T = FieldStart + tab + FieldEnd;
    const QString &d = SQLDialect;
    // Kind "p" is a primary key, "i" an index and "u" a unique index. Example: "pk_Cust,p,Id" for
    // table Cust under "SQL" gives an alter table statement adding the constraint pk_Cust as a
    // primary key on Id. An unknown kind or dialect gives an empty string.
    if (d == QLatin1String("Acc") || d == QLatin1String("SQL") || d == QLatin1String("FBD") || d.isEmpty()) {
        if (kind == QLatin1String("p"))
            return d == QLatin1String("Acc")
                       ? QStringLiteral("create index ") + name + QStringLiteral(" on ") + T + QLatin1Char(' ') + F + QStringLiteral(" with primary")
                       : QStringLiteral("alter table ") + T + QStringLiteral(" add constraint ") + name + QStringLiteral(" primary key ") + F;
        if (kind == QLatin1String("i"))
            return QStringLiteral("create index ") + name + QStringLiteral(" on ") + T + QLatin1Char(' ') + F;
        if (kind == QLatin1String("u"))
            return QStringLiteral("create unique index ") + name + QStringLiteral(" on ") + T + QLatin1Char(' ') + F;
    } else if (d == QLatin1String("MySQL")) {
        if (kind == QLatin1String("p"))
            return QStringLiteral("alter table ") + T + QStringLiteral(" add primary key ") + name + QLatin1Char(' ') + F;
        if (kind == QLatin1String("i"))
            return QStringLiteral("alter table ") + T + QStringLiteral(" add index ") + name + QLatin1Char(' ') + F;
        if (kind == QLatin1String("u"))
            return QStringLiteral("alter table ") + T + QStringLiteral(" add unique index ") + name + QLatin1Char(' ') + F;
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Change capture

QString TMyAdo::State(const QString &name) const
{
    // State is kept per dataset name in Data: "1" while an inserted record waits to be posted, "0"
    // after an edit or a post.
    const int i = nameValueIndex(Data, name);
    return i < 0 ? QString() : Data[i].mid(Data[i].indexOf(QLatin1Char('=')) + 1);
}

void TMyAdo::SetState(const QString &name, const QString &value)
{
    const int i = nameValueIndex(Data, name);
    const QString line = name + QLatin1Char('=') + value;
    if (i < 0)
        Data << line;
    else
        Data[i] = line;
}

void TMyAdo::Assign(DataSet *ds)
{
    if (!ds)
        return;
    // Only empty handlers are filled, so a dataset's own handlers stay in place; the handlers hold
    // this, so the TMyAdo must outlive the dataset.
    if (!ds->AfterEdit)
        ds->AfterEdit = [this](DataSet &d) { AfterEdit(d); };
    if (!ds->AfterInsert)
        ds->AfterInsert = [this](DataSet &d) { AfterInsert(d); };
    if (!ds->AfterPost)
        ds->AfterPost = [this](DataSet &d) { AfterPost(d); };
    if (!ds->AfterRefresh)
        ds->AfterRefresh = [this](DataSet &d) { AfterRefresh(d); };
}

void TMyAdo::AfterEdit(DataSet &ds)
{
    SetState(ds.Name, QStringLiteral("0"));
}

void TMyAdo::AfterInsert(DataSet &ds)
{
    SetState(ds.Name, QStringLiteral("1"));
}

void TMyAdo::AfterPost(DataSet &ds)
{
    // Posting an edit changes nothing; only a post that follows an insert resets the state and
    // reopens the dataset.
    if (State(ds.Name) != QLatin1String("1"))
        return;
    SetState(ds.Name, QStringLiteral("0"));
    AfterRefresh(ds);
}

void TMyAdo::AfterRefresh(DataSet &ds)
{
    // A closed dataset is left alone; an open one is closed and reopened, and the bookmark taken
    // before closing brings it back to the current record.
    if (!ds.Active())
        return;
    const QByteArray mark = ds.GetBookmark();
    ds.Close();
    ds.Open();
    if (mark.isEmpty())
        return;
    try {
        ds.GotoBookmark(mark);
    } catch (const DbError &) {
        // the record is gone: stay on the first one
    }
}
