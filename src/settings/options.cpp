/*
 * Builds the table that ties each user option to its stored key and to four closures: load from
 * the settings store with fallbacks, save back, parse what the user typed, and show the value.
 * Factory helpers capture a section, a key and a pointer to a TOptions member, so one pattern
 * serves many fields. The table is built once, on the first call to OptionTable. LoadOptions and
 * SaveOptions walk it in order, and FindOption looks entries up by key. The parse helpers
 * ParseBool and ParseInt write their output only when they succeed.
 */
#include "settings/options.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "feeds/feed_writer.h"
#include "recordings/video_source.h"
#include "settings/settings_store.h"

// The result keeps its trailing "/", for example "/home/u/iPodVideos/", so it already fits the
// OutputFolder field without IncludeTrailingPathDelimiter.
QString DefaultOutputFolder() {
    return QDir::homePath() + "/iPodVideos/";
}

QString CheckOutputFolder(const QString& typed, QString* problem) {
    QString folder = typed.trimmed();
    // Only a lone "~" or "~/…" is expanded, and mid(1) keeps the slash: "~/v" becomes home + "/v".
    // "~other" stays relative and is refused below.
    if (folder == "~" || folder.startsWith("~/")) {
        folder = QDir::homePath() + folder.mid(1);
    }
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        *problem = "The iPod video folder must be a full path, such as " + DefaultOutputFolder();
        return QString();
    }
    // cleanPath removes "..", doubled slashes and the trailing "/". For example "/a//b/../c/"
    // becomes "/a/c", so callers add the delimiter back themselves.
    folder = QDir::cleanPath(folder);
    // A path that does not exist yet passes; only an existing non-folder is refused.
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir()) {
        *problem = folder + " is a file, not a folder.";
        return QString();
    }
    return folder;
}

bool ParseBool(const QString& text, bool* value) {
    // Only the letter case is folded, not the blanks: " yes" does not parse.
    const QString t = text.toLower();
    if (t == "yes" || t == "on" || t == "true" || t == "1") {
        *value = true;
        return true;
    }
    if (t == "no" || t == "off" || t == "false" || t == "0") {
        *value = false;
        return true;
    }
    return false;
}

bool ParseInt(const QString& text, int low, int high, int* value) {
    bool ok = false;
    const int v = text.toInt(&ok);
    // Both bounds are inclusive. On failure *value is left untouched, so the option keeps its
    // previous value.
    if (!ok || v < low || v > high) {
        return false;
    }
    *value = v;
    return true;
}

int IndexOfName(const QStringList& names, const QString& value) {
    // This is a linear scan and the first match wins.
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(value, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

bool HasControlCharacter(const QString& text) {
    // Other_Control is Unicode's Cc category, which holds tab, line feed and carriage return.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

const QStringList& EncoderPriorityNames() {
    // The index of each name is its TEncoderPriority value. The priority entry's Parse and Show
    // both depend on this order.
    static const QStringList names = {"Idle", "Normal", "High"};
    return names;
}

namespace {

const QString Options = QStringLiteral("Options");

QString YesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Each kind of option is made by one of these, from the field of TOptions that holds it; the
// field's initialiser is the default. A missing value reads as the default.

TOptionEntry BoolOption(const QString& section, const QString& key, bool TOptions::*field) {
    // The initialiser order follows TOptionEntry: Section, Key, Kind, Listed, Load, Save, Parse,
    // Show.
    return {
        section,
        key,
        TOptionKind::Bool,
        true,
        [=](TOptions& o) {
            // The default comes from a fresh TOptions, so the member initialiser is the only place
            // it lives. A present but unreadable value goes through ReadBoolSetting, which gives
            // false unless it reads as a non-zero number or a true word.
            o.*field =
                SettingExists(section, key) ? ReadBoolSetting(section, key) : TOptions().*field;
        },
        [=](const TOptions& o) { WriteBoolSetting(section, key, o.*field); },
        [=](const QString& typed, TOptions& o, QString*) { return ParseBool(typed, &(o.*field)); },
        [=](const TOptions& o) { return YesNo(o.*field); }};
}

// One of the server's limits, from low to high; a stored value out of range is the default.
TOptionEntry ServeLimitOption(const QString& key, int TServeOptions::*field, int low, int high,
                              int fallback, TOptionKind kind = TOptionKind::Number) {
    return {Options,
            key,
            kind,
            true,
            [=](TOptions& o) {
                const int stored = ReadIntSetting(Options, key);
                // A stored value outside low..high falls back. For example, ServeIdleTimeout
                // stored as 5000, with a range of 1..3600, gives DefaultServeIdleSeconds.
                o.Serve.*field = SettingExists(Options, key) && stored >= low && stored <= high
                                     ? stored
                                     : fallback;
            },
            [=](const TOptions& o) { WriteIntSetting(Options, key, o.Serve.*field); },
            [=](const QString& typed, TOptions& o, QString*) {
                return ParseInt(typed, low, high, &(o.Serve.*field));
            },
            [=](const TOptions& o) { return QString::number(o.Serve.*field); }};
}

// A number the user types from low to high. A stored value is made usable by usable (the stored
// value in, the one in force out).
template <typename T>
TOptionEntry NumberOption(const QString& key, T TOptions::*field, int low, int high,
                          std::function<T(int stored, bool exists)> usable,
                          TOptionKind kind = TOptionKind::Number) {
    return {Options,
            key,
            kind,
            true,
            [=](TOptions& o) {
                // ReadIntSetting yields 0 for a missing or non-numeric value, so usable gets the
                // exists flag to tell a stored 0 from no value. Load maps any stored value through
                // usable, while Parse refuses typed values outside low..high.
                o.*field = usable(ReadIntSetting(Options, key), SettingExists(Options, key));
            },
            [=](const TOptions& o) { WriteIntSetting(Options, key, static_cast<int>(o.*field)); },
            [=](const QString& typed, TOptions& o, QString*) {
                // The typed text is parsed as an int and then assigned, so qint64 fields are still
                // limited to the int range.
                int number = 0;
                // A share may be typed with its sign.
                const QString text =
                    kind == TOptionKind::Percent ? QString(typed).remove('%') : typed;
                if (!ParseInt(text, low, high, &number)) {
                    return false;
                }
                o.*field = number;
                return true;
            },
            [=](const TOptions& o) { return QString::number(o.*field); }};
}

TOptionEntry TextOption(const QString& section, const QString& key, QString TOptions::*field,
                        std::function<QString(const QString&)> normalise = nullptr) {
    // The same normalisation runs on load and on typed text, so both arrive in the same form. Save
    // writes the field as it is.
    auto usable = [=](const QString& text) { return normalise ? normalise(text) : text; };
    return {section,
            key,
            TOptionKind::Text,
            true,
            [=](TOptions& o) { o.*field = usable(ReadStrSetting(section, key)); },
            [=](const TOptions& o) { WriteStrSetting(section, key, o.*field); },
            [=](const QString& typed, TOptions& o, QString*) {
                // Only typed text is checked this way. Text already in the store loads even if it
                // holds control characters.
                if (HasControlCharacter(typed)) {
                    return false;
                }
                o.*field = usable(typed);
                return true;
            },
            [=](const TOptions& o) { return o.*field; }};
}

// A file the server reads when it starts (ServeCertificate, ServeKey); empty for none.
TOptionEntry ServeFileOption(const QString& key, QString TServeOptions::*field) {
    return {Options,
            key,
            TOptionKind::Text,
            true,
            [=](TOptions& o) { o.Serve.*field = ReadStrSetting(Options, key).trimmed(); },
            [=](const TOptions& o) { WriteStrSetting(Options, key, o.Serve.*field); },
            [=](const QString& typed, TOptions& o, QString* problem) {
                const QString path = typed.trimmed();
                // The check is made when the value is typed. A relative path is made absolute
                // against the process's current directory.
                if (!path.isEmpty() && !QFileInfo(path).isFile()) {
                    *problem = QString("'%1' is no file: give the path of a PEM file, or an "
                                       "empty value for none")
                                   .arg(path);
                    return false;
                }
                o.Serve.*field = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
                return true;
            },
            [=](const TOptions& o) { return o.Serve.*field; }};
}

// The transcoding window's times are read as a pair: when either does not read, both are 00:00.
// They are stored in a fixed 24-hour form, so that a change of the user's locale never loses
// the window.
bool ReadTimePair(TDateTime* from, TDateTime* to) {
    // This short-circuits: when FromTimeLimit does not read, ToTimeLimit is not read at all.
    return StoredTextToTime(ReadStrSetting(Options, "FromTimeLimit"), from) &&
           StoredTextToTime(ReadStrSetting(Options, "ToTimeLimit"), to);
}

TOptionEntry TimeOption(const QString& key, TDateTime TOptions::*field, const QString& otherKey,
                        TDateTime TOptions::*otherField) {
    return {Options,
            key,
            TOptionKind::Time,
            true,
            [](TOptions& o) {
                // Both time entries load both fields, ignoring their own key and field, so the
                // pair is always set together and loading twice gives the same result.
                TDateTime from = 0, to = 0;
                const bool read = ReadTimePair(&from, &to);
                o.FromTime = read ? from : 0;
                o.ToTime = read ? to : 0;
            },
            [=](const TOptions& o) {
                // Suppose FromTimeLimit holds unreadable text and ToTimeLimit is saved. Without
                // the rewrite below, the next load would fail on From and reset both times to 0,
                // losing the To just saved.
                WriteStrSetting(Options, key, TimeToStoredText(o.*field));
                // A missing or unreadable other one is stored as it is in force, so that this
                // one takes effect.
                TDateTime other = 0;
                if (!StoredTextToTime(ReadStrSetting(Options, otherKey), &other)) {
                    WriteStrSetting(Options, otherKey, TimeToStoredText(o.*otherField));
                }
            },
            [=](const QString& typed, TOptions& o, QString*) {
                return StoredTextToTime(typed, &(o.*field));
            },
            [=](const TOptions& o) { return TimeToStoredText(o.*field); }};
}

std::vector<TOptionEntry> MakeOptionTable() {
    std::vector<TOptionEntry> table;
    table.push_back(
        {Options, "iPodVideoPath", TOptionKind::Folder, true,
         [](TOptions& o) {
             // A stored folder is not passed through CheckOutputFolder. Only an empty or missing
             // one is replaced by the default.
             o.OutputFolder = ReadStrSetting(Options, "iPodVideoPath");
             if (o.OutputFolder.isEmpty()) {
                 o.OutputFolder = DefaultOutputFolder();
             }
         },
         [](const TOptions& o) { WriteStrSetting(Options, "iPodVideoPath", o.OutputFolder); },
         [](const QString& typed, TOptions& o, QString* problem) {
             const QString folder = CheckOutputFolder(typed, problem);
             if (folder.isEmpty()) {
                 return false;
             }
             // This restores the trailing "/" that cleanPath removed, keeping the field's rule of
             // ending in "/".
             o.OutputFolder = IncludeTrailingPathDelimiter(folder);
             return true;
         },
         [](const TOptions& o) { return o.OutputFolder; }});
    table.push_back(BoolOption(Options, "AddVideosToiTunes", &TOptions::AddToMediaLibrary));
    table.push_back(BoolOption(Options, "UpdateiPodAfterQueue", &TOptions::UpdateIPodAfterQueue));
    table.push_back(BoolOption(Options, "iPVManagementEnabled", &TOptions::ManageEpisodes));
    table.push_back(BoolOption(Options, "LoggingEnabled", &TOptions::Logging));
    table.push_back(BoolOption(Options, "LimitTranscodeTime", &TOptions::LimitTranscodeTime));
    table.push_back(
        TimeOption("FromTimeLimit", &TOptions::FromTime, "ToTimeLimit", &TOptions::ToTime));
    table.push_back(
        TimeOption("ToTimeLimit", &TOptions::ToTime, "FromTimeLimit", &TOptions::FromTime));
    // 0 was never a usable interval: it stands for the default.
    table.push_back(NumberOption<qint64>(
        "ScanSourcesDelay", &TOptions::ScanIntervalMinutes, 0, 999, [](int stored, bool) {
            // A missing key also reads as 0, so both give DefaultScanIntervalMinutes (10). A typed
            // 0 is accepted and saved, and reads back as 10.
            return stored == 0 ? DefaultScanIntervalMinutes : qint64(stored);
        }));
    // 0 is a value here (queue at once); only a missing one is the default.
    table.push_back(NumberOption<int>(
        "RecordingQuietSeconds", &TOptions::RecordingQuietSeconds, 0, 86400,
        [](int stored, bool exists) {
            // A stored negative becomes 0. A key that exists but does not read as a number gives
            // 0, which means queue at once.
            return exists ? qMax(0, stored) : DefaultRecordingQuietSeconds;
        },
        TOptionKind::Seconds));
    table.push_back(
        {Options, "FFMPEGThreadPriority", TOptionKind::Priority, true,
         [](TOptions& o) { o.EncoderPriority = ReadIntSetting(Options, "FFMPEGThreadPriority"); },
         [](const TOptions& o) {
             WriteIntSetting(Options, "FFMPEGThreadPriority", o.EncoderPriority);
         },
         [](const QString& typed, TOptions& o, QString*) {
             // A name is tried first, so "high" gives 2. Failing that, a number from 0 to 2 is
             // accepted.
             int number = IndexOfName(EncoderPriorityNames(), typed);
             if (number < 0 && !ParseInt(typed, epIdle, epHigh, &number)) {
                 return false;
             }
             o.EncoderPriority = number;
             return true;
         },
         [](const TOptions& o) { return EncoderPriorityNames().value(o.EncoderPriority, "?"); }});
    table.push_back(NumberOption<int>(
        "MaxCommercialPercent", &TOptions::MaxCommercialPercent, 1, 100,
        [](int stored, bool) {
            // A missing key reads as 0, which is outside 1..100 and so gives the default.
            return stored >= 1 && stored <= 100 ? stored : DefaultMaxCommercialPercent;
        },
        TOptionKind::Percent));
    table.push_back(NumberOption<qint64>(
        "PreprocessorTimeLimit", &TOptions::PreprocessorTimeLimit, 0, 999,
        [](int stored, bool) { return stored <= 0 ? DefaultPreprocessorTimeLimit : stored; }));
    table.push_back(BoolOption(Options, "ShowStartupWizard", &TOptions::ShowStartupWizard));
    table.push_back(BoolOption(Options, "RememberTranscoding", &TOptions::RememberTranscoding));
    table.push_back(TextOption(Options, "iPodMountPoints", &TOptions::IPodMountPoints));
    table.push_back(NumberOption<int>(
        "MaxParallelJobs", &TOptions::MaxParallelJobs, 1, MaxParallelJobsLimit,
        [](int stored, bool) { return std::clamp(stored, 1, MaxParallelJobsLimit); }));
    table.push_back({Options, "JobRunner", TOptionKind::Text, true,
                     [](TOptions& o) {
                         o.JobRunner = JobRunnerKindFromText(ReadStrSetting(Options, "JobRunner"));
                     },
                     [](const TOptions& o) {
                         WriteStrSetting(Options, "JobRunner", JobRunnerKindText(o.JobRunner));
                     },
                     // Only the words themselves: anything else would be read as "local".
                     [](const QString& typed, TOptions& o, QString*) {
                         // The field is set before the check, so on a false return o.JobRunner
                         // already holds whatever kind the typed text was read as.
                         o.JobRunner = JobRunnerKindFromText(typed);
                         // The text is accepted only when the kind it was read as writes back as
                         // the typed text, trimmed and lowered.
                         return JobRunnerKindText(o.JobRunner) == typed.trimmed().toLower();
                     },
                     [](const TOptions& o) { return JobRunnerKindText(o.JobRunner); }});
    table.push_back(TextOption(Options, "SlurmOptions", &TOptions::SlurmOptions));
    table.push_back(TextOption(PodcastOptionsSection, "FeedWWWDomain", &TOptions::FeedDomain));
    // NormaliseFeedRootDir runs on load and on typed text alike.
    table.push_back(TextOption(PodcastOptionsSection, "FeedWWWRootDir", &TOptions::FeedRootDir,
                               NormaliseFeedRootDir));
    table.push_back(
        {Options, "ServeEnabled", TOptionKind::Bool, true,
         [](TOptions& o) { o.Serve.Enabled = ReadBoolSetting(Options, "ServeEnabled"); },
         [](const TOptions& o) { WriteBoolSetting(Options, "ServeEnabled", o.Serve.Enabled); },
         [](const QString& typed, TOptions& o, QString*) {
             return ParseBool(typed, &o.Serve.Enabled);
         },
         [](const TOptions& o) { return YesNo(o.Serve.Enabled); }});
    // What the server would use: an unset or unusable address or port is the default.
    table.push_back(
        {Options, "ServeAddress", TOptionKind::Address, true,
         [](TOptions& o) {
             const QString address = ReadStrSetting(Options, "ServeAddress").trimmed();
             // The stored address is trimmed before it is checked, and an invalid one gives
             // DefaultServeAddress.
             o.Serve.Address = IsValidServeAddress(address) ? address : DefaultServeAddress;
         },
         [](const TOptions& o) { WriteStrSetting(Options, "ServeAddress", o.Serve.Address); },
         [](const QString& typed, TOptions& o, QString* problem) {
             if (!IsValidServeAddress(typed.trimmed())) {
                 *problem = QString(
                                "'%1' is not an address written out: give a dotted IPv4 address "
                                "(192.168.1.20), an IPv6 address, or 0.0.0.0 or :: for every "
                                "address of this machine")
                                .arg(typed.trimmed());
                 return false;
             }
             // The trimmed text is stored, the same form that Load checks.
             o.Serve.Address = typed.trimmed();
             return true;
         },
         [](const TOptions& o) { return o.Serve.Address; }});
    table.push_back({Options, "ServePort", TOptionKind::Number, true,
                     [](TOptions& o) {
                         const int port = ReadIntSetting(Options, "ServePort");
                         // A missing key reads as 0. Whether that or any stored value is usable is
                         // decided by IsValidServePort.
                         o.Serve.Port = IsValidServePort(port) ? port : DefaultServePort;
                     },
                     [](const TOptions& o) { WriteIntSetting(Options, "ServePort", o.Serve.Port); },
                     [](const QString& typed, TOptions& o, QString*) {
                         // Typed ports are accepted only from 1024 to 65535, without a named
                         // problem text.
                         return ParseInt(typed, 1024, 65535, &o.Serve.Port);
                     },
                     [](const TOptions& o) { return QString::number(o.Serve.Port); }});
    table.push_back(ServeLimitOption("ServeMaxConnections", &TServeOptions::MaxConnections, 1, 1000,
                                     DefaultServeMaxConnections));
    table.push_back(ServeLimitOption("ServeConnectionsPerAddress",
                                     &TServeOptions::ConnectionsPerAddress, 1, 1000,
                                     DefaultServeConnectionsPerAddress));
    table.push_back(ServeLimitOption("ServeIdleTimeout", &TServeOptions::IdleSeconds, 1, 3600,
                                     DefaultServeIdleSeconds, TOptionKind::Seconds));
    table.push_back(ServeFileOption("ServeCertificate", &TServeOptions::Certificate));
    table.push_back(ServeFileOption("ServeKey", &TServeOptions::Key));
    // Duplicates are never allowed; the value is still written for earlier versions' sake.
    table.push_back({Options, "NoDuplicatesAllowed", TOptionKind::Bool, false,
                     [](TOptions& o) { o.NoDuplicates = true; },
                     [](const TOptions& o) {
                         WriteBoolSetting(Options, "NoDuplicatesAllowed", o.NoDuplicates);
                     },
                     [](const QString&, TOptions&, QString*) { return false; },
                     [](const TOptions& o) { return YesNo(o.NoDuplicates); }});
    return table;
}

}  // namespace

const std::vector<TOptionEntry>& OptionTable() {
    // A function-local static is built once, on the first call, and its initialisation is
    // thread-safe. The vector never changes afterwards, so pointers from FindOption stay valid for
    // the whole process.
    static const std::vector<TOptionEntry> table = MakeOptionTable();
    return table;
}

const TOptionEntry* FindOption(const QString& key) {
    for (const TOptionEntry& entry : OptionTable()) {
        // Unlisted entries are skipped, so they cannot be found by name even if the key matches.
        if (entry.Listed && entry.Key.compare(key, Qt::CaseInsensitive) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

TOptions LoadOptions() {
    // The loop starts from the defaults, and each entry's Load overwrites its field in table
    // order.
    TOptions options;
    for (const TOptionEntry& entry : OptionTable()) {
        entry.Load(options);
    }
    return options;
}

void SaveOptions(const TOptions& options) {
    for (const TOptionEntry& entry : OptionTable()) {
        // Each write is skipped when the store is read-only or holds equal text. Nothing reaches
        // the file until the caller syncs.
        entry.Save(options);
    }
}
