// Each running Clipwagon's own temporary folder: where it goes, who may enter it, that it goes at
// the end, and which leftovers of earlier runs a start removes.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "jobs/private_temp_folder.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

// Sets an environment variable (or removes it, for a null value) for the test's scope.
class TScopedEnv {
  public:
    // Records whether the variable was set and its old bytes before changing it, so the destructor
    // can restore it. A null QString unsets the variable, while an empty one sets it to an empty
    // value.
    TScopedEnv(const char* name, const QString& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, QFile::encodeName(value));
        }
    }
    // Restores exactly what was there: a variable that was set goes back to its old value, even an
    // empty one, and one that was absent is removed again.
    ~TScopedEnv() {
        if (FHad) {
            qputenv(FName, FOld);
        } else {
            qunsetenv(FName);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive this object; every use here passes a
    // string literal.
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// Keeps the setuid, setgid and sticky bits as well as the permissions, so a folder with any extra
// bit fails an expected 0700. Returns -1 when stat fails, for example on a path that is gone.
int Mode(const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// A process id that belonged to a process that has ended.
pid_t DeadPid() {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    // Reaping the exited child removes it from the process table, so the returned id names no
    // running process.
    waitpid(pid, nullptr, 0);
    return pid;
}

class EnginePrivateTemp : public TEngineTest {};

}  // namespace

TEST(PrivateTempFolder, GoesUnderTheRuntimeFolderElseTMPDIRElseTmp) {
    TTestHome home;
    const QString runtime = home.MakeFolder("xdg-runtime");
    const QString tmpdir = home.MakeFolder("tmpdir");
    struct Case {
        const char* what;
        QString xdg, tmp, base;
    };
    // The runtime folder is used only when it exists: a set but missing one falls back to TMPDIR,
    // as a missing TMPDIR does to /tmp. cleanPath drops the trailing slash MakeFolder leaves, so
    // the result compares equal to DefaultBase and to absolutePath.
    const Case cases[] = {
        {"runtime folder", runtime, tmpdir, QDir::cleanPath(runtime)},
        {"no runtime folder", QString(), tmpdir, QDir::cleanPath(tmpdir)},
        {"a runtime folder that is not there", home.Path() + "/gone", tmpdir,
         QDir::cleanPath(tmpdir)},
        {"neither", QString(), QString(), "/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg);
        TScopedEnv tmp("TMPDIR", c.tmp);
        ASSERT_EQ(TPrivateTempFolder::DefaultBase(), c.base);

        QString path;
        {
            TPrivateTempFolder folder;
            ASSERT_TRUE(folder.Create(TPrivateTempFolder::DefaultBase()));
            path = folder.Path();
            // Path() ends in a slash, so cleanPath is needed for absolutePath to give the parent
            // and not the folder itself.
            const QFileInfo info(QDir::cleanPath(path));
            EXPECT_EQ(info.absolutePath(), c.base);
            EXPECT_TRUE(info.fileName().startsWith(QString("clipwagon-%1-").arg(getpid())));
            EXPECT_EQ(Mode(path), 0700);
            WriteFile(path + "preproc.tmp", "work");
            WriteFile(path + "sub/deeper", "work");
        }
        EXPECT_FALSE(QFileInfo::exists(path)) << "removed with everything in it";
    }
}

TEST(PrivateTempFolder, AStartRemovesOnlyWhatDeadRunsOfThisUserLeft) {
    TTestHome home;
    const QString base = home.MakeFolder("base");
    const QString outside = WriteFile(home.Path() + "/outside/keep.txt", "not Clipwagon's");
    const pid_t dead = DeadPid();
    QProcess alive;
    alive.start("sleep", {"60"});
    ASSERT_TRUE(alive.waitForStarted());

    auto folder = [&](const QString& name) {
        const QString path = base + name;
        WriteFile(path + "/preproc.tmp", "left behind");
        return path;
    };
    // Only this folder qualifies for removal: its pid is dead and the test's user owns it. The
    // live run, the folder chowned to uid 65534, the name without a pid and the symlink bearing a
    // leftover's name must all stay.
    const QString deadRun = folder(QString("clipwagon-%1-aB3dE9").arg(dead));
    // These links inside the dead run point outside it, so the outside files survive only if
    // removal deletes the links themselves.
    QFile::link(home.Path() + "/outside", deadRun + "/link-to-folder");
    QFile::link(outside, deadRun + "/link-to-file");
    const QString liveRun = folder(QString("clipwagon-%1-aB3dE9").arg(alive.processId()));
    const QString otherUser = folder(QString("clipwagon-%1-xY7zQ1").arg(dead));
    ASSERT_EQ(chown(QFile::encodeName(otherUser).constData(), 65534, 65534), 0);
    const QString unrelated = folder("clipwagon-notes");
    const QString linked = base + QString("clipwagon-%1-lInK00").arg(dead);
    QFile::link(home.Path() + "/outside", linked);

    EXPECT_EQ(TPrivateTempFolder::RemoveLeftovers(base), 1);
    EXPECT_FALSE(QFileInfo::exists(deadRun));
    EXPECT_TRUE(QFileInfo::exists(outside)) << "a link is removed, never followed";
    EXPECT_TRUE(QFileInfo::exists(liveRun + "/preproc.tmp"));
    EXPECT_TRUE(QFileInfo::exists(otherUser + "/preproc.tmp"));
    EXPECT_TRUE(QFileInfo::exists(unrelated + "/preproc.tmp"));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());

    // Creating the folder runs the same clean-up.
    const QString secondDead = folder(QString("clipwagon-%1-zzzzzz").arg(dead));
    // Create on the same base removes another dead run while leaving the live one alone.
    TPrivateTempFolder own;
    ASSERT_TRUE(own.Create(base));
    EXPECT_FALSE(QFileInfo::exists(secondDead));
    EXPECT_TRUE(QFileInfo::exists(liveRun));
    alive.kill();
    alive.waitForFinished();
}

// The preprocessor writes into the run's own folder; what other users keep in the shared
// temporary folder is neither read nor removed.
TEST_F(EnginePrivateTemp, ThePreprocessorWorksInTheRunsOwnFolder) {
    const QString shared = Home.MakeFolder("shared-tmp");
    const QString foreign = WriteFile(shared + "preproc.tmp", "another user's");
    // With the runtime folder unset, DefaultBase falls back to TMPDIR, which points at the shared
    // folder that holds a foreign preproc.tmp.
    TScopedEnv xdg("XDG_RUNTIME_DIR", QString());
    TScopedEnv tmp("TMPDIR", shared);
    Engine->UsePrivateTempFolder();
    const QString own = Engine->TempFolder();
    ASSERT_TRUE(own.startsWith(shared + "clipwagon-")) << own.toStdString();

    const QString seen = Home.Path() + "/seen.txt";
    auto* source = new TVideoSource;
    source->Name = "TV";
    source->Path = Home.MakeFolder("TV");
    source->Mask = "*.mpg";
    source->Enabled = true;
    // With "-i %IF% %OF%", the input is $2 and the output is $3. The preprocessor gets its output
    // as $2, records that path in seen.txt, then copies $1 into it.
    source->Params.EncodeCmd = WriteScript("enc", "cp \"$2\" \"$3\"\n") + " -i %IF% %OF%";
    source->Params.PreProcEnabled = true;
    source->Params.PreProcApp =
        WriteScript("pre", "printf '%s' \"$2\" > '" + seen.toUtf8() + "'\ncp \"$1\" \"$2\"\n");
    source->Params.PreProcParam = "%IF% %OF%";
    Engine->AddSource(source);
    WriteVideo(source->Path + "Show-Ep.mpg");
    Engine->Rescan();
    Engine->SetTranscodingEnabled(true);
    ASSERT_TRUE(TickUntil([&] { return !Mp4Files().isEmpty() && Engine->State() == esIdle; }));

    QFile file(seen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The preprocessor wrote into this run's own folder, not into shared/preproc.tmp, so the
    // foreign file of the same name was never touched.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), own + "preproc.tmp");
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_EQ(QDir(shared).entryList(QDir::Files), QStringList{"preproc.tmp"});

    // Destroying the engine removes its private folder.
    Engine.reset();
    EXPECT_FALSE(QFileInfo::exists(own));
}
