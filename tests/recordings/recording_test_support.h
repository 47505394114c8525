#pragma once
// Helpers shared by the recordings tests: a time zone for the length of a test, and another
// process that holds a file open.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <ctime>


// Sets TZ for the lifetime of the object and puts the previous zone back afterwards.
class TScopedTimeZone {
  public:
    explicit TScopedTimeZone(const char* zone) {
        const char* previous = std::getenv("TZ");
        FHadPrevious = previous != nullptr;
        FPrevious = previous ? previous : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TScopedTimeZone() {
        if (FHadPrevious) {
            setenv("TZ", FPrevious.constData(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TScopedTimeZone(const TScopedTimeZone&) = delete;
    TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

  private:
    bool FHadPrevious = false;
    QByteArray FPrevious;
};

// A child process that opens a file (for reading, or for appending as a recorder does) and keeps
// it open until the object is released or Release() is called.
class TFileHolder {
  public:
    TFileHolder(const QString& path, bool forWriting) {
        const QByteArray name = QFile::encodeName(path);
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        FChild = fork();
        if (FChild == 0) {
            const int fd = open(name.constData(), forWriting ? O_WRONLY | O_APPEND : O_RDONLY);
            const char state = fd >= 0 ? 'y' : 'n';
            (void)!write(ready[1], &state, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char state = 'n';
        FHolding = read(ready[0], &state, 1) == 1 && state == 'y';
        close(ready[0]);
    }
    ~TFileHolder() { Release(); }
    TFileHolder(const TFileHolder&) = delete;
    TFileHolder& operator=(const TFileHolder&) = delete;

    bool Holding() const { return FHolding; }
    void Release() {
        if (FChild > 0) {
            kill(FChild, SIGKILL);
            waitpid(FChild, nullptr, 0);
            FChild = -1;
        }
        FHolding = false;
    }

  private:
    pid_t FChild = -1;
    bool FHolding = false;
};
