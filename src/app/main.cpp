// Clipwagon's entry point: the window, or the engine alone with --headless.

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

const char* const HelpText =
    "Usage: clipwagon [options]\n"
    "\n"
    "Turns recordings in watched folders into MP4 videos for a portable player.\n"
    "\n"
    "Options:\n"
    "  /START, --start   switch transcoding on at once and start in the tray\n"
    "  --headless        run the engine without a window\n"
    "  --version         print the version and exit\n"
    "  --help            print this text and exit\n";

}  // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == "--version") {
            std::printf("Clipwagon %s\n", CLIPWAGON_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText, stdout);
            return 0;
        }
    }
    std::fputs("Clipwagon: the window is not built yet; see --help.\n", stderr);
    return 1;
}
