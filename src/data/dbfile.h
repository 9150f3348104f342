#pragma once
// Creating and compacting database files of the embedded engine, outside any open connection.
// Connection texts in the provider form ("Provider=…;Data Source=<file>[;… Password=…]") are
// kept as the program has always written them.

#include <QString>
#include <functional>

// The provider connection text of a file.
QString ProviderConnectionText(const QString &fileName, const QString &password);

// Creates an empty database file. A password cannot be set on files of the embedded engine:
// a non-empty one raises DbError. Raises DbError when the file cannot be created.
bool CreateAccessDatabase(const QString &fileName, const QString &password);

// Creates a store complete or not at all: an empty database is made under "~new~<name>",
// fill(tempName) builds it (tables, keys, seeds) and closes it, and one rename puts it in
// place. A missing or empty (0-byte) fileName is replaced; one with content never. Throws
// DbError; on failure only fileName as it was remains.
void CreateStoreAtomically(const QString &fileName, const std::function<void(const QString &)> &fill);
// Removes the working copies an interrupted creation or compaction left beside fileName.
void RemoveStoreLeftovers(const QString &fileName);

// Writes a compacted copy of fileName under "~temp~<name>", copies the old file to the backup
// folder (BackupFileName) and puts the copy in its place with one rename. Refuses (DbError)
// while any other connection has the file open; a failed compaction leaves the file as it was.
bool CompactAccessDatabase(const QString &fileName, const QString &password, const QString &newPassword);

// Tells what a file is when it is not a database of the embedded engine: empty when it is one
// (or does not exist), else a German description ("eine Access-Datenbank aus Windows", …).
QString ForeignDatabaseKind(const QString &fileName);

// The application id written into every database file this program creates.
constexpr int kMeriloApplicationId = 0x4D524C4F; // "MRLO"

// For tests: makes the next step of the compaction fail (0 = off, 1 = copying the old file to
// the backup folder, 2 = renaming the copy into place).
void SetCompactRenameFailure(int step);
