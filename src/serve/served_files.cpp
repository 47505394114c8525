/*
 * Builds the table of files the server may send, keyed by the decoded request path, and opens an
 * entry for sending. FromEngine walks the podcasting shows and adds each feed and feed video that
 * lies in the output folder, plus a copy of the show's artwork. Find refuses suspicious paths
 * before the lookup. OpenServedFile opens the file once and checks that it still matches the
 * table.
 */
#include "serve/served_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QUrl>

#include "engine/engine.h"
#include "serve/artwork_copy.h"

namespace {

const QByteArray FeedType = "application/rss+xml; charset=utf-8";
const QByteArray VideoType = "video/mp4";

// A feed or episode is served only while it lies directly in the output folder under a name that
// is not hidden, as the engine wrote it.
bool InOutputFolder(const QString& fileName, const QString& folder) {
    const QFileInfo info(fileName);
    return !folder.isEmpty() && info.absolutePath() == folder && !info.fileName().startsWith('.');
}

}  // namespace

TServedFiles TServedFiles::FromEngine(const TEngine& engine, const QString& artworkFolder) {
    TServedFiles files;
    // The trailing "/" makes absolutePath return the folder itself, in the same form
    // InOutputFolder gets for a file inside it.
    const QString folder = QFileInfo(engine.OutputLibrary()->Path + "/").absolutePath();
    const TFeedWriter& podcasts = *engine.FeedWriter();
    TArtworkCopies artwork(artworkFolder);
    for (const auto& show : engine.Shows()) {
        if (!show->Podcasting) {
            continue;
        }
        const QString feed = podcasts.FeedFileName(*show);
        if (!feed.isEmpty() && InOutputFolder(feed, folder)) {
            files.Add(podcasts.FeedURLName(*show), {feed, FeedType});
        }
        for (const TVideo* video : podcasts.FeedVideos(*show)) {
            if (InOutputFolder(video->FileName, folder)) {
                files.Add(podcasts.EnclosureURLName(*video), {video->FileName, VideoType});
            }
        }
        if (!show->AlbumArt.isEmpty()) {
            const TArtworkCopy copy = artwork.Copy(show->Name, show->AlbumArt);
            if (!copy.FileName.isEmpty()) {
                files.Add(podcasts.ArtworkURLName(*show),
                          {copy.FileName, copy.MimeType, copy.Size});
            }
        }
    }
    artwork.RemoveOthers();
    return files;
}

void TServedFiles::Add(const QString& escapedName, const TServedFile& file) {
    // The key is the path a client's request decodes to.
    FFiles.insert("/" + QUrl::fromPercentEncoding(escapedName.toUtf8()), file);
}

const TServedFile* TServedFiles::Find(const QString& path) const {
    if (IsSuspiciousPath(path)) {
        return nullptr;
    }
    const auto it = FFiles.constFind(path);
    return it == FFiles.constEnd() ? nullptr : &*it;
}

bool OpenServedFile(const TServedFile& file, TOpenFile* open) {
    const int descriptor =
        ::open(QFile::encodeName(file.FileName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
        (file.Size >= 0 && info.st_size != file.Size)) {
        ::close(descriptor);
        return false;
    }
    open->Descriptor = descriptor;
    open->Size = info.st_size;
    // Modification time in milliseconds: 5 s and 250000000 ns give 5250.
    open->ModifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return true;
}

bool IsSuspiciousPath(const QString& path) {
    if (!path.startsWith('/') || path.contains('\\') || path.contains(QChar(0))) {
        return true;
    }
    const QStringList segments = path.mid(1).split('/');
    for (const QString& segment : segments) {
        // An empty segment (from "//" or a trailing "/") is refused, and so is any segment
        // starting with "." (hidden names, "." and ".."). So "/a/../b" never reaches the lookup.
        if (segment.isEmpty() || segment.startsWith('.')) {
            return true;
        }
    }
    return false;
}
