/*
 * Answers the report engine's questions about four named data sources: three backed by datasets
 * and the user source dbVar, whose only computed field is "Titel". value, recordCount, seek and
 * restore all resolve the template's name through findSource. The first seek on a source saves its
 * current record as a bookmark and disables its controls; restore goes back to that record and
 * enables them again, so each run of seeks on a source should end with restore. m_positions keeps
 * the record index per source, so moving forward only steps with Next.
 */
#include "report/frep.h"

#include "data/infostore.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/sqldataset.h"
#include "platform/error.h"

Tfrep *frep = nullptr;

Tfrep::Tfrep(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("frep"));
    // Name and UserName get the same text; findSource matches on UserName only.
    auto source = [](const char *name, TfrxDataSource::Kind kind) {
        TfrxDataSource s;
        s.Name = s.UserName = QLatin1String(name);
        s.SourceKind = kind;
        return s;
    };
    dbInfo = source("dbInfo", TfrxDataSource::DataSetSource);
    dbReport = source("dbReport", TfrxDataSource::DataSetSource);
    dbFirma = source("dbFirma", TfrxDataSource::DataSetSource);
    dbVar = source("dbVar", TfrxDataSource::UserSource);
    dbVar.Fields = {QStringLiteral("Titel"), QStringLiteral("Netto"), QStringLiteral("MwSt"),
                    QStringLiteral("Brutto"), QStringLiteral("TotalWort"), QStringLiteral("Zebra")};
    // Created after the info store, so the entry dataset is there to bind.
    if (dbm)
        dbInfo.DataSetRef = dbm->aInfo.get();
}

bool Tfrep::exec(const QString &, bool)
{
    return false;
}

void Tfrep::dbVarGetValue(const QString &varName, QVariant &value)
{
    // The name is matched in any case; for any other name the caller's value stays as given.
    if (varName.compare(QLatin1String("Titel"), Qt::CaseInsensitive) == 0)
        value = QStringLiteral("Dokument");
}

TfrxDataSource *Tfrep::findSource(const QString &name)
{
    QString n = name;
    // mid(5) drops the five characters of the prefix, so "FREP.dbinfo" finds dbInfo as well,
    // because both tests ignore case.
    if (n.startsWith(QLatin1String("frep."), Qt::CaseInsensitive))
        n = n.mid(5);
    for (TfrxDataSource *s : {&dbInfo, &dbReport, &dbFirma, &dbVar})
        if (s->UserName.compare(n, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

bool Tfrep::value(const QString &dataSet, const QString &field, QVariant &value)
{
    TfrxDataSource *s = findSource(dataSet);
    if (!s)
        return false;
    // A user source has no dataset: a field listed in Fields gives true even when its value is
    // left unchanged, as for "Netto".
    if (s->SourceKind == TfrxDataSource::UserSource) {
        if (!s->Fields.contains(field, Qt::CaseInsensitive))
            return false;
        if (s == &dbVar)
            dbVarGetValue(field, value);
        return true;
    }
    DataSet *ds = s->DataSetRef;
    // A source that is unbound, inactive or empty yields false, so the engine gets no value.
    if (!ds || !ds->Active() || ds->IsEmpty())
        return false;
    const Field *f = ds->FindField(field);
    if (!f)
        return false;
    try {
        // A null field gives true and leaves value as the caller passed it.
        if (f->IsNull())
            return true;
        // Blob fields come out as bytes, except memo types, which fall through to Value().
        if (IsBlobType(f->DataType()) && f->DataType() != ftMemo && f->DataType() != ftWideMemo)
            value = f->AsBytes();
        else if (IsDateType(f->DataType()))
            value = f->AsDateTime();
        else
            value = f->Value();
    } catch (const DbError &) {
        return false;
    }
    return true;
}

int Tfrep::recordCount(const QString &dataSet)
{
    TfrxDataSource *s = findSource(dataSet);
    // User sources and inactive datasets count as 0 records.
    if (!s || s->SourceKind != TfrxDataSource::DataSetSource || !s->DataSetRef || !s->DataSetRef->Active())
        return 0;
    return s->DataSetRef->RecordCount();
}

void Tfrep::seek(const QString &dataSet, int index)
{
    TfrxDataSource *s = findSource(dataSet);
    if (!s || !s->DataSetRef || !s->DataSetRef->Active())
        return;
    DataSet *ds = s->DataSetRef;
    const QString key = s->UserName;
    try {
        // On the first seek for this source, the current record is saved and the dataset starts at
        // its first record, position 0.
        if (!m_bookmarks.contains(key)) {
            m_bookmarks.insert(key, ds->GetBookmark());
            ds->DisableControls();
            ds->First();
            m_positions[key] = 0;
        }
        int &pos = m_positions[key];
        // Positions only advance with Next, so a backward seek restarts from First. Example: at
        // position 5, index 2 runs First and then two Next calls.
        if (index < pos) {
            ds->First();
            pos = 0;
        }
        // An index past the last record stops at Eof, with pos below index.
        while (pos < index && !ds->Eof()) {
            ds->Next();
            ++pos;
        }
    } catch (const DbError &) {
    }
}

void Tfrep::restore(const QString &dataSet)
{
    TfrxDataSource *s = findSource(dataSet);
    // Without an earlier seek there is nothing to restore, and EnableControls is not called.
    if (!s || !m_bookmarks.contains(s->UserName))
        return;
    // take removes the bookmark, so the next seek saves a new one.
    const QByteArray bookmark = m_bookmarks.take(s->UserName);
    m_positions.remove(s->UserName);
    if (DataSet *ds = s->DataSetRef) {
        try {
            // An empty bookmark skips the jump back, but the controls are still enabled again.
            if (!bookmark.isEmpty())
                ds->GotoBookmark(bookmark);
        } catch (const DbError &) {
        }
        ds->EnableControls();
    }
}
