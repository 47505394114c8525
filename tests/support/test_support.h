#pragma once
// Shared helpers for the tests: a temporary home for settings and data, small files, and clips
// made with ffmpeg.

#include <sys/types.h>

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// Gives each test its own settings file, data and output folders under a temporary folder, and
// opens the settings store there. XDG variables point into it too, so nothing touches the
// user's real settings.
class TTestHome {
public:
    TTestHome();
    QString Path() const { return FDir.path(); }
    QString SettingsFile() const { return FDir.path() + "/config/Clipwagon/Clipwagon.ini"; }
    // Makes a sub folder and returns its path with a trailing "/".
    QString MakeFolder(const QString& name) const;

private:
    QTemporaryDir FDir;
};

// A file as it is on disk: a rewrite replaces it (a new inode) even where the content comes out
// the same.
struct TFileIdentity {
    ino_t Inode = 0;
    QByteArray Content;
    bool operator==(const TFileIdentity&) const = default;
};
TFileIdentity IdentityOf(const QString& path);

// Writes bytes to a file, making its folder; returns the full path.
QString WriteFile(const QString& path, const QByteArray& content);
// Runs a program to the end; returns its exit status (-1 when it could not run). Output is put
// into *output when given.
int RunProgram(const QString& program, const QStringList& arguments, QString* output = nullptr,
               int timeoutMs = 120000);
// Records outputPath in the publish record of the default data folder, as an output Clipwagon
// made; for tests that start the program (or a window) afterwards.
void RecordPublishedOutput(const QString& outputPath);
// Makes a short test clip with video and audio using ffmpeg's test sources.
bool MakeClip(const QString& path, double seconds = 1.0, const QString& size = "320x240");
// A test file that takes long to make (a recording of minutes), made once per build and shared by
// the test processes: the first one makes it under a lock, into a temporary name that is renamed
// into place, and the others wait and reuse it. name should change with what make produces.
// Returns the file's path, or an empty text when make failed.
QString CachedTestFile(const QString& name, const std::function<bool(const QString& path)>& make);

// The names of the files opened in folder while work runs, as the kernel reports them (inotify).
// Holds "(no inotify)" when the kernel cannot be asked, so that no expectation passes unseen.
QSet<QString> OpenedDuring(const QString& folder, const std::function<void()>& work);

// A TCP port on the loopback interface that nothing listens on now, chosen by the system.
int FreePort();

struct TClientResult {
    int ExitCode = -1;  // -1 when it could not run or did not end within a minute
    QByteArray Out;
    QByteArray Err;
};
// Runs a client program to its end while this process's event loop keeps running, so that a
// server inside the test can answer it.
TClientResult RunClient(const QString& program, const QStringList& arguments);

// What a QR code reader (zbarimg) finds in an image file: the decoded text, or an empty text when
// it finds no code. Reads what a phone's camera would, so a code that only looks right fails.
QString ReadQrCodeImage(const QString& imagePath);
// The same for a code drawn on a terminal with block characters (two rows of modules a line, as
// `clipwagon show feed` prints it): the drawing is turned into a picture first.
QString ReadQrCodeText(const QString& terminalText);
