#pragma once
// A new database file with the entry table as the info store declares it, connected through
// the Access connection text. Used by tests and benchmarks alike (header only).

#include "platform/db/sqlconnection.h"

inline void ConnectNewDatabase(SqlConnection &con, const QString &file)
{
    SqlConnection::CreateDatabase(file);
    con.ConnectionString = QStringLiteral("DRIVER=Microsoft Access Driver (*.mdb); DBQ=") + file + QStringLiteral(";");
    con.Open();
}

inline void CreateEntryTable(SqlConnection &con)
{
    con.Execute(QStringLiteral(
        "create table Info ([Id] integer not null, [Oid] integer, [Title] varchar(255) not null, [Sort] integer,"
        " [Content] image, [Text] memo, [Note] memo, [Date] datetime, [DateMut] datetime, [Uid] varchar(20),"
        " [Status] varchar(3), [Cat] integer, [Link] varchar(255), [Tag] memo, [Img] image);"
        "create index idx_Info on [Info] ([Id]) with primary"));
}
