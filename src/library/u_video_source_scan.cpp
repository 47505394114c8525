// Scanning a source folder: every scan rebuilds the list from what is in the folder now, so no
// video of an earlier scan survives. What earlier scans read from sidecars and recordings is kept
// in the source's scan cache while the files are unchanged.
//
// The folder is read once with readdir; each candidate costs one statx (size, dates, type) and,
// when it passes the cheap checks, one open for the readiness probe; a recording with a sidecar
// one more statx to tell whether the sidecar changed.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "library/u_video_metadata.h"
#include "library/u_video_source.h"

namespace {

const char* const IgnoredExtensions[] = {".TXT", ".DB", ".DOC"};

// Where a file cannot be probed with a lease, a file left alone this long counts as finished.
constexpr qint64 QuietSecondsForUnprobedFiles = 60;

constexpr unsigned StatxFields =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME;

bool IsReadOnly(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

enum class TLeaseProbe { Free, InUse, Unsupported };

void IgnoreLeaseBreak(int) {}

// Should another process open the file while we hold the lease, the kernel tells the lease
// holder with SIGIO, whose default action ends the program. A handler that does nothing (rather
// than SIG_IGN, which children would inherit) is installed once, unless someone handles SIGIO.
void GuardAgainstLeaseBreakSignal() {
    static const bool guarded = [] {
        struct sigaction current {};
        if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction quiet {};
            quiet.sa_handler = IgnoreLeaseBreak;
            quiet.sa_flags = SA_RESTART;
            sigemptyset(&quiet.sa_mask);
            sigaction(SIGIO, &quiet, nullptr);
        }
        return true;
    }();
    (void)guarded;
}

// A write lease is granted only while no other descriptor has the file open, which is exactly
// "nobody is writing or holding it". The caller closes the descriptor at once, which releases
// the lease.
TLeaseProbe ProbeWriteLease(int fd) {
    GuardAgainstLeaseBreakSignal();
    if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        return TLeaseProbe::Free;
    }
    // EAGAIN: open elsewhere. Anything else (EINVAL on network and FUSE file systems, EACCES for
    // a file of another user, ...) means leases cannot tell.
    return errno == EAGAIN || errno == EBUSY ? TLeaseProbe::InUse : TLeaseProbe::Unsupported;
}

bool QuietLongEnough(const struct statx& st) {
    return static_cast<qint64>(time(nullptr)) - st.stx_mtime.tv_sec >= QuietSecondsForUnprobedFiles;
}

// dirFd and name locate the file (dirFd may be AT_FDCWD with a full path); st is its statx.
// O_NONBLOCK: a file another program holds a lease on fails at once instead of waiting for it.
bool ReadyAt(int dirFd, const char* name, const struct statx& st) {
    if (!S_ISREG(st.stx_mode) || IsReadOnly(st.stx_mode)) {
        return false;
    }
    const int fd = openat(dirFd, name, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const TLeaseProbe probe = ProbeWriteLease(fd);
    close(fd);
    if (probe == TLeaseProbe::Unsupported) {
        return QuietLongEnough(st);
    }
    return probe == TLeaseProbe::Free;
}

bool StatAt(int dirFd, const char* name, struct statx* st) {
    return statx(dirFd, name, AT_STATX_SYNC_AS_STAT, StatxFields, st) == 0;
}

// Birth time where the file system records it (0 means it does not know), else last write.
TDateTime CreatedTime(const struct statx& st) {
    const bool hasBirth =
        (st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0);
    const statx_timestamp& stamp = hasBirth ? st.stx_btime : st.stx_mtime;
    return FileTimeToLocalDateTime(stamp.tv_sec, static_cast<int>(stamp.tv_nsec));
}

TDateTime ModifiedTime(const struct statx& st) {
    return FileTimeToLocalDateTime(st.stx_mtime.tv_sec, static_cast<int>(st.stx_mtime.tv_nsec));
}

QChar FoldedCase(QChar c) {
    if (c.unicode() < 0x80) {
        return c >= 'A' && c <= 'Z' ? QChar(c.unicode() + ('a' - 'A')) : c;
    }
    return c.toCaseFolded();
}

// "*" any run of characters, "?" exactly one, letter case ignored.
bool WildcardMatch(QStringView name, QStringView mask) {
    qsizetype n = 0;
    qsizetype m = 0;
    qsizetype starMask = -1;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() &&
                   (mask[m] == '?' || FoldedCase(mask[m]) == FoldedCase(name[n]))) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

}  // namespace

bool MatchesMask(const QString& fileName, const QString& mask) {
    if (mask.isEmpty()) {
        return false;
    }
    const bool hasDot = fileName.contains('.');
    // As on Windows, "name.*" also matches "name" (so "*.*" matches everything) and a trailing
    // dot asks for names without an extension.
    if (mask.endsWith(QLatin1String(".*")) && !hasDot) {
        return WildcardMatch(fileName, QStringView(mask).chopped(2));
    }
    if (mask.endsWith('.')) {
        return !hasDot && WildcardMatch(fileName, QStringView(mask).chopped(1));
    }
    return WildcardMatch(fileName, mask);
}

bool IsAcceptedFileExt(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0) {
        return true;
    }
    const QStringView extension = QStringView(fileName).mid(dot);
    for (const char* ignored : IgnoredExtensions) {
        if (extension.compare(QLatin1String(ignored), Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    return true;
}

bool FileIsReady(const QString& fullPath) {
    const QByteArray path = QFile::encodeName(fullPath);
    struct statx st;
    return StatAt(AT_FDCWD, path.constData(), &st) && ReadyAt(AT_FDCWD, path.constData(), st);
}

void TVideoSource::Scan() {
    // The queue has no folder: its list is the engine's, and a scan only sorts it.
    if (!Path.isEmpty()) {
        ClearVideos();
        ScanFolder();
    }
    SortVideos();
    if (SummaryControl && HasSummaryText()) {
        SummaryControl->SetText(SummaryText());
    }
}

namespace {

struct TCandidate {
    std::size_t RawOffset;  // of the name as the file system spells it, in TListing::RawNames
    QString Name;
};

// The names in the folder that pass the mask and the extension check, and the recordings that
// have a sidecar (name + ".xml") beside them. A sidecar may come before or after its recording
// in the listing, so the folder is listed completely first. The raw names, needed for the calls
// relative to the folder, share one buffer.
struct TListing {
    std::vector<TCandidate> Candidates;
    std::string RawNames;
    QSet<QByteArray> WithSidecar;

    const char* RawName(const TCandidate& c) const { return RawNames.c_str() + c.RawOffset; }
    bool HasSidecar(const TCandidate& c) const {
        return !WithSidecar.isEmpty() &&
               WithSidecar.contains(QByteArray::fromRawData(RawName(c), qstrlen(RawName(c))));
    }
};

TListing ListFolder(DIR* dir, const QString& mask) {
    static const QByteArrayView sidecarSuffix(".xml");
    TListing listing;
    while (const dirent* entry = readdir(dir)) {
        // Folders, and links to folders (told by statx later), are never entered.
        if (entry->d_type == DT_DIR) {
            continue;
        }
        const QByteArrayView raw(entry->d_name);
        if (raw.endsWith(sidecarSuffix)) {
            listing.WithSidecar.insert(raw.chopped(sidecarSuffix.size()).toByteArray());
        }
        QString name = QFile::decodeName(entry->d_name);
        if (MatchesMask(name, mask) && IsAcceptedFileExt(name)) {
            listing.Candidates.push_back({listing.RawNames.size(), std::move(name)});
            listing.RawNames.append(raw.data(), raw.size() + 1);  // with its terminating 0
        }
    }
    return listing;
}

// What a scan of one folder needs at hand for each of its files.
struct TFolderScan {
    QString Folder;  // with its delimiter
    int DirFd = -1;
    TListing Listing;
    std::string SidecarName;  // reused for every recording, so that it is allocated once
};

// The zone of the last tzset(), as far as it shapes local dates.
QByteArray CurrentTimeZone() {
    const char* tz = getenv("TZ");
    return QByteArray(tz ? tz : "-") + ' ' + tzname[0] + ' ' + tzname[1] + ' ' +
           QByteArray::number(static_cast<qint64>(timezone)) + ' ' + QByteArray::number(daylight);
}

// The stamp of the sidecar the recording's metadata would be read from, or the absent stamp
// when there is none to read.
TFileStamp SidecarStamp(TFolderScan& scan, const TCandidate& candidate) {
    if (!scan.Listing.HasSidecar(candidate) || !MayHaveSidecar(candidate.Name)) {
        return TFileStamp();
    }
    scan.SidecarName.assign(scan.Listing.RawName(candidate));
    scan.SidecarName.append(".xml");
    struct statx st;
    return StatAt(scan.DirFd, scan.SidecarName.c_str(), &st) ? StampOf(st) : TFileStamp();
}

// The file's entry from the cache while the file and its sidecar are unchanged; otherwise its
// metadata are read afresh and remembered. Both stamps are taken before anything is read, so a
// file that changes while it is read is read again by the next scan.
const TScannedFile& ScannedFile(TScanCache& cache, const TVideoSource& source, TFolderScan& scan,
                                const TCandidate& candidate, const struct statx& st) {
    const TFileStamp file = StampOf(st);
    const TFileStamp sidecar = SidecarStamp(scan, candidate);
    if (const TScannedFile* known = cache.Find(candidate.Name, file, sidecar)) {
        return *known;
    }
    TScannedFile entry;
    entry.File = file;
    entry.Sidecar = sidecar;
    entry.FullPath = scan.Folder + candidate.Name;
    entry.Metadata = ReadVideoMetadata(candidate.Name, source, scan.Listing.HasSidecar(candidate));
    entry.Metadata.ShowName = StripIllegalChars(entry.Metadata.ShowName);
    entry.Metadata.EpisodeName = StripIllegalChars(entry.Metadata.EpisodeName);
    entry.Created = CreatedTime(st);
    entry.Modified = ModifiedTime(st);
    return cache.Store(candidate.Name, std::move(entry));
}

}  // namespace

// A folder that is missing, unreadable or vanishes midway yields what was found, and no error;
// a file that cannot be looked at now is simply found by a later scan. The readiness probe runs
// on every scan whatever the cache knows: it is what tells a recording still being written.
void TVideoSource::ScanFolder() {
    TFolderScan scan;
    scan.Folder = IncludeTrailingPathDelimiter(Path);
    DIR* dir = opendir(QFile::encodeName(scan.Folder).constData());
    if (!dir) {
        FScanCache.Clear();
        return;
    }
    tzset();  // once per scan: file times are converted with the zone in force now
    FScanCache.BeginScan({scan.Folder, Mask, VideoType, CurrentTimeZone()});
    scan.DirFd = dirfd(dir);
    scan.Listing = ListFolder(dir, Mask);
    Videos.reserve(scan.Listing.Candidates.size());
    FScanCache.Reserve(static_cast<int>(scan.Listing.Candidates.size()));
    for (const TCandidate& candidate : scan.Listing.Candidates) {
        const char* raw = scan.Listing.RawName(candidate);
        struct statx st;
        if (!StatAt(scan.DirFd, raw, &st) || !S_ISREG(st.stx_mode) || st.stx_size == 0 ||
            !ReadyAt(scan.DirFd, raw, st)) {
            continue;
        }
        const TScannedFile& found = ScannedFile(FScanCache, *this, scan, candidate, st);
        AddVideo(new TVideo(found.FullPath, found.Metadata.ShowName, found.Metadata.EpisodeName,
                            found.Metadata.Description, found.Metadata.VideoType, Kind,
                            st.stx_size / BytesPerSizeUnit, found.Created, found.Modified, Params));
    }
    closedir(dir);
    FScanCache.EndScan();
}
