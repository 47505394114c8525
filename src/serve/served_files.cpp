#include "serve/served_files.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include "engine/engine.h"

namespace {
const QByteArray FeedType = "application/rss+xml; charset=utf-8";
const QByteArray VideoType = "video/mp4";
}  // namespace

TServedFiles TServedFiles::FromEngine(const TEngine& engine) {
    TServedFiles files;
    files.FOutputFolder = QFileInfo(engine.OutputLibrary()->Path).canonicalFilePath();
    const TFeedWriter& podcasts = *engine.FeedWriter();
    for (const auto& show : engine.Shows()) {
        if (!show->Podcasting) {
            continue;
        }
        const QString feed = podcasts.FeedFileName(*show);
        if (!feed.isEmpty()) {
            files.Add(podcasts.FeedURLName(*show), {feed, FeedType});
        }
        for (const TVideo* video : podcasts.FeedVideos(*show)) {
            files.Add(podcasts.EnclosureURLName(*video), {video->FileName, VideoType});
        }
        if (IsArtworkImage(show->AlbumArt)) {
            const QByteArray type = QMimeDatabase().mimeTypeForFile(show->AlbumArt).name().toUtf8();
            files.Add(podcasts.ArtworkURLName(*show), {show->AlbumArt, type, false});
        }
    }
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
    if (it == FFiles.constEnd() || !MayServe(*it)) {
        return nullptr;
    }
    return &*it;
}

bool TServedFiles::MayServe(const TServedFile& file) const {
    const QFileInfo info(file.FileName);
    if (!info.isFile() || !info.isReadable()) {
        return false;
    }
    if (!file.InOutputFolder) {
        return true;
    }
    // Directly in the output folder, not hidden, and still there once links are followed: a
    // symbolic link in the folder must not hand out a file from elsewhere.
    const QFileInfo target(info.canonicalFilePath());
    return !FOutputFolder.isEmpty() && target.absolutePath() == FOutputFolder &&
           !info.fileName().startsWith('.') && !target.fileName().startsWith('.');
}

bool IsSuspiciousPath(const QString& path) {
    if (!path.startsWith('/') || path.contains('\\') || path.contains(QChar(0))) {
        return true;
    }
    const QStringList segments = path.mid(1).split('/');
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment.startsWith('.')) {
            return true;
        }
    }
    return false;
}
