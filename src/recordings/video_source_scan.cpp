// Scanning a source folder: every scan rebuilds the list from what is in the folder now, so no
// video of an earlier scan survives. What earlier scans read from sidecars and recordings is kept
// in the source's scan cache while the files are unchanged.
//
// Each folder is read once with readdir, and each file that passes the mask costs one statx of
// its path: a scan never opens a recording the cache holds unchanged. A recording is listed once
// it has been still for the quiet time; whether a writer still holds it open is asked only of
// the recording a job is about to start (file_readiness.h). A recording the cache holds unchanged
// costs one more statx for its sidecar, to tell whether that changed. A sidecar is read only when
// the cache has nothing current for its recording, and then its stamp is taken through the
// descriptor it is read with.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "recordings/file_readiness.h"
#include "recordings/sidecar_xml.h"
#include "recordings/video_metadata.h"
#include "recordings/video_source.h"

namespace {

// .nfo files are the sidecars of today's recorders, never videos themselves.
const char* const IgnoredExtensions[] = {".TXT", ".DB", ".DOC", ".NFO"};

constexpr unsigned StatxFields =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME;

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

bool MatchesOneMask(const QString& fileName, QStringView mask) {
    if (mask.isEmpty()) {
        return false;
    }
    const bool hasDot = fileName.contains('.');
    // As on Windows, "name.*" also matches "name" (so "*.*" matches everything) and a trailing
    // dot asks for names without an extension.
    if (mask.endsWith(QLatin1String(".*")) && !hasDot) {
        return WildcardMatch(fileName, mask.chopped(2));
    }
    if (mask.endsWith('.')) {
        return !hasDot && WildcardMatch(fileName, mask.chopped(1));
    }
    return WildcardMatch(fileName, mask);
}

}  // namespace

// Several masks may be given, separated by ";" ("*.ts;*.mkv"), as recorders write more than one
// kind of file.
bool MatchesMask(const QString& fileName, const QString& mask) {
    if (!mask.contains(';')) {
        return MatchesOneMask(fileName, mask);
    }
    for (const QStringView one : QStringView(mask).split(';')) {
        if (MatchesOneMask(fileName, one.trimmed())) {
            return true;
        }
    }
    return false;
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

void TVideoSource::Scan() {
    TFolderScan scan = TakeFolderScan();
    ScanFolder(scan);
    TakeScanResult(std::move(scan));
}

TFolderScan TVideoSource::TakeFolderScan() {
    TFolderScan scan;
    scan.Path = Path;
    scan.Mask = Mask;
    scan.VideoType = VideoType;
    scan.Kind = Kind;
    scan.IncludeSubfolders = IncludeSubfolders;
    scan.QuietSeconds = QuietSeconds;
    scan.ExcludedFolder = ExcludedFolder;
    scan.Params = Params;
    scan.Cache = std::move(FScanCache);
    FScanCache = TScanCache();
    return scan;
}

bool TVideoSource::ScannedAsNow(const TFolderScan& scan) const {
    return scan.Path == Path && scan.Mask == Mask && scan.VideoType == VideoType &&
           scan.Kind == Kind && scan.IncludeSubfolders == IncludeSubfolders &&
           scan.Params == Params && scan.ExcludedFolder == ExcludedFolder;
}

// Every scan rebuilds the list from what is in the folder now: no video of an earlier scan
// survives.
void TVideoSource::TakeScanResult(TFolderScan&& scan) {
    FScanCache = std::move(scan.Cache);
    // The queue has no folder: its list is the engine's, and a scan only sorts it.
    if (scan.Path.isEmpty()) {
        SortVideos();
        return;
    }
    Videos = std::move(scan.Videos);
    FFolderState = scan.FolderState;
    UnusableFiles = std::move(scan.UnusableFiles);
}

// A cache is keyed by the folder, mask and type it was made for and checked against each file's
// stamps, so it serves whatever the source has become; one the source made since is newer.
void TVideoSource::ReturnScanCache(TFolderScan&& scan) {
    if (FScanCache.Count() == 0) {
        FScanCache = std::move(scan.Cache);
    }
}

namespace {

// Folders deeper than this below the source's folder are not entered.
constexpr int MaxFolderDepth = 16;

struct TCandidate {
    std::size_t RawOffset;  // of the name as the file system spells it, in TListing::RawNames
    QString Name;
};

// What one folder holds for a scan: the names that pass the mask and the extension check, the
// sidecars beside them (a sidecar may come before or after its recording in the listing, so the
// folder is listed completely first) and the folders below it that may be entered. The raw names,
// needed for the calls relative to the folder, share one buffer.
struct TListing {
    std::vector<TCandidate> Candidates;
    std::string RawNames;
    QSet<QByteArray> WithSageSidecar;  // names N with N + ".xml" beside them
    QSet<QByteArray> NfoStems;         // names S with S + ".nfo" beside them
    std::vector<QByteArray> Folders;
    std::vector<QByteArray> BadNames;  // names that are no valid UTF-8, for the report

    const char* RawName(const TCandidate& c) const { return RawNames.c_str() + c.RawOffset; }
};

bool IsHidden(QByteArrayView name) {
    return name.startsWith('.');
}

TListing ListFolder(DIR* dir, const QString& mask, bool withFolders) {
    static const QByteArrayView xmlSuffix(".xml");
    static const QByteArrayView nfoSuffix(".nfo");
    TListing listing;
    while (const dirent* entry = readdir(dir)) {
        const QByteArrayView raw(entry->d_name);
        if (entry->d_type == DT_DIR) {
            if (withFolders && !IsHidden(raw)) {
                listing.Folders.push_back(raw.toByteArray());
            }
            continue;
        }
        // A link may lead to a folder; whether it does is known once it is opened.
        if (withFolders && (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
            !IsHidden(raw)) {
            listing.Folders.push_back(raw.toByteArray());
        }
        if (raw.endsWith(xmlSuffix)) {
            listing.WithSageSidecar.insert(raw.chopped(xmlSuffix.size()).toByteArray());
        } else if (raw.endsWith(nfoSuffix)) {
            listing.NfoStems.insert(raw.chopped(nfoSuffix.size()).toByteArray());
        }
        QString name = QFile::decodeName(entry->d_name);
        if (!MatchesMask(name, mask) || !IsAcceptedFileExt(name)) {
            continue;
        }
        if (!raw.isValidUtf8()) {
            listing.BadNames.push_back(raw.toByteArray());
            continue;
        }
        listing.Candidates.push_back({listing.RawNames.size(), std::move(name)});
        listing.RawNames.append(raw.data(), raw.size() + 1);  // with its terminating 0
    }
    return listing;
}

// The zone of the last tzset(), as far as it shapes local dates.
QByteArray CurrentTimeZone() {
    const char* tz = getenv("TZ");
    return QByteArray(tz ? tz : "-") + ' ' + tzname[0] + ' ' + tzname[1] + ' ' +
           QByteArray::number(static_cast<qint64>(timezone)) + ' ' + QByteArray::number(daylight);
}

// The sidecar a recording's metadata would be read from, as listed beside it.
TSidecarFile SidecarOf(const TListing& listing, int dirFd, const TCandidate& candidate) {
    TSidecarFile sidecar;
    sidecar.DirFd = dirFd;
    const char* raw = listing.RawName(candidate);
    const qsizetype length = qstrlen(raw);
    if (!listing.WithSageSidecar.isEmpty() &&
        listing.WithSageSidecar.contains(QByteArray::fromRawData(raw, length)) &&
        candidate.Name.endsWith(QLatin1String(".mpg"), Qt::CaseInsensitive)) {
        sidecar.Kind = TSidecarKind::SageTV;
        sidecar.Name = QByteArray(raw, length) + ".xml";
        return sidecar;
    }
    const qsizetype dot = QByteArrayView(raw, length).lastIndexOf('.');
    if (!listing.NfoStems.isEmpty() && dot > 0 &&
        listing.NfoStems.contains(QByteArray::fromRawData(raw, dot))) {
        sidecar.Kind = TSidecarKind::Nfo;
        sidecar.Name = QByteArray(raw, dot) + ".nfo";
    }
    return sidecar;
}

TFileStamp SidecarStamp(const TSidecarFile& sidecar) {
    struct statx st;
    return sidecar.Kind != TSidecarKind::None &&
                   StatAt(sidecar.DirFd, sidecar.Name.constData(), &st)
               ? StampOf(st)
               : TFileStamp();
}

// Reads the sidecar into sidecar->Content and gives its stamp as it was when it was opened.
TFileStamp ReadSidecarNow(TSidecarFile* sidecar) {
    if (sidecar->Kind == TSidecarKind::None) {
        return TFileStamp();
    }
    struct statx st;
    sidecar->Content = ReadSidecarFile(sidecar->DirFd, sidecar->Name.constData(), &st);
    return st.stx_mask != 0 ? StampOf(st) : TFileStamp();
}

// One scan of the source's folder and, where asked, the folders below it.
struct TScanRun {
    TFolderScan& Scan;
    const struct stat* Excluded;  // the output folder, never entered; may be null
    const std::atomic<bool>* Stop;
    QSet<QPair<dev_t, ino_t>> Entered;

    bool Stopped() const { return Stop && Stop->load(std::memory_order_relaxed); }

    bool Enter(int folderFd) {
        struct stat st;
        if (fstat(folderFd, &st) != 0 ||
            (Excluded && st.st_dev == Excluded->st_dev && st.st_ino == Excluded->st_ino)) {
            return false;
        }
        // Each folder once: links that lead back up (or to a folder seen before) end here.
        const auto key = qMakePair(st.st_dev, st.st_ino);
        if (Entered.contains(key)) {
            return false;
        }
        Entered.insert(key);
        return true;
    }

    void ScanFolder(DIR* dir, const QString& folder, const QString& relative, int depth);
    bool Admit(int dirFd, const char* raw, const QString& key, struct statx* st);
    qint64 SeenStillSeconds(const QString& key, const struct statx& st);
    void TakeCandidate(const TListing& listing, int dirFd, const QString& folder,
                       const QString& relative, const TCandidate& candidate);
};

// Whether a candidate is a regular file with content that may be listed now, with what it looks
// like in st: a recording once it has been still for the quiet time (a finished output is listed
// at once). Links to files are followed.
bool TScanRun::Admit(int dirFd, const char* raw, const QString& key, struct statx* st) {
    if (!StatAt(dirFd, raw, st) || !S_ISREG(st->stx_mode) || st->stx_size == 0) {
        return false;
    }
    return Scan.Kind == vkLibrary ||
           StillEnough(*st, Scan.QuietSeconds, SeenStillSeconds(key, *st));
}

// A file whose last-write time lies ahead of our clock would never look still by it; for such a
// file the scans' own observation counts.
qint64 TScanRun::SeenStillSeconds(const QString& key, const struct statx& st) {
    if (st.stx_mtime.tv_sec <= time(nullptr)) {
        return 0;
    }
    return Scan.Cache.SeenUnchangedSeconds(key, StampOf(st));
}

// The file's metadata come from the cache while the file and its sidecar are unchanged;
// otherwise they are read afresh and remembered. Both stamps are taken before anything is read,
// so a file that changes while it is read is read again by the next scan.
void TScanRun::TakeCandidate(const TListing& listing, int dirFd, const QString& folder,
                             const QString& relative, const TCandidate& candidate) {
    // In the source's own folder the key is the name itself, shared rather than copied.
    const QString key = relative.isEmpty() ? candidate.Name : relative + candidate.Name;
    TScannedFile* known = Scan.Cache.Peek(key);
    struct statx st;
    if (!Admit(dirFd, listing.RawName(candidate), key, &st)) {
        return;
    }
    const TFileStamp file = StampOf(st);
    TSidecarFile sidecar = SidecarOf(listing, dirFd, candidate);
    TScannedFile* found =
        Scan.Cache.Reuse(known, file, [&sidecar] { return SidecarStamp(sidecar); });
    if (!found) {
        const TFileStamp sidecarStamp = ReadSidecarNow(&sidecar);
        TScannedFile entry;
        entry.File = file;
        entry.Sidecar = sidecarStamp;
        entry.FullPath = folder + candidate.Name;
        entry.Metadata = ReadVideoMetadata(entry.FullPath, candidate.Name, Scan.VideoType, sidecar);
        entry.Metadata.ShowName = StripIllegalChars(entry.Metadata.ShowName);
        entry.Metadata.EpisodeName = StripIllegalChars(entry.Metadata.EpisodeName);
        entry.Created = CreatedTime(st);
        entry.Modified = ModifiedTime(st);
        found = &Scan.Cache.Store(key, std::move(entry));
    }
    auto video = std::make_unique<TVideo>(
        found->FullPath, found->Metadata.ShowName, found->Metadata.EpisodeName,
        found->Metadata.Description, found->Metadata.VideoType, Scan.Kind,
        st.stx_size / BytesPerSizeUnit, found->Created, found->Modified, Scan.Params);
    video->Year = found->Metadata.Year;
    Scan.Videos.push_back(std::move(video));
}

void TScanRun::ScanFolder(DIR* dir, const QString& folder, const QString& relative, int depth) {
    const int dirFd = dirfd(dir);
    const TListing listing =
        ListFolder(dir, Scan.Mask, Scan.IncludeSubfolders && depth < MaxFolderDepth);
    for (const QByteArray& bad : listing.BadNames) {
        Scan.UnusableFiles.push_back(
            {folder + QFile::decodeName(bad), QStringLiteral("its name is not valid UTF-8")});
    }
    Scan.Videos.reserve(Scan.Videos.size() + listing.Candidates.size());
    Scan.Cache.Reserve(static_cast<int>(Scan.Videos.size() + listing.Candidates.size()));
    for (const TCandidate& candidate : listing.Candidates) {
        if (Stopped()) {
            return;
        }
        TakeCandidate(listing, dirFd, folder, relative, candidate);
    }
    for (const QByteArray& name : listing.Folders) {
        const int fd = openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            continue;  // not a folder after all, or not one we may read
        }
        DIR* below = Enter(fd) ? fdopendir(fd) : nullptr;
        if (!below) {
            close(fd);
            continue;
        }
        if (!QByteArrayView(name).isValidUtf8()) {
            Scan.UnusableFiles.push_back(
                {folder + QFile::decodeName(name) + "/",
                 QStringLiteral("the folder's name is not valid UTF-8, so it is not scanned")});
        } else {
            const QString inner = QFile::decodeName(name) + "/";
            ScanFolder(below, folder + inner, relative + inner, depth + 1);
        }
        closedir(below);
    }
}

}  // namespace

// A folder that is unreadable or vanishes midway yields what was found, and no error; a file
// that cannot be looked at now is simply found by a later scan. A folder that is missing is
// remembered in FolderState, for the engine to tell the user.
void ScanFolder(TFolderScan& scan, const std::atomic<bool>* stop) {
    scan.Videos.clear();
    scan.UnusableFiles.clear();
    if (scan.Path.isEmpty()) {
        return;  // no folder (the queue's list)
    }
    const QString folder = IncludeTrailingPathDelimiter(scan.Path);
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        scan.FolderState = errno == ENOENT || errno == ENOTDIR
                               ? TVideoSource::TFolderState::Missing
                               : TVideoSource::TFolderState::Unreadable;
        scan.Cache.Clear();
        return;
    }
    scan.FolderState = TVideoSource::TFolderState::Present;
    tzset();  // once per scan: file times are converted with the zone in force now
    scan.Cache.BeginScan({folder, scan.Mask, scan.VideoType, CurrentTimeZone()});
    struct stat excluded;
    const bool exclude = !scan.ExcludedFolder.isEmpty() &&
                         stat(QFile::encodeName(scan.ExcludedFolder).constData(), &excluded) == 0;
    TScanRun run{scan, exclude ? &excluded : nullptr, stop, {}};
    if (run.Enter(dirfd(dir))) {
        run.ScanFolder(dir, folder, QString(), 0);
    }
    closedir(dir);
    // A scan stopped early has not seen every file: its cache forgets none.
    if (!run.Stopped()) {
        scan.Cache.EndScan();
    }
    SortVideoList(scan.Videos);
}

// The list stays in its order: the file goes where sorting would put it, without sorting the
// rest again.
void TVideoSource::RescanFile(QString path) {
    const QString folder = IncludeTrailingPathDelimiter(Path);
    if (Path.isEmpty() || !path.startsWith(folder)) {
        return;
    }
    const auto listed = std::find_if(Videos.begin(), Videos.end(),
                                     [&](const auto& video) { return video->FileName == path; });
    if (listed != Videos.end()) {
        Videos.erase(listed);
    }
    const qsizetype slash = path.lastIndexOf('/');
    const QString fileFolder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    DIR* dir = opendir(QFile::encodeName(fileFolder).constData());
    if (!dir) {
        return;
    }
    TFolderScan scan = TakeFolderScan();
    TListing listing;
    const QByteArray raw = QFile::encodeName(name);
    listing.RawNames.append(raw.constData(), raw.size() + 1);
    listing.Candidates.push_back({0, name});
    TScanRun run{scan, nullptr, nullptr, {}};
    run.TakeCandidate(listing, dirfd(dir), fileFolder, fileFolder.mid(folder.size()),
                      listing.Candidates.front());
    closedir(dir);
    FScanCache = std::move(scan.Cache);
    for (auto& video : scan.Videos) {
        const auto place = std::upper_bound(
            Videos.begin(), Videos.end(), video,
            [](const auto& a, const auto& b) { return CompareVideosByCreated(*a, *b) < 0; });
        Videos.insert(place, std::move(video));
    }
}
