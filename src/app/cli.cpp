// Configuration without a window, for machines that run `clipwagon --headless`:
//   clipwagon source add|list|remove|show ...
//   clipwagon show list | show set NAME ... [--yes] | show feed NAME
//   clipwagon option list | option set NAME VALUE [--yes]
//   clipwagon status
//   clipwagon failed | failed retry PATH... | --all
//   clipwagon serve pair | serve devices | serve forget ID | --all
// Bad values get a clear message and exit status 2, and nothing is written. While another
// Clipwagon runs, commands that change settings refuse: the running program would overwrite
// them when it saves at exit.

#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "app/app.h"
#include "app/cli_output.h"
#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "engine/status_file.h"
#include "feeds/feed_writer.h"
#include "medialibrary/artwork.h"
#include "queue/failure_record.h"
#include "recordings/players.h"
#include "recordings/source_rules.h"
#include "recordings/video_metadata.h"
#include "serve/qr_code.h"
#include "serve/serve_options.h"
#include "settings/instance_lock.h"
#include "settings/options.h"
#include "settings/settings_store.h"

namespace {

// Arguments after the command words: positional values and --name value pairs.
struct TArgs {
    // Words that do not start with "--", in the order given.
    QStringList Positional;
    // Option name without its dashes, mapped to its value. Giving an option twice keeps the later
    // value. Iteration runs in key order, not command-line order.
    std::map<QString, QString> Named;
    // Empty when every word fitted. Otherwise it holds the last problem found, since each new one
    // overwrites the one before.
    QString Error;
};

// Any "--name" word takes the next word as its value, even when that word itself starts with "--".
// An unknown option records an error but does not consume a value, so the word after it lands in
// Positional. Example: ["Late Show", "--quota", "3"] with known {"quota"} gives Positional ["Late
// Show"] and Named {quota: "3"}.
TArgs ParseArgs(const QStringList& words, const QStringList& known) {
    TArgs args;
    for (int i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (!word.startsWith("--")) {
            args.Positional << word;
            continue;
        }
        const QString name = word.mid(2);
        if (!known.contains(name)) {
            args.Error = "unknown option " + word;
        } else if (i + 1 >= words.size()) {
            args.Error = word + " needs a value";
        } else {
            // The pre-increment steps past the value so the loop does not read it again as a
            // positional word.
            args.Named[name] = words[++i];
        }
    }
    return args;
}

// Takes the instance lock for a command that writes settings.
bool MayChangeSettings(QString* message) {
    // The lock is what tells this command that no other Clipwagon is running. On failure,
    // AcquireInstanceLock leaves its reason in message, and the advice is appended to it.
    if (AcquireInstanceLock(message)) {
        return true;
    }
    *message +=
        " Stop it first: it saves its settings when it ends and would overwrite the change.";
    return false;
}

// A change is reported done only once it is on disk.
int FailUnsaved() {
    // Returns ExitFailed rather than the bad-value status, because the arguments were fine and
    // only the write failed.
    return Fail("could not write the settings file " + SettingsFilePath(), ExitFailed);
}

// ---- source ----------------------------------------------------------------------------------

QString DescribeSource(const TVideoSource& s) {
    // Names are stored with underscores for blanks and shown with blanks. An index with no entry
    // in a names table prints "?".
    QString text;
    QTextStream out(&text);
    out << "Name: " << QString(s.Name).replace('_', ' ') << "\n"
        << "Path: " << s.Path << "\n"
        << "Mask: " << s.Mask << "\n"
        << "Include subfolders: " << (s.IncludeSubfolders ? "yes" : "no") << "\n"
        << "Recorder: " << (s.Recorder.isEmpty() ? "none" : s.Recorder) << "\n"
        << "Type: " << VideoTypeName(s.VideoType) << "\n"
        << "Enabled: " << (s.Enabled ? "yes" : "no") << "\n"
        << "Codec: " << CodecNames.value(s.Params.Codec, "?") << "\n"
        << "Quality: " << QualityNames.value(s.Params.Quality, "?") << "\n"
        << "Resolution: "
        << (s.Params.Resolution == 2
                ? QString("%1x%2").arg(s.Params.CustomResX).arg(s.Params.CustomResY)
                : ResolutionNames.value(s.Params.Resolution, "?"))
        << "\n"
        << "Custom command: " << (s.Params.UseAltScheme ? "yes" : "no") << "\n"
        << "Delete source after transcoding: " << (s.Params.DeleteSourceAfterXcode ? "yes" : "no")
        << "\n"
        << "Commercials: " << CommercialsNames.value(s.Params.Commercials, "?") << "\n"
        << "Copy the picture when the player can show it: "
        << (s.Params.CopyPicture ? "yes" : "no") << "\n"
        << "Keep captions: " << (s.Params.KeepCaptions ? "yes" : "no") << "\n"
        << "Encoder command: " << s.Params.EncodeCmd;
    return text;
}

// Returns nullptr when no key of that name exists, so callers also use it as an existence test.
// The display name "Late Show" is looked up as the key "Late_Show".
std::unique_ptr<TVideoSource> LoadSource(const QString& displayName) {
    const QString name = QString(displayName).replace(' ', '_');
    if (!ReadSectionKeys(VideoSourcesSection).contains(name)) {
        return nullptr;
    }
    auto source = std::make_unique<TVideoSource>(vkSource);
    source->Name = name;
    // Load fills the rest of the fields from the store under the Name set just above.
    source->Load();
    return source;
}

// "320x240", "480x320", "720p" (1280x720), "1080p" (1920x1080) or "WxH" for a custom size.
bool ParseResolution(const QString& text, TSourceAnswers* answers) {
    // Named sizes are matched case-insensitively first, so "1280x720" becomes rc720p rather than a
    // custom 1280 by 720.
    static const std::pair<QString, int> fixed[] = {
        {"320x240", rcQvga}, {"480x320", rcHvga},    {"1280x720", rc720p},
        {"720p", rc720p},    {"1920x1080", rc1080p}, {"1080p", rc1080p}};
    for (const auto& [name, choice] : fixed) {
        if (text.compare(name, Qt::CaseInsensitive) == 0) {
            answers->Resolution = choice;
            return true;
        }
    }
    // Lowercasing lets "1024X768" parse too. That gives parts ["1024", "768"], Resolution 2 and a
    // custom 1024 by 768. "1x2x3" has three parts and is refused, and so is any side outside 10 to
    // 10000.
    const QStringList parts = text.toLower().split('x');
    int width = 0, height = 0;
    if (parts.size() != 2 || !ParseInt(parts[0], 10, 10000, &width) ||
        !ParseInt(parts[1], 10, 10000, &height)) {
        return false;
    }
    answers->Resolution = 2;
    answers->CustomResX = width;
    answers->CustomResY = height;
    return true;
}

// Every value is checked before the duplicate test and the lock, and nothing is saved until all of
// these pass. A bad argument therefore exits with the usage status and leaves the settings file
// untouched.
int SourceAdd(const QStringList& words) {
    const TArgs args =
        ParseArgs(words, {"type", "recorder", "mask", "subfolders", "codec", "quality",
                          "resolution", "commercials", "copy", "captions"});
    if (!args.Error.isEmpty()) {
        return Fail(args.Error);
    }
    if (args.Positional.size() != 2) {
        return Fail(
            "usage: clipwagon source add NAME FOLDER [--type T] [--recorder R] "
            "[--mask M] [--subfolders yes|no] [--codec C] [--quality Q] [--resolution R] "
            "[--commercials leave|mark|cut] [--copy yes|no] [--captions yes|no]");
    }
    TSourceAnswers answers;
    answers.Name = args.Positional[0];
    answers.Path = args.Positional[1];
    if (!IsValidSourceName(answers.Name)) {
        return Fail("a source name may hold only letters, digits and blanks");
    }
    if (answers.Path.trimmed().isEmpty()) {
        return Fail("give the folder of the videos");
    }
    // A folder named from the shell's working folder, not from wherever Clipwagon later runs.
    answers.Path = QFileInfo(answers.Path).absoluteFilePath();
    // An option that is absent, or given an empty value, yields an empty string; either way the
    // default is kept.
    auto named = [&](const char* key) {
        auto it = args.Named.find(key);
        return it == args.Named.end() ? QString() : it->second;
    };
    if (!named("type").isEmpty()) {
        answers.VideoType = IndexOfName(VideoTypeNames, named("type"));
        if (answers.VideoType < 0) {
            return Fail("unknown type '" + named("type") +
                        "'; use one of: " + VideoTypeNames.join(", "));
        }
    }
    // Like the wizard, a TV show source takes its mask and subfolders from the recording
    // program.
    int recorder = answers.VideoType == 0 ? 0 : -1;
    if (!named("recorder").isEmpty()) {
        recorder = RecorderIndex(named("recorder"));
        // One test covers both an unknown recorder and a non-TV type. The type check takes
        // precedence when choosing the message.
        if (recorder < 0 || answers.VideoType != 0) {
            return Fail(answers.VideoType != 0
                            ? "--recorder applies to TV show sources only"
                            : "unknown recorder; use one of: " + RecorderNames.join(", "));
        }
        answers.Recorder = RecorderNames[recorder];
    }
    // The recorder supplies the default first, so an explicit --subfolders given afterwards
    // overrides it.
    answers.IncludeSubfolders = RecorderUsesSubfolders(recorder);
    if (!named("subfolders").isEmpty() &&
        !ParseBool(named("subfolders"), &answers.IncludeSubfolders)) {
        return Fail("bad value '" + named("subfolders") + "' for --subfolders; use yes or no");
    }
    answers.Mask = named("mask").isEmpty() ? MaskForRecorder(recorder) : named("mask");
    // Refuses an empty mask or "*.", whether it came from --mask or from MaskForRecorder.
    if (answers.Mask.isEmpty() || answers.Mask == "*.") {
        return Fail("give the file mask of the videos with --mask (for instance *.avi)");
    }
    // The assignment happens inside the condition: Codec receives the looked-up index, and -1
    // means the name was not found.
    if (!named("codec").isEmpty() &&
        (answers.Codec = IndexOfName(CodecNames, named("codec"))) < 0) {
        return Fail("unknown codec; use one of: " + CodecNames.join(", "));
    }
    // Today's players take up to 1080p; the iPod's 320x240 would be a poor start for them.
    if (IsPlayerCodec(answers.Codec)) {
        answers.Resolution = rc1080p;
    }
    if (!named("quality").isEmpty() &&
        (answers.Quality = IndexOfName(QualityNames, named("quality"))) < 0) {
        return Fail("unknown quality; use good, better or best");
    }
    if (!named("resolution").isEmpty() && !ParseResolution(named("resolution"), &answers)) {
        return Fail(
            "unknown resolution; use 320x240, 480x320, 720p, 1080p or WIDTHxHEIGHT (10 to 10000)");
    }
    // CopyPicture is changed only after the value parses, so a bad value leaves it as it was.
    if (!named("copy").isEmpty()) {
        bool copy = false;
        if (!ParseBool(named("copy"), &copy)) {
            return Fail("bad value '" + named("copy") + "' for --copy; use yes or no");
        }
        answers.CopyPicture = copy;
    }
    if (!named("captions").isEmpty() && !ParseBool(named("captions"), &answers.KeepCaptions)) {
        return Fail("bad value '" + named("captions") + "' for --captions; use yes or no");
    }
    if (!named("commercials").isEmpty() &&
        (answers.Commercials = IndexOfName(CommercialsWords, named("commercials"))) < 0) {
        return Fail("unknown choice for --commercials; use leave, mark or cut");
    }
    // Checked only after all values are known to be good, so a typo in an option is reported ahead
    // of a name clash.
    if (LoadSource(answers.Name)) {
        return Fail("a source named '" + answers.Name + "' exists already");
    }
    QString message;
    if (!MayChangeSettings(&message)) {
        return Fail(message, ExitFailed);
    }
    // A missing folder is only a note on stderr; the source is still saved.
    if (!QFileInfo(answers.Path).isDir()) {
        std::fputs(qPrintable("clipwagon: note: the folder " + answers.Path +
                              " does not exist (yet); it is scanned once it does\n"),
                   stderr);
    }
    TVideoSource source(vkSource);
    // FinishWizardSource builds the source from the answers; Save stores it and SyncSettings must
    // then succeed before success is printed.
    FinishWizardSource(source, answers);
    source.Save();
    if (!SyncSettings()) {
        return FailUnsaved();
    }
    Out(DescribeSource(source));
    return ExitOk;
}

// One line per source: name, folder, mask and state, separated by tabs, with underscores in the
// name turned back into blanks.
int SourceList() {
    const QStringList names = ReadSectionKeys(VideoSourcesSection);
    for (const QString& name : names) {
        auto source = LoadSource(name);
        Out(QString("%1\t%2\t%3\t%4")
                .arg(QString(name).replace('_', ' '), source->Path, source->Mask,
                     source->Enabled ? "enabled" : "disabled"));
    }
    return ExitOk;
}

// Accepts exactly one name, and the name is given with blanks rather than underscores.
int SourceShow(const QStringList& words) {
    if (words.size() != 1) {
        return Fail("usage: clipwagon source show NAME");
    }
    auto source = LoadSource(words[0]);
    if (!source) {
        return Fail("no source named '" + words[0] + "'");
    }
    Out(DescribeSource(*source));
    return ExitOk;
}

// Existence is checked before the lock, so a wrong name fails with the usage status even while
// another Clipwagon runs.
int SourceRemove(const QStringList& words) {
    if (words.size() != 1) {
        return Fail("usage: clipwagon source remove NAME");
    }
    if (!LoadSource(words[0])) {
        return Fail("no source named '" + words[0] + "'");
    }
    QString message;
    if (!MayChangeSettings(&message)) {
        return Fail(message, ExitFailed);
    }
    // The key uses underscores for blanks, the same conversion LoadSource applies.
    DeleteSectionKey(VideoSourcesSection, QString(words[0]).replace(' ', '_'));
    if (!SyncSettings()) {
        return FailUnsaved();
    }
    Out("Removed " + words[0]);
    return ExitOk;
}

// ---- what management would delete ------------------------------------------------------------

// Takes "--yes" out of words; true when it was there.
bool TakeYes(QStringList* words) {
    // Every "--yes" is removed, wherever it appears. This runs before ParseArgs so the word is
    // neither an unknown option nor an option waiting for a value.
    return words->removeAll(QStringLiteral("--yes")) > 0;
}

// What trimming would delete once the change is made: management switched on (changed none), or
// one show's new settings (only that show's episodes).
std::vector<TTrimPreview> DeletionsAfter(const TShowSettings* changed) {
    // A separate engine loads the stored settings and scans the library to work out what trimming
    // would remove. When changed is given, TrimPreview receives the new show settings.
    TEngine engine;
    engine.LoadSettings();
    engine.ScanLibrary();
    std::vector<TTrimPreview> preview = engine.TrimPreview(changed);
    if (changed) {
        // Keeps only the entries for the changed show, so other shows' pending deletions do not
        // block this command.
        std::erase_if(preview,
                      [&](const TTrimPreview& show) { return show.Show != changed->Name; });
    }
    return preview;
}

// Management deletes from disk: a change that makes it delete is made only with --yes.
int RefuseWithoutYes(const QString& change, const std::vector<TTrimPreview>& preview) {
    // Prints the list and then fails with ExitFailed, so a script sees that nothing was saved.
    Out(change + " deletes these videos from disk at the end of the next transcoding job:");
    Out(TrimPreviewText(preview));
    return Fail("nothing was changed; run the command again with --yes to go ahead", ExitFailed);
}

// ---- show ------------------------------------------------------------------------------------

int ShowSet(const QStringList& commandWords) {
    // The words are copied because TakeYes edits the list it is given.
    QStringList words = commandWords;
    const bool yes = TakeYes(&words);
    const TArgs args = ParseArgs(words, {"quota", "keep-all", "podcast", "artwork"});
    if (!args.Error.isEmpty()) {
        return Fail(args.Error);
    }
    // At least one option is required; "show set NAME" alone would change nothing.
    if (args.Positional.size() != 1 || args.Named.empty()) {
        return Fail(
            "usage: clipwagon show set NAME [--quota N] [--keep-all yes|no] "
            "[--podcast yes|no] [--artwork IMAGE] [--yes]");
    }
    const QString name = args.Positional[0];
    // Show names come from recordings, which never give these characters.
    if (name.trimmed().isEmpty() || StripIllegalChars(name) != name) {
        return Fail("a show name cannot hold \\ / : * ? \" < > | - or a line break");
    }
    TShowSettings show(name);
    show.Load();
    // This copy of the stored values is compared against the new ones to tell whether fewer
    // episodes would be kept.
    const TShowSettings before = show;
    // Options are visited in key order (artwork, keep-all, podcast, quota). The first bad value
    // returns before anything is saved.
    for (const auto& [key, value] : args.Named) {
        bool ok = true;
        if (key == "quota") {
            ok = ParseInt(value, 0, 999, &show.Quota);
        } else if (key == "keep-all") {
            ok = ParseBool(value, &show.KeepAll);
        } else if (key == "podcast") {
            ok = ParseBool(value, &show.Podcasting);
        } else if (key == "artwork") {
            // Checked, and converted when it is an image of another kind, once, here.
            QString problem;
            // For artwork, ok stays true; a problem is reported through problem instead, and ends
            // the command at once.
            show.AlbumArt = PrepareArtwork(value, name, DefaultDataFolder() + "artwork", &problem);
            if (!problem.isEmpty()) {
                return Fail(problem);
            }
        }
        if (!ok) {
            return Fail(QString("bad value '%1' for --%2").arg(value, key));
        }
    }
    QString message;
    if (!MayChangeSettings(&message)) {
        return Fail(message, ExitFailed);
    }
    // Example: KeepAll off with quota 5 changed to quota 3 counts as keeping fewer. Switching
    // KeepAll from on to off counts whatever the quota. With KeepAll now on, nothing counts.
    const bool keepsFewer = !show.KeepAll && (before.KeepAll || show.Quota < before.Quota);
    if (keepsFewer && !yes && LoadOptions().ManageEpisodes) {
        const std::vector<TTrimPreview> preview = DeletionsAfter(&show);
        // An empty preview means nothing would be deleted, so the change goes ahead without --yes.
        if (!preview.empty()) {
            return RefuseWithoutYes("This change", preview);
        }
    }
    show.Save();
    if (!SyncSettings()) {
        return FailUnsaved();
    }
    Out(QString("%1: quota %2, keep all %3, podcast %4, artwork %5")
            .arg(name)
            .arg(show.Quota)
            .arg(show.KeepAll ? "yes" : "no", show.Podcasting ? "yes" : "no",
                 show.AlbumArt.isEmpty() ? "none" : show.AlbumArt));
    return ExitOk;
}

// One show a line, its fields separated by tabs as in `source list`, for scripts and completion.
int ShowList() {
    // Lists every key in the shows section, with each show's stored quota, keep-all and podcast
    // values.
    for (const QString& name : ReadSectionKeys(ShowsSection)) {
        TShowSettings show(name);
        show.Load();
        Out(QString("%1\tquota %2\tkeep all %3\tpodcast %4")
                .arg(name)
                .arg(show.Quota)
                .arg(show.KeepAll ? "yes" : "no", show.Podcasting ? "yes" : "no"));
    }
    return ExitOk;
}


int ShowFeed(const QStringList& words) {
    if (words.size() != 1) {
        return Fail("usage: clipwagon show feed NAME");
    }
    TShowSettings show(words[0]);
    // Unlike sources, the show name is looked up exactly as typed, with no change of blanks.
    if (!ReadSectionKeys(ShowsSection).contains(show.Name)) {
        return Fail("no show named '" + show.Name + "'");
    }
    show.Load();
    TVideoSource library(vkLibrary);
    const TOptions options = LoadOptions();
    TFeedWriter podcasts(&library, &options);
    // Without an address there is no URL to print, so this fails with ExitFailed, not the usage
    // status.
    if (!podcasts.HasFeedAddress()) {
        return Fail(
            "the feed has no address: set your web server with `clipwagon option set "
            "FeedWWWDomain NAME`, or let Clipwagon serve it with `clipwagon option set "
            "ServeEnabled yes`",
            ExitFailed);
    }
    // The address is printed even when podcasting is off. The note goes to stderr so that stdout
    // carries only the address and the code.
    const QString address = podcasts.FeedURL(show);
    Out(address);
    if (!show.Podcasting) {
        std::fputs(qPrintable("clipwagon: note: no feed is written for this show until you switch "
                              "it on: clipwagon show set \"" +
                              show.Name + "\" --podcast yes\n"),
                   stderr);
    }
    // On a terminal wide enough, the code a phone's camera can read.
    std::fputs(QrTerminalText(TQrCode(address), TerminalColumns()).toUtf8().constData(), stdout);
    return ExitOk;
}

// ---- option ----------------------------------------------------------------------------------

// Each line shows what a start would work with, and whether that is the default.
QString OptionLine(const TOptionEntry& option, const TOptions& options) {
    // The value is called the default when its text equals the text of a default-constructed
    // TOptions.
    const QString value = option.Show(options);
    return option.Key + " = " + value + (value == option.Show(TOptions()) ? "  (default)" : "");
}

int OptionList() {
    const TOptions options = LoadOptions();
    // Entries whose Listed flag is false are left out of the list.
    for (const TOptionEntry& option : OptionTable()) {
        if (option.Listed) {
            Out(OptionLine(option, options));
        }
    }
    return ExitOk;
}

// The value is parsed into a copy first. Then come the lock, the deletion preview, folder creation
// and finally the save, so a refusal at any step writes nothing.
int OptionSet(const QStringList& commandWords) {
    QStringList words = commandWords;
    const bool yes = TakeYes(&words);
    if (words.size() != 2) {
        return Fail("usage: clipwagon option set NAME VALUE [--yes] (see clipwagon option list)");
    }
    const TOptionEntry* option = FindOption(words[0]);
    if (!option) {
        return Fail("unknown option '" + words[0] + "'; see clipwagon option list");
    }
    const TOptions before = LoadOptions();
    TOptions options = before;
    QString problem;
    // Parse may fail without explaining why; a generic message naming the value and option is used
    // then.
    if (!option->Parse(words[1], options, &problem)) {
        return Fail(problem.isEmpty() ? QString("bad value '%1' for %2").arg(words[1], option->Key)
                                      : problem);
    }
    QString message;
    if (!MayChangeSettings(&message)) {
        return Fail(message, ExitFailed);
    }
    // Only a switch from off to on is previewed; the option being on already, or turned off, needs
    // no --yes.
    if (options.ManageEpisodes && !before.ManageEpisodes && !yes) {
        const std::vector<TTrimPreview> preview = DeletionsAfter(nullptr);
        if (!preview.empty()) {
            return RefuseWithoutYes("Switching iPod video management on", preview);
        }
    }
    // The window makes a missing output folder once the user agrees; here the command is
    // the agreement.
    if (option->Kind == TOptionKind::Folder && !QDir().mkpath(options.OutputFolder)) {
        return Fail("the folder " + options.OutputFolder + " could not be created", ExitFailed);
    }
    // Only this option is written: the others stay as stored, even where the store holds a
    // value that is not in force.
    option->Save(options);
    if (!SyncSettings()) {
        return FailUnsaved();
    }
    // The options are loaded again, so the printed line shows what the store now holds.
    Out(OptionLine(*option, LoadOptions()));
    return ExitOk;
}

// ---- status ----------------------------------------------------------------------------------

QStringList LastLines(const QString& fileName, int count) {
    // An unreadable or missing file gives an empty list, and the log section is then skipped.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Blank lines are dropped before counting. With 25 lines and count 10, mid(15) returns the
    // last 10; with 4 lines, mid(0) returns all 4.
    return lines.mid(qMax(0, lines.size() - count));
}

int Status() {
    TEngine engine;
    // SetReadOnly is applied before either branch, so neither path writes through the engine.
    engine.SetReadOnly();
    QString message;
    // Getting the lock means no other Clipwagon holds it.
    if (AcquireInstanceLock(&message)) {
        // Nothing runs: show what a start would find to do, without writing anything.
        engine.LoadSettings();
        engine.Rescan();
        Out("Clipwagon is not running.");
        // section('\n', 2) drops the first two lines of the status text and prints the rest.
        std::fputs(qPrintable(EngineStatusText(TakeEngineSnapshot(engine)).section('\n', 2)),
                   stdout);
    } else {
        Out(message);
        // The running program's status file is copied to stdout byte for byte. If it cannot be
        // opened, only the lock message is shown.
        QFile status(StatusFileName(engine));
        if (status.open(QIODevice::ReadOnly)) {
            std::fputs(status.readAll().constData(), stdout);
        }
    }
    // Both branches end with up to ten log lines, each trimmed and indented.
    const QStringList log = LastLines(engine.LogFileName(), 10);
    if (!log.isEmpty()) {
        Out("Last log lines:");
        for (const QString& line : log) {
            Out("  " + line.trimmed());
        }
    }
    return ExitOk;
}

// ---- failed ----------------------------------------------------------------------------------

// The record of failed recordings is the running program's too: a running Clipwagon reads a change
// made here at its next step and queues the retried recordings, so these commands need not wait
// for it to stop.
TFailureRecord FailedRecord() {
    TFailureRecord record;
    // A fresh record bound to failed.json in the data folder, made on each call.
    record.UseFile(DefaultDataFolder() + "failed.json");
    return record;
}

int FailedList(const QStringList& words) {
    // The bare command takes no arguments; anything after it other than "retry" arrives here and
    // is a usage error.
    if (!words.isEmpty()) {
        return Fail("usage: clipwagon failed | clipwagon failed retry PATH... | --all");
    }
    TFailureRecord record = FailedRecord();
    const QList<TFailedRecording> failed = record.GivenUp();
    if (failed.isEmpty()) {
        Out("No recording is given up on.");
        return ExitOk;
    }
    for (const TFailedRecording& recording : failed) {
        Out(recording.Path);
        Out(QString("  given up after %1 failed attempts, the last on %2")
                .arg(recording.Attempts)
                .arg(recording.LastFailure.toLocalTime().toString("yyyy-MM-dd HH:mm:ss")));
        if (!recording.Reason.isEmpty()) {
            Out("  " + recording.Reason);
        }
        for (const QString& line : recording.LastLines) {
            Out("    " + line);
        }
    }
    Out("Try them again with: clipwagon failed retry PATH... (or --all)");
    return ExitOk;
}

int FailedRetry(const QStringList& words) {
    // "--all" counts only when it is the sole word; mixing it with paths is a usage error.
    const bool all = words == QStringList{"--all"};
    if (words.isEmpty() || (!all && words.contains("--all"))) {
        return Fail("usage: clipwagon failed retry PATH... | clipwagon failed retry --all");
    }
    TFailureRecord record = FailedRecord();
    // An empty list asks Retry for every recording. The return value holds the paths it actually
    // queued again.
    const QStringList retried = record.Retry(all ? QStringList() : words);
    for (const QString& path : retried) {
        Out("Will be tried again: " + path);
    }
    if (all && retried.isEmpty()) {
        Out("No recording is given up on.");
    }
    int status = ExitOk;
    for (const QString& word : all ? QStringList() : words) {
        // Both sides are made absolute and cleaned before comparing, so "./b/../a.ts" given from
        // the right folder matches the stored path of a.ts.
        const QString wanted = QDir::cleanPath(QFileInfo(word).absoluteFilePath());
        bool found = false;
        for (const QString& path : retried) {
            found = found || QDir::cleanPath(QFileInfo(path).absoluteFilePath()) == wanted;
        }
        if (!found) {
            // The loop carries on after a miss, so every unknown path is reported. Paths that did
            // match stay retried, and the command still exits ExitFailed.
            status = Fail("no failure is remembered for " + word, ExitFailed);
        }
    }
    return status;
}

using TCommand = std::function<int(const QStringList&)>;

}  // namespace

// The width of the terminal on standard output, or 0 when the output goes elsewhere.
int TerminalColumns() {
    // A pipe or file gets 0, not a width.
    if (!isatty(STDOUT_FILENO)) {
        return 0;
    }
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    // Tried only when the ioctl fails or reports 0 columns. COLUMNS is used when it holds a
    // positive integer; otherwise the width is 80.
    return ok && columns > 0 ? columns : 80;
}

int RunCli(const QStringList& arguments) {
    // Commands are keyed by their first one or two words. Each handler receives the words that
    // follow its key.
    const std::map<QString, TCommand> commands = {
        {"source add", SourceAdd},
        {"source list", [](const QStringList&) { return SourceList(); }},
        {"source show", SourceShow},
        {"source remove", SourceRemove},
        {"show list", [](const QStringList&) { return ShowList(); }},
        {"show set", ShowSet},
        {"show feed", ShowFeed},
        {"option list", [](const QStringList&) { return OptionList(); }},
        {"option set", OptionSet},
        {"status", [](const QStringList&) { return Status(); }},
        {"failed", FailedList},
        {"failed retry", FailedRetry},
        {"serve", RunServeCommand},
    };
    // With no arguments, value(0) is empty and -1 is returned. The caller can then treat the
    // arguments as meant for another front end.
    if (!QStringList{"source", "show", "option", "status", "failed", "serve"}.contains(
            arguments.value(0))) {
        return -1;
    }
    const QString one = arguments.value(0);
    // For a one-word command like "status", two becomes "status " and matches no key, so the
    // one-word lookup below handles it.
    const QString two = one + " " + arguments.value(1);
    // Commands that only show things never write the settings file, not even to set a damaged
    // one aside.
    const QStringList showing = {"source list", "source show", "option list", "show list",
                                 "show feed"};
    // status and every serve subcommand also open the store read-only.
    const bool onlyShows = showing.contains(two) || one == "status" || one == "serve";
    const QString message = OpenSettingsStore(
        QString(), onlyShows ? TSettingsAccess::ReadOnly : TSettingsAccess::ReadWrite);
    // A message from opening the store is printed but does not stop the command.
    if (!message.isEmpty()) {
        std::fputs(qPrintable(message + "\n"), stderr);
    }
    // Two-word keys are tried first, so "failed retry" wins over "failed". For "failed x",
    // FailedList receives ["x"] and reports its usage.
    if (commands.count(two)) {
        return commands.at(two)(arguments.mid(2));
    }
    if (commands.count(one)) {
        return commands.at(one)(arguments.mid(1));
    }
    // For example "source foo": neither "source foo" nor "source" is a key, so the message names
    // 'source foo'.
    return Fail("unknown command '" + two.trimmed() + "'; see clipwagon --help");
}
