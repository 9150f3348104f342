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

    enum class Result { Taken, HeldElsewhere, FolderReadOnly };
    // Takes the lock of folder. A folder that may not be written can hold no lock (and no
    // changes): FolderReadOnly, for the program to go on reading only.
    Result tryAcquire(const QString &folder);
    // Takes the lock of folder; false when it is not taken (held by another running program,
    // or the folder is read-only).
    bool acquire(const QString &folder) { return tryAcquire(folder) == Result::Taken; }
    void release();
    bool held() const;

    static QString lockFileName(const QString &folder);
    // "Merilo läuft bereits mit dem Datenordner …"
    static QString alreadyRunningMessage(const QString &folder);

private:
    std::unique_ptr<QLockFile> m_lock;
};
