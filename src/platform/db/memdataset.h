#pragma once
// A dataset held in memory, created from field definitions. It saves to and loads from a
// self-describing binary file of ours (magic, version, field definitions, rows) and can keep
// its rows sorted by IndexFieldNames.

#include "platform/db/dataset.h"

class QIODevice;

class MemDataSet : public DataSet
{
public:
    QString ClassName() const override { return QStringLiteral("MemDataSet"); }

    std::vector<FieldDef> &FieldDefs() { return m_defs; }
    void AddFieldDef(const QString &name, FieldType type, int size = 0, bool required = false);
    // Opens an empty dataset with the current field definitions (closing it first).
    void CreateDataSet();
    void EmptyDataSet();

    // ";"-separated field names; the rows are kept in ascending order of these fields.
    QString IndexFieldNames() const { return m_index; }
    void SetIndexFieldNames(const QString &names);

    // The file format: magic bytes, version, field definitions, rows. Saving goes through a
    // temporary file so a failure never leaves half a file. Both throw DbError.
    void SaveToFile(const QString &fileName);
    void LoadFromFile(const QString &fileName);
    // Stream forms: false and a message on failure.
    bool SaveToStream(QIODevice *device, QString &error);
    bool LoadFromStream(QIODevice *device, QString &error);

    static const QByteArray &Magic();
    static constexpr quint16 FormatVersion = 1;

protected:
    void LoadRows(std::vector<FieldDef> &defs, std::vector<RowPtr> &rows) override;
    bool CanReload() const override { return false; }
    bool ReorderRows() override;

private:
    void SortRows();
    std::vector<FieldDef> m_defs;
    QString m_index;
    std::vector<RowPtr> m_pending;   // rows loaded from a file, taken by Open
};
