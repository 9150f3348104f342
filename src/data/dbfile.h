#pragma once
// Creating and compacting database files of the embedded engine, outside any open connection.
// Connection texts in the provider form ("Provider=…;Data Source=<file>[;… Password=…]") are
// kept as the program has always written them.

#include <QString>

// The provider connection text of a file.
QString ProviderConnectionText(const QString &fileName, const QString &password);

// Creates an empty database file. A password cannot be set on files of the embedded engine:
// a non-empty one raises DbError. Raises DbError when the file cannot be created.
bool CreateAccessDatabase(const QString &fileName, const QString &password);

// Writes a compacted copy of fileName under "~temp~<name>", moves the old file to the backup
// folder (BackupFileName) and puts the copy in its place. Raises DbError on failure; a failed
// compaction leaves the database file as it was. Every connection to the file must be closed.
bool CompactAccessDatabase(const QString &fileName, const QString &password, const QString &newPassword);

// Tells what a file is when it is not a database of the embedded engine: empty when it is one
// (or does not exist), else a German description ("eine Access-Datenbank aus Windows", …).
QString ForeignDatabaseKind(const QString &fileName);

// The application id written into every database file this program creates.
constexpr int kMeriloApplicationId = 0x4D524C4F; // "MRLO"

// For tests: makes the next rename of the compaction fail (0 = off, 1 = old file to backup,
// 2 = copy into place).
void SetCompactRenameFailure(int step);
