#pragma once
// A memory dataset with one field of every kind the grid tools treat apart: Id (integer),
// Title (text 40), Tag (text 20), Price (float), Day (date), Note (memo), Pic (blob).
// Rows are given as Title, Tag, Price, Day ("yyyy-MM-dd" or empty for null); Id counts from 1.

#include "platform/db/memdataset.h"

#include <QDate>
#include <QStringList>
#include <memory>

struct GridRow
{
    QString title, tag;
    double price;
    QString day;
};

inline std::unique_ptr<MemDataSet> MakeGridTable(const std::vector<GridRow> &rows)
{
    auto ds = std::make_unique<MemDataSet>();
    ds->AddFieldDef(QStringLiteral("Id"), ftInteger, 0, true);
    ds->AddFieldDef(QStringLiteral("Title"), ftString, 40);
    ds->AddFieldDef(QStringLiteral("Tag"), ftString, 20);
    ds->AddFieldDef(QStringLiteral("Price"), ftFloat);
    ds->AddFieldDef(QStringLiteral("Day"), ftDate);
    ds->AddFieldDef(QStringLiteral("Note"), ftMemo);
    ds->AddFieldDef(QStringLiteral("Pic"), ftBlob);
    ds->CreateDataSet();
    int id = 0;
    for (const GridRow &r : rows) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(++id);
        ds->FieldByName(QStringLiteral("Title"))->SetAsString(r.title);
        ds->FieldByName(QStringLiteral("Tag"))->SetAsString(r.tag);
        ds->FieldByName(QStringLiteral("Price"))->SetAsFloat(r.price);
        if (!r.day.isEmpty())
            ds->FieldByName(QStringLiteral("Day"))->SetAsDateTime(QDateTime(QDate::fromString(r.day, Qt::ISODate), QTime(0, 0)));
        ds->Post();
    }
    ds->First();
    return ds;
}

// Three rows most tests need.
inline std::unique_ptr<MemDataSet> MakeGridTable()
{
    return MakeGridTable({{QStringLiteral("Apfel"), QStringLiteral("obst"), 3.5, QStringLiteral("2011-12-31")},
                          {QStringLiteral("Birne"), QStringLiteral("obst"), 7, QStringLiteral("2012-01-15")},
                          {QStringLiteral("Kohl"), QStringLiteral("gemüse"), 1.25, QString()}});
}
