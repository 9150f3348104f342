/*
 * Reads query results from the embedded engine into dataset rows and writes edits back as insert,
 * update and delete statements on the single table the result comes from. LoadRows prepares
 * SelectText, names and types the columns from their declared types (then from first-row values),
 * reads every row, and then asks the engine for the table's key, not-null, default and trigger
 * facts. Those facts fill m_table, m_origin, m_key, m_notNull, m_engineFills and m_hasTriggers,
 * which StoreInsert, StoreUpdate and StoreDelete rely on. StreamRows reads the same statement row
 * by row into one buffer and leaves the result unchangeable. A result whose table columns come
 * from no table, or from more than one, gets an empty m_table and cleared origins, so nothing is
 * written back.
 */
#include "platform/db/sqldataset.h"

#include "platform/db/sqltext.h"
#include "platform/error.h"

#include <QRegularExpression>
#include <sqlite3.h>

FieldDef FieldDefFromDeclType(const QString &name, const QString &declType)
{
    FieldDef d;
    d.Name = name;
    const QString t = declType.trimmed().toLower();
    // Captures the base words, then an optional first and second number in parentheses:
    // "decimal(10, 2)" gives base "decimal", size 10, precision 2; "varchar(40)" gives "varchar",
    // 40, 0.
    static const QRegularExpression re(QStringLiteral("^([a-z_ ]*[a-z_])\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"));
    const auto m = re.match(t);
    const QString base = m.captured(1).trimmed();
    const int size = m.captured(2).toInt();
    const int precision = m.captured(3).toInt();
    auto is = [&base](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (base == QLatin1String(n))
                return true;
        return false;
    };
    // A sized text type keeps its length, and an "n" base becomes wide: "nvarchar(20)" is
    // ftWideString of size 20, "text(50)" is ftString of size 50. Unsized "text" falls through to
    // memo below.
    if (is({"varchar", "char", "nvarchar", "nchar", "string", "character", "varying character", "character varying", "text"}) && size > 0) {
        d.DataType = base.startsWith(QLatin1Char('n')) ? ftWideString : ftString;
        d.Size = size;
    } else if (is({"varchar", "nvarchar", "string"})) {
        d.DataType = ftString;
        d.Size = 255;
    } else if (is({"char", "nchar", "character"})) {
        d.DataType = ftString;
        d.Size = 1;
    } else if (is({"memo", "text", "longtext", "longchar", "note", "clob", "mediumtext"})) {
        d.DataType = ftMemo;
    } else if (is({"ntext"})) {
        d.DataType = ftWideMemo;
    } else if (is({"autoincrement", "counter", "autoinc", "identity"})) {
        d.DataType = ftAutoInc;
    } else if (is({"integer", "int", "long", "mediumint", "int4"})) {
        d.DataType = ftInteger;
    } else if (is({"smallint", "short", "byte", "tinyint", "int2"})) {
        // Only "tinyint(1)" counts as a boolean; any other size, or no size, stays ftSmallint.
        d.DataType = (base == QLatin1String("tinyint") && size == 1) ? ftBoolean : ftSmallint;
    } else if (is({"bigint", "int8", "largeint"})) {
        d.DataType = ftLargeint;
    } else if (is({"double", "float", "real", "single", "double precision"})) {
        d.DataType = ftFloat;
    } else if (is({"currency", "money", "smallmoney"})) {
        d.DataType = ftCurrency;
    } else if (is({"decimal", "numeric"})) {
        // Size takes the second number and Precision the first: "decimal(10,2)" gives Size 2,
        // Precision 10.
        d.DataType = ftBCD;
        d.Size = precision;
        d.Precision = size;
    } else if (is({"logical", "boolean", "bit", "yesno", "bool"})) {
        d.DataType = ftBoolean;
    } else if (is({"datetime", "smalldatetime"})) {
        d.DataType = ftDateTime;
    } else if (is({"timestamp"})) {
        d.DataType = ftTimeStamp;
    } else if (is({"date"})) {
        d.DataType = ftDate;
    } else if (is({"time"})) {
        d.DataType = ftTime;
    } else if (is({"image", "blob", "longbinary", "oleobject", "general", "binary", "varbinary", "longblob", "mediumblob"})) {
        d.DataType = ftBlob;
    } else if (t.contains(QLatin1String("int"))) {   // the engine's own affinity rules
        d.DataType = ftInteger;
    } else if (t.contains(QLatin1String("char")) || t.contains(QLatin1String("clob")) || t.contains(QLatin1String("text"))) {
        d.DataType = ftMemo;
    } else if (t.contains(QLatin1String("blob"))) {
        d.DataType = ftBlob;
    } else if (t.contains(QLatin1String("real")) || t.contains(QLatin1String("floa")) || t.contains(QLatin1String("doub"))) {
        d.DataType = ftFloat;
    } else {
        d.DataType = ftUnknown;
    }
    return d;
}

namespace {

// Value of exactly n decimal digits, or -1 if any of them is not a digit; n = 0 gives 0.
inline int digits(const char *s, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// "yyyy-MM-dd[ HH:mm[:ss]]" as the engine stores dates; false for anything else.
bool parseIsoDate(const char *s, int n, QDate &date, QTime &time)
{
    // Needs at least ten characters with dashes at positions 4 and 7 before any digit is read.
    if (n < 10 || s[4] != '-' || s[7] != '-')
        return false;
    const int y = digits(s, 4), mo = digits(s + 5, 2), d = digits(s + 8, 2);
    if (y < 0 || mo < 0 || d < 0)
        return false;
    date = QDate(y, mo, d);
    time = QTime(0, 0);
    // The time part is read only with a space or "T" at index 10, a colon at 13 and at least 16
    // characters; seconds are read only when the text reaches 19 characters with a colon at 16,
    // else they are 0.
    if (n >= 16 && (s[10] == ' ' || s[10] == 'T') && s[13] == ':') {
        const int h = digits(s + 11, 2), mi = digits(s + 14, 2);
        const int sec = n >= 19 && s[16] == ':' ? digits(s + 17, 2) : 0;
        if (h < 0 || mi < 0 || sec < 0)
            return false;
        time = QTime(h, mi, sec);
    }
    // Digits that form an impossible date, such as month 13, still fail here through QDate's and
    // QTime's own checks.
    return date.isValid() && time.isValid();
}

// Turns one column of the current row into the value type the field was declared with; SQL NULL is
// always an invalid QVariant, whatever the declared type.
QVariant readColumn(sqlite3_stmt *st, int col, FieldType type)
{
    const int kind = sqlite3_column_type(st, col);
    if (kind == SQLITE_NULL)
        return QVariant();
    switch (type) {
    case ftString: case ftWideString: case ftFixedChar: case ftMemo: case ftWideMemo: case ftFmtMemo:
    case ftUnknown: {
        // An untyped column keeps the engine's own storage class instead of being read as text.
        if (type == ftUnknown && kind == SQLITE_INTEGER)
            return qlonglong(sqlite3_column_int64(st, col));
        if (type == ftUnknown && kind == SQLITE_FLOAT)
            return sqlite3_column_double(st, col);
        if (type == ftUnknown && kind == SQLITE_BLOB)
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, col)), sqlite3_column_bytes(st, col));
        const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
        return QString::fromUtf8(t, sqlite3_column_bytes(st, col));
    }
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        if (kind == SQLITE_INTEGER)
            return qlonglong(sqlite3_column_int64(st, col));
        break;
    case ftFloat: case ftCurrency: case ftBCD:
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return sqlite3_column_double(st, col);
        break;
    case ftBoolean:
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return sqlite3_column_double(st, col) != 0;
        break;
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        if (kind == SQLITE_TEXT) {
            QDate d;
            QTime t;
            const char *s = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
            if (parseIsoDate(s, sqlite3_column_bytes(st, col), d, t)) {
                // Only ftDate yields a QDate; time, date-time and time stamp fields all get a
                // QDateTime holding the parsed date.
                if (type == ftDate)
                    return d;
                return QDateTime(d, t);
            }
        }
        break;
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, col)), sqlite3_column_bytes(st, col));
    }
    // Stored in another form than declared: convert what we can, keep the rest as it is.
    QVariant raw;
    if (kind == SQLITE_INTEGER)
        raw = qlonglong(sqlite3_column_int64(st, col));
    else if (kind == SQLITE_FLOAT)
        raw = sqlite3_column_double(st, col);
    else if (kind == SQLITE_BLOB)
        raw = QByteArray(static_cast<const char *>(sqlite3_column_blob(st, col)), sqlite3_column_bytes(st, col));
    else
        raw = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
    QVariant out;
    // When ConvertToFieldType reports failure, the field gets the raw value as stored, with its
    // storage class.
    return ConvertToFieldType(raw, type, out) ? out : raw;
}

QString utf8(const char *s)
{
    // The engine hands back null for absent names, such as the declared type of an expression;
    // that becomes a null QString.
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

SqlConnection &SqlDataSet::Conn() const
{
    // Throws when no connection is set or it has been closed, so every method reaching the engine
    // through here fails before preparing anything.
    if (!Connection || !Connection->Connected())
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank"));
    return *Connection;
}

bool SqlDataSet::CanModify() const
{
    // A result without a single source table (m_table empty) can never be edited, whatever the
    // base class allows.
    return DataSet::CanModify() && !m_table.isEmpty();
}

QStringList SqlDataSet::KeyFields() const
{
    QStringList names;
    // Gives the table's column names, not the field names, which may carry a "_1" suffix.
    for (int k : m_key)
        names << m_origin[size_t(k)];
    return names;
}

namespace {

// Field definitions of a statement's columns (unique names), with the table and column each
// comes from; oneTable tells whether all that come from a table come from the same one.
void describeColumns(sqlite3_stmt *st, std::vector<FieldDef> &defs, std::vector<QString> &origin, QString &table, bool &oneTable)
{
    const int n = sqlite3_column_count(st);
    if (n == 0)
        throw DbError(QStringLiteral("Die Anweisung liefert keine Datenmenge"));
    table.clear();
    oneTable = true;
    origin.assign(size_t(n), QString());
    for (int i = 0; i < n; ++i) {
        QString name = utf8(sqlite3_column_name(st, i));
        // Repeated names get a counter until unique, ignoring case: "id, ID, id" become "id",
        // "ID_1", "id_2".
        for (int k = 1; std::any_of(defs.begin(), defs.end(), [&name](const FieldDef &d) { return d.Name.compare(name, Qt::CaseInsensitive) == 0; }); ++k)
            name = utf8(sqlite3_column_name(st, i)) + QLatin1Char('_') + QString::number(k);
        defs.push_back(FieldDefFromDeclType(name, utf8(sqlite3_column_decltype(st, i))));
        const QString t = utf8(sqlite3_column_table_name(st, i));
        const QString o = utf8(sqlite3_column_origin_name(st, i));
        // Only columns the engine traces to a table column get an origin; expressions keep an
        // empty one and do not affect oneTable.
        if (!t.isEmpty() && !o.isEmpty()) {
            if (table.isEmpty())
                table = t;
            else if (table.compare(t, Qt::CaseInsensitive) != 0)
                oneTable = false;
            origin[size_t(i)] = o;
        }
    }
}

// Expressions have no declared type: take it from the first value (unknown after the last
// row read: memo).
void typeFromValues(sqlite3_stmt *st, std::vector<FieldDef> &defs)
{
    for (size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].DataType != ftUnknown)
            continue;
        // With a null statement every type still unknown becomes memo; with a row, a NULL value
        // leaves it unknown for the second pass.
        switch (st ? sqlite3_column_type(st, int(i)) : SQLITE_NULL) {
        case SQLITE_INTEGER: defs[i].DataType = ftLargeint; break;
        case SQLITE_FLOAT: defs[i].DataType = ftFloat; break;
        case SQLITE_BLOB: defs[i].DataType = ftBlob; break;
        case SQLITE_TEXT: defs[i].DataType = ftMemo; break;
        default: defs[i].DataType = st ? ftUnknown : ftMemo; break;
        }
    }
}

} // namespace

int SqlDataSet::StreamRows(const std::function<void()> &begin, const std::function<void()> &eachRow)
{
    SqlConnection &c = Conn();
    // A new statement is prepared on each call; it is finalized when stmt leaves scope, after
    // EndStream.
    StatementPtr stmt = c.Prepare(SelectText(), Params);
    sqlite3_stmt *st = stmt.get();
    std::vector<FieldDef> defs;
    QString table;
    bool oneTable = true;
    describeColumns(st, defs, m_origin, table, oneTable);
    // Clearing m_table makes CanModify false for the streamed rows.
    m_table.clear();   // a streamed result is read, never changed
    m_key.clear();
    m_hasPrimaryKey = false;
    m_notNull.assign(defs.size(), false);
    // The first row is fetched before BeginStream so its values can type the expression columns
    // the buffer is built for.
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        typeFromValues(st, defs);
    typeFromValues(nullptr, defs);
    // The returned buffer is overwritten for each row before eachRow runs, so a callback sees only
    // the current row.
    QVariant *values = BeginStream(defs);
    ApplyFieldAttributes();
    const int n = int(defs.size());
    int count = 0;
    try {
        if (begin)
            begin();
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
            for (int i = 0; i < n; ++i)
                values[i] = readColumn(st, i, defs[size_t(i)].DataType);
            eachRow();
            ++count;
        }
        if (rc != SQLITE_DONE)
            c.ThrowError(rc);
    } catch (...) {
        EndStream();
        throw;
    }
    EndStream();
    return count;
}

void SqlDataSet::LoadRows(std::vector<FieldDef> &defs, std::vector<RowPtr> &rows)
{
    SqlConnection &c = Conn();
    StatementPtr stmt = c.Prepare(SelectText(), Params);
    sqlite3_stmt *st = stmt.get();
    QString table;
    bool oneTable = true;
    describeColumns(st, defs, m_origin, table, oneTable);
    const int n = int(defs.size());
    int rc;
    bool typed = false;
    // Only the first row decides the types of untyped columns; later rows are read with those
    // types.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (!typed) {
            typeFromValues(st, defs);
            typed = true;
        }
        auto row = NewRow(n);
        for (int i = 0; i < n; ++i)
            row->values[size_t(i)] = readColumn(st, i, defs[size_t(i)].DataType);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        c.ThrowError(rc);
    typeFromValues(nullptr, defs);
    // The result statement is finalized before the catalogue queries below are prepared.
    stmt.reset();

    // Updatable when every column that comes from a table comes from the same one.
    m_table = oneTable ? table : QString();
    m_key.clear();
    m_hasPrimaryKey = false;
    m_notNull.assign(size_t(n), false);
    m_engineFills.assign(size_t(n), false);
    m_hasTriggers = false;
    if (!m_table.isEmpty()) {
        StatementPtr info = c.Prepare(QStringLiteral("select name, pk, \"notnull\", dflt_value is not null, hidden, lower(type)"
                                                     " from pragma_table_xinfo(?) order by pk"), {m_table});
        std::vector<std::pair<int, QString>> pk;
        int rowAlias = -1;   // a single "integer" key column is the row number
        while (sqlite3_step(info.get()) == SQLITE_ROW) {
            const QString col = utf8(reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 0)));
            const int pkPos = sqlite3_column_int(info.get(), 1);
            const bool notNull = sqlite3_column_int(info.get(), 2) != 0;
            const bool filledByEngine = sqlite3_column_int(info.get(), 3) != 0 || sqlite3_column_int(info.get(), 4) != 0;
            const bool integerType = utf8(reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 5))) == QLatin1String("integer");
            for (int i = 0; i < n; ++i)
                if (m_origin[size_t(i)].compare(col, Qt::CaseInsensitive) == 0) {
                    m_notNull[size_t(i)] = notNull;
                    m_engineFills[size_t(i)] = filledByEngine;
                    // The engine's type is compared exactly: only a column declared "integer" is
                    // marked here, and "int" is not.
                    if (pkPos > 0 && integerType)
                        rowAlias = i;
                }
            if (pkPos > 0)
                pk.emplace_back(pkPos, col);
        }
        // Only a key of exactly one such column is filled by the engine: a key (a integer, b
        // integer) leaves both to the user.
        if (pk.size() == 1 && rowAlias >= 0)
            m_engineFills[size_t(rowAlias)] = true;
        // Triggers in the main or the temporary schema both count; with any, PlanInsert reads
        // every table column back after an insert.
        StatementPtr triggers = c.Prepare(QStringLiteral("select 1 from sqlite_master where type = 'trigger' and tbl_name = ?1 collate nocase"
                                                         " union all select 1 from sqlite_temp_master where type = 'trigger' and tbl_name = ?1 collate nocase"),
                                          {m_table});
        m_hasTriggers = sqlite3_step(triggers.get()) == SQLITE_ROW;
        bool keyComplete = !pk.empty();
        // Each key column must appear in the result: for a key (a, b) with only a selected, the
        // key is incomplete.
        for (const auto &[pos, col] : pk) {
            int found = -1;
            for (int i = 0; i < n && found < 0; ++i)
                if (m_origin[size_t(i)].compare(col, Qt::CaseInsensitive) == 0)
                    found = i;
            if (found < 0)
                keyComplete = false;
            else
                m_key.push_back(found);
        }
        m_hasPrimaryKey = keyComplete;
        // Without a complete key every table column of the result serves as key, and WhereKey then
        // picks one row by its rowid.
        if (!keyComplete) {
            m_key.clear();
            for (int i = 0; i < n; ++i)
                if (!m_origin[size_t(i)].isEmpty())
                    m_key.push_back(i);
        }
    }
    // A result that cannot be written back loses all origins, so the store methods and read-only
    // rules treat every column as an expression.
    if (m_table.isEmpty())
        m_origin.assign(size_t(n), QString());
    for (int i = 0; i < n; ++i)
        defs[size_t(i)].Required = m_notNull[size_t(i)] && defs[size_t(i)].DataType != ftAutoInc;
    // Cached insert plans hold column indexes of the former result and would not match the new
    // one.
    m_insertPlans.clear();
    SetupFields(defs);   // kept when unchanged, so pointers held elsewhere stay valid
    ApplyFieldAttributes();
}

void SqlDataSet::ApplyFieldAttributes()
{
    for (Field *f : Fields()) {
        const size_t i = size_t(f->Index());
        // Expression columns are read-only only in an updatable result; in a read-only result
        // CanModify already refuses every change.
        f->ReadOnly = f->DataType() == ftAutoInc || (i < m_origin.size() && m_origin[i].isEmpty() && !m_table.isEmpty());
        f->Required = i < m_notNull.size() && m_notNull[i] && f->DataType() != ftAutoInc;
        // InKey is set only for a real primary key, not for the all-columns fallback.
        f->InKey = m_hasPrimaryKey && std::find(m_key.begin(), m_key.end(), int(i)) != m_key.end();
    }
}

void SqlDataSet::ReleaseRows()
{
    m_insertPlans.clear();
    m_table.clear();
    m_key.clear();
    m_hasPrimaryKey = false;
}

// Appends its key values to params after any already there, so the "?" marks stay in order when
// the caller's SET values come first.
QString SqlDataSet::WhereKey(const QVariant *values, QVariantList &params) const
{
    QStringList parts;
    for (int k : m_key) {
        // "is" rather than "=" makes a null key value match a stored null.
        parts << SqlText::Quote(m_origin[size_t(k)]) + QStringLiteral(" is ?");
        params << values[k];
    }
    if (m_hasPrimaryKey)
        return parts.join(QStringLiteral(" and "));
    // Without a key: the first row that still holds all the values read.
    return QStringLiteral("rowid = (select rowid from %1 where %2 limit 1)")
        .arg(SqlText::Quote(m_table), parts.join(QStringLiteral(" and ")));
}

// Plans are cached by the mask of filled columns, one '0' or '1' per field, so "101" and "110" get
// separate statements. The reference stays valid until another plan is added or the plans are
// cleared.
const SqlDataSet::InsertPlan &SqlDataSet::PlanInsert(const QByteArray &filled)
{
    auto found = m_insertPlans.constFind(filled);
    if (found != m_insertPlans.constEnd())
        return *found;
    InsertPlan plan;
    QStringList cols, marks, select;
    for (const Field *f : Fields()) {
        const int i = f->Index();
        if (m_origin[size_t(i)].isEmpty())
            continue;
        if (filled[i] == '1') {
            cols << SqlText::Quote(m_origin[size_t(i)]);
            marks << QStringLiteral("?");
        }
        // Read back are the columns the engine may set on its own: all of them when triggers
        // exist, else those left empty and filled by a default, generation or the row number.
        if (m_hasTriggers || (filled[i] == '0' && m_engineFills[size_t(i)])) {
            select << SqlText::Quote(m_origin[size_t(i)]);
            plan.readBack.push_back(i);
        }
    }
    const QString table = SqlText::Quote(m_table);
    // With no column filled the row takes defaults only.
    plan.insertText = cols.isEmpty()
        ? QStringLiteral("insert into %1 default values").arg(table)
        : QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (!select.isEmpty())
        plan.readBackText = QStringLiteral("select %1 from %2 where rowid = ?").arg(select.join(QLatin1Char(',')), table);
    return *m_insertPlans.insert(filled, plan);
}

void SqlDataSet::StoreInsert(QVariant *values)
{
    SqlConnection &c = Conn();
    // Nulls are left to the column's default and autonumbering.
    const std::vector<Field *> &fields = Fields();
    QByteArray filled(qsizetype(fields.size()), '0');
    QVariantList params;
    params.reserve(qsizetype(fields.size()));
    for (const Field *f : fields) {
        const int i = f->Index();
        // Expression columns and null values are left out of the statement, and thus out of the
        // mask.
        if (m_origin[size_t(i)].isEmpty() || values[i].isNull())
            continue;
        filled[i] = '1';
        params << values[i];
    }
    const InsertPlan &plan = PlanInsert(filled);
    c.ExecuteCached(plan.insertText, params);

    // The buffer takes the row as stored: time stamps hold whole seconds.
    for (const Field *f : fields) {
        QVariant &v = values[f->Index()];
        if (filled[f->Index()] != '1')
            continue;
        if (v.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            // An example: 10:15:30.250 becomes 10:15:30 in the buffer.
            if (dt.time().msec() != 0)
                v = dt.addMSecs(-dt.time().msec());
        } else if (v.typeId() == QMetaType::QTime) {
            const QTime t = v.toTime();
            if (t.msec() != 0)
                v = QTime(t.hour(), t.minute(), t.second());
        }
    }
    if (plan.readBackText.isEmpty())
        return;
    try {
        // Looks the new row up by the row number of the insert just run, so it must follow
        // ExecuteCached with no other insert between.
        sqlite3_stmt *st = c.Cached(plan.readBackText, {c.LastInsertRowId()});
        if (sqlite3_step(st) == SQLITE_ROW)
            for (size_t i = 0; i < plan.readBack.size(); ++i)
                values[plan.readBack[i]] = readColumn(st, int(i), FieldAt(plan.readBack[i])->DataType());
        // Resetting leaves the cached statement ready for its next use instead of halfway through
        // a result.
        sqlite3_reset(st);
    } catch (const DbError &) {
        // a table without row numbers: the row is stored, the values stay as they were posted
    }
}

void SqlDataSet::StoreUpdate(const QVariant *oldValues, const QVariant *newValues)
{
    QStringList sets;
    QVariantList params;
    for (const Field *f : Fields()) {
        const int i = f->Index();
        // Only columns whose value changed are set; when none changed, no statement runs at all.
        if (m_origin[size_t(i)].isEmpty() || oldValues[i] == newValues[i])
            continue;
        sets << SqlText::Quote(m_origin[size_t(i)]) + QStringLiteral(" = ?");
        params << newValues[i];
    }
    if (sets.isEmpty())
        return;
    // With a primary key the WHERE clause matches the key only, so the stored row is compared
    // first; without one, WhereKey already matches every old value.
    if (m_hasPrimaryKey)
        RefuseChangedUnderneath(oldValues);
    const QString where = WhereKey(oldValues, params);
    const int n = Conn().Execute(QStringLiteral("update %1 set %2 where %3").arg(SqlText::Quote(m_table), sets.join(QStringLiteral(", ")), where), params);
    // Zero rows means the row was deleted or, without a key, changed since it was read.
    if (n != 1)
        throw DbError(QStringLiteral("Datensatz nicht gefunden: er wurde inzwischen geändert oder gelöscht"));
}

namespace {

// Whether a value read now is the value read when the record was loaded. Representations the
// engine may hand back differently (dates to the millisecond, floats, numbers kept as text)
// count as the same value.
bool sameStoredValue(const QVariant &was, const QVariant &now)
{
    if (was.isNull() || now.isNull())
        return was.isNull() == now.isNull();
    // Both null count as equal; one null and one value never do.
    if (was == now)
        return true;
    if (was.typeId() == QMetaType::QDateTime && now.typeId() == QMetaType::QDateTime)
        return qAbs(was.toDateTime().msecsTo(now.toDateTime())) < 1000;
    if (was.typeId() == QMetaType::Double || now.typeId() == QMetaType::Double) {
        bool a = false, b = false;
        const double x = was.toDouble(&a), y = now.toDouble(&b);
        return a && b && (x == y || qFuzzyCompare(x, y));
    }
    // Remaining pairs are compared as text, so the integer 5 and the text "5" match.
    return was.toString() == now.toString();
}

} // namespace

void SqlDataSet::RefuseChangedUnderneath(const QVariant *oldValues)
{
    QStringList cols;
    std::vector<int> index;
    for (const Field *f : Fields()) {
        if (m_origin[size_t(f->Index())].isEmpty())
            continue;
        cols << SqlText::Quote(m_origin[size_t(f->Index())]);
        index.push_back(f->Index());
    }
    QVariantList params;
    const QString where = WhereKey(oldValues, params);
    SqlConnection &c = Conn();
    // Reads every table column of the row by its key, each with the field's declared type, for
    // comparison with the values loaded.
    sqlite3_stmt *st = c.Cached(QStringLiteral("select %1 from %2 where %3").arg(cols.join(QStringLiteral(", ")), SqlText::Quote(m_table), where), params);
    const int rc = sqlite3_step(st);
    bool same = rc == SQLITE_ROW;
    for (size_t i = 0; same && i < index.size(); ++i)
        same = sameStoredValue(oldValues[index[i]], readColumn(st, int(i), FieldAt(index[i])->DataType()));
    // The statement is reset before any throw, so the cached one is never left mid-result.
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        c.ThrowError(rc);
    // No row under the key means the row is gone, which is reported apart from a changed row.
    if (rc == SQLITE_DONE)
        throw DbError(QStringLiteral("Datensatz nicht gefunden: er wurde inzwischen geändert oder gelöscht"));
    if (!same)
        throw DbError(QStringLiteral("Der Eintrag wurde inzwischen von anderer Stelle geändert."));
}

void SqlDataSet::StoreDelete(const QVariant *values)
{
    QVariantList params;
    const QString where = WhereKey(values, params);
    const int n = Conn().Execute(QStringLiteral("delete from %1 where %2").arg(SqlText::Quote(m_table), where), params);
    // Without a primary key, a row changed since reading no longer matches and is reported as not
    // found.
    if (n != 1)
        throw DbError(QStringLiteral("Datensatz nicht gefunden: er wurde inzwischen geändert oder gelöscht"));
}

void SqlQuery::SetSQL(const QString &sql)
{
    // Closing first means no open rows belong to the former statement.
    Close();
    m_sql = sql;
}

int SqlQuery::ExecSQL()
{
    // Runs the text with the current Params as a command and answers the rows changed, -1 when no
    // insert, update or delete ran.
    return Conn().Execute(m_sql, Params);
}

void SqlTable::SetTableName(const QString &name)
{
    Close();
    m_name = name;
}

QString SqlTable::SelectText() const
{
    // A blank or whitespace-only name is refused before any statement is prepared.
    if (m_name.trimmed().isEmpty())
        throw DbError(QStringLiteral("Kein Tabellenname angegeben"));
    // Unquoting before quoting keeps a name given already quoted from being quoted twice.
    return QStringLiteral("select * from %1").arg(SqlText::Quote(SqlText::Unquote(m_name)));
}
