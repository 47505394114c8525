// Watching the child from the owner's event loop: its output pipe with a socket notifier, its end
// with a pidfd (readable once the child has ended, whoever still holds the pipe), and the SIGKILL
// after the stop's grace with a timer. Nothing here waits.

#include <sys/syscall.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>

#include "process/child_process.h"

namespace {

// Read per output event before the owner's other events get their turn: a child printing
// megabytes is still drained within milliseconds, and the window never waits on it.
constexpr qsizetype k_output_per_event = 64 * 1024;
// Where the system offers no pidfd, the child's end is looked for this often.
constexpr int k_exit_poll_ms = 50;

}  // namespace

void TChildProcess::t_later_deleter::operator()(QObject* object) const {
    if (auto* notifier = qobject_cast<QSocketNotifier*>(object)) {
        notifier->setEnabled(false);
    } else if (auto* timer = qobject_cast<QTimer*>(object)) {
        timer->stop();
    }
    object->deleteLater();
}

void TChildProcess::do_watch_child() {
    m_delivery.exit_reported = false;
    m_watch.output.reset(new QSocketNotifier(m_stdout_pipe[0], QSocketNotifier::Read));
    QObject::connect(m_watch.output.get(), &QSocketNotifier::activated,
                     [this] { do_on_output_ready(); });
    m_watch.pidfd = int(syscall(SYS_pidfd_open, m_pid, 0));
    if (m_watch.pidfd >= 0) {
        m_watch.exit.reset(new QSocketNotifier(m_watch.pidfd, QSocketNotifier::Read));
        QObject::connect(m_watch.exit.get(), &QSocketNotifier::activated,
                         [this] { do_on_child_end(); });
    } else {
        m_watch.exit_poll.reset(new QTimer);
        QObject::connect(m_watch.exit_poll.get(), &QTimer::timeout, [this] {
            if (m_exited || f_has_ended()) {
                do_on_child_end();
            }
        });
        m_watch.exit_poll->start(k_exit_poll_ms);
    }
}

void TChildProcess::do_stop_watching_output() {
    m_watch.output.reset();
}

void TChildProcess::do_stop_watching_exit() {
    m_watch.exit.reset();  // disabled before its descriptor goes
    m_watch.exit_poll.reset();
    if (m_watch.pidfd >= 0) {
        close(m_watch.pidfd);
        m_watch.pidfd = -1;
    }
}

void TChildProcess::do_on_output_ready() {
    // A delivery in progress (an owner's handler that asked for output from inside it) reads on
    // by itself.
    if (m_delivery.delivering) {
        return;
    }
    t_delivering delivering(m_delivery.delivering);
    const int generation = m_delivery.generation;
    for (qsizetype budget = k_output_per_event; budget > 0 && generation == m_delivery.generation;) {
        const ssize_t length = read(m_stdout_pipe[0], m_buffer, sizeof(m_buffer));
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length < 0 && errno == EAGAIN) {
            return;  // all read; the notifier fires again when more comes
        }
        if (length <= 0) {
            // Every writer is gone: the end of the pipe would otherwise report itself for ever.
            do_stop_watching_output();
            return;
        }
        budget -= length;
        do_deliver_chunk(int(length));
    }
}

void TChildProcess::do_on_child_end() {
    if (m_delivery.exit_reported || (!m_exited && !f_has_ended())) {
        return;
    }
    m_delivery.exit_reported = true;
    f_reap(false);
    do_stop_watching_exit();
    // What it wrote before it ended reaches the owner before its end does.
    do_read_available();
    // The owner may start the next child or even destroy this runner from here: nothing of this
    // object is touched after the call.
    const std::function<void()> on_exit = m_on_exit;
    if (on_exit) {
        on_exit();
    }
}
