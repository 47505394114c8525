#include "recordings/video_metadata.h"

#include <taglib/asffile.h>
#include <taglib/asftag.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "recordings/datetime.h"
#include "recordings/name_conventions.h"
#include "recordings/sidecar_xml.h"
#include "recordings/video.h"
#include "recordings/video_source.h"

namespace {

// Episodes named after a day: "Mar 15 07".
QString DayName(const QDate& day) {
    return FormatDateTime("mmm dd yy", ToDateTime(QDateTime(day, QTime(0, 0))));
}

// Season and episode go into the episode name in the form the tagging reads them back from
// ("S02E07 Pilot"). That form has two digits for each; a larger number is written so that it
// does not read as a wrong one.
QString SeasonEpisodeName(int season, int episode, const QString& title) {
    const bool twoDigits = season >= 0 && season <= 99 && episode >= 0 && episode <= 99;
    const QString mark = twoDigits ? QString::asprintf("S%02dE%02d", season, episode)
                                   : QString("S%1E%2").arg(season).arg(episode);
    return title.isEmpty() ? mark : mark + " " + title;
}

// ---- File-name rules ----

// Today's recorders name a TV recording "Show - S01E02 - Title", "Show 2026-12-13" and the like.
bool MetadataFromConventionalName(const QString& fileName, TVideoMetadata* meta) {
    TConventionalName name;
    if (!ParseConventionalName(fileName, &name)) {
        return false;
    }
    meta->ShowName = name.Show;
    meta->Year = name.Year;
    if (name.Season >= 0) {
        meta->EpisodeName = SeasonEpisodeName(name.Season, name.Episode, name.Title);
    } else {
        meta->EpisodeName =
            name.Title.isEmpty() ? DayName(name.Aired) : DayName(name.Aired) + " " + name.Title;
    }
    return true;
}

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
    } else if (!(meta.VideoType == 0 && !mayHoldTag &&
                 MetadataFromConventionalName(fileName, &meta))) {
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

// False when the sidecar does not give the names (not XML, no show, a start time of another
// form); the caller then uses the file name.
bool MetadataFromSageTV(const TXmlElement& root, int sourceType, TVideoMetadata* meta) {
    const TXmlElement* showList = root.Child(QLatin1StringView("showList"));
    const TXmlElement* show = showList ? showList->Child(QLatin1StringView("show")) : nullptr;
    if (!show) {
        return false;
    }
    TVideoMetadata found;
    found.VideoType = sourceType;
    found.ShowName = show->ChildText(QLatin1StringView("title"));
    found.EpisodeName = show->ChildText(QLatin1StringView("episode"));
    if (found.EpisodeName.isEmpty()) {
        const TXmlElement* airing = show->Child(QLatin1StringView("airing"));
        QDate day;
        if (!airing || !AiringDate(airing->Attribute(QLatin1StringView("startTime")), &day)) {
            return false;
        }
        found.EpisodeName = DayName(day) + " (" + show->Attribute(QLatin1StringView("epgId")) + ")";
    }
    *meta = found;
    return true;
}

// ---- Kodi-style .nfo sidecars ----

int NfoNumber(const TXmlElement& element, const char* name) {
    bool ok = false;
    const int value = element.ChildText(QLatin1StringView(name)).trimmed().toInt(&ok);
    return ok && value >= 0 ? value : -1;
}

// The year of "2019" or "2019-03-15"; 0 when neither gives one.
int NfoYear(const TXmlElement& element) {
    for (const char* name : {"year", "premiered", "aired"}) {
        const QString text = element.ChildText(QLatin1StringView(name)).trimmed();
        const int year = text.left(4).toInt();
        if (year >= 1800 && year <= 9999 && (text.size() == 4 || text[4] == '-')) {
            return year;
        }
    }
    return 0;
}

// <episodedetails> (title, showtitle, season, episode, plot, aired) or <movie> (title, plot,
// year or premiered). What the .nfo leaves out comes from the file name.
bool MetadataFromNfo(const TXmlElement& root, const QString& fileName, int sourceType,
                     TVideoMetadata* meta) {
    const QString title = root.ChildText(QLatin1StringView("title")).trimmed();
    const QString plot = root.ChildText(QLatin1StringView("plot")).trimmed();
    if (root.Name == QLatin1StringView("movie")) {
        if (title.isEmpty()) {
            return false;
        }
        meta->VideoType = 1;
        meta->ShowName = "[" + VideoTypeNames[1] + "]";
        meta->Year = NfoYear(root);
        meta->EpisodeName = meta->Year ? QString("%1 (%2)").arg(title).arg(meta->Year) : title;
        meta->Description = plot;
        return true;
    }
    if (root.Name != QLatin1StringView("episodedetails")) {
        return false;
    }
    *meta = MetadataFromFileName(fileName, sourceType);
    const QString show = root.ChildText(QLatin1StringView("showtitle")).trimmed();
    if (!show.isEmpty()) {
        meta->ShowName = show;
    }
    const int season = NfoNumber(root, "season");
    const int episode = NfoNumber(root, "episode");
    const QDate aired =
        QDate::fromString(root.ChildText(QLatin1StringView("aired")).trimmed(), Qt::ISODate);
    if (season >= 0 && episode >= 0) {
        meta->EpisodeName = SeasonEpisodeName(season, episode, title);
    } else if (!title.isEmpty()) {
        meta->EpisodeName = title;
    } else if (aired.isValid()) {
        meta->EpisodeName = DayName(aired);
    }
    meta->Description = plot;
    // The episode's own first airing is its year (what players show as a TV episode's release
    // date); a show's year in brackets from the file name stands only where the .nfo gives none.
    if (const int year = NfoYear(root)) {
        meta->Year = year;
    }
    return true;
}

bool MetadataFromSidecar(const TSidecarFile& sidecar, const QString& fileName, int sourceType,
                         TVideoMetadata* meta) {
    TXmlElement root;
    const QByteArray content = sidecar.Content
                                   ? *sidecar.Content
                                   : ReadSidecarFile(sidecar.DirFd, sidecar.Name.constData());
    if (!ParseSidecar(content, &root)) {
        return false;
    }
    return sidecar.Kind == TSidecarKind::SageTV ? MetadataFromSageTV(root, sourceType, meta)
                                                : MetadataFromNfo(root, fileName, sourceType, meta);
}

// Whatever a recording's metadata hold, what is kept of it is small.
void Cap(TVideoMetadata* meta) {
    meta->ShowName.truncate(MaxNameChars);
    meta->EpisodeName.truncate(MaxNameChars);
    meta->Description.truncate(MaxDescriptionChars);
}

}  // namespace

QString SidecarName(const QString& fileName, TSidecarKind kind) {
    switch (kind) {
        case TSidecarKind::SageTV:
            return fileName.endsWith(QLatin1String(".mpg"), Qt::CaseInsensitive) ? fileName + ".xml"
                                                                                 : QString();
        case TSidecarKind::Nfo: {
            const qsizetype dot = fileName.lastIndexOf('.');
            return dot > 0 ? fileName.left(dot) + ".nfo" : QString();
        }
        case TSidecarKind::None:
            break;
    }
    return QString();
}

TVideoMetadata ReadVideoMetadata(const QString& fullPath, const QString& fileName, int sourceType,
                                 const TSidecarFile& sidecar) {
    TVideoMetadata meta;
    if (fileName.endsWith(QLatin1String(".dvr-ms"), Qt::CaseInsensitive)) {
        meta = MetadataFromMediaCenter(fullPath, sourceType);
    } else if (sidecar.Kind == TSidecarKind::None ||
               !MetadataFromSidecar(sidecar, fileName, sourceType, &meta)) {
        meta = MetadataFromFileName(fileName, sourceType);
    }
    Cap(&meta);
    return meta;
}

TVideoMetadata ReadVideoMetadata(const QString& fileName, const TVideoSource& source) {
    const QString folder = IncludeTrailingPathDelimiter(source.Path);
    TSidecarFile sidecar;
    for (const TSidecarKind kind : {TSidecarKind::SageTV, TSidecarKind::Nfo}) {
        const QString name = SidecarName(fileName, kind);
        if (!name.isEmpty() && QFileInfo::exists(folder + name)) {
            sidecar.Kind = kind;
            sidecar.Name = QFile::encodeName(folder + name);
            break;
        }
    }
    return ReadVideoMetadata(folder + fileName, fileName, source.VideoType, sidecar);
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
