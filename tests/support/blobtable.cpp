/*
 * Builds memory tables with an integer Id counting from 1, a content field of the chosen type and
 * a 40-character Title that stays empty. It also provides a one-paragraph RTF document for tests
 * that fill such fields.
 */
#include "support/blobtable.h"

std::unique_ptr<MemDataSet> MakeBlobTable(const QList<QByteArray> &contents, FieldType type)
{
    auto ds = std::make_unique<MemDataSet>();
    ds->AddFieldDef(QStringLiteral("Id"), ftInteger);
    ds->AddFieldDef(QStringLiteral("Content"), type);
    ds->AddFieldDef(QStringLiteral("Title"), ftString, 40);
    ds->CreateDataSet();
    int id = 0;
    for (const QByteArray &c : contents) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(++id);
        // A null QByteArray leaves the field null, while an empty but non-null one is stored as
        // empty.
        if (!c.isNull())
            ds->FieldByName(QStringLiteral("Content"))->SetAsBytes(c);
        ds->Post();
    }
    ds->First();
    return ds;
}

QByteArray SimpleRtf(const QString &text)
{
    return QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 ")
        + text.toLatin1() + "\\par}";
}
