#include "library/u_video_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <unistd.h>

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "library/u_datetime.h"
#include "library/u_video.h"
#include "library/u_video_source.h"

namespace {

// Real sidecars are a few kilobytes; anything far larger is not one.
constexpr qint64 MaxSidecarBytes = 1024 * 1024;

// ---- File-name rules ----

TVideoMetadata MetadataFromFileName(const QString& fileName, int sourceType) {
    TVideoMetadata meta;
    meta.VideoType = sourceType;
    const bool mayHoldTag = fileName.contains('{');
    for (int i = 0; mayHoldTag && i < VideoTypeTags.size(); ++i) {
        if (fileName.contains(VideoTypeTags[i])) {
            meta.VideoType = i;
            break;
        }
    }
    if (meta.VideoType >= 1 && meta.VideoType <= 4) {
        meta.ShowName = "[" + VideoTypeNames[meta.VideoType] + "]";
        meta.EpisodeName = ExtractNamePart(fileName, 1);
    } else {
        meta.ShowName = ExtractNamePart(fileName, 1);
        meta.EpisodeName = ExtractNamePart(fileName, 2);
    }
    return meta;
}

// ---- Media Center recordings (.dvr-ms is an ASF file) ----

struct TAsfAttributes {
    QString Genre;
    QString Title;
    QString SubTitle;
    QString SubTitleDescription;
};

QString FirstAttributeText(const TagLib::ASF::Tag& tag, const char* name) {
    const TagLib::ASF::AttributeListMap& map = tag.attributeListMap();
    const auto it = map.find(name);
    if (it == map.end() || it->second.isEmpty()) {
        return QString();
    }
    return QString::fromStdWString(it->second.front().toString().toWString());
}

// A file TagLib cannot read has empty attributes, as a recording without them would.
TAsfAttributes ReadAsfAttributes(const QString& fullPath) {
    TAsfAttributes result;
    TagLib::ASF::File file(QFile::encodeName(fullPath).constData(), false);
    if (!file.isValid() || !file.tag()) {
        return result;
    }
    const TagLib::ASF::Tag& tag = *file.tag();
    result.Title = QString::fromStdWString(tag.title().toWString());
    result.Genre = FirstAttributeText(tag, "WM/Genre");
    result.SubTitle = FirstAttributeText(tag, "WM/SubTitle");
    result.SubTitleDescription = FirstAttributeText(tag, "WM/SubTitleDescription");
    return result;
}

// An episode without a name is named after when it was recorded, to the quarter hour.
QString RecordingTimeName(const QString& fullPath) {
    const QDateTime written = QFileInfo(fullPath).lastModified();
    const TDateTime when = written.isValid() ? ToDateTime(written) : NowLocal();
    return FormatDateTime("mmm dd yy hhmmam/pm", RoundToInterval(900, when));
}

TVideoMetadata MetadataFromMediaCenter(const QString& fullPath, int sourceType) {
    const TAsfAttributes attributes = ReadAsfAttributes(fullPath);
    TVideoMetadata meta;
    meta.VideoType = sourceType;
    if (attributes.Genre.contains("Movie")) {
        meta.VideoType = 1;
        meta.ShowName = "[" + VideoTypeNames[1] + "]";
        meta.EpisodeName = attributes.Title;
    } else {
        meta.ShowName = attributes.Title;
        meta.EpisodeName = attributes.SubTitle;
    }
    meta.Description = attributes.SubTitleDescription;
    if (meta.EpisodeName.isEmpty()) {
        meta.EpisodeName = RecordingTimeName(fullPath);
    }
    return meta;
}

// ---- SageTV sidecars (recording + ".xml") ----

// The airing's calendar day. A time stamp with a zone (SageTV writes UTC, "...T23:59:02.34Z") is
// turned into the local day, so that an evening show is not named after the next day; a time
// stamp without one is taken as it stands.
bool AiringDate(const QString& startTime, QDate* date) {
    static const QRegularExpression datePrefix(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const QRegularExpressionMatch match = datePrefix.match(startTime);
    if (!match.hasMatch()) {
        return false;
    }
    const QDateTime stamp = QDateTime::fromString(startTime, Qt::ISODateWithMs);
    if (stamp.isValid() && stamp.timeSpec() != Qt::LocalTime) {
        *date = stamp.toLocalTime().date();
        return true;
    }
    *date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return date->isValid();
}

// Qt's DOM parser never loads the external DTD that real sidecars name, nor any external
// entity, and stops at its entity expansion limit; so a sidecar can neither make the program
// read other files nor blow up. Only regular files of sidecar size are read: not a device or a
// fifo that never ends (O_NONBLOCK keeps a fifo from stalling the open itself).
bool ReadSidecarDocument(const QString& sidecarPath, QDomDocument* document) {
    const int fd = open(QFile::encodeName(sidecarPath).constData(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    QByteArray content;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxSidecarBytes) {
        content.resize(st.st_size);
        qsizetype filled = 0;
        while (filled < content.size()) {
            const ssize_t got = read(fd, content.data() + filled, content.size() - filled);
            if (got <= 0) {
                break;
            }
            filled += got;
        }
        content.truncate(filled);
    }
    close(fd);
    return !content.isEmpty() && static_cast<bool>(document->setContent(content));
}

// False when the sidecar does not give the names (not XML, no show, a start time of another
// form); the caller then uses the file name.
bool MetadataFromSageTV(const QString& sidecarPath, int sourceType, TVideoMetadata* meta) {
    QDomDocument document;
    if (!ReadSidecarDocument(sidecarPath, &document)) {
        return false;
    }
    const QDomElement show =
        document.documentElement().firstChildElement("showList").firstChildElement("show");
    if (show.isNull()) {
        return false;
    }
    TVideoMetadata found;
    found.VideoType = sourceType;
    found.ShowName = show.firstChildElement("title").text();
    found.EpisodeName = show.firstChildElement("episode").text();
    if (found.EpisodeName.isEmpty()) {
        QDate airing;
        if (!AiringDate(show.firstChildElement("airing").attribute("startTime"), &airing)) {
            return false;
        }
        found.EpisodeName =
            FormatDateTime("mmm dd yy", ToDateTime(QDateTime(airing, QTime(0, 0)))) + " (" +
            show.attribute("epgId") + ")";
    }
    *meta = found;
    return true;
}

}  // namespace

TVideoMetadata ReadVideoMetadata(const QString& fileName, const TVideoSource& source) {
    const QString sidecar = IncludeTrailingPathDelimiter(source.Path) + fileName + ".xml";
    return ReadVideoMetadata(fileName, source, QFileInfo::exists(sidecar));
}

TVideoMetadata ReadVideoMetadata(const QString& fileName, const TVideoSource& source,
                                 bool sidecarListed) {
    if (fileName.endsWith(QLatin1String(".dvr-ms"), Qt::CaseInsensitive)) {
        return MetadataFromMediaCenter(IncludeTrailingPathDelimiter(source.Path) + fileName,
                                       source.VideoType);
    }
    if (sidecarListed && MayHaveSidecar(fileName)) {
        TVideoMetadata meta;
        const QString sidecar = IncludeTrailingPathDelimiter(source.Path) + fileName + ".xml";
        if (MetadataFromSageTV(sidecar, source.VideoType, &meta)) {
            return meta;
        }
    }
    return MetadataFromFileName(fileName, source.VideoType);
}

bool MayHaveSidecar(const QString& fileName) {
    return fileName.endsWith(QLatin1String(".mpg"), Qt::CaseInsensitive);
}

namespace {

bool IsNameSeparator(QChar c) {
    return c == '-' || c == '_';
}

bool IsPartStop(QChar c) {
    return c == '-' || c == '_' || c == '.' || c == ';' || c == '{';
}

// Blanks and control characters, as around the parts of "Show - Episode.mpg".
QStringView TrimmedOfControls(QStringView text) {
    while (!text.isEmpty() && text.front().unicode() <= ' ') {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && text.back().unicode() <= ' ') {
        text.chop(1);
    }
    return text;
}

bool IsStrippedFromNames(QChar c) {
    switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
        case '-':
        case 0x2028:  // line and paragraph separators
        case 0x2029:
            return true;
        default:
            return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
    }
}

}  // namespace

// An underscore counts as a dash. Works on views, since a scan calls it twice per file.
QString ExtractNamePart(const QString& name, int n) {
    QStringView rest(name);
    for (int i = 1; i < n; ++i) {
        const auto dash = std::find_if(rest.begin(), rest.end(), IsNameSeparator);
        if (dash != rest.end()) {
            rest = rest.sliced(dash - rest.begin() + 1);
        }
    }
    if (rest.isEmpty()) {
        return QStringLiteral("N/A");
    }
    // The first character is always kept, even a stop character.
    const auto stop = std::find_if(rest.begin() + 1, rest.end(), IsPartStop);
    QStringView part = rest.first(stop - rest.begin());
    if (stop != rest.end()) {
        part = TrimmedOfControls(part);
    }
    QString result = part.toString();
    if (result.startsWith('_')) {
        result[0] = '-';  // the one separator a part can hold, spelled as every other
    }
    if (result.contains(QLatin1String("  "))) {
        result.replace(QLatin1String("  "), QLatin1String(" "));
    }
    return result;
}

// Control characters (line breaks, tabs) arrive from metadata too; they must never reach a file
// name or a log line.
QString StripIllegalChars(const QString& text) {
    if (std::none_of(text.begin(), text.end(), IsStrippedFromNames)) {
        return text;
    }
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!IsStrippedFromNames(c)) {
            result += c;
        }
    }
    return result;
}
