// Starting the child: the command's words, the program's path and the fork/exec with everything
// the child must be set up with before it runs the program.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>

#include "process/child_process.h"

extern char** environ;

namespace {

constexpr int k_high_nice = -10;
constexpr int k_idle_nice = 19;
// From the kernel's ioprio interface, which glibc does not wrap.
constexpr int k_ioprio_who_process = 1;
constexpr int k_ioprio_class_idle = 3;
constexpr int k_ioprio_class_shift = 13;

// Everything the child needs, made before the fork: after it the child may only make system
// calls, since another thread of the program may have held an allocator lock at the fork.
struct t_launch {
    QByteArray program;
    QList<QByteArray> words;
    std::vector<char*> argv;
    char** envp = environ;
    QByteArray working_folder;
    int priority = 0;
    int permitted_high_nice = 0;
    int death_signal = SIGKILL;
    pid_t owner = 0;
    int stdin_fd = -1;
    int stdout_fd = -1;
    int report_fd = -1;
};

QString own_folder() {
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
}

// The strongest negative nice value that RLIMIT_NICE grants without privilege (0 if none).
int nice_granted_by_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    return std::max(k_high_nice, std::min(0, 20 - int(limit.rlim_cur)));
}

void set_nice(int value) {
    setpriority(PRIO_PROCESS, 0, value);
}

// Idle: CPU and disk only when nothing else wants them. High: as strong as permitted, else
// normal. Realtime is never granted to a child and means high.
void apply_priority(int priority, int permitted_high_nice) {
    if (priority == TChildProcess::k_priority_idle) {
        const sched_param parameters{};
        sched_setscheduler(0, SCHED_IDLE, &parameters);
        set_nice(k_idle_nice);
        syscall(SYS_ioprio_set, k_ioprio_who_process, 0,
                k_ioprio_class_idle << k_ioprio_class_shift);
    } else if (priority == TChildProcess::k_priority_high ||
               priority == TChildProcess::k_priority_realtime) {
        if (setpriority(PRIO_PROCESS, 0, k_high_nice) != 0 &&
            setpriority(PRIO_PROCESS, 0, permitted_high_nice) != 0) {
            set_nice(0);
        }
    } else {
        set_nice(0);
    }
}

// Signals the owner ignores or blocks must not stay ignored or blocked in the child, or it could
// not be stopped.
void reset_signals() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        sigaction(signal_number, &default_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void fail_in_child(int report_fd) {
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(report_fd, &error, sizeof(error));
    _exit(127);
}

[[noreturn]] void run_child(const t_launch& launch) {
    // Its own group, so that stopping it reaches everything it started.
    if (setpgid(0, 0) != 0) {
        fail_in_child(launch.report_fd);
    }
    // Told when the program dies; the owner may have died before this was set.
    prctl(PR_SET_PDEATHSIG, launch.death_signal);
    if (getppid() != launch.owner) {
        _exit(127);
    }
    reset_signals();
    apply_priority(launch.priority, launch.permitted_high_nice);
    if (dup2(launch.stdin_fd, STDIN_FILENO) < 0 || dup2(launch.stdout_fd, STDOUT_FILENO) < 0 ||
        dup2(launch.stdout_fd, STDERR_FILENO) < 0) {
        fail_in_child(launch.report_fd);
    }
    if (!launch.working_folder.isEmpty() && chdir(launch.working_folder.constData()) != 0) {
        fail_in_child(launch.report_fd);
    }
    execve(launch.program.constData(), launch.argv.data(), launch.envp);
    fail_in_child(launch.report_fd);
}

// The child's errno when it could not run the program; 0 once the exec closed the report pipe.
int read_child_report(int report_fd) {
    int error = 0;
    ssize_t length;
    do {
        length = read(report_fd, &error, sizeof(error));
    } while (length < 0 && errno == EINTR);
    return length == ssize_t(sizeof(error)) ? error : 0;
}

void fill_command(t_launch& launch, const QString& program, const QStringList& words) {
    // A relative path names a program from the owner's folder, whatever the child's folder is.
    launch.program = QFile::encodeName(QFileInfo(program).absoluteFilePath());
    for (const QString& word : words) {
        launch.words.append(QFile::encodeName(word));
    }
    for (QByteArray& word : launch.words) {
        launch.argv.push_back(word.data());
    }
    launch.argv.push_back(nullptr);
}

// Forks and waits until the child runs the program; -1 with errno set when it could not.
pid_t spawn(t_launch& launch) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return -1;
    }
    launch.report_fd = report[1];
    launch.owner = getpid();
    launch.permitted_high_nice = nice_granted_by_limit();
    const pid_t pid = fork();
    if (pid == 0) {
        run_child(launch);
    }
    const int fork_error = errno;
    close(report[1]);
    const int child_error = pid < 0 ? fork_error : read_child_report(report[0]);
    close(report[0]);
    if (child_error == 0) {
        return pid;
    }
    if (pid > 0) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    errno = child_error;
    return -1;
}

}  // namespace

QStringList TChildProcess::f_split_command(const QString& command_line) {
    return QProcess::splitCommand(command_line);
}

QString TChildProcess::f_find_program(const QString& program) {
    if (program.isEmpty() || program.contains('/')) {
        return program;
    }
    const QString beside_us = QStandardPaths::findExecutable(program, {own_folder()});
    return beside_us.isEmpty() ? QStandardPaths::findExecutable(program) : beside_us;
}

bool TChildProcess::f_fail_start() {
    do_report_error("CreateProcess");
    do_close_pipes();
    return false;
}

bool TChildProcess::f_create_process() {
    // A runner tracks one child; an earlier one still running is stopped so it is reaped.
    do_stop_and_wait();
    do_stop_watching_exit();
    m_pid = -1;
    m_exited = false;
    m_stop.requested = false;
    m_stop.killed = false;
    m_exit_code = k_still_active;

    const QStringList words = m_arguments.isEmpty() ? f_split_command(m_command_line) : m_arguments;
    const QString program = words.isEmpty() ? QString() : f_find_program(words.first());
    if (program.isEmpty()) {
        errno = ENOENT;
        return f_fail_start();
    }
    t_launch launch;
    fill_command(launch, program, words);
    std::vector<char*> environment;
    m_environment.reset();
    if (m_environment_strings) {
        m_environment = std::make_unique<c_environment>(m_environment_strings);
        environment = m_environment->envp();
        launch.envp = environment.data();
    }
    if (!m_base_path.isEmpty()) {
        launch.working_folder = QFile::encodeName(m_base_path + m_relative_path);
    }
    launch.priority = m_priority;
    launch.death_signal = m_death_signal;
    launch.stdin_fd = m_stdin_pipe[0];
    launch.stdout_fd = m_stdout_pipe[1];

    const pid_t pid = spawn(launch);
    if (pid < 0) {
        return f_fail_start();
    }
    m_pid = pid;
    // Only the child writes into the output pipe: once it and its own children are gone, the
    // pipe holds just what is left to read.
    close(m_stdin_pipe[0]);
    m_stdin_pipe[0] = -1;
    close(m_stdout_pipe[1]);
    m_stdout_pipe[1] = -1;
    if (m_event_driven) {
        do_watch_child();
    }
    return true;
}
