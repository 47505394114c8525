#pragma once
// Tells a source's scans which of its files another program opened since a scan looked at them.
//
// The readiness probe (file_readiness.h) opens every recording and asks the kernel for a read
// lease: an open, a lease and a close per file per scan, most of what a rescan costs. A program
// can only come to hold a file open for writing by opening it, and the kernel reports every open
// of a file in a watched folder (inotify's IN_OPEN). So a file that the last scan's probe found
// free of writers, that nobody opened since and whose stamp is unchanged is still free of
// writers, and the next scan takes it without opening it.
//
// The scan's own probes open files too. A probe opens and closes its file once, which the event
// stream shows as that file's IN_OPEN followed by its IN_CLOSE_NOWRITE, in the order of the
// probes; the watch is told of each probe and takes the events it made for the scan's own. Any
// other event on a file is another program's. The kernel merges an event into the one before it
// when both are alike and unread, so another program's open can hide in a probe's open only
// when it came just before it: a writer's open then makes the probe's lease fail, and the file is
// not trusted anyway. A writer that opens while the probe holds the lease gets the file only once
// the probe closed it, so its open comes after the probe's close and is seen.
//
// Trust ends, and every file is probed again, whenever the watch may have missed an event: the
// kernel's event queue ran over, or a watched folder was moved, removed or unmounted. Folders on
// file systems whose files other machines open (network shares, FUSE) are not watched at all.

#include <QHash>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class TFolderWatch {
  public:
    TFolderWatch() = default;
    ~TFolderWatch();
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    // Starts (or keeps) watching the folder open as dirFd; relative is its path below the
    // source's folder ("" or ending in "/"). Gives the watch's number, or -1 when the opens of
    // its files cannot all be seen.
    int Watch(int dirFd, const QString& relative);
    // A scan opened name in the folder watched as wd (for a probe) and has closed it again.
    void Probed(int wd, const char* name);
    // Reads what happened since the last call, and calls opened with the path below the
    // source's folder of each file another program opened or put in place. Should events have
    // been lost, Generation() changes.
    void Drain(const std::function<void(const QString& path)>& opened);
    // Trust given under one generation ends with it; 0 is never a generation.
    quint64 Generation() const { return FGeneration; }
    // Stops watching (the source's folder changed or is gone).
    void Reset();

  private:
    struct TProbe {
        int Wd;
        std::size_t NameOffset;  // in FProbeNames
    };
    bool Start();
    void Lose();
    void Take(int wd, quint32 mask, const char* name,
              const std::function<void(const QString&)>& opened);

    int FFd = -1;
    quint64 FGeneration = 1;
    QHash<int, QString> FFolders;  // watch number -> path below the source's folder
    // The probes since the last Drain, in order, and the step of the next one the events must
    // show: its open (0) or its close (1).
    std::vector<TProbe> FProbes;
    std::string FProbeNames;
    std::size_t FNextProbe = 0;
    int FNextStep = 0;
};
