#pragma once
// The user's options: one value type with every option and its default, and one table that says
// for each option where it is stored, how a stored value is read, how a value the user types is
// checked and how it is shown. The engine loads and saves through the table, the command line
// lists and sets through it, and the dialogs edit a copy of the value type.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "jobs/commercials.h"
#include "jobs/job_runner.h"
#include "recordings/datetime.h"
#include "recordings/file_readiness.h"
#include "serve/serve_options.h"

// The most jobs that may run at once.
constexpr int MaxParallelJobsLimit = 64;
// Minutes a preprocessor may run before it is stopped, unless the user chose otherwise.
constexpr qint64 DefaultPreprocessorTimeLimit = 240;
// Minutes between scheduled rescans, unless the user chose otherwise.
constexpr qint64 DefaultScanIntervalMinutes = 10;

// The default output folder: ~/iPodVideos/.
QString DefaultOutputFolder();
// The output folder as the user typed it, the same for the window and the commands: blanks
// around it dropped, a leading "~" made the home folder, cleaned. Empty, with *problem saying why,
// when it is not a full path or names a file. A folder that does not exist yet passes.
QString CheckOutputFolder(const QString& typed, QString* problem);

// Encoder priorities as the options store them (0, 1, 2) and as the user names them.
enum TEncoderPriority { epIdle = 0, epNormal = 1, epHigh = 2 };

struct TOptions {
    // Where published videos go, with a trailing "/".
    QString OutputFolder = DefaultOutputFolder();
    bool AddToMediaLibrary = false;
    bool UpdateIPodAfterQueue = false;
    // Trims each show to its quota after a job ("iPod video management").
    bool ManageEpisodes = false;
    // Always on; still stored, for the files of earlier versions that read it.
    bool NoDuplicates = true;
    bool Logging = false;
    // Jobs start only between FromTime and ToTime (times of day) while this is on.
    bool LimitTranscodeTime = false;
    TDateTime FromTime = 0;
    TDateTime ToTime = 0;
    qint64 ScanIntervalMinutes = DefaultScanIntervalMinutes;
    // How long a recording must have been left alone before it is queued.
    int RecordingQuietSeconds = DefaultRecordingQuietSeconds;
    // A TEncoderPriority; a stored value out of range is kept as it is.
    int EncoderPriority = epIdle;
    // A break list that takes more than this share of a recording is taken for a detection error.
    int MaxCommercialPercent = DefaultMaxCommercialPercent;
    qint64 PreprocessorTimeLimit = DefaultPreprocessorTimeLimit;
    bool ShowStartupWizard = false;
    // The window switches transcoding on at start when it was on when the window last ended.
    bool RememberTranscoding = true;
    // Further folders where iPods are mounted, separated by ";".
    QString IPodMountPoints;
    int MaxParallelJobs = 1;
    TJobRunnerKind JobRunner = TJobRunnerKind::Local;
    // Words added to srun's command line.
    QString SlurmOptions;
    // The user's own web server for feeds; empty when there is none.
    QString FeedDomain;
    QString FeedRootDir;  // without a leading or trailing "/"
    TServeOptions Serve;

    bool operator==(const TOptions&) const = default;
};

// What kind of value an option holds; the command line treats a folder specially (it makes it).
enum class TOptionKind { Bool, Number, Seconds, Percent, Time, Priority, Folder, Text, Address };

// One stored option.
struct TOptionEntry {
    QString Section;
    QString Key;
    TOptionKind Kind;
    // False for an option the user never sets (its value is fixed), which the command line
    // neither lists nor sets.
    bool Listed = true;
    // Reads the stored value into options, with the rules that make any stored value usable.
    std::function<void(TOptions&)> Load;
    // Writes the option's value from options.
    std::function<void(const TOptions&)> Save;
    // Takes a value the user typed into options. False when it does not fit; *problem then says
    // why when there is more to say than "bad value".
    std::function<bool(const QString& typed, TOptions&, QString* problem)> Parse;
    // The value as the user sees it (`option list`).
    std::function<QString(const TOptions&)> Show;
};

// Every option, in the order `option list` shows them.
const std::vector<TOptionEntry>& OptionTable();
// The listed option named key (letter case ignored), or none.
const TOptionEntry* FindOption(const QString& key);

// Every option as stored, with the defaults for what is missing or unusable.
TOptions LoadOptions();
// Writes every option (without syncing the store: the caller ends the save).
void SaveOptions(const TOptions& options);

// The words the user types and reads for the encoder priorities: Idle, Normal, High.
const QStringList& EncoderPriorityNames();

// What the command line and the table share to read what a user types.
// yes/on/true/1 and no/off/false/0, letter case ignored.
bool ParseBool(const QString& text, bool* value);
// A whole number from low to high.
bool ParseInt(const QString& text, int low, int high, int* value);
// The index of value in names, letter case ignored; -1 when it is none of them.
int IndexOfName(const QStringList& names, const QString& value);
// A line break or other control character, which no edit of the window lets through.
bool HasControlCharacter(const QString& text);
