#include "recordings/video.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUrl>

#include "recordings/video_source.h"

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

namespace {

// The longest text of at most maxBytes bytes in UTF-8 that text begins with; a character is never
// cut in two.
QString LeftUtf8(const QString& text, qsizetype maxBytes) {
    QString result;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        bytes += character.toUtf8().size();
        if (bytes > maxBytes) {
            break;
        }
        result += character;
        i += length;
    }
    return result;
}

qsizetype Utf8Size(const QString& text) {
    return text.toUtf8().size();
}

}  // namespace

QString FitOutputName(const QString& show, const QString& episode, const QString& ending,
                      bool withShow) {
    const QString whole = withShow ? show + "-" + episode + ending : episode + ending;
    if (Utf8Size(whole) <= MaxOutputNameBytes) {
        return whole;
    }
    // What was cut off is told apart by a short digest of the whole name, so two long names that
    // begin alike still get names of their own.
    const QString digest =
        "~" + QString::fromLatin1(
                  QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    qsizetype room = MaxOutputNameBytes - Utf8Size(digest + ending);
    if (!withShow) {
        return LeftUtf8(episode, room) + digest + ending;
    }
    // The show keeps at most half, so that the episode stays recognisable too.
    const QString keptShow = LeftUtf8(show, qMax(room / 2, room - 1 - Utf8Size(episode)));
    room -= Utf8Size(keptShow) + 1;
    return keptShow + "-" + LeftUtf8(episode, room) + digest + ending;
}

QString TVideo::GetOutputFileName() const {
    if (VideoType == 0) {
        return FitOutputName(ShowName, EpisodeName, VideoTypeTags[0] + ".mp4", true);
    }
    if (VideoType >= 1 && VideoType <= 4) {
        return FitOutputName(QString(), EpisodeName, VideoTypeTags[VideoType] + ".mp4", false);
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
