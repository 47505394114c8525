/*
 * Tests the option table against the settings store. Each option entry parses text a user types
 * into a TOptions, shows one field back as text, and saves it, while LoadOptions builds a whole
 * TOptions from what is stored. Every test first makes a TTestHome, which points the home and
 * config folders at a temporary folder and opens an empty store there, so no test sees another's
 * values. The helpers look an entry up by key, format one key from freshly loaded options, and
 * flush and reread the file so checks reach the disk rather than only the in-memory store. Cases
 * are tables run in loops, and SCOPED_TRACE names the failing key.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "settings/options.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

namespace {

// Finds the entry by exact, case-sensitive key. A missing key records a non-fatal failure and
// returns an empty static entry, so the test reports the key and goes on instead of holding a
// dangling reference.
const TOptionEntry& Option(const QString& key) {
    for (const TOptionEntry& entry : OptionTable()) {
        if (entry.Key == key) {
            return entry;
        }
    }
    ADD_FAILURE() << "no option " << key.toStdString();
    static const TOptionEntry none{};
    return none;
}

// Loads every option from the current store and then formats only this key, so the result already
// shows the defaults and limits LoadOptions applies.
QString Shown(const QString& key) {
    return Option(key).Show(LoadOptions());
}

// A failed ASSERT here only returns from this helper; the calling test keeps running with the
// failure recorded. Reopening rereads the file, dropping anything that was only in memory.
void Reopen(const TTestHome& home) {
    ASSERT_TRUE(SyncSettings());
    OpenSettingsStore(home.SettingsFile());
}

// A value for every option the user sets, none of them its default, and how it is shown then
// (for a refused value: what the answer says, when it says more than "bad value").
struct TTyped {
    // Key of the option table entry.
    const char* Key;
    // Text as a user would type it on the command line.
    QString Typed;
    // For accepted values, what Show must return; for refused ones, a part the problem message
    // must contain, with empty meaning only the refusal is checked.
    QString Shown;
};

// The expected column shows the normalising: paths gain a trailing slash, "on", "TRUE" and "1"
// become yes, "10:00 PM" becomes 22:00:00, "60%" loses its sign, " Slurm " is trimmed and
// lower-cased, and "/podcasts/" loses its slashes. The certificate and key point at real files in
// the source tree, since a path to no file is refused.
std::vector<TTyped> TypedValues() {
    return {
        {"iPodVideoPath", "/media/videos", "/media/videos/"},
        {"AddVideosToiTunes", "yes", "yes"},
        {"UpdateiPodAfterQueue", "on", "yes"},
        {"iPVManagementEnabled", "TRUE", "yes"},
        {"LoggingEnabled", "1", "yes"},
        {"LimitTranscodeTime", "yes", "yes"},
        {"FromTimeLimit", "10:00 PM", "22:00:00"},
        {"ToTimeLimit", "6:30", "06:30:00"},
        {"ScanSourcesDelay", "5", "5"},
        {"RecordingQuietSeconds", "0", "0"},
        {"FFMPEGThreadPriority", "high", "High"},
        {"MaxCommercialPercent", "60%", "60"},
        {"PreprocessorTimeLimit", "30", "30"},
        {"ShowStartupWizard", "yes", "yes"},
        {"RememberTranscoding", "no", "no"},
        {"iPodMountPoints", "/mnt/a;/mnt/b", "/mnt/a;/mnt/b"},
        {"MaxParallelJobs", "64", "64"},
        {"JobRunner", " Slurm ", "slurm"},
        {"SlurmOptions", "--partition=video", "--partition=video"},
        {"FeedWWWDomain", "media.example.org", "media.example.org"},
        {"FeedWWWRootDir", "/podcasts/", "podcasts"},
        {"ServeEnabled", "yes", "yes"},
        {"ServeAddress", " 0.0.0.0 ", "0.0.0.0"},
        {"ServePort", "9000", "9000"},
        {"ServeMaxConnections", "200", "200"},
        {"ServeConnectionsPerAddress", "4", "4"},
        {"ServeIdleTimeout", "120", "120"},
        {"ServeCertificate", CLIPWAGON_SOURCE_DIR "/README.md", CLIPWAGON_SOURCE_DIR "/README.md"},
        {"ServeKey", " " CLIPWAGON_SOURCE_DIR "/CMakeLists.txt ",
         CLIPWAGON_SOURCE_DIR "/CMakeLists.txt"},
    };
}

}  // namespace

// With nothing stored, LoadOptions must equal a default-built TOptions, and the output folder lies
// under the temporary home that TTestHome set.
TEST(Options, AnEmptyStoreGivesTheDefaults) {
    TTestHome home;
    const TOptions options = LoadOptions();
    EXPECT_EQ(options, TOptions());
    EXPECT_EQ(options.OutputFolder, home.Path() + "/iPodVideos/");
    EXPECT_EQ(options.ScanIntervalMinutes, 10);
    EXPECT_EQ(options.RecordingQuietSeconds, 30);
    EXPECT_EQ(options.MaxCommercialPercent, 50);
    EXPECT_EQ(options.PreprocessorTimeLimit, 240);
    EXPECT_EQ(options.MaxParallelJobs, 1);
    EXPECT_EQ(options.EncoderPriority, epIdle);
    EXPECT_TRUE(options.RememberTranscoding);
    EXPECT_TRUE(options.NoDuplicates);
    EXPECT_FALSE(options.ManageEpisodes);
    EXPECT_EQ(options.JobRunner, TJobRunnerKind::Local);
    EXPECT_FALSE(options.Serve.Enabled);
    EXPECT_EQ(options.Serve.Address, "127.0.0.1");
    EXPECT_EQ(options.Serve.Port, 8418);
    EXPECT_FALSE(options.Serve.UsesTls());
}

// Each option typed as a user would is stored, read back as it was set, and only its own field
// changes; all of them together survive a save and a load.
TEST(Options, EveryOptionRoundTripsThroughTheStore) {
    // Counting the listed entries ties the table to this test: a new listed option without a
    // TypedValues case makes the counts differ. Unlisted entries such as NoDuplicatesAllowed are
    // not counted.
    TTestHome home;
    const std::vector<TTyped> typed = TypedValues();
    int listed = 0;
    for (const TOptionEntry& entry : OptionTable()) {
        // Listed is summed as 0 or 1.
        listed += entry.Listed;
    }
    EXPECT_EQ(static_cast<int>(typed.size()), listed) << "an option without a case here";

    TOptions all;
    for (const TTyped& value : typed) {
        SCOPED_TRACE(value.Key);
        const TOptionEntry& entry = Option(value.Key);
        // A fresh default per key, so any difference from TOptions() comes from this entry alone;
        // all gathers every value for the save and load below.
        TOptions one;
        QString problem;
        ASSERT_TRUE(entry.Parse(value.Typed, one, &problem)) << problem.toStdString();
        EXPECT_EQ(entry.Show(one), value.Shown);
        // A typed value equal to the default would let the round trip pass without anything being
        // stored.
        EXPECT_NE(one, TOptions()) << "the typed value is the default";
        ASSERT_TRUE(entry.Parse(value.Typed, all, &problem));
        // Every other option is still as it was.
        for (const TOptionEntry& other : OptionTable()) {
            // Entries are compared by address, as both come from the same table; fields are
            // compared through their shown text.
            if (&other != &entry) {
                EXPECT_EQ(other.Show(one), other.Show(TOptions())) << other.Key.toStdString();
            }
        }
    }
    // Saved and then reopened, so LoadOptions reads the file on disk.
    SaveOptions(all);
    Reopen(home);
    EXPECT_EQ(LoadOptions(), all);
    for (const TTyped& value : typed) {
        EXPECT_EQ(Shown(value.Key), value.Shown) << value.Key;
    }
    // Times are kept in a fixed 24-hour form, whatever the locale.
    EXPECT_EQ(ReadStrSetting("Options", "FromTimeLimit"), "22:00:00");
    // The root folder is stored without slashes, and in its own section rather than under Options.
    EXPECT_EQ(ReadStrSetting("PodcastOptions", "FeedWWWRootDir"), "podcasts");
    // The runner is stored in the lower-case form, not as typed.
    EXPECT_EQ(ReadStrSetting("Options", "JobRunner"), "slurm");
}

// What a hand-edited or older file holds is read as Clipwagon has always read it.
TEST(Options, StoredValuesAreMadeUsable) {
    // Section and Key name where the raw text is written, Stored is that text, and InForce is what
    // Show gives after LoadOptions; "<default>" stands for DefaultOutputFolder(), which depends on
    // the temporary home.
    struct Case {
        const char* Section;
        const char* Key;
        const char* Stored;
        QString InForce;
    };
    // Bad stored numbers are mostly replaced, not refused: MaxCommercialPercent 0 or 101 becomes
    // 50 while 100 stays; MaxParallelJobs is held to 1..64; negative quiet seconds become 0.
    // ScanSourcesDelay keeps -3 even though the command line refuses -1, so reading the file is
    // more lenient than typing.
    const Case cases[] = {
        {"Options", "ScanSourcesDelay", "0", "10"},  // 0 was never an interval
        {"Options", "ScanSourcesDelay", "-3", "-3"},
        {"Options", "MaxCommercialPercent", "0", "50"},
        {"Options", "MaxCommercialPercent", "101", "50"},
        {"Options", "MaxCommercialPercent", "100", "100"},
        {"Options", "MaxParallelJobs", "0", "1"},
        {"Options", "MaxParallelJobs", "65", "64"},
        {"Options", "RecordingQuietSeconds", "-5", "0"},
        {"Options", "RecordingQuietSeconds", "0", "0"},  // a value, not the default
        {"Options", "PreprocessorTimeLimit", "0", "240"},
        {"Options", "PreprocessorTimeLimit", "-1", "240"},
        {"Options", "RememberTranscoding", "false", "no"},
        {"Options", "FFMPEGThreadPriority", "7", "?"},  // kept, but no name to show
        {"Options", "JobRunner", "SLURM", "slurm"},
        {"Options", "JobRunner", "cloud", "local"},
        {"Options", "ServePort", "80", "8418"},
        {"Options", "ServeAddress", "my.host", "127.0.0.1"},
        {"Options", "ServeAddress", " ::1 ", "::1"},
        {"Options", "ServeAddress", "0", "127.0.0.1"},  // not written out: not every address
        {"Options", "ServeMaxConnections", "0", "64"},
        {"Options", "ServeIdleTimeout", "-1", "30"},
        {"Options", "iPodVideoPath", "", "<default>"},
        {"PodcastOptions", "FeedWWWRootDir", "/casts/", "casts"},
        {"Options", "NoDuplicatesAllowed", "false", "yes"},  // duplicates are never made
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Stored);
        // A new home per case, so the value written by one case cannot be read by the next.
        TTestHome home;
        WriteStrSetting(c.Section, c.Key, c.Stored);
        const QString expected = c.InForce == "<default>" ? DefaultOutputFolder() : c.InForce;
        EXPECT_EQ(Shown(c.Key), expected);
    }
}

// The window's times are read together: when either does not read, both are 00:00:00; setting
// one stores an unreadable other one as it is in force, so that the one set takes effect.
TEST(Options, TheTranscodingWindowIsReadAsAPair) {
    // Expected times are fractions of a day: 5:30 PM is 17.5 hours, so 17.5/24, about 0.729.
    struct Case {
        const char* From;
        const char* To;
        double ExpectedFrom, ExpectedTo;
    };
    // In the last two cases one time is readable and one is not, yet both come out 0, because the
    // pair is read as a whole.
    const Case cases[] = {
        {"", "", 0, 0},
        {"1:00 AM", "5:30 PM", 1.0 / 24, 17.5 / 24},
        {"13:15", "14:00:00", 13.25 / 24, 14.0 / 24},
        {"08:00:00", "later", 0, 0},
        {"", "06:00:00", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.From) + " - " + c.To);
        TTestHome home;
        WriteStrSetting("Options", "FromTimeLimit", c.From);
        WriteStrSetting("Options", "ToTimeLimit", c.To);
        const TOptions options = LoadOptions();
        // The fractions are not exact in a double, hence the tolerance.
        EXPECT_NEAR(options.FromTime, c.ExpectedFrom, 1e-9);
        EXPECT_NEAR(options.ToTime, c.ExpectedTo, 1e-9);
    }

    // ToTimeLimit is unreadable, so both times load as 0 even though FromTimeLimit reads.
    TTestHome home;
    WriteStrSetting("Options", "ToTimeLimit", "never");
    WriteStrSetting("Options", "FromTimeLimit", "1:00 AM");
    TOptions options = LoadOptions();
    ASSERT_TRUE(Option("FromTimeLimit").Parse("22:00", options, nullptr));
    // Saving FromTimeLimit also writes ToTimeLimit as 00:00:00, the value in force; with the
    // unreadable text left in the file, the pair would load as 0 again and 22:00 would never
    // apply.
    Option("FromTimeLimit").Save(options);
    EXPECT_EQ(ReadStrSetting("Options", "FromTimeLimit"), "22:00:00");
    EXPECT_EQ(ReadStrSetting("Options", "ToTimeLimit"), "00:00:00");
    // 22:00 is 22/24 of a day.
    EXPECT_NEAR(LoadOptions().FromTime, 22.0 / 24, 1e-9);

    // A readable other one is left as the user wrote it.
    WriteStrSetting("Options", "ToTimeLimit", "5:30 PM");
    // options still holds ToTime 0, but the readable text in the file is kept and not rewritten in
    // 24-hour form.
    Option("FromTimeLimit").Save(options);
    EXPECT_EQ(ReadStrSetting("Options", "ToTimeLimit"), "5:30 PM");
}

// What the command line refuses leaves the options as they were.
TEST(Options, BadTypedValuesAreRefused) {
    // Typed values are held to narrower rules than stored ones, for example ScanSourcesDelay
    // refuses -1 and 1000, and MaxCommercialPercent refuses 0. Text options refuse a newline, tab
    // or carriage return. Only the key and the output folder cases check the wording of the
    // message.
    const TTyped bad[] = {
        {"ScanSourcesDelay", "soon", ""},
        {"ScanSourcesDelay", "1000", ""},
        {"ScanSourcesDelay", "-1", ""},
        {"PreprocessorTimeLimit", "1000", ""},
        {"RecordingQuietSeconds", "86401", ""},
        {"FromTimeLimit", "25:99", ""},
        {"FFMPEGThreadPriority", "Turbo", ""},
        {"FFMPEGThreadPriority", "3", ""},
        {"MaxCommercialPercent", "0", ""},
        {"MaxCommercialPercent", "101%", ""},
        {"MaxParallelJobs", "0", ""},
        {"MaxParallelJobs", "65", ""},
        {"JobRunner", "cloud", ""},
        {"ServePort", "80", ""},
        {"ServePort", "65536", ""},
        {"ServeAddress", "my.host", ""},
        {"ServeKey", "/no/such/key.pem", "is no file"},
        {"AddVideosToiTunes", "maybe", ""},
        {"FeedWWWDomain", "example.org\nHost: evil", ""},
        {"FeedWWWRootDir", "a\tb", ""},
        {"SlurmOptions", "-p\rx", ""},
        {"iPodVideoPath", "videos/out", "must be a full path"},
        {"iPodVideoPath", "", "must be a full path"},
    };
    // One home serves all cases, since each case parses into its own fresh TOptions.
    TTestHome home;
    for (const TTyped& c : bad) {
        SCOPED_TRACE(std::string(c.Key) + " " + c.Typed.toStdString());
        TOptions options;
        QString problem;
        EXPECT_FALSE(Option(c.Key).Parse(c.Typed, options, &problem));
        // A refused value must leave the target exactly as it was, not partly changed.
        EXPECT_EQ(options, TOptions());
        if (!c.Shown.isEmpty()) {
            EXPECT_TRUE(problem.contains(c.Shown)) << problem.toStdString();
        }
    }
    // A folder that is a file is named in the answer.
    const QString file = WriteFile(home.Path() + "/a file", "x");
    TOptions options;
    QString problem;
    EXPECT_FALSE(Option("iPodVideoPath").Parse(file, options, &problem));
    EXPECT_EQ(problem, file + " is a file, not a folder.");
    // "~" is the home folder.
    ASSERT_TRUE(Option("iPodVideoPath").Parse("~/new videos", options, &problem));
    EXPECT_EQ(options.OutputFolder, QDir::homePath() + "/new videos/");
}

// FindOption matches keys regardless of case, and returns null both for unknown names and for
// entries that exist in the table but are not for the user, such as NoDuplicatesAllowed.
TEST(Options, TheCommandLineFindsOnlyWhatTheUserSets) {
    ASSERT_NE(FindOption("scansourcesdelay"), nullptr);
    EXPECT_EQ(FindOption("scansourcesdelay")->Key, "ScanSourcesDelay");
    EXPECT_EQ(FindOption("NoDuplicatesAllowed"), nullptr);
    EXPECT_EQ(FindOption("NoSuchOption"), nullptr);
}
