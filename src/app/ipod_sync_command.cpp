// --sync-ipod MOUNTPOINT [DATAFOLDER]: the child process that copies the media library's videos
// onto an iPod. The engine reads what it prints and logs it.

#include <csignal>
#include <cstdio>

#include "app/app.h"
#include "engine/engine.h"
#include "medialibrary/ipod_database.h"

namespace {

void PrintLine(std::FILE* stream, const QString& line) {
    std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stream);
}

}  // namespace

int RunIPodSyncCommand(const QStringList& arguments) {
    if (arguments.isEmpty() || arguments.size() > 2) {
        PrintLine(stderr, "Usage: clipwagon --sync-ipod MOUNTPOINT [LIBRARYFOLDER]");
        return 2;
    }
    // The program that started this copy may end first; the copy then finishes quietly instead
    // of dying on its next line of output with the iPod's database half done.
    std::signal(SIGPIPE, SIG_IGN);
    const QString mountPoint = arguments.at(0);
    const QString dataFolder = arguments.value(1, DefaultDataFolder());
    try {
        const TIPodSyncOutcome outcome = SyncIPod(mountPoint, dataFolder);
        for (const QString& line : outcome.Lines) {
            PrintLine(stdout, line);
        }
        for (const QString& warning : outcome.Warnings) {
            PrintLine(stderr, warning);
        }
        return 0;
    } catch (const std::exception& error) {
        PrintLine(stderr,
                  "iPod update of " + mountPoint + " failed: " + QString::fromUtf8(error.what()));
        return 1;
    }
}
