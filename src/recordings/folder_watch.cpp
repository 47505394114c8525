#include "recordings/folder_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Opens and names put in place are what tell a scan; writes change a file's stamp, which the
// scan compares anyway, and are not asked for (a recorder writes many times a second).
constexpr quint32 WatchedEvents =
    IN_OPEN | IN_CLOSE_NOWRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Events after which some may be missing: trust given before them ends.
constexpr quint32 LossEvents =
    IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// Local file systems, whose files only this machine's kernel opens. A network share's files are
// opened by other machines unseen, and a FUSE file system's by whatever serves it.
bool SeesEveryOpen(const struct statfs& fs) {
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0x01021994:  // tmpfs
        case 0xF2F52010:  // f2fs
        case 0x2FC12FC1:  // zfs
        case 0xCA451A4E:  // bcachefs
        case 0x3153464A:  // jfs
        case 0x4D44:      // vfat
        case 0x2011BAB0:  // exfat
        case 0x7366746E:  // ntfs3
            return true;
        default:
            return false;
    }
}

// A user has 128 inotify instances by default, shared with every program of the session (file
// managers, editors, the desktop itself); Clipwagon keeps to a share of them. Sources beyond it
// are probed at every scan, as sources without a watch are.
constexpr int MaxInstances = 16;
int LiveInstances = 0;

}  // namespace

TFolderWatch::~TFolderWatch() {
    Reset();
}

bool TFolderWatch::Start() {
    if (FFd < 0 && LiveInstances < MaxInstances) {
        FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        LiveInstances += FFd >= 0 ? 1 : 0;
        Lose();
    }
    return FFd >= 0;
}

void TFolderWatch::Reset() {
    if (FFd >= 0) {
        close(FFd);
        FFd = -1;
        --LiveInstances;
    }
    FFolders.clear();
    Lose();
}

void TFolderWatch::Lose() {
    ++FGeneration;
    FProbes.clear();
    FProbeNames.clear();
    FNextProbe = 0;
    FNextStep = 0;
}

// The folder is named through its descriptor, so the watch is on the very folder the scan reads
// even if another took its path meanwhile.
int TFolderWatch::Watch(int dirFd, const QString& relative) {
    struct statfs fs;
    if (fstatfs(dirFd, &fs) != 0 || !SeesEveryOpen(fs) || !Start()) {
        return -1;
    }
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", dirFd);
    const int wd = inotify_add_watch(FFd, path, WatchedEvents | IN_ONLYDIR);
    if (wd < 0) {
        return -1;  // no /proc, or the user's watches are used up
    }
    const auto known = FFolders.find(wd);
    if (known == FFolders.end()) {
        FFolders.insert(wd, relative);
    } else if (*known != relative) {
        // The folder moved within the source: what its events named before was another path.
        *known = relative;
        Lose();
    }
    return wd;
}

void TFolderWatch::Probed(int wd, const char* name) {
    if (wd < 0) {
        return;
    }
    FProbes.push_back({wd, FProbeNames.size()});
    FProbeNames.append(name);
    FProbeNames.push_back('\0');
}

void TFolderWatch::Drain(const std::function<void(const QString&)>& opened) {
    if (FFd >= 0) {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = read(FFd, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR) {
                continue;
            }
            if (length <= 0) {
                break;  // EAGAIN: nothing more to read
            }
            for (const char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                Take(event->wd, event->mask, event->len != 0 ? event->name : nullptr, opened);
                at += sizeof(inotify_event) + event->len;
            }
        }
    }
    FProbes.clear();
    FProbeNames.clear();
    FNextProbe = 0;
    FNextStep = 0;
}

void TFolderWatch::Take(int wd, quint32 mask, const char* name,
                        const std::function<void(const QString&)>& opened) {
    if (mask & LossEvents) {
        if (mask & IN_IGNORED) {
            FFolders.remove(wd);
        }
        Lose();
        return;
    }
    if ((mask & IN_ISDIR) || !name) {
        return;  // the scan opening folders, or the folder itself
    }
    if (FNextProbe < FProbes.size()) {
        const TProbe& probe = FProbes[FNextProbe];
        const quint32 step = FNextStep == 0 ? IN_OPEN : IN_CLOSE_NOWRITE;
        if (probe.Wd == wd && (mask & step) &&
            std::strcmp(FProbeNames.c_str() + probe.NameOffset, name) == 0) {
            FNextStep = 1 - FNextStep;
            FNextProbe += FNextStep == 0 ? 1 : 0;
            return;
        }
    }
    if (mask & IN_CLOSE_NOWRITE) {
        return;  // a reader done with a file; its open was told
    }
    const auto folder = FFolders.constFind(wd);
    if (folder != FFolders.constEnd()) {
        opened(*folder + QFile::decodeName(name));
    }
}
