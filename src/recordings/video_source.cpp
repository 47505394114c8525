/*
 * Keeps a source's settings and the videos it lists. Load and Save read and write each field under
 * the source's own settings section, and Save reports whether the settings could be synced.
 * ComposeEncodeCmd builds an ffmpeg command from codec, quality and resolution, leaving %IF% and
 * %OF% in it, or passes player codecs to ComposePlayerCmd. Videos owns every listed video through
 * unique_ptr. Sorting goes through SortVideoList, so a scan's list and the source's list come out
 * in the same order.
 */
#include "recordings/video_source.h"

#include <algorithm>

#include "recordings/players.h"
#include "settings/settings_store.h"

// Outputs are renamed into the output folder only once complete: no quiet time to wait for.
TVideoSource::TVideoSource(int kind)
    : Kind(kind), QuietSeconds(kind == vkSource ? DefaultRecordingQuietSeconds : 0) {}

TVideoSource::~TVideoSource() = default;

// The section is built from Name, so renaming a source changes where Load and Save look, and
// settings stored under the old name are not read.
QString TVideoSource::Section() const { return SectionPath(VideoSourcesSection, Name); }

// The values are read and written in this order; loading overwrites every field, so a missing
// value becomes empty, 0 or false rather than the default record's value.
void TVideoSource::Load() {
    const QString s = Section();
    Path = ReadStrSetting(s, "Path");
    Mask = ReadStrSetting(s, "Mask");
    VideoType = ReadIntSetting(s, "Type");
    Enabled = ReadBoolSetting(s, "Enabled");
    Params.PreProcApp = ReadStrSetting(s, "PreProcApp");
    Params.PreProcParam = ReadStrSetting(s, "PreProcParam");
    Params.PreProcEnabled = ReadBoolSetting(s, "PreProcEnabled");
    Params.DeleteSourceAfterXcode = ReadBoolSetting(s, "DeleteSourceAfterXcode");
    Params.Codec = ReadIntSetting(s, "Codec");
    Params.Quality = ReadIntSetting(s, "Quality");
    Params.Resolution = ReadIntSetting(s, "Resolution");
    Params.EncodeCmd = ReadStrSetting(s, "EncodeCmd");
    Params.UseAltScheme = ReadBoolSetting(s, "UseAltScheme");
    Params.CustomResX = ReadIntSetting(s, "CustomResX");
    Params.CustomResY = ReadIntSetting(s, "CustomResY");
    Params.Commercials = ReadIntSetting(s, "Commercials");
    Params.CopyPicture = ReadBoolSetting(s, "CopyPicture");
    Params.KeepCaptions = ReadBoolSetting(s, "KeepCaptions");
    IncludeSubfolders = ReadBoolSetting(s, "IncludeSubfolders");
    Recorder = ReadStrSetting(s, "Recorder");
}

// This writes the same keys as Load. A key added to one of them must be added to the other, or it
// is lost or never read back.
bool TVideoSource::Save() const {
    const QString s = Section();
    WriteStrSetting(s, "Path", Path);
    WriteStrSetting(s, "Mask", Mask);
    WriteIntSetting(s, "Type", VideoType);
    WriteBoolSetting(s, "Enabled", Enabled);
    WriteStrSetting(s, "PreProcApp", Params.PreProcApp);
    WriteStrSetting(s, "PreProcParam", Params.PreProcParam);
    WriteBoolSetting(s, "PreProcEnabled", Params.PreProcEnabled);
    WriteBoolSetting(s, "DeleteSourceAfterXcode", Params.DeleteSourceAfterXcode);
    WriteIntSetting(s, "Codec", Params.Codec);
    WriteIntSetting(s, "Quality", Params.Quality);
    WriteIntSetting(s, "Resolution", Params.Resolution);
    WriteStrSetting(s, "EncodeCmd", Params.EncodeCmd);
    WriteBoolSetting(s, "UseAltScheme", Params.UseAltScheme);
    WriteIntSetting(s, "CustomResX", Params.CustomResX);
    WriteIntSetting(s, "CustomResY", Params.CustomResY);
    WriteIntSetting(s, "Commercials", Params.Commercials);
    WriteBoolSetting(s, "CopyPicture", Params.CopyPicture);
    WriteBoolSetting(s, "KeepCaptions", Params.KeepCaptions);
    WriteBoolSetting(s, "IncludeSubfolders", IncludeSubfolders);
    WriteStrSetting(s, "Recorder", Recorder);
    return SyncSettings();
}

QString IncludeTrailingPathDelimiter(const QString& path) {
    return path.endsWith('/') ? path : path + '/';
}

void TVideoSource::BuildEncodeCmd() { Params.EncodeCmd = ComposeEncodeCmd(Params); }

namespace {

// Resolution 2 uses the custom size: CustomResX 640 and CustomResY 360 give " -s 640x360". Any
// value outside 0 to 4 adds no -s at all. The piece that follows starts with a blank, so case 2
// needs no trailing one.
QString ResolutionPiece(const TEncodingParams& p) {
    switch (p.Resolution) {
        case 0: return " -s 320x240 ";
        case 1: return " -s 480x320 ";
        case 2: return QString(" -s %1x%2").arg(p.CustomResX).arg(p.CustomResY);
        case 3: return " -s 1280x720 ";
        case 4: return " -s 1920x1080 ";
        default: return QString();
    }
}

// Baseline profile and 4:2:0 pixels: the iPods these resolutions are made for play nothing else,
// and today's x264 defaults to High profile and keeps 4:2:2 or 4:4:4 input as it is.
const QString H264Piece =
    " -level 21 -r 30000/1001 -bufsize 2000k -maxrate 768k -g 250 -coder 0"
    " -profile:v baseline -pix_fmt yuv420p ";

// A Quality outside 0 to 2 drops only the quality piece and keeps the codec. For example, Codec 0
// with Quality 1 gives "-vcodec libxvid -qscale 7". A Codec other than 0 or 1 adds no video codec
// at all.
QString CodecPieces(const TEncodingParams& p) {
    static const QString mpeg4Quality[] = {" -qscale 10", " -qscale 7", " -qscale 4"};
    static const QString h264Quality[] = {" -b 384k ", " -b 512k ", " -b 768k "};
    const bool knownQuality = p.Quality >= 0 && p.Quality <= 2;
    switch (p.Codec) {
        case 0:
            return "-vcodec libxvid" + (knownQuality ? mpeg4Quality[p.Quality] : QString());
        case 1:
            return "-vcodec libx264" + (knownQuality ? h264Quality[p.Quality] : QString()) +
                   H264Piece;
        default: return QString();
    }
}

}  // namespace

// Codec 0, Quality 2 and Resolution 0 give "ffmpeg -y -i %IF% -f mp4 -s 320x240 … -threads auto
// -vcodec libxvid -qscale 4 %OF%".
QString ComposeEncodeCmd(const TEncodingParams& params) {
    if (IsPlayerCodec(params.Codec)) {
        return ComposePlayerCmd(params);
    }
    // AAC from ffmpeg's own encoder: libfaac is in no current ffmpeg build.
    return "ffmpeg -y -i %IF% -f mp4" + ResolutionPiece(params) +
           " -acodec aac -async 4800 -dts_delta_threshold 1 -threads auto " +
           CodecPieces(params) + " %OF%";
}

// The source takes ownership: the video is deleted by ClearVideos, by RemoveVideo with freeIt, or
// with the source.
void TVideoSource::AddVideo(TVideo* video) { Videos.emplace_back(video); }

void TVideoSource::RemoveVideo(TVideo* video, bool freeIt) {
    auto it = std::find_if(Videos.begin(), Videos.end(),
                           [video](const std::unique_ptr<TVideo>& v) { return v.get() == video; });
    if (it == Videos.end()) {
        return;
    }
    // The pointer is released before the erase. Otherwise erasing the unique_ptr would delete the
    // video even when the caller is to keep it.
    TVideo* released = it->release();
    Videos.erase(it);
    if (freeIt) {
        delete released;
    }
}

void TVideoSource::ClearVideos() { Videos.clear(); }

// Only show and episode names are compared. The same episode in another file counts as contained,
// and video itself need not be in the list.
bool TVideoSource::ContainsEpisode(const TVideo& video) const {
    return std::any_of(Videos.begin(), Videos.end(), [&video](const std::unique_ptr<TVideo>& v) {
        return v->ShowName == video.ShowName && v->EpisodeName == video.EpisodeName;
    });
}

// An empty list gives 0, which SummaryText shows as "0 MB".
double TVideoSource::TotalSizeMB() const {
    double total = 0;
    for (const auto& v : Videos) {
        total += v->SizeMB;
    }
    return total;
}

void TVideoSource::SortVideos() { SortVideoList(Videos); }

// std::sort is not stable, so videos that CompareVideosByCreated finds equal may come out in any
// order.
void SortVideoList(std::vector<std::unique_ptr<TVideo>>& videos) {
    std::sort(videos.begin(), videos.end(),
              [](const std::unique_ptr<TVideo>& a, const std::unique_ptr<TVideo>& b) {
                  return CompareVideosByCreated(*a, *b) < 0;
              });
}
