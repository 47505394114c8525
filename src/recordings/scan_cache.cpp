/*
 * Keeps what earlier scans of one folder learnt about each file, so that an unchanged file is not
 * read again. BeginScan starts a new scan number, and it clears everything when the context has
 * changed. Reuse (through MarkSeen) and Store tag each entry found with that number and count each
 * name once. EndScan then drops the entries and waiting records that the scan did not tag. An
 * entry can be reused only if it was settled: both its file and its sidecar were last written at
 * least two seconds before the scan began.
 */
#include "recordings/scan_cache.h"

#include <sys/stat.h>

#include <ctime>
#include <iterator>

namespace {

TStampTime StampTimeOf(const statx_timestamp& t) {
    return {t.tv_sec, t.tv_nsec};
}

// Wider than any file system's grain for last-write times.
constexpr qint64 SettleSeconds = 2;

TStampTime Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return {now.tv_sec, static_cast<quint32>(now.tv_nsec)};
}

// The defaulted comparison orders by seconds, then nanoseconds. For a scan started at 100.5 s, a
// write at 98.4 s is settled and one at 98.6 s is not.
bool SettledBefore(const TStampTime& written, const TStampTime& readAt) {
    return written < TStampTime{readAt.Seconds - SettleSeconds, readAt.Nanoseconds};
}

}  // namespace

TFileStamp StampOf(const struct statx& st) {
    TFileStamp stamp;
    stamp.Size = static_cast<qint64>(st.stx_size);
    stamp.Modified = StampTimeOf(st.stx_mtime);
    stamp.Changed = StampTimeOf(st.stx_ctime);
    if (st.stx_mask & STATX_BTIME) {
        stamp.Born = StampTimeOf(st.stx_btime);
    }
    return stamp;
}

bool TScanCache::BeginScan(const TScanContext& context) {
    const bool forget = !(context == FContext);
    if (forget) {
        FFiles.clear();
        FWaiting.clear();
        FContext = context;
    }
    // The counter is bumped before anything is stored. A default SeenInScan of 0 therefore never
    // matches a running scan, and every entry counts as unseen until it is tagged.
    ++FScan;
    FStarted = Now();
    FSeen = 0;
    FMetadataReads = 0;
    return forget;
}

void TScanCache::MarkSeen(TScannedFile& entry) {
    if (entry.SeenInScan != FScan) {
        entry.SeenInScan = FScan;
        ++FSeen;
    }
}

TScannedFile& TScanCache::Store(const QString& name, TScannedFile entry) {
    ++FMetadataReads;
    entry.SeenInScan = FScan;
    // An absent sidecar's stamp (all zero) is settled.
    entry.Settled = SettledBefore(entry.File.Modified, FStarted) &&
                    SettledBefore(entry.Sidecar.Modified, FStarted);
    // operator[] inserts a default entry for a new name, and that entry counts as seen. An entry
    // that Reuse already tagged in this scan is not counted twice.
    TScannedFile& stored = FFiles[name];
    if (stored.SeenInScan != FScan) {
        ++FSeen;
    }
    stored = std::move(entry);
    return stored;
}

qint64 TScanCache::SeenUnchangedSeconds(const QString& name, const TFileStamp& file) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    TWaiting& waiting = FWaiting[name];
    // A SeenInScan of 0 marks a record that operator[] has just created. The monotonic clock keeps
    // changes to the wall clock out of the waiting time.
    if (!(waiting.File == file) || waiting.SeenInScan == 0) {
        waiting.File = file;
        waiting.SinceSeconds = now.tv_sec;
    }
    waiting.SeenInScan = FScan;
    return now.tv_sec - waiting.SinceSeconds;
}

// Most rescans find every file again, and then there is nothing to walk through.
void TScanCache::EndScan() {
    for (auto it = FWaiting.begin(); it != FWaiting.end();) {
        it = it->SeenInScan == FScan ? std::next(it) : FWaiting.erase(it);
    }
    // FSeen counts the distinct names tagged in this scan. When it equals the table size, every
    // entry was found again.
    if (FSeen == FFiles.size()) {
        return;
    }
    for (auto it = FFiles.begin(); it != FFiles.end();) {
        it = it->SeenInScan == FScan ? std::next(it) : FFiles.erase(it);
    }
}

void TScanCache::Clear() {
    FFiles.clear();
    FWaiting.clear();
    FContext = TScanContext();
}
