#pragma once
// The players of today beside the iPod: a phone or tablet (H.264 High) and a TV app (HEVC Main,
// which Apple's players take only with the hvc1 tag). Both take up to 1920x1080 and AAC stereo.
//
// For these choices the encoder command fits the picture into the chosen size without ever
// enlarging it, and a recording whose picture such a player shows as it is can have its picture
// copied instead of transcoded: one probe of the recording decides.

#include <QString>

#include "recordings/encoding_params.h"

// The codec choices, as stored in a source's "Codec" value.
enum TCodecChoice { ccMpeg4 = 0, ccH264 = 1, ccPhone = 2, ccTv = 3 };
// The resolution choices, as stored in "Resolution": the iPod's sizes, a custom size, and 720p
// and 1080p for today's players.
enum TResolutionChoice { rcQvga = 0, rcHvga = 1, rcCustom = 2, rc720p = 3, rc1080p = 4 };

// Whether a codec choice is one of today's players (not the iPod's).
bool IsPlayerCodec(int codec);
// The largest picture the source's choices allow: its resolution choice, never above 1920x1080.
struct TPictureBox {
    int Width = 1920;
    int Height = 1080;
};
TPictureBox PictureBoxOf(const TEncodingParams& params);

// The encoder command for the phone or TV choice (see ComposeEncodeCmd).
QString ComposePlayerCmd(const TEncodingParams& params);

// What one probe of a recording tells of its first video and first audio stream.
struct TStreamProbe {
    bool HasVideo = false;
    QString VideoCodec;  // ffprobe's codec_name: "h264", "hevc", "mpeg2video", ...
    QString Profile;     // "High", "Main", "Constrained Baseline", ...
    int Level = 0;       // ffprobe's figure: 41 for H.264 4.1, 123 for HEVC 4.1
    QString PixelFormat;
    int Width = 0;
    int Height = 0;
    double FrameRate = 0;
    bool HasAudio = false;
    QString AudioCodec;
    int AudioChannels = 0;
    QString AudioLanguage;  // its language tag ("eng"), or empty
    // Closed captions (A/53) in the first pictures, and the first text subtitle stream: its
    // number among the subtitle streams (-1 for none) and its language.
    bool HasClosedCaptions = false;
    int TextSubtitle = -1;
    QString SubtitleLanguage;
};

// Reads ffprobe's JSON (-show_streams -of json). False when it holds no streams.
bool ParseStreamProbe(const QByteArray& json, TStreamProbe* probe);

// Whether the recording's picture plays on the source's player as it is, within its size; empty
// when it does, else why not ("its picture is mpeg2video").
QString WhyPictureDoesNotFit(const TEncodingParams& params, const TStreamProbe& probe);
// Whether the sound may be copied: AAC with at most two channels, or no sound at all.
bool SoundFits(const TStreamProbe& probe);
// Whether a video an iPod plays: MPEG-4 or H.264 Baseline, at most 640x480; empty when it
// does, else why not.
QString WhyIPodCannotPlay(const TStreamProbe& probe);
// The encoder command that copies the picture (and the sound, when it fits) into an MP4.
QString ComposeCopyCmd(const TEncodingParams& params, const TStreamProbe& probe);
