#include "recordings/players.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace {

constexpr int MaxWidth = 1920;
constexpr int MaxHeight = 1080;
constexpr double MaxFrameRate = 60.5;  // 60000/1001 and 60 alike

// What each player shows as it is, besides the size.
struct TPlayerLimits {
    QStringList Codecs;
    QStringList Profiles;
    int MaxLevel;  // in ffprobe's figures
};

const TPlayerLimits IpodH264{{"h264"}, {"Baseline", "Constrained Baseline"}, 30};
const TPlayerLimits PhoneH264{{"h264"}, {"Constrained Baseline", "Baseline", "Main", "High"}, 42};
// HEVC's level figure is 30 times the level: 123 is 4.1, enough for 1080p at 60 frames.
const TPlayerLimits TvHevc{{"hevc"}, {"Main"}, 123};

// The players a choice's picture may come from as it is: a TV app shows H.264 as well as HEVC.
std::vector<const TPlayerLimits*> LimitsOf(int codec) {
    switch (codec) {
        case ccH264:
            return {&IpodH264};
        case ccPhone:
            return {&PhoneH264};
        case ccTv:
            return {&TvHevc, &PhoneH264};
        default:
            return {};
    }
}

// Sharper for higher quality; the encoders' own defaults (x264 23, x265 28) are "Better".
QString CrfPiece(const TEncodingParams& p) {
    static const int x264[] = {26, 23, 20};
    static const int x265[] = {30, 28, 24};
    if (p.Quality < 0 || p.Quality > 2) {
        return QString();
    }
    return QString(" -crf %1").arg(p.Codec == ccTv ? x265[p.Quality] : x264[p.Quality]);
}

// Deinterlaces only the frames marked interlaced (broadcast SD), then fits the picture into the
// box keeping its shape, never enlarging it, at even sizes as 4:2:0 needs.
QString PictureFilter(const TPictureBox& box) {
    return QString(
               "yadif=deint=interlaced,scale=w='min(%1,iw)':h='min(%2,ih)'"
               ":force_original_aspect_ratio=decrease:force_divisible_by=2")
        .arg(box.Width)
        .arg(box.Height);
}

const QString StereoAac = QStringLiteral(" -c:a aac -ac 2 -b:a 160k");
// The first picture and the first sound only: a recording's further streams (a second language,
// audio description) would otherwise be picked by ffmpeg's own rules.
const QString Start = QStringLiteral("ffmpeg -y -i %IF% -f mp4 -map 0:v:0 -map 0:a:0?");
// The index in front, so that a player can start before the whole file has come.
const QString End = QStringLiteral(" -movflags +faststart %OF%");

const QStringList TextSubtitleCodecs = {"subrip", "ass", "ssa", "mov_text", "webvtt", "text"};

// Whether one of the decoded pictures carried A/53 closed captions. ffprobe lists the frames
// under "frames", or beside the packets under "packets_and_frames".
bool PicturesHaveCaptions(const QJsonObject& probe) {
    for (const char* list : {"frames", "packets_and_frames"}) {
        for (const QJsonValue& item : probe[list].toArray()) {
            const QJsonObject frame = item.toObject();
            if (frame["media_type"].toString() != "video") {
                continue;
            }
            for (const QJsonValue& data : frame["side_data_list"].toArray()) {
                if (data.toObject()["side_data_type"].toString().contains("Closed Captions")) {
                    return true;
                }
            }
        }
    }
    return false;
}

double ParseRate(const QString& text) {
    const QStringList parts = text.split('/');
    const double num = parts.value(0).toDouble();
    const double den = parts.size() > 1 ? parts[1].toDouble() : 1;
    return den > 0 ? num / den : 0;
}

}  // namespace

bool IsPlayerCodec(int codec) {
    return codec == ccPhone || codec == ccTv;
}

TPictureBox PictureBoxOf(const TEncodingParams& p) {
    TPictureBox box;
    switch (p.Resolution) {
        case rcQvga:
            box = {320, 240};
            break;
        case rcHvga:
            box = {480, 320};
            break;
        case rcCustom:
            if (p.CustomResX > 0 && p.CustomResY > 0) {
                box = {p.CustomResX, p.CustomResY};
            }
            break;
        case rc720p:
            box = {1280, 720};
            break;
        default:
            break;
    }
    if (IsPlayerCodec(p.Codec)) {
        box.Width = std::min(box.Width, MaxWidth);
        box.Height = std::min(box.Height, MaxHeight);
    }
    return box;
}

QString ComposePlayerCmd(const TEncodingParams& p) {
    const QString video =
        p.Codec == ccTv
            ? " -c:v libx265 -profile:v main -pix_fmt yuv420p -preset medium" + CrfPiece(p) +
                  " -tag:v hvc1 -x265-params log-level=error"
            : " -c:v libx264 -profile:v high -pix_fmt yuv420p -preset medium" + CrfPiece(p);
    return Start + " -vf " + PictureFilter(PictureBoxOf(p)) + video + StereoAac + End;
}

bool ParseStreamProbe(const QByteArray& json, TStreamProbe* probe) {
    const QJsonObject all = QJsonDocument::fromJson(json).object();
    const QJsonArray streams = all["streams"].toArray();
    if (streams.isEmpty()) {
        return false;
    }
    TStreamProbe read;
    int subtitles = 0;
    for (const QJsonValue& item : streams) {
        const QJsonObject s = item.toObject();
        const QString type = s["codec_type"].toString();
        // An attached picture (a cover) is no picture to copy.
        const bool cover = s["disposition"].toObject()["attached_pic"].toInt() == 1;
        if (type == "video" && !read.HasVideo && !cover) {
            read.HasVideo = true;
            read.VideoCodec = s["codec_name"].toString();
            read.Profile = s["profile"].toString();
            read.Level = s["level"].toInt();
            read.PixelFormat = s["pix_fmt"].toString();
            read.Width = s["width"].toInt();
            read.Height = s["height"].toInt();
            read.FrameRate = ParseRate(s["avg_frame_rate"].toString());
            if (read.FrameRate <= 0) {
                read.FrameRate = ParseRate(s["r_frame_rate"].toString());
            }
        } else if (type == "audio" && !read.HasAudio) {
            read.HasAudio = true;
            read.AudioCodec = s["codec_name"].toString();
            read.AudioChannels = s["channels"].toInt();
            read.AudioLanguage = s["tags"].toObject()["language"].toString();
        } else if (type == "subtitle") {
            if (read.TextSubtitle < 0 && TextSubtitleCodecs.contains(s["codec_name"].toString())) {
                read.TextSubtitle = subtitles;
                read.SubtitleLanguage = s["tags"].toObject()["language"].toString();
            }
            ++subtitles;
        }
    }
    read.HasClosedCaptions = PicturesHaveCaptions(all);
    *probe = read;
    return true;
}

QString WhyPictureDoesNotFit(const TEncodingParams& params, const TStreamProbe& probe) {
    const auto players = LimitsOf(params.Codec);
    if (players.empty()) {
        return "the iPod's MPEG-4 choice is always transcoded";
    }
    if (!probe.HasVideo) {
        return "it has no picture";
    }
    const TPlayerLimits* limits = nullptr;
    for (const TPlayerLimits* candidate : players) {
        if (candidate->Codecs.contains(probe.VideoCodec)) {
            limits = candidate;
        }
    }
    if (!limits) {
        return "its picture is " + probe.VideoCodec;
    }
    if (!limits->Profiles.contains(probe.Profile)) {
        return "its picture's profile is " + probe.Profile;
    }
    if (probe.Level <= 0 || probe.Level > limits->MaxLevel) {
        return QString("its picture's level is %1").arg(probe.Level);
    }
    if (probe.PixelFormat != "yuv420p" && probe.PixelFormat != "yuvj420p") {
        return "its picture's pixels are " + probe.PixelFormat;
    }
    const TPictureBox box = PictureBoxOf(params);
    if (probe.Width > box.Width || probe.Height > box.Height) {
        return QString("its picture is %1x%2, larger than %3x%4")
            .arg(probe.Width)
            .arg(probe.Height)
            .arg(box.Width)
            .arg(box.Height);
    }
    const double maxRate = params.Codec == ccH264 ? 30.5 : MaxFrameRate;
    if (probe.FrameRate <= 0 || probe.FrameRate > maxRate) {
        return QString("its picture has %1 frames a second").arg(probe.FrameRate, 0, 'g', 4);
    }
    return QString();
}

QString WhyIPodCannotPlay(const TStreamProbe& probe) {
    if (!probe.HasVideo) {
        return QString();  // sound alone, which it plays
    }
    if (probe.VideoCodec != "mpeg4" && probe.VideoCodec != "h264") {
        return "its picture is " + probe.VideoCodec;
    }
    if (probe.VideoCodec == "h264" && !IpodH264.Profiles.contains(probe.Profile)) {
        return "its picture's profile is " + probe.Profile;
    }
    if (probe.Width > 640 || probe.Height > 480) {
        return QString("its picture is %1x%2").arg(probe.Width).arg(probe.Height);
    }
    return QString();
}

bool SoundFits(const TStreamProbe& probe) {
    return !probe.HasAudio || (probe.AudioCodec == "aac" && probe.AudioChannels <= 2);
}

QString ComposeCopyCmd(const TEncodingParams& /*params*/, const TStreamProbe& probe) {
    // Apple's players take HEVC in MP4 only under the hvc1 tag.
    const QString tag = probe.VideoCodec == "hevc" ? " -tag:v hvc1" : QString();
    const QString sound = SoundFits(probe) ? QStringLiteral(" -c:a copy") : StereoAac;
    return Start + " -c:v copy" + tag + sound + End;
}
