#pragma once
// The report runner: an invisible holder of the data sources that report templates name as
// "frep." + data set. It has no window of its own.

#include "platform/report/reportengine.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class DataSet;

// A data source the report engine reaches by name.
struct TfrxDataSource
{
    enum Kind { DataSetSource, UserSource };
    QString Name;       // component name
    QString UserName;   // the name templates use
    Kind SourceKind = DataSetSource;
    DataSet *DataSetRef = nullptr;   // dataset sources: bound dataset, or none
    QStringList Fields;              // user sources: the fields offered
    bool CloseDataSource = false;    // the data source stays open when a report ends
    bool BCDToCurrency = false;
};

class Tfrep : public QObject, public Report::DataProvider
{
    Q_OBJECT
public:
    explicit Tfrep(QObject *parent = nullptr);

    QString repname;
    double total = 0;
    QString Title;

    TfrxDataSource dbInfo, dbReport, dbFirma, dbVar;

    // Performs nothing.
    bool exec(const QString &reportName, bool print);
    // Values of the user data source dbVar: "Titel" is "Dokument"; other fields keep the value given.
    void dbVarGetValue(const QString &varName, QVariant &value);

    // The source templates call name ("frep.dbInfo" or "dbInfo"); nullptr when unknown.
    TfrxDataSource *findSource(const QString &name);

    bool value(const QString &dataSet, const QString &field, QVariant &value) override;
    int recordCount(const QString &dataSet) override;
    void seek(const QString &dataSet, int index) override;
    void restore(const QString &dataSet) override;

private:
    QHash<QString, QByteArray> m_bookmarks;   // current records before a report moved them
    QHash<QString, int> m_positions;
};

extern Tfrep *frep;
