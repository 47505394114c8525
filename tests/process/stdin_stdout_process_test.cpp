/*
 * Exercises TChildProcess on real children: starting one from m_arguments or m_command_line,
 * reading its output by polling or through the Qt event loop, and checking its exit status, how it
 * stops, its process group, its priority and its cleanup. Every start runs f_create_pipes and then
 * f_create_process, and polled runners see output only when do_read_available is called. The
 * helpers read /proc to tell whether a pid is gone, a zombie or alive, and to count this process's
 * open descriptors, so a test can show that nothing was leaked.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <thread>

#include "process/child_process.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using t_clock = std::chrono::steady_clock;

// Polls until the condition holds or ten seconds have passed.
template <typename t_condition>
bool Eventually(t_condition condition) {
    // The ten-second limit only bounds a failing test; a passing condition returns as soon as it
    // holds, checked every 5 ms.
    const auto deadline = t_clock::now() + 10s;
    while (!condition()) {
        if (t_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool WaitUntilEnded(TChildProcess& runner) {
    return Eventually([&] { return !runner.f_process_active(); });
}

bool ReadUntil(TChildProcess& runner, const QByteArray& text) {
    return Eventually([&] {
        // Polled runners fill m_output only here, and nothing in this helper clears it, so text
        // split across several reads still matches.
        runner.do_read_available();
        return runner.m_output.contains(text);
    });
}

// The event-driven runner needs an application object before it starts a child.
void EnsureApplication() {
    // argc and argv are static because the application object keeps referring to them. The object
    // is never deleted, so every later test in the process reuses it.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_process";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Runs the event loop, and nothing else, until the condition holds or 30 seconds have passed: a
// child's output or end that is not told through an event is never seen here.
template <typename t_condition>
bool EventsUntil(t_condition condition) {
    // The timer's timeout is itself an event, so WaitForMoreEvents returns at the latest when it
    // fires, and isActive then turns false.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(30000);
    while (!condition() && deadline.isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The condition is checked once more, so a condition that came true as the timer fired still
    // counts as met.
    return condition();
}

int OpenDescriptorCount() {
    // The listing may count its own directory descriptor, but it does so the same way each time,
    // so only a before-and-after difference is meaningful.
    return int(QDir("/proc/self/fd").entryList(QDir::Files).size());
}

// The fields of /proc/<pid>/stat after the command name: [0] state, [2] process group, [16] nice.
QList<QByteArray> ProcessStat(pid_t pid) {
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray stat = file.readAll();
    // The command name sits in parentheses and may contain spaces or ')', so fields are taken
    // after the last ')'. The +2 skips ") ", which makes the state field [0].
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ');
}

// Nothing here reaps an orphan quickly, so a zombie counts as gone.
bool GoneOrZombie(pid_t pid) {
    const QList<QByteArray> stat = ProcessStat(pid);
    // An empty result means the /proc entry is gone, that is, the process was reaped.
    return stat.isEmpty() || stat[0] == "Z";
}

// Whether this process may give a child the nice value, tried in a throw-away child.
bool NicePermitted(int value) {
    // The nice value is tried in a forked child that exits at once, so this process keeps its own
    // priority. A negative nice usually needs privilege.
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(setpriority(PRIO_PROCESS, 0, value) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ProcessTest : public ::testing::Test {
  protected:
    QString Script(const QString& name, const QByteArray& body) {
        const QString path = WriteFile(FDir.filePath(name), "#!/bin/sh\n" + body);
        // Owner-only read, write and execute, so the shebang script can be run directly as the
        // program.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    bool Start(TChildProcess& runner, const QStringList& arguments) {
        runner.m_arguments = arguments;
        // The pipes must exist before the process; the && stops any start attempt when the pipes
        // fail.
        return runner.f_create_pipes() && runner.f_create_process();
    }

    QTemporaryDir FDir;
};

TEST(SplitCommand, BlanksSeparateAndDoubleQuotesGroupAndAreRemoved) {
    const struct {
        QString line;
        QStringList words;
    } cases[] = {
        {"ffmpeg -i \"%IF%\" -y \"%OF%\"", {"ffmpeg", "-i", "%IF%", "-y", "%OF%"}},
        {"\"/opt/my tools/enc\"   a  \"b c\"", {"/opt/my tools/enc", "a", "b c"}},
        {"", {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.line.toStdString());
        EXPECT_EQ(TChildProcess::f_split_command(each.line), each.words);
    }
}

// A path with a slash comes back as given even when it does not exist, and an unknown bare name
// gives an empty string. The copy placed beside the test binary must win over the same name in a
// folder put first on PATH.
TEST_F(ProcessTest, ProgramIsLookedUpBesideTheProgramFirstThenOnPath) {
    EXPECT_EQ(TChildProcess::f_find_program("/no/such/enc"), "/no/such/enc");
    EXPECT_EQ(TChildProcess::f_find_program("clipwagon_no_such_program"), "");
    EXPECT_TRUE(QFileInfo(TChildProcess::f_find_program("sh")).isAbsolute());

    const QString name = QString("clipwagon_probe_%1").arg(getpid());
    const QString on_path = Script(name, "exit 0\n");
    // /proc/self/exe links to the running test binary, so its folder is the one that holds the
    // program.
    const QString own_folder = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
    const QString beside = own_folder + "/" + name;
    ASSERT_TRUE(QFile::copy(on_path, beside));
    const QByteArray saved_path = qgetenv("PATH");
    qputenv("PATH", FDir.path().toLocal8Bit() + ":" + saved_path);
    const QString found = TChildProcess::f_find_program(name);
    // PATH is restored and the copy removed before the check, so a failing check leaves neither
    // behind.
    qputenv("PATH", saved_path);
    QFile::remove(beside);
    EXPECT_EQ(found, beside);
}

// Without a child, stopping and reading do nothing and report no error.
TEST_F(ProcessTest, NewRunnerHasNoChildAndNothingToStopOrRead) {
    TChildProcess runner("stdin_stdout_process");
    int errors = 0;
    runner.m_on_error = [&] { ++errors; };
    EXPECT_FALSE(runner.f_process_active());
    runner.do_stop_process();
    runner.do_read_available();
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(runner.m_output.isEmpty());
}

TEST_F(ProcessTest, SilentChildDeliversNothingWhileRunning) {
    TChildProcess runner("silent");
    int chunks = 0;
    runner.m_on_data = [&] { ++chunks; };
    ASSERT_TRUE(Start(runner, {"sleep", "30"}));
    for (int poll = 0; poll < 5; ++poll) {
        runner.do_read_available();
    }
    EXPECT_EQ(chunks, 0);
    EXPECT_TRUE(runner.f_process_active());
    // A running child has no exit status yet, so m_exit_code keeps the k_still_active marker.
    EXPECT_EQ(runner.m_exit_code, TChildProcess::k_still_active);
    runner.do_stop_process();
}

TEST_F(ProcessTest, OutputLeftByAnEndedChildComesInChunksOfAtMost1024InOrder) {
    QByteArray content;
    // 2500 bytes split into reads of at most 1024 give 1024 + 1024 + 452. The callback clears
    // m_output, so each size it records is one chunk.
    for (int i = 0; i < 2500; ++i) {
        content += char('a' + i % 26);
    }
    const QString file = WriteFile(FDir.filePath("out.txt"), content);
    TChildProcess runner("chunks");
    QList<qsizetype> chunk_sizes;
    QByteArray received;
    runner.m_on_data = [&] {
        chunk_sizes.append(runner.m_output.size());
        received += runner.m_output;
        runner.m_output.clear();
    };
    ASSERT_TRUE(Start(runner, {"cat", file}));
    ASSERT_TRUE(WaitUntilEnded(runner));

    // The child has already ended, so one call drains all three chunks; the second call finds
    // nothing and adds no chunk.
    runner.do_read_available();
    EXPECT_EQ(chunk_sizes, (QList<qsizetype>{1024, 1024, 452}));
    EXPECT_EQ(received, content);
    runner.do_read_available();
    EXPECT_EQ(chunk_sizes.size(), 3);
}

TEST_F(ProcessTest, EndedChildKeepsItsExitStatusAndIsNotStoppedAgain) {
    const struct {
        QStringList arguments;
        int exit_code;
    } cases[] = {
        {{"true"}, 0},
        {{"sh", "-c", "exit 3"}, 3},
        {{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(' ').toStdString());
        TChildProcess runner("exit");
        int errors = 0;
        runner.m_on_error = [&] { ++errors; };
        ASSERT_TRUE(Start(runner, each.arguments));
        ASSERT_TRUE(WaitUntilEnded(runner));
        EXPECT_TRUE(runner.m_exited);
        EXPECT_EQ(runner.m_exit_code, each.exit_code);
        // Stopping a child that has already ended changes neither its status nor the error state.
        runner.do_stop_process();
        EXPECT_EQ(runner.m_exit_code, each.exit_code);
        EXPECT_EQ(errors, 0);
        EXPECT_TRUE(runner.m_error_text.isEmpty());
    }
}

// In each case the failure reads "CreateProcess " followed by the errno text, calls m_on_error
// exactly once, and leaves the descriptor count as it was, so the pipes are closed. A missing
// working folder and an empty argument list both fail with ENOENT.
TEST_F(ProcessTest, ProgramThatCannotRunFailsTheStartAndClosesThePipes) {
    const QString not_executable = WriteFile(FDir.filePath("plain.txt"), "echo hi\n");
    const struct {
        QStringList arguments;
        QString base_path;
        int error;
    } cases[] = {
        {{"clipwagon_no_such_program", "-i", "x"}, "", ENOENT},
        {{"/no/such/folder/enc"}, "", ENOENT},
        {{not_executable}, "", EACCES},
        {{"true"}, "/no/such/folder/", ENOENT},
        {{}, "", ENOENT},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(' ').toStdString());
        const int descriptors_before = OpenDescriptorCount();
        TChildProcess runner("fail");
        int errors = 0;
        runner.m_on_error = [&] { ++errors; };
        runner.m_base_path = each.base_path;
        EXPECT_FALSE(Start(runner, each.arguments));
        EXPECT_EQ(runner.m_error_text, "CreateProcess " + QString(std::strerror(each.error)));
        EXPECT_EQ(runner.m_last_error, each.error);
        EXPECT_EQ(errors, 1);
        EXPECT_FALSE(runner.f_process_active());
        EXPECT_EQ(OpenDescriptorCount(), descriptors_before);
    }
}

// The script prints its argument count and then each argument on its own line. The hostile text
// must arrive as one argument with no shell expansion, which the absent "pwned" file confirms.
TEST_F(ProcessTest, EachWordReachesTheChildAsExactlyOneArgument) {
    const QString script = Script("args.sh", "printf '%s\\n' \"$#\" \"$@\"\n");
    const QString hostile = "-n \"a b\" $(touch pwned) `touch pwned` ; *";
    const struct {
        QStringList arguments;
        QString command_line;
        QByteArray output;
    } cases[] = {
        {{script, hostile}, "", "1\n" + hostile.toUtf8() + "\n"},
        {{}, script + " \"a b\"  -c", "2\na b\n-c\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.output.toStdString());
        TChildProcess runner("args");
        runner.m_command_line = each.command_line;
        ASSERT_TRUE(Start(runner, each.arguments));
        ASSERT_TRUE(WaitUntilEnded(runner));
        runner.do_read_available();
        EXPECT_EQ(runner.m_output, each.output);
    }
    EXPECT_FALSE(QFile::exists(FDir.filePath("pwned")));
}

TEST_F(ProcessTest, ChildGetsTheEnvironmentBlockAndTheWorkingFolder) {
    const QStringList texts{"A=1", "B=22"};
    TChildProcess environment_runner("env");
    // The runner stores a pointer to texts, which must stay alive until the start. env printing
    // only A=1 and B=22 shows that nothing from this process's environment is passed on.
    environment_runner.m_environment_strings = &texts;
    ASSERT_TRUE(Start(environment_runner, {"env"}));
    ASSERT_TRUE(WaitUntilEnded(environment_runner));
    environment_runner.do_read_available();
    EXPECT_EQ(environment_runner.m_output, "A=1\nB=22\n");

    // The working folder is m_base_path joined with m_relative_path. The canonical path is used
    // because pwd prints the resolved folder even if the temporary folder lies behind a symlink.
    const QString base = QFileInfo(FDir.path()).canonicalFilePath() + "/";
    QDir(base).mkdir("sub");
    TChildProcess folder_runner("pwd");
    folder_runner.m_base_path = base;
    folder_runner.m_relative_path = "sub";
    ASSERT_TRUE(Start(folder_runner, {"pwd"}));
    ASSERT_TRUE(WaitUntilEnded(folder_runner));
    folder_runner.do_read_available();
    EXPECT_EQ(folder_runner.m_output, (base + "sub\n").toUtf8());
}

TEST_F(ProcessTest, EventDrivenRunnerDeliversAllOutputBeforeItTellsTheEnd) {
    const struct {
        const char* what;
        QByteArray script;
        QByteArray output;
        int exit_code;
    } cases[] = {
        // Far more than a pipe holds: drained as it comes, not a pipeful per poll.
        {"two megabytes, then exit 7", "head -c 2097152 /dev/zero | tr '\\0' x\nexit 7\n",
         QByteArray(2097152, 'x'), 7},
        // Its end is told although the pipe stays open.
        {"a background child keeps the pipe", "sleep 300 &\necho done\n", "done\n", 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EnsureApplication();
        TChildProcess runner("events");
        runner.m_event_driven = true;
        QByteArray received;
        qsizetype largest_chunk = 0;
        int ends = 0;
        // Recording the received size when the end is reported proves that every byte was
        // delivered before m_on_exit ran.
        qsizetype received_at_end = -1;
        runner.m_on_data = [&] {
            largest_chunk = std::max(largest_chunk, runner.m_output.size());
            received += runner.m_output;
            runner.m_output.clear();
        };
        runner.m_on_exit = [&] {
            ++ends;
            received_at_end = received.size();
        };
        ASSERT_TRUE(Start(runner, {Script("child.sh", each.script)}));
        // The pid is saved before the end is reported, for the group kill and the zombie check
        // afterwards.
        const pid_t pid = runner.m_pid;

        EXPECT_TRUE(EventsUntil([&] { return ends > 0; }));
        // A negative pid signals the whole process group; the child leads its own group, so the
        // background sleep dies with it.
        kill(-pid, SIGKILL);  // the background child of the second case
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(received_at_end, each.output.size());
        EXPECT_TRUE(received == each.output);
        EXPECT_LE(largest_chunk, 1024);
        EXPECT_TRUE(runner.m_exited);
        EXPECT_EQ(runner.m_exit_code, each.exit_code);
        EXPECT_FALSE(runner.f_process_active());
        // A vanished /proc entry shows the runner reaped the child itself rather than leaving a
        // zombie.
        EXPECT_TRUE(ProcessStat(pid).isEmpty()) << "left a zombie";
    }
}

// The stubborn script ignores SIGTERM, so it ends only when killed after the grace period (128 +
// 9). The obedient one execs sleep and dies on SIGTERM (128 + 15).
TEST_F(ProcessTest, StoppingReturnsAtOnceAndTheChildIsKilledAfterTheGraceAndReaped) {
    const QByteArray stubborn = "trap '' TERM\necho ready\nwhile :; do sleep 1; done\n";
    const QByteArray obedient = "echo ready\nexec sleep 300\n";
    const struct {
        const char* what;
        bool event_driven;
        QByteArray script;
        int exit_code;
    } cases[] = {
        {"polled, ignores SIGTERM", false, stubborn, 128 + SIGKILL},
        {"events, ignores SIGTERM", true, stubborn, 128 + SIGKILL},
        {"events, ends on SIGTERM", true, obedient, 128 + SIGTERM},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EnsureApplication();
        TChildProcess runner("stop");
        runner.m_event_driven = each.event_driven;
        int ends = 0;
        runner.m_on_exit = [&] { ++ends; };
        ASSERT_TRUE(Start(runner, {Script("child.sh", each.script)}));
        const pid_t pid = runner.m_pid;
        ASSERT_TRUE(each.event_driven
                        ? EventsUntil([&] { return runner.m_output.contains("ready"); })
                        : ReadUntil(runner, "ready"));

        runner.do_stop_process();
        EXPECT_TRUE(runner.f_stopping());
        // The stubborn child cannot have ended yet, so m_exited still being false shows that
        // do_stop_process returned without waiting.
        if (each.script == stubborn) {
            EXPECT_FALSE(runner.m_exited) << "waited for the child";
        }
        if (each.event_driven) {
            EXPECT_TRUE(EventsUntil([&] { return ends > 0; }));
            EXPECT_EQ(ends, 1);
        } else {
            EXPECT_TRUE(WaitUntilEnded(runner));
        }
        // f_stopping stays true from the stop request until the child has ended, then clears.
        EXPECT_FALSE(runner.f_stopping());
        EXPECT_EQ(runner.m_exit_code, each.exit_code);
        EXPECT_TRUE(runner.m_error_text.isEmpty());
        EXPECT_TRUE(ProcessStat(pid).isEmpty()) << "left a zombie";
        // -1 from waitpid means this process has no such child left, because the runner already
        // reaped it.
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    }
}

TEST_F(ProcessTest, StoppingReachesWhatTheChildStarted) {
    // The shell script starts a background sleep, prints its pid and waits, so the grandchild is
    // alive while the parent runs.
    const QString script = Script("parent.sh", "sleep 300 &\necho \"child $!\"\nwait\n");
    TChildProcess runner("group");
    ASSERT_TRUE(Start(runner, {script}));
    ASSERT_TRUE(ReadUntil(runner, "\n"));
    const pid_t grandchild = runner.m_output.trimmed().split(' ').last().toInt();
    ASSERT_GT(grandchild, 0);
    ASSERT_FALSE(GoneOrZombie(grandchild));

    runner.do_stop_process();
    EXPECT_TRUE(WaitUntilEnded(runner));
    // The shell itself ends on SIGTERM. The grandchild ending too shows the signal went to the
    // whole process group.
    EXPECT_EQ(runner.m_exit_code, 128 + SIGTERM);
    EXPECT_TRUE(Eventually([&] { return GoneOrZombie(grandchild); }));
}

TEST_F(ProcessTest, PriorityAndOwnProcessGroupAreApplied) {
    // High and realtime both expect nice -10 when this process may set it, otherwise 0, and
    // neither gets a realtime scheduler.
    const int high_nice = NicePermitted(-10) ? -10 : 0;
    const struct {
        quint8 priority;
        int nice;
        int scheduler;
    } cases[] = {
        {TChildProcess::k_priority_idle, 19, SCHED_IDLE},
        {TChildProcess::k_priority_normal, 0, SCHED_OTHER},
        {TChildProcess::k_priority_high, high_nice, SCHED_OTHER},
        {TChildProcess::k_priority_realtime, high_nice, SCHED_OTHER},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.priority);
        TChildProcess runner("priority");
        runner.m_priority = each.priority;
        ASSERT_TRUE(Start(runner, {"sleep", "30"}));
        const QList<QByteArray> stat = ProcessStat(runner.m_pid);
        ASSERT_GT(stat.size(), 16);
        // In the stat fields after the name, [2] is the process group, and here it must equal the
        // child's pid. [16] is the nice value.
        EXPECT_EQ(stat[2].toInt(), runner.m_pid) << "not its own process group";
        EXPECT_EQ(stat[16].toInt(), each.nice);
        EXPECT_EQ(sched_getscheduler(runner.m_pid), each.scheduler);
        if (each.priority == TChildProcess::k_priority_idle) {
            // ioprio_get with which = 1 asks about one process; the class sits above bit 13, and
            // class 3 is the idle class.
            const long io_class = syscall(SYS_ioprio_get, 1, runner.m_pid) >> 13;
            EXPECT_EQ(io_class, 3) << "I/O priority is not idle";
        }
        runner.do_stop_process();
    }
}

TEST_F(ProcessTest, ChildDiesWithTheProgram) {
    int pid_pipe[2];
    ASSERT_EQ(pipe(pid_pipe), 0);
    const pid_t owner = fork();
    // The forked owner sends the child's pid through the pipe and leaves with _exit, which skips
    // destructors. The runner therefore never stops the child, so the child can end only because
    // its owner died.
    if (owner == 0) {
        // A stand-in for the program that dies without stopping its child.
        TChildProcess runner("orphan");
        runner.m_arguments = {"sleep", "300"};
        const bool started = runner.f_create_pipes() && runner.f_create_process();
        const pid_t child = started ? runner.m_pid : -1;
        [[maybe_unused]] const ssize_t written = write(pid_pipe[1], &child, sizeof(child));
        _exit(0);
    }
    close(pid_pipe[1]);
    pid_t child = -1;
    // The whole pid_t must arrive; a short read means the owner failed before writing.
    ASSERT_EQ(read(pid_pipe[0], &child, sizeof(child)), ssize_t(sizeof(child)));
    close(pid_pipe[0]);
    waitpid(owner, nullptr, 0);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Eventually([&] { return GoneOrZombie(child); })) << "child outlived its owner";
}

TEST_F(ProcessTest, DestroyingTheRunnerStopsAndReapsTheChildAndClosesThePipes) {
    const int descriptors_before = OpenDescriptorCount();
    pid_t pid = -1;
    {
        // An error callback firing after the scope would mean an event reached a destroyed runner.
        TChildProcess runner("destroyed");
        runner.m_on_error = [] { ADD_FAILURE() << "event after the owner was gone"; };
        ASSERT_TRUE(Start(runner, {"sleep", "300"}));
        pid = runner.m_pid;
    }
    // The /proc entry is already gone right after the scope, so the destructor stops and reaps the
    // child before it returns.
    EXPECT_TRUE(ProcessStat(pid).isEmpty());
    EXPECT_EQ(OpenDescriptorCount(), descriptors_before);
}

}  // namespace
