#pragma once
// The rules a new or edited video source follows, shared by the source wizard and the command
// line ("clipwagon source add"), so that both make exactly the same source from the same answers.

#include <QString>
#include <QStringList>
#include <optional>

class TVideoSource;

// The recording programs the wizard asks about, in the order it offers them: SageTV, Windows
// Media Center Edition, BeyondTV, TiVo, Tvheadend, Jellyfin/Emby, Plex DVR, HDHomeRun, MythTV,
// Other.
extern const QStringList RecorderNames;
// The choices of the encoding options, in index order.
extern const QStringList CodecNames;    // "mpeg4", "h264", "phone", "tv": the command line's words
extern const QStringList CodecTitles;   // "mpeg4", "h264", "Phone and tablet", "TV app"
extern const QStringList QualityNames;  // "Good", "Better", "Best"
// "320x240 (5G/6G/Nano)", "480x320 (iPhone/Touch)", "Custom", "1280x720 (720p)",
// "1920x1080 (1080p)"
extern const QStringList ResolutionNames;
// The commercial-break choices in TCommercials order: the words `--commercials` takes, and the
// texts the dialogs and `source show` use.
extern const QStringList CommercialsWords;  // "leave", "mark", "cut"
extern const QStringList CommercialsNames;  // "Leave them in", "Mark them as chapters", ...

// The wizard's first page accepts a name that is not empty and holds no ASCII punctuation or
// symbol (0x21-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E) and no control character or line break:
// letters, digits, blanks and printable characters above 0x7E pass. "_" is refused because stored
// names use it in place of blanks.
bool IsValidSourceName(const QString& name);

// The file mask each recorder writes ("*.mpg", "*.dvr-ms", "*.*"); empty for no recorder
// (an index outside the list), which leaves the mask as it was.
QString MaskForRecorder(int recorder);
// Why that mask was chosen ("SageTV uses the *.mpg file extension"); empty for "Other" and for
// no recorder.
QString RecorderHint(int recorder);
// Whether the recorder writes its recordings into folders below the one it is given (per show,
// per season), so that its sources include subfolders.
bool RecorderUsesSubfolders(int recorder);
// The index of a recorder's name, letter case ignored; -1 for none.
int RecorderIndex(const QString& name);

// The answers of the source wizard, as the user gave them.
struct TSourceAnswers {
    QString Name;  // as typed, with blanks
    QString Path;
    QString Mask;
    int VideoType = 0;
    int Codec = 0;
    int Quality = 1;
    int Resolution = 0;
    int CustomResX = 320;
    int CustomResY = 240;
    int Commercials = 0;  // a TCommercials value
    // Copy the picture when the player shows it as it is; unset: on for today's players, off for
    // the iPod's choices.
    std::optional<bool> CopyPicture;
    bool KeepCaptions = true;
    bool IncludeSubfolders = false;
    QString Recorder;  // a name of RecorderNames, or "" for none
};

// Writes the answers into source the way the finished wizard does: the name with every blank
// turned into "_", the folder choices, the encoding choices, no custom command, the recording
// kept after transcoding, the command rebuilt, the commercial-break and copy choices, and the
// source enabled. The preprocessor settings are left alone.
void FinishWizardSource(TVideoSource& source, const TSourceAnswers& answers);
