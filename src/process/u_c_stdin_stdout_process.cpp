#include "process/u_c_stdin_stdout_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

int exit_code_of(int status) {
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

}  // namespace

c_stdin_stdout_process::c_stdin_stdout_process(const QString& name) : c_basic_object(name) {}

c_stdin_stdout_process::~c_stdin_stdout_process() {
    // The owner may be half destroyed by now, so stopping must not call back into it.
    m_on_data = nullptr;
    m_on_error = nullptr;
    m_message_pump = nullptr;
    do_stop_process();
    do_close_pipes();
}

bool c_stdin_stdout_process::f_create_pipes() {
    do_close_pipes();
    if (!make_pipe(m_stdin_pipe) || !make_pipe(m_stdout_pipe)) {
        m_last_error = errno;
        do_close_pipes();
        return false;
    }
    // Polling must never wait for the child.
    return fcntl(m_stdout_pipe[0], F_SETFL, O_NONBLOCK) == 0;
}

void c_stdin_stdout_process::do_close_pipes() {
    for (int* pipe_ends : {m_stdin_pipe, m_stdout_pipe}) {
        close_descriptor(pipe_ends[0]);
        close_descriptor(pipe_ends[1]);
    }
}

bool c_stdin_stdout_process::f_reap(bool wait) {
    if (m_pid <= 0 || m_exited) {
        return true;
    }
    int status = 0;
    pid_t result;
    do {
        result = waitpid(m_pid, &status, wait ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
        return false;
    }
    m_exited = true;
    // -1: someone else reaped it and its status is lost; callers must not take that for success.
    m_exit_code = result < 0 ? -1 : exit_code_of(status);
    return true;
}

bool c_stdin_stdout_process::f_process_active() {
    return !f_reap(false);
}

void c_stdin_stdout_process::do_read_available() {
    const int descriptor = m_stdout_pipe[0];
    int available = 0;
    if (descriptor < 0 || ioctl(descriptor, FIONREAD, &available) != 0) {
        return;
    }
    // Only what was there when asked is read; anything later waits for the next poll.
    while (available > 0) {
        const int wanted = std::min(available, int(sizeof(m_buffer)));
        const ssize_t length = read(m_stdout_pipe[0], m_buffer, wanted);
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

void c_stdin_stdout_process::do_deliver_chunk(int length) {
    m_output.append(m_buffer, length);
    if (m_on_data) {
        m_on_data();
    }
    if (m_process_messages && m_message_pump) {
        m_message_pump();
    }
}

bool c_stdin_stdout_process::f_signal_group(int signal_number) {
    if (kill(-m_pid, signal_number) == 0) {
        return true;
    }
    // A child that moved itself into another group is still reached directly.
    return errno == ESRCH && kill(m_pid, signal_number) == 0;
}

bool c_stdin_stdout_process::f_wait_for_end(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, m_pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(k_stop_poll_ms));
    }
}

void c_stdin_stdout_process::do_stop_process() {
    if (!f_process_active()) {
        return;
    }
    if (!f_signal_group(SIGTERM)) {
        do_report_error("terminate_pb");
        return;
    }
    f_wait_for_end(k_stop_grace_ms);
    // The ended child is not reaped yet, so its group id still names only its own group: whatever
    // of the group outlived the grace is killed.
    f_signal_group(SIGKILL);
    f_reap(true);
}

void c_stdin_stdout_process::do_report_error(const QString& operation_name) {
    m_last_error = errno;
    m_error_text = operation_name + ' ' + QString::fromLocal8Bit(std::strerror(m_last_error));
    if (m_on_error) {
        m_on_error();
    }
}
