#include "data/folderlock.h"

#include "common/messages.h"
#include "common/program.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

DataFolderLock::DataFolderLock() = default;

DataFolderLock::~DataFolderLock()
{
    release();
}

QString DataFolderLock::lockFileName(const QString &folder)
{
    return WithSlash(folder) + QStringLiteral("merilo.lock");
}

QString DataFolderLock::alreadyRunningMessage(const QString &folder)
{
    return QStringLiteral("%1 läuft bereits mit dem Datenordner \"%2\". Wechseln Sie zu dem laufenden Programm "
                          "oder beenden Sie es, bevor Sie %1 erneut starten.")
        .arg(Prog().AppTitle, MessagePath(folder));
}

namespace {

bool folderReadOnly(const QString &folder)
{
    // The write bits count even where the file system would let us write (as root): the user
    // marked the folder read-only.
    const QFileInfo fi(folder);
    return !fi.isWritable() || !(fi.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

} // namespace

DataFolderLock::Result DataFolderLock::tryAcquire(const QString &folder)
{
    release();
    if (folderReadOnly(folder))
        return Result::FolderReadOnly;
    auto lock = std::make_unique<QLockFile>(lockFileName(folder));
    // A running holder keeps the lock however long it runs; only a dead one loses it.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return lock->error() == QLockFile::PermissionError ? Result::FolderReadOnly : Result::HeldElsewhere;
    m_lock = std::move(lock);
    return Result::Taken;
}

void DataFolderLock::release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool DataFolderLock::held() const
{
    return m_lock && m_lock->isLocked();
}
