#include "settings/instance_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <memory>

#include "settings/settings_store.h"

namespace {

std::unique_ptr<QLockFile> g_lock;

}  // namespace

QString InstanceLockPath() {
    return QFileInfo(DefaultSettingsFile()).absolutePath() + "/clipwagon.lock";
}

bool AcquireInstanceLock(QString* message) {
    if (g_lock) {
        return true;
    }
    const QString path = InstanceLockPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto lock = std::make_unique<QLockFile>(path);
    // Never time out a lock whose process still runs: a transcode can take hours, and the
    // process id check already clears the lock of a process that died.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        g_lock = std::move(lock);
        return true;
    }
    if (message) {
        if (lock->error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString host;
            QString application;
            lock->getLockInfo(&pid, &host, &application);
            *message = QString("Clipwagon is already running (process %1).").arg(pid);
        } else {
            *message = QString("Clipwagon could not create its lock file %1.").arg(path);
        }
    }
    return false;
}

void ReleaseInstanceLock() {
    g_lock.reset();
}
