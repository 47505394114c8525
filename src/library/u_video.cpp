#include "library/u_video.h"

#include <QFileInfo>
#include <QUrl>

#include "library/u_video_source.h"

const QStringList VideoTypeNames = {"TV show", "Movie", "Music Video", "Home Movie", "Other"};
const QStringList VideoTypeTags = {"{TV}", "{MO}", "{MV}", "{HV}", "{OT}"};

QString VideoTypeName(int videoType) {
    return videoType >= 0 && videoType < VideoTypeNames.size() ? VideoTypeNames[videoType]
                                                               : QStringLiteral("Unknown");
}

TVideo::TVideo(const QString& fileName, const QString& showName, const QString& episodeName,
               const QString& description, int videoType, int kind, double sizeMB,
               TDateTime created, TDateTime modified, const TEncodingParams& params)
    : FileName(fileName),
      ShowName(showName),
      EpisodeName(episodeName),
      Description(description),
      SizeMB(sizeMB),
      Created(created),
      Modified(modified),
      VideoType(videoType),
      Params(params),
      Kind(kind) {
    // Produced MP4 files carry their type in the name; read it back from the full path.
    if (IsMP4()) {
        for (int i = 0; i < VideoTypeTags.size(); ++i) {
            if (FileName.contains(VideoTypeTags[i])) {
                VideoType = i;
                break;
            }
        }
    }
}

// The extension is what follows the last dot of the name; a folder named "x.mp4" does not count.
bool TVideo::IsMP4() const {
    return FileName.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive);
}

QString TVideo::GetOutputFileName() const {
    if (VideoType == 0) {
        return ShowName + "-" + EpisodeName + VideoTypeTags[0] + ".mp4";
    }
    if (VideoType >= 1 && VideoType <= 4) {
        return EpisodeName + VideoTypeTags[VideoType] + ".mp4";
    }
    return QString();
}

// Types outside 0..4 (an untagged MP4 in the output folder) are shown like TV shows, so that
// nothing the user sees is left without a name.
QString TVideo::GetDisplayName() const {
    if (VideoType == 1 || VideoType == 3 || VideoType == 4) {
        return EpisodeName;
    }
    return ShowName + " - " + EpisodeName;
}

QString TVideo::GetBaseFileName() const {
    return QFileInfo(FileName).fileName();
}

int CompareVideosByCreated(const TVideo& a, const TVideo& b) {
    if (a.Created > b.Created) {
        return -1;
    }
    if (a.Created < b.Created) {
        return 1;
    }
    return 0;
}

QString EscapeURL(const QString& text) {
    // The scheme and the server (a name, an address in brackets, a port) stay as typed.
    qsizetype path = 0;
    if (const qsizetype scheme = text.indexOf(QLatin1String("://")); scheme >= 0) {
        path = text.indexOf('/', scheme + 3);
        if (path < 0) {
            path = text.size();
        }
    }
    return text.left(path) + QString::fromLatin1(QUrl::toPercentEncoding(text.mid(path), "/"));
}
