/*
 * Makes and removes this process's own temporary folder and clears the folders that earlier runs
 * left behind. Create first drops any folder this object already holds, then clears the leftovers
 * in base, then makes a fresh folder with mkdtemp whose name carries the process id.
 * RemoveLeftovers reads that id back out of each name to find folders whose process is gone. Every
 * removal walks the tree through directory descriptors and never follows a symbolic link.
 */
#include "jobs/private_temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const QString NamePrefix = QStringLiteral("clipwagon-");

// A base counts only if it exists, is a folder, and this user may create entries in it and enter
// it. An unset variable gives an empty path and is skipped.
bool IsUsableBase(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    return stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(name.constData(), W_OK | X_OK) == 0;
}

// Empties the folder open as descriptor folder and closes it. A symbolic link is removed as a
// link, never followed, so nothing outside the folder can be reached through one.
bool RemoveContents(int folder) {
    DIR* listing = fdopendir(folder);
    if (!listing) {
        close(folder);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        // Without flags, unlinkat removes any entry that is not a folder, links included. For a
        // folder it fails, and the folder is then opened with O_NOFOLLOW and emptied recursively.
        if (unlinkat(dirfd(listing), name, 0) == 0) {
            continue;
        }
        const int child =
            openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0 || !RemoveContents(child) ||
            unlinkat(dirfd(listing), name, AT_REMOVEDIR) != 0) {
            // A failure is noted but the loop goes on, so as much as possible is still removed.
            removed = false;
        }
    }
    // closedir also closes the descriptor handed to fdopendir.
    closedir(listing);
    return removed;
}

bool RemoveTree(const QString& path) {
    // cleanPath drops the trailing "/" that FPath carries, so O_NOFOLLOW applies to the last part
    // itself and the open fails on a link.
    const QByteArray name = QFile::encodeName(QDir::cleanPath(path));
    const int folder = open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return folder >= 0 && RemoveContents(folder) && rmdir(name.constData()) == 0;
}

bool ProcessIsGone(qint64 pid) {
    // Signal 0 only checks that the process exists. Only ESRCH counts as gone, so EPERM for
    // another user's live process keeps its folder, and pid 0 is never gone.
    return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

QString TPrivateTempFolder::DefaultBase() {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(variable);
        if (IsUsableBase(value)) {
            return QDir::cleanPath(value);
        }
    }
    return QStringLiteral("/tmp");
}

int TPrivateTempFolder::RemoveLeftovers(const QString& base) {
    static const QRegularExpression pattern(QStringLiteral("^clipwagon-([0-9]+)-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QStringList names =
        QDir(base).entryList({NamePrefix + "*"}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        // A name that does not match the pattern gives pid 0, which counts as alive, so that
        // folder is kept.
        const qint64 pid = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        if (pid == getpid() || !ProcessIsGone(pid)) {
            continue;
        }
        // Only a real folder of this user: never another user's, never through a link.
        const QString path = QDir(base).filePath(name);
        struct stat info {};
        // lstat does not follow a link, so a link to a folder fails the S_ISDIR test.
        if (lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid()) {
            continue;
        }
        if (RemoveTree(path)) {
            ++removed;
        }
    }
    return removed;
}

bool TPrivateTempFolder::Create(const QString& base, QString* error) {
    Remove();
    RemoveLeftovers(base);
    QByteArray name =
        QFile::encodeName(QDir(base).filePath(NamePrefix + QString::number(getpid()) + "-XXXXXX"));
    // mkdtemp makes the folder with mode 0700 under a name no one else can have taken.
    if (!mkdtemp(name.data())) {
        if (error) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
        }
        return false;
    }
    // mkdtemp has filled in the six X's of name in place.
    FPath = QFile::decodeName(name) + '/';
    return true;
}

void TPrivateTempFolder::Remove() {
    if (!FPath.isEmpty()) {
        RemoveTree(FPath);
        FPath.clear();
    }
}
