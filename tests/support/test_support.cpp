/*
 * Shared helpers for the tests. TTestHome points HOME and the XDG config, data and runtime folders
 * into its own temporary folder and opens the settings store there. Other helpers run outside
 * programs with a time limit, make test clips with ffmpeg, keep generated files in a cache shared
 * between runs, find a free port, watch a folder for opened files with inotify, record a published
 * output, and read QR codes with zbarimg, including codes drawn as text.
 */
#include "support/test_support.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include "engine/engine.h"
#include "medialibrary/media_library_store.h"
#include "publish/publish_record.h"
#include "settings/settings_store.h"

TTestHome::TTestHome() {
    // The environment is set before the store is opened below, and so before the code under test
    // reads these folders.
    qputenv("XDG_CONFIG_HOME", (FDir.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (FDir.path() + "/data").toLocal8Bit());
    qputenv("HOME", FDir.path().toLocal8Bit());
    // A running Clipwagon's temporary folder goes here, so tests never meet each other's.
    QDir().mkpath(FDir.path() + "/runtime");
    // The runtime folder is made readable, writable and searchable by its owner only.
    QFile::setPermissions(FDir.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (FDir.path() + "/runtime").toLocal8Bit());
    OpenSettingsStore(SettingsFile());
}

QString TTestHome::MakeFolder(const QString& name) const {
    const QString path = FDir.path() + "/" + name;
    QDir().mkpath(path);
    return path + "/";
}

TFileIdentity IdentityOf(const QString& path) {
    // Zero-filled, so a missing file gives inode 0 and, with the open failing, empty contents.
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return {st.st_ino, file.readAll()};
}

// Makes the parent folders first; a failed write is not reported, and the path is returned so
// calls can be nested.
QString WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
    }
    return path;
}

// Returns -1 when the program does not start, runs past the timeout, or crashes; otherwise its
// exit code. The output holds standard output and standard error together.
int RunProgram(const QString& program, const QStringList& arguments, QString* output,
               int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        return -1;
    }
    if (output) {
        *output = QString::fromLocal8Bit(process.readAll());
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool MakeClip(const QString& path, double seconds, const QString& size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString duration = QString::number(seconds);
    // A test pattern and a 440 Hz tone of the same length at 25 frames a second; -shortest ends
    // the file with the shorter stream. The result counts only when ffmpeg exits with 0.
    return RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                 "testsrc=duration=" + duration + ":size=" + size + ":rate=25",
                                 "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration,
                                 "-pix_fmt", "yuv420p", "-shortest", path}) == 0;
}

// The lock lets test processes running in parallel build each file once while the others wait.
// make writes to a ".partial" file that is renamed into place only on success, so a file found at
// path is always complete. Returns empty if the lock or the making fails.
QString CachedTestFile(const QString& name, const std::function<bool(const QString& path)>& make) {
    const QString folder = CLIPWAGON_TEST_CACHE;
    QDir().mkpath(folder);
    const QString path = folder + "/" + name;
    QLockFile lock(path + ".lock");
    lock.setStaleLockTime(0);  // only a lock whose process is gone is stale, however long it takes
    if (!lock.lock()) {
        return QString();
    }
    if (QFileInfo(path).isFile()) {
        return path;
    }
    const QString partial = path + ".partial";
    // Drops a partial file left by a run that was interrupted.
    QFile::remove(partial);
    if (!make(partial) || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        return QString();
    }
    return path;
}

int FreePort() {
    // Below the range the system hands to outgoing connections (32768 and up on Linux), so that
    // no client of a test running beside this one takes the port between this probe and the
    // server's start. Free on every address family, as some servers in tests move to "::".
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Ports from 20000 to 31999.
        const int port = 20000 + int(QRandomGenerator::global()->bounded(12000));
        QTcpServer probe;  // "Any" is both families at once
        if (probe.listen(QHostAddress::Any, port)) {
            return port;
        }
    }
    // After 200 taken ports, port 0 lets the system choose one on localhost only; the probe is
    // closed when it goes out of scope, so the port is free again for the test.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Waits in an event loop instead of a blocking wait, so timers and sockets in this process keep
// running while the client runs. The loop ends when the process finishes, fails, or after 60
// seconds; a client still running then is killed and a default-built result returned.
TClientResult RunClient(const QString& program, const QStringList& arguments) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    loop.exec();
    TClientResult result;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash gives -1.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = process.readAllStandardOutput();
    result.Err = process.readAllStandardError();
    return result;
}

void RecordPublishedOutput(const QString& outputPath) {
    // Marks outputPath as published in the library database of the data folder, keyed as
    // TEngine::OutputKey forms it.
    TPublishRecord record(std::make_shared<TLibraryDatabase>(DefaultDataFolder()));
    TPublishedOutput output;
    output.OutputPath = TEngine::OutputKey(outputPath);
    record.Add(output);
}

QSet<QString> OpenedDuring(const QString& folder, const std::function<void()>& work) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch is made before work runs; without it the set holds only "(no inotify)", so a
    // comparison with an empty set fails.
    if (fd < 0 || inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_OPEN) < 0) {
        if (fd >= 0) {
            close(fd);
        }
        return {QStringLiteral("(no inotify)")};
    }
    work();
    QSet<QString> opened;
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t length;
    // The descriptor is non-blocking, so the loop ends when the queued events have been read
    // instead of waiting for more.
    while ((length = read(fd, buffer, sizeof buffer)) > 0) {
        for (const char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Only named files directly in the folder count; opened folders are skipped.
            if (event->len != 0 && !(event->mask & IN_ISDIR)) {
                opened.insert(QFile::decodeName(event->name));
            }
            // Each record is the header followed by len bytes of name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(fd);
    return opened;
}

QString ReadQrCodeImage(const QString& imagePath) {
    QProcess reader;
    reader.start("zbarimg", {"--quiet", "--raw", imagePath});
    if (!reader.waitForStarted() || !reader.waitForFinished(60000) || reader.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

QString ReadQrCodeText(const QString& terminalText) {
    // Each character cell holds two modules: the upper and the lower half.
    std::vector<std::vector<bool>> rows;
    // Colour escape sequences are removed so only the block characters remain.
    static const QRegularExpression colourCodes("\x1b\\[[0-9;]*m");
    for (QString line : terminalText.split('\n')) {
        line.remove(colourCodes);
        // U+2588 is a full block, U+2580 an upper half block and U+2584 a lower half block; lines
        // with none of them are skipped.
        if (!line.contains(QChar(0x2588)) && !line.contains(QChar(0x2580)) &&
            !line.contains(QChar(0x2584))) {
            continue;  // the address or an empty line around the code
        }
        std::vector<bool> top;
        std::vector<bool> bottom;
        for (const QChar c : line) {
            // A full or upper half block darkens the top module, a full or lower half block the
            // bottom one, and anything else is light.
            top.push_back(c == QChar(0x2588) || c == QChar(0x2580));
            bottom.push_back(c == QChar(0x2588) || c == QChar(0x2584));
        }
        rows.push_back(top);
        rows.push_back(bottom);
    }
    if (rows.empty()) {
        return QString();
    }
    // A plain bitmap (PBM) with a light margin, each module 4 pixels wide.
    const int scale = 4;
    const int margin = 4;
    // The width comes from the first row; shorter rows are treated as light past their end.
    const int width = int(rows.front().size());
    const int height = int(rows.size());
    // In ASCII PBM each pixel is "1" for dark or "0" for light; a code 21 modules wide becomes (21
    // + 8) * 4 = 116 pixels.
    QByteArray pbm = QString("P1\n%1 %2\n")
                         .arg((width + 2 * margin) * scale)
                         .arg((height + 2 * margin) * scale)
                         .toLatin1();
    for (int y = -margin; y < height + margin; ++y) {
        QByteArray line;
        for (int x = -margin; x < width + margin; ++x) {
            const bool dark = y >= 0 && y < height && x >= 0 && x < int(rows[y].size()) && rows[y][x];
            line += QByteArray(scale, dark ? '1' : '0');
        }
        // Each module row is repeated scale times so modules are square.
        for (int i = 0; i < scale; ++i) {
            pbm += line + '\n';
        }
    }
    // The folder and the image are removed when this returns, after zbarimg has read them.
    QTemporaryDir folder;
    const QString path = WriteFile(folder.path() + "/code.pbm", pbm);
    return ReadQrCodeImage(path);
}
