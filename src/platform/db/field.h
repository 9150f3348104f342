#pragma once
// A column of a dataset. A Field holds no value of its own: it reads and writes the dataset's
// current record (or its edit buffer), converting between the stored form and the As…() views.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

class DataSet;

enum FieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftLargeint, ftWideString, ftTimeStamp, ftFixedChar, ftWideMemo
};

// Name of a field type as written in messages and in our backup format ("ftString").
QString FieldTypeName(FieldType type);
bool IsStringType(FieldType type);   // ftString, ftWideString, ftFixedChar
bool IsMemoType(FieldType type);     // ftMemo, ftWideMemo, ftFmtMemo
bool IsBlobType(FieldType type);     // memos, ftBlob, ftGraphic, ftBytes, ftVarBytes
bool IsIntegerType(FieldType type);
bool IsFloatType(FieldType type);    // ftFloat, ftCurrency, ftBCD
bool IsDateType(FieldType type);     // ftDate, ftTime, ftDateTime, ftTimeStamp

// Definition of a field, as a dataset is created from it and as backups store it.
struct FieldDef
{
    QString Name;
    FieldType DataType = ftString;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
};

// Converts a value to the stored form of a field type. Returns false (and leaves out untouched)
// when the value cannot be represented; a null value converts to null.
bool ConvertToFieldType(const QVariant &in, FieldType type, QVariant &out);

class Field
{
public:
    Field(DataSet *dataSet, const FieldDef &def, int index);

    DataSet *Owner() const { return m_dataSet; }
    const QString &FieldName() const { return m_name; }
    FieldType DataType() const { return m_type; }
    int Size() const { return m_size; }
    int Precision() const { return m_precision; }
    int Index() const { return m_index; }
    FieldDef Def() const;

    // Attributes the toolkit and the grids read and set.
    bool Required = false;
    bool ReadOnly = false;
    bool Visible = true;
    bool InKey = false;          // part of the key an engine dataset writes back by
    QString DisplayLabel;        // defaults to the field name
    int DisplayWidth = 0;        // characters; defaults by type and size

    QVariant Value() const;
    void SetValue(const QVariant &value);
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }
    bool IsBlob() const { return IsBlobType(m_type); }

    QString AsString() const;
    void SetAsString(const QString &text);
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(value); }
    qint64 AsLargeInt() const;
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(value); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime &value) { SetValue(value); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(value); }
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray &value) { SetValue(value); }
    // The text a grid shows: dates and numbers in the system's format, blobs as "(BLOB)".
    QString DisplayText() const;
    // The same text for a value of this field taken from any record (grids read rows this way).
    QString DisplayTextOf(const QVariant &value) const;

private:
    friend class DataSet;
    DataSet *m_dataSet;
    QString m_name;
    FieldType m_type;
    int m_size;
    int m_precision;
    int m_index;
};
