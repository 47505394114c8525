/*
 * Holds the new-source wizard's choice lists and rules: which names a source may have, the file
 * mask and hint for each recorder, and how the wizard's answers fill a TVideoSource. The recorder
 * index from RecorderNames also selects the entry in MaskForRecorder and RecorderHint.
 */
#include "library/u_source_rules.h"

#include "library/u_video_source.h"

const QStringList RecorderNames = {"SageTV", "Windows Media Center Edition", "BeyondTV", "TiVo",
                                   "Other"};
const QStringList CodecNames = {"mpeg4", "h264"};
const QStringList QualityNames = {"Good", "Better", "Best"};
const QStringList ResolutionNames = {"320x240 (5G/6G/Nano)", "480x320 (iPhone/Touch)", "Custom"};
const QStringList CommercialsWords = {"leave", "mark", "cut"};
const QStringList CommercialsNames = {"Leave them in", "Mark them as chapters", "Cut them out"};

namespace {

// Refuses every printable ASCII character that is neither letter, digit nor space, so "My Show"
// passes while "My-Show" and "My_Show" do not.
bool IsRefusedInName(QChar c) {
    const char16_t u = c.unicode();
    // Line breaks and other control characters can not be typed into the wizard's one-line edit,
    // and would break the settings file's keys.
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E) || c.category() == QChar::Other_Control ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

}  // namespace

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

QString MaskForRecorder(int recorder) {
    static const QStringList masks = {"*.mpg", "*.dvr-ms", "*.mpg", "*.mpg", "*.*"};
    // An index outside 0..4 gives an empty mask; 4 ("Other") gives "*.*", which MatchesMask lets
    // match any name.
    return recorder >= 0 && recorder < masks.size() ? masks[recorder] : QString();
}

QString RecorderHint(int recorder) {
    static const QStringList hints = {
        "SageTV uses the *.mpg file extension", "WMCE uses the *.dvr-ms file extension",
        "BeyondTV uses the *.mpg file extension", "TiVo uses the *.mpg file extension"};
    // Only four hints, so "Other" (4) and any out-of-range index get an empty hint.
    return recorder >= 0 && recorder < hints.size() ? hints[recorder] : QString();
}

void FinishWizardSource(TVideoSource& source, const TSourceAnswers& answers) {
    // Spaces become underscores: "My Show" is stored as "My_Show".
    source.Name = QString(answers.Name).replace(' ', '_');
    source.Path = answers.Path;
    source.Mask = answers.Mask;
    source.VideoType = answers.VideoType;
    source.Params.Codec = answers.Codec;
    source.Params.Quality = answers.Quality;
    source.Params.Resolution = answers.Resolution;
    source.Params.CustomResX = answers.CustomResX;
    source.Params.CustomResY = answers.CustomResY;
    source.Params.DeleteSourceAfterXcode = false;
    source.Params.UseAltScheme = false;
    source.BuildEncodeCmd();
    source.Params.Commercials = answers.Commercials;
    source.Enabled = true;
}
