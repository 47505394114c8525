// Clipwagon's entry point: the window, the engine alone with --headless, the configuration
// commands, or the iPod copy child.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "app/app.h"
#include "app/version.h"

namespace {

// Printed with fputs, not printf, so a '%' in the text would need no escaping. It goes to standard
// output with exit status 0.
const char* const HelpText =
    "Usage: clipwagon [options]\n"
    "       clipwagon COMMAND ...\n"
    "\n"
    "Turns recordings in watched folders into MP4 videos for a portable player.\n"
    "\n"
    "Options:\n"
    "  /START, --start       switch transcoding on at once and start in the tray\n"
    "  --headless            run the engine without a window (transcoding switched on)\n"
    "  --sync-ipod MOUNT     copy the media library's videos onto the iPod at MOUNT\n"
    "  --version             print the version and exit\n"
    "  --help                print this text and exit\n"
    "\n"
    "Commands (for machines without a display; they refuse to change settings while\n"
    "Clipwagon runs, since it saves its own settings when it ends):\n"
    "  source list                       list the video sources\n"
    "  source show NAME                  show one source's settings\n"
    "  source add NAME FOLDER [--type T] [--recorder R] [--mask M] [--subfolders yes|no]\n"
    "             [--codec mpeg4|h264|phone|tv] [--quality good|better|best]\n"
    "             [--resolution 320x240|480x320|720p|1080p|WxH]\n"
    "             [--commercials leave|mark|cut] [--copy yes|no] [--captions yes|no]\n"
    "                                    add a source as the source wizard does; T is one of\n"
    "                                    \"TV show\", Movie, \"Music Video\", \"Home Movie\", Other;\n"
    "                                    R (TV shows) one of SageTV, \"Windows Media Center\n"
    "                                    Edition\", BeyondTV, TiVo, Tvheadend, Jellyfin/Emby,\n"
    "                                    \"Plex DVR\", HDHomeRun, MythTV, Other.\n"
    "                                    --commercials: leave commercial breaks in (the\n"
    "                                    default), mark them as chapters of the MP4, or cut\n"
    "                                    them out. comskip finds them; a recording whose breaks\n"
    "                                    cannot be found, or would take more than the option\n"
    "                                    MaxCommercialPercent (50) of it, is transcoded whole.\n"
    "                                    --codec: phone (H.264 High) and tv (HEVC) take up to\n"
    "                                    1080p; --copy: copy a picture the player shows as it\n"
    "                                    is (on for phone and tv, off for the iPod's choices);\n"
    "                                    --captions: keep closed captions and text subtitles\n"
    "                                    as a subtitle track (on by default)\n"
    "  source remove NAME                remove a source\n"
    "  show list                         list the shows that have settings\n"
    "  show set NAME [--quota N] [--keep-all yes|no] [--podcast yes|no] [--artwork IMAGE]\n"
    "           [--yes]                  set how a show is managed\n"
    "  show feed NAME                    print the address of a show's podcast feed (and its\n"
    "                                    QR code, on a terminal wide enough)\n"
    "  option list                       list the options and their values\n"
    "  option set NAME VALUE [--yes]     set an option (yes/no, numbers, times like 22:00)\n"
    "                                    A change that makes iPod video management delete\n"
    "                                    videos (switching it on, a lower quota) lists them\n"
    "                                    and is made only with --yes.\n"
    "  status                            state, queue and the last lines of the log\n"
    "  failed                            the recordings given up on, with when and why\n"
    "  failed retry PATH... | --all      try those recordings again (also while Clipwagon\n"
    "                                    runs: it reads the change at its next rescan)\n"
    "  serve pair                        print a one-time address (and its QR code) that pairs\n"
    "                                    a phone's browser with the built-in server: valid 10\n"
    "                                    minutes, once; a paired browser may steer Clipwagon\n"
    "  serve devices                     list the paired browsers\n"
    "  serve forget ID | --all           end a paired browser's session (or every one)\n"
    "\n"
    "Bad values give exit status 2 and change nothing.\n";

// Without a display Qt would only say it cannot connect and suggest reinstalling; say instead
// what to do. A platform chosen on purpose (offscreen, a VNC server) is left to Qt.
bool NoDisplay() {
    // All three must be unset or empty. For example, with DISPLAY and WAYLAND_DISPLAY unset but
    // QT_QPA_PLATFORM=offscreen, this returns false and the window is tried.
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Reached only when a window would open. --version, --help, --headless, --sync-ipod and every
// command word are decided before this check, so they never print it.
const char* const NoDisplayText =
    "Clipwagon: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set), so its\n"
    "window cannot open. On a machine without a display, run it without a window:\n"
    "\n"
    "  clipwagon --headless            (or ./run.sh --headless from the source folder)\n"
    "\n"
    "and set it up with its commands, for instance:\n"
    "\n"
    "  clipwagon source add \"TV Shows\" /srv/recordings --recorder Tvheadend\n"
    "  clipwagon option set iPodVideoPath /srv/ipod-videos\n"
    "  clipwagon status\n"
    "\n"
    "clipwagon --help lists every command; README.md's section \"A server without a display\"\n"
    "shows how to run it as a service.\n";

// argv[0] is skipped and each argument is decoded with the local 8-bit encoding. So `clipwagon
// source list` gives ["source", "list"], with the command word at index 0.
QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

}  // namespace

// Only the first argument picks the mode, and the order of the checks matters. Exact options come
// first, then any word that does not start with '-' or '/' goes to the commands, and everything
// else goes to the window. So /START, --start and an unknown --foo all end up in RunWindow.
int main(int argc, char* argv[]) {
    const QStringList arguments = Arguments(argc, argv);
    // value(0) gives an empty string when there are no arguments, so a bare `clipwagon` falls
    // through to the display check and the window.
    const QString first = arguments.value(0);
    if (first == "--version") {
        // No Qt application object exists yet; the version text needs none.
        std::printf("Clipwagon %s\n", qPrintable(VersionText()));
        return 0;
    }
    if (first == "--help" || first == "-h") {
        std::fputs(HelpText, stdout);
        return 0;
    }
    if (first == "--headless") {
        // RunHeadless builds its own QCoreApplication from the untouched argc and argv, so none is
        // made here.
        return RunHeadless(argc, argv);
    }
    if (first == "--sync-ipod") {
        // The application object lives as long as the copy runs. mid(1) drops "--sync-ipod", so
        // the mount point becomes index 0 of the command's list.
        QCoreApplication app(argc, argv);
        return RunIPodSyncCommand(arguments.mid(1));
    }
    // A leading '-' or '/' marks an option, such as /START. An empty first argument ("") also
    // skips the commands.
    if (!first.isEmpty() && !first.startsWith('-') && !first.startsWith('/')) {
        QCoreApplication app(argc, argv);
        // A negative status means RunCli did not know the word; zero or more is that command's own
        // exit status, passed on unchanged.
        const int status = RunCli(arguments);
        if (status >= 0) {
            return status;
        }
        std::fprintf(stderr, "clipwagon: unknown command '%s'; see clipwagon --help\n",
                     qPrintable(first));
        // An unknown command ends with status 2, the same status the help text gives for bad
        // values.
        return 2;
    }
    // Checked only after the commands and the headless mode, so those still run on a machine with
    // no display.
    if (NoDisplay()) {
        std::fputs(NoDisplayText, stderr);
        return 2;
    }
    // The window gets the original argc and argv and reads every argument itself, including /START
    // and --start.
    return RunWindow(argc, argv);
}
