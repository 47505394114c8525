/*
 * Holds the option tables that the wizard and the command line share, the check on source names,
 * and lookups into a fixed table of recorders. It also copies a wizard's answers into a
 * TVideoSource. RecorderNames is built from that table in the same order, so one index selects the
 * same recorder in both.
 */
#include "recordings/source_rules.h"

#include <iterator>

#include "recordings/players.h"
#include "recordings/video_source.h"

const QStringList CodecNames = {"mpeg4", "h264", "phone", "tv"};
const QStringList CodecTitles = {"mpeg4", "h264", "Phone and tablet", "TV app"};
const QStringList QualityNames = {"Good", "Better", "Best"};
const QStringList ResolutionNames = {"320x240 (5G/6G/Nano)", "480x320 (iPhone/Touch)", "Custom",
                                     "1280x720 (720p)", "1920x1080 (1080p)"};
const QStringList CommercialsWords = {"leave", "mark", "cut"};
const QStringList CommercialsNames = {"Leave them in", "Mark them as chapters", "Cut them out"};

namespace {

// For example, "-" (0x2D), "_" (0x5F) and "@" (0x40) are refused, along with a tab, which is
// Other_Control. A blank (0x20) and "é" (0xE9) pass.
bool IsRefusedInName(QChar c) {
    const char16_t u = c.unicode();
    // Line breaks and other control characters can not be typed into the wizard's one-line edit,
    // and would break the settings file's keys.
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E) || c.category() == QChar::Other_Control ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

}  // namespace

// The check stops at the first refused character, so the result is the same wherever in the name
// that character sits.
bool IsValidSourceName(const QString& name) {
    if (name.isEmpty()) {
        return false;
    }
    for (const QChar c : name) {
        if (IsRefusedInName(c)) {
            return false;
        }
    }
    return true;
}

namespace {

// Subfolders is the value RecorderUsesSubfolders reports for the recorder.
struct TRecorder {
    const char* Name;
    const char* Mask;
    const char* Hint;
    bool Subfolders;
};

// Today's recorders keep shows (and seasons) in folders of their own and name their files in
// the conventions the file-name rules read; Jellyfin and Emby also leave .nfo files beside them.
const TRecorder Recorders[] = {
    {"SageTV", "*.mpg", "SageTV uses the *.mpg file extension", false},
    {"Windows Media Center Edition", "*.dvr-ms", "WMCE uses the *.dvr-ms file extension", false},
    {"BeyondTV", "*.mpg", "BeyondTV uses the *.mpg file extension", false},
    {"TiVo", "*.mpg", "TiVo uses the *.mpg file extension", false},
    {"Tvheadend", "*.ts;*.mkv",
     "Tvheadend writes *.ts files (*.mkv with the Matroska profile), in folders when set up so",
     true},
    {"Jellyfin/Emby", "*.ts;*.mkv",
     "Jellyfin and Emby write *.ts files with .nfo files beside them, in folders per show", true},
    {"Plex DVR", "*.ts;*.mkv",
     "Plex DVR writes *.ts files (*.mkv once converted) in folders per show and season", true},
    {"HDHomeRun", "*.mpg", "The HDHomeRun DVR writes *.mpg files in a folder per series", true},
    {"MythTV", "*.ts;*.mpg",
     "MythTV's own file names carry no titles: choose the folder of readable links its "
     "mythlink tool makes (*.ts and *.mpg files)",
     true},
    {"Other", "*.*", "", false},
};

// A negative index or one past the last entry gives null. The accessors below turn null into an
// empty string or false, which matches the header's "no recorder" case.
const TRecorder* RecorderAt(int recorder) {
    return recorder >= 0 && recorder < int(std::size(Recorders)) ? &Recorders[recorder] : nullptr;
}

// The names are taken in array order, so RecorderIndex's result indexes Recorders directly.
QStringList Names() {
    QStringList names;
    for (const TRecorder& recorder : Recorders) {
        names << recorder.Name;
    }
    return names;
}

}  // namespace

const QStringList RecorderNames = Names();

QString MaskForRecorder(int recorder) {
    const TRecorder* r = RecorderAt(recorder);
    return r ? QString(r->Mask) : QString();
}

QString RecorderHint(int recorder) {
    const TRecorder* r = RecorderAt(recorder);
    return r ? QString(r->Hint) : QString();
}

bool RecorderUsesSubfolders(int recorder) {
    const TRecorder* r = RecorderAt(recorder);
    return r && r->Subfolders;
}

// The search is linear, and letter case is ignored. "tivo" gives 3, "other" gives 9, and any
// unknown name gives -1.
int RecorderIndex(const QString& name) {
    for (int i = 0; i < RecorderNames.size(); ++i) {
        if (RecorderNames[i].compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void FinishWizardSource(TVideoSource& source, const TSourceAnswers& answers) {
    // Only U+0020 is replaced, so "My Shows" becomes "My_Shows". Other blanks stay as they are.
    source.Name = QString(answers.Name).replace(' ', '_');
    source.Path = answers.Path;
    source.Mask = answers.Mask;
    source.VideoType = answers.VideoType;
    source.Params.Codec = answers.Codec;
    source.Params.Quality = answers.Quality;
    source.Params.Resolution = answers.Resolution;
    source.Params.CustomResX = answers.CustomResX;
    source.Params.CustomResY = answers.CustomResY;
    source.IncludeSubfolders = answers.IncludeSubfolders;
    source.Recorder = answers.Recorder;
    // These two flags, like everything assigned above, are set before BuildEncodeCmd runs.
    // Commercials, CopyPicture and KeepCaptions are written only after that call.
    source.Params.DeleteSourceAfterXcode = false;
    source.Params.UseAltScheme = false;
    source.BuildEncodeCmd();
    source.Params.Commercials = answers.Commercials;
    // When CopyPicture was not answered, whether the chosen codec counts as a player codec decides
    // it.
    source.Params.CopyPicture = answers.CopyPicture.value_or(IsPlayerCodec(answers.Codec));
    source.Params.KeepCaptions = answers.KeepCaptions;
    source.Enabled = true;
}
