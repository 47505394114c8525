#pragma once
// Captions kept: closed captions (CEA-608 carried as A/53 data in an MPEG-2 or H.264 picture) or a
// text subtitle stream of the recording become a mov_text track of the MP4, which players offer
// to switch on.
//
// A job reads them into a SubRip file of its own with ffmpeg before the encoder runs; the encoder
// then takes that file as a second input. When the commercial breaks are cut out, the captions
// are cut at the same points here, since the encoder's cut filters touch picture and sound only.

#include <QString>
#include <QStringList>
#include <vector>

#include "jobs/commercials.h"
#include "recordings/players.h"

struct TCaption {
    double Start = 0;  // seconds
    double End = 0;
    QString Text;
    bool operator==(const TCaption&) const = default;
};

// The captions of a SubRip text, with markup (<font ...>, {\an7}) taken out and the lines kept.
std::vector<TCaption> ParseSubRip(const QString& text);
QString WriteSubRip(const std::vector<TCaption>& captions);

// The captions as they fall in a recording whose breaks are cut out: a caption inside a break
// goes, one that reaches into a break keeps its part outside it, and every caption moves back by
// the breaks before it, as the picture does.
std::vector<TCaption> CutCaptions(const std::vector<TCaption>& captions, const TBreakList& breaks);

// The ffmpeg arguments (without the program) that read the recording's captions into srtFile:
// its first text subtitle stream, else the closed captions of its picture. Empty when the probe
// found neither.
QStringList CaptionReadArguments(const TStreamProbe& probe, const QString& recording,
                                 const QString& srtFile);
// The language the captions are marked with: the subtitle stream's own, else the first sound's
// (closed captions carry none), else "und".
QString CaptionLanguage(const TStreamProbe& probe);

// A file name as one value in an ffmpeg filter graph, whatever characters it holds.
QString FilterGraphEscaped(const QString& value);

// The encoder's arguments (placeholders replaced, the output file last) changed to add the
// captions in srtFile as a mov_text track marked with language. A command that picks its
// streams by ffmpeg's own rules gets its first picture and sound mapped, as those rules would.
void AddCaptionArguments(QStringList* arguments, const QString& srtFile, const QString& language);
