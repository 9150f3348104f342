#pragma once
// One program per data folder: a lock file in the folder, held while the program runs. A lock
// left by a program that was killed is taken over; one held by a running program is not.

#include <QString>
#include <memory>

class QLockFile;

class DataFolderLock
{
public:
    DataFolderLock();
    ~DataFolderLock();

    // Takes the lock of folder; false when another running program holds it.
    bool acquire(const QString &folder);
    void release();
    bool held() const;

    static QString lockFileName(const QString &folder);
    // "Merilo läuft bereits mit dem Datenordner …"
    static QString alreadyRunningMessage(const QString &folder);

private:
    std::unique_ptr<QLockFile> m_lock;
};
