#include "data/folderlock.h"

#include "common/messages.h"
#include "common/program.h"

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

bool DataFolderLock::acquire(const QString &folder)
{
    release();
    auto lock = std::make_unique<QLockFile>(lockFileName(folder));
    // A running holder keeps the lock however long it runs; only a dead one loses it.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    return true;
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
