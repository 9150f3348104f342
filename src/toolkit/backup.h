#pragma once
// Backup of a dataset to a file and restore of such a file into a table. The backup is a
// memory dataset (field definitions and rows, its own file format) filled from the table;
// restore loads such a file and adds its records to the table field by field.

#include <QString>

class DataSet;
class MemDataSet;
class QIODevice;

// Saves all records of the view; shows "Backup erstellt: …" or "Fehler Backup: …".
bool BackupDataSet(DataSet *ds, const QString &fileName);
// Adds the records of a backup file to the target; -1 when the file does not exist. Throws
// DbError, with nothing added, for a file that is not a readable backup.
int RestoreDataSet(const QString &fileName, DataSet *target);
// The same from an open device.
int RestoreDataSet(QIODevice *device, DataSet *target);
// Appends one target record per source record with the values of the fields both have
// (read-only and auto-increment fields of the target left out); the number posted.
int CopyRecords(DataSet *source, DataSet *target);
// Field definitions of the source (auto-increment as integer, none required) for a memory
// dataset; the number made.
int CopyFieldDefs(DataSet *source, MemDataSet *client);
