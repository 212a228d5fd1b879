/*
 * Keeps one running copy per name: the constructor fixes a lock-file path in the given, runtime or
 * temporary folder, and acquire() tries a QLockFile there once without waiting.
 */
#include "platform/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace velmora {

SingleInstance::SingleInstance(const QString &name, QString folder)
{
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (folder.isEmpty())
            folder = QDir::tempPath();
    }
    // '/', '\\' and ':' become '_' so the name stays a single file name, e.g. "a/b" gives
    // "a_b.instance.lock".
    QString safe = name;
    for (QChar &c : safe)
        if (c == u'/' || c == u'\\' || c == u':')
            c = u'_';
    m_path = folder + u'/' + safe + QStringLiteral(".instance.lock");
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Result SingleInstance::acquire()
{
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone, never by age
    if (m_lock->tryLock(0))
        return Result::acquired;
    // LockFailedError means another live process holds it; any other error, such as an unwritable
    // folder, is cannot_create.
    if (m_lock->error() == QLockFile::LockFailedError)
        return Result::already_running;
    return Result::cannot_create;
}

} // namespace velmora
