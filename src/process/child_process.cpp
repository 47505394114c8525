#include "process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// How long a child may take to end after SIGTERM before its group is killed.
constexpr int k_stop_grace_ms = 2000;
constexpr int k_stop_poll_ms = 10;

void close_descriptor(int& descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

// Keeps pipe ends off 0, 1 and 2: the child moves its pipe ends onto those numbers, which must
// not overwrite another pipe end. They are only taken when the owner runs with one of them closed.
int above_standard_descriptors(int descriptor) {
    if (descriptor > STDERR_FILENO) {
        return descriptor;
    }
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(descriptor);
    return moved;
}

// Close-on-exec, so that no other child started by this program inherits a pipe end.
bool make_pipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    ends[0] = above_standard_descriptors(ends[0]);
    ends[1] = above_standard_descriptors(ends[1]);
    return ends[0] >= 0 && ends[1] >= 0;
}

qint64 monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int exit_code_of(int status) {
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

}  // namespace

TChildProcess::TChildProcess(const QString& name) : c_basic_object(name) {}

TChildProcess::~TChildProcess() {
    // The owner may be half destroyed by now, so stopping must not call back into it.
    m_on_data = nullptr;
    m_on_error = nullptr;
    m_on_exit = nullptr;
    do_stop_and_wait();
    do_stop_watching_exit();
    do_close_pipes();
}

bool TChildProcess::f_create_pipes() {
    do_close_pipes();
    if (!make_pipe(m_stdin_pipe) || !make_pipe(m_stdout_pipe)) {
        m_last_error = errno;
        do_close_pipes();
        return false;
    }
    // Reading must never wait for the child.
    return fcntl(m_stdout_pipe[0], F_SETFL, O_NONBLOCK) == 0;
}

void TChildProcess::do_close_pipes() {
    do_stop_watching_output();
    ++m_delivery.generation;
    for (int* pipe_ends : {m_stdin_pipe, m_stdout_pipe}) {
        close_descriptor(pipe_ends[0]);
        close_descriptor(pipe_ends[1]);
    }
}

bool TChildProcess::f_has_ended() const {
    siginfo_t info{};
    if (waitid(P_PID, m_pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return errno != EINTR;  // ECHILD: someone else reaped it
    }
    return info.si_pid == m_pid;
}

bool TChildProcess::f_reap(bool wait) {
    if (m_pid <= 0 || m_exited) {
        return true;
    }
    if (!wait && !f_has_ended()) {
        return false;
    }
    // The ended child is not reaped yet, so its group id still names only its own group: what it
    // started and left behind after being asked to stop goes with it.
    if (m_stop.requested) {
        do_kill_when_due(true);
    }
    int status = 0;
    pid_t result;
    do {
        result = waitpid(m_pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    m_exited = true;
    m_watch.kill_timer.reset();
    // -1: someone else reaped it and its status is lost; callers must not take that for success.
    m_exit_code = result < 0 ? -1 : exit_code_of(status);
    return true;
}

bool TChildProcess::f_process_active() {
    do_kill_when_due();
    return !f_reap(false);
}

void TChildProcess::do_read_available() {
    const int descriptor = m_stdout_pipe[0];
    int available = 0;
    if (m_delivery.delivering || descriptor < 0 || ioctl(descriptor, FIONREAD, &available) != 0) {
        return;
    }
    t_delivering delivering(m_delivery.delivering);
    const int generation = m_delivery.generation;
    // Only what was there when asked is read; anything later waits for the next call.
    while (available > 0 && generation == m_delivery.generation) {
        const int wanted = std::min(available, int(sizeof(m_buffer)));
        const ssize_t length = read(descriptor, m_buffer, wanted);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length <= 0) {
            return;
        }
        available -= int(length);
        do_deliver_chunk(int(length));
    }
}

void TChildProcess::do_deliver_chunk(int length) {
    m_output.append(m_buffer, length);
    if (m_on_data) {
        m_on_data();
    }
}

bool TChildProcess::f_signal_group(int signal_number) {
    if (kill(-m_pid, signal_number) == 0) {
        return true;
    }
    // A child that moved itself into another group is still reached directly.
    return errno == ESRCH && kill(m_pid, signal_number) == 0;
}

bool TChildProcess::f_wait_for_end(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!f_has_ended()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(k_stop_poll_ms));
    }
    return true;
}

void TChildProcess::do_stop_process() {
    if (!f_process_active() || m_stop.requested) {
        return;
    }
    if (!f_signal_group(SIGTERM)) {
        do_report_error("terminate_pb");
        return;
    }
    m_stop.requested = true;
    m_stop.kill_deadline_ms = monotonic_ms() + k_stop_grace_ms;
    if (m_event_driven) {
        m_watch.kill_timer.reset(new QTimer);
        m_watch.kill_timer->setSingleShot(true);
        QObject::connect(m_watch.kill_timer.get(), &QTimer::timeout, [this] { do_kill_when_due(true); });
        m_watch.kill_timer->start(k_stop_grace_ms);
    }
}

void TChildProcess::do_kill_when_due(bool now) {
    if (!m_stop.requested || m_stop.killed || m_exited || (!now && monotonic_ms() < m_stop.kill_deadline_ms)) {
        return;
    }
    m_stop.killed = true;
    f_signal_group(SIGKILL);
}

void TChildProcess::do_stop_and_wait() {
    do_stop_process();
    if (!f_stopping()) {
        return;  // not running, or it could not be signalled
    }
    f_wait_for_end(int(std::max<qint64>(0, m_stop.kill_deadline_ms - monotonic_ms())));
    do_kill_when_due(true);
    f_reap(true);
}

void TChildProcess::do_report_error(const QString& operation_name) {
    m_last_error = errno;
    m_error_text = operation_name + ' ' + QString::fromLocal8Bit(std::strerror(m_last_error));
    if (m_on_error) {
        m_on_error();
    }
}
