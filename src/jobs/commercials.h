#pragma once
// Commercial breaks: finding them with comskip, checking what it found, and the encoder arguments
// that mark them as chapters of the MP4 or cut them out.
//
// comskip runs as a child process with the settings Clipwagon ships (comskip.ini in the program's
// data folder) and writes its lists into a folder of Clipwagon's own. A job that cannot use what
// it found transcodes the whole recording; nothing here ever fails a job.

#include <QString>
#include <QStringList>
#include <vector>

// One break, in seconds from the start of the recording.
struct TCommercialBreak {
    double Start = 0;
    double End = 0;
    bool operator==(const TCommercialBreak&) const = default;
};

// What comskip found: the breaks, in order and apart, and the recording's length in seconds.
struct TBreakList {
    double Length = 0;
    std::vector<TCommercialBreak> Breaks;

    double BreakSeconds() const;
    // The part of the recording the breaks take, 0 to 1.
    double BreakShare() const;
};

// The share of a recording above which a break list is taken for a detection error and ignored.
constexpr int DefaultMaxCommercialPercent = 50;

// The settings file comskip runs with: share/clipwagon/comskip.ini beside or above the program's
// folder (the build tree and an installed prefix), else in the XDG data folders. Empty when there
// is none.
QString ComskipSettingsFile();

// The base name of the files comskip writes into its output folder (breaks.edl, breaks.txt).
inline const QString ComskipOutputName = QStringLiteral("breaks");

// comskip's arguments, without the program: the settings, where to write, and the recording.
QStringList ComskipArguments(const QString& settingsFile, const QString& outputFolder,
                             const QString& recording);

// The progress comskip reports in a chunk of its output (the last "NN%"), or -1 when there is none.
int ComskipProgress(const QString& chunk);

// Reads what comskip wrote into folder: the breaks from its EDL and the recording's length from
// the first line of its own list. False, with the reason in *why, when either is missing or cannot
// be read. The breaks come back sorted, inside the recording, and merged where they touch.
bool ReadBreakList(const QString& folder, TBreakList* list, QString* why);
// The same from the two files' texts.
bool ParseBreakList(const QString& edlText, const QString& listText, TBreakList* list,
                    QString* why);

// The chapters of the marked MP4 as an ffmetadata file: "Show" and "Commercial" in turn, covering
// the whole recording.
QString ChapterMetadata(const TBreakList& list);

// Where the recording goes in the encoder command's words: the index of the word that holds %IF%
// right after "-i", or -1 when there is none.
int EncoderInputIndex(const QStringList& commandWords);

// The encoder's arguments (placeholders replaced; the recording at inputIndex) changed to mark the
// breaks as chapters read from metadataFile, or to cut them out of video and audio alike. False,
// with the reason in *why and the arguments unchanged, when the command leaves no place for them
// (no input, or for the cut a -filter_complex it cannot join).
bool AddChapterArguments(QStringList* arguments, int inputIndex, const QString& metadataFile,
                         QString* why);
bool AddCutArguments(QStringList* arguments, int inputIndex, const TBreakList& list, QString* why);
