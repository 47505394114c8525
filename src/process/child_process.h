#pragma once
// Runs one outside program as a child process whose standard input, output and error go through
// pipes, and hands its output and its end to the owner without threads: either when the owner
// polls, or, with m_event_driven set, from the owner's event loop as they happen.
//
// The command line is split into words first (blanks separate, double quotes group); no shell is
// involved, so nothing in a file name can add, split or remove an argument. The child runs in its
// own process group, gets m_death_signal when the program dies, and is always reaped.

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>

#include "process/basic_object.h"
#include "process/environment.h"

class TChildProcess : public c_basic_object {
  public:
    // m_priority values.
    enum {
        k_priority_normal = 0,
        k_priority_idle = 1,
        k_priority_high = 2,
        k_priority_realtime = 3
    };
    // Value of m_exit_code while the child still runs, as the system reports it elsewhere.
    static constexpr int k_still_active = 259;

    explicit TChildProcess(const QString& name);
    ~TChildProcess() override;

    bool f_create_pipes();
    bool f_create_process();
    // Also the polling side of stopping: once the grace after SIGTERM has passed, the child's
    // group is killed here.
    bool f_process_active();
    // Delivers what the child has written so far, and nothing that arrives meanwhile.
    void do_read_available();
    // Asks the child (and everything it started) to end with SIGTERM and returns at once; the
    // group gets SIGKILL if the child is still there after a short grace. The child is reaped when
    // it has ended: from the event loop when m_event_driven is set, else by f_process_active.
    void do_stop_process();
    // True from do_stop_process until the stopped child is reaped.
    bool f_stopping() const { return m_stop.requested && !m_exited; }
    void do_close_pipes();
    void do_report_error(const QString& operation_name);

    // The words the command line is split into (program first); see the class comment.
    static QStringList f_split_command(const QString& command_line);
    // Where a program word is looked up: the program's own folder first, then PATH. Empty when
    // it is found nowhere.
    static QString f_find_program(const QString& program);

    quint8 m_priority = k_priority_normal;
    // The signal the child gets when the program dies, however it dies (even killed outright):
    // SIGKILL, unless the child must tidy up first (srun cancels its Slurm job on SIGTERM). Only
    // the child itself gets it, not the programs it started. The kernel sends it when the thread
    // that started the child ends, so children are started from the program's main thread.
    int m_death_signal = SIGKILL;
    // The command as text (shown in logs). When m_arguments is not empty it is run as given and
    // m_command_line is only shown; otherwise m_command_line is split into words.
    QString m_command_line;
    QStringList m_arguments;
    QString m_relative_path;
    QString m_base_path;
    const QStringList* m_environment_strings = nullptr;
    QByteArray m_output;
    int m_last_error = 0;
    QString m_error_text;
    int m_exit_code = 0;
    // True once the ended child was reaped; m_exit_code then holds its exit status
    // (128 + signal number when a signal ended it).
    bool m_exited = false;
    std::function<void()> m_on_data;
    std::function<void()> m_on_error;
    // Set before f_create_process to be told from the event loop instead of polling: output goes
    // to m_on_data as it comes (a bounded amount per event, so the owner's other events still
    // run), and m_on_exit is called once the child has ended and been reaped and the output it
    // left has been delivered. Needs the owner's thread to run a Qt event loop.
    bool m_event_driven = false;
    std::function<void()> m_on_exit;

    int m_pid = -1;  // the process handle: -1 before the first start

  private:
    // Event objects may be torn down from inside their own signal, so they go later.
    struct t_later_deleter {
        void operator()(QObject* object) const;
    };
    template <typename t_object>
    using t_event_object = std::unique_ptr<t_object, t_later_deleter>;

    int m_stdin_pipe[2] = {-1, -1};
    int m_stdout_pipe[2] = {-1, -1};
    char m_buffer[1024];
    std::unique_ptr<c_environment> m_environment;

    // A stop asked for: SIGTERM sent, the group's SIGKILL due at kill_deadline_ms (on the
    // monotonic clock), and whether it was sent.
    struct t_stop {
        bool requested = false;
        qint64 kill_deadline_ms = 0;
        bool killed = false;
    } m_stop;
    // Event-driven watching: the output pipe, the child's end (a pidfd, or a short poll where the
    // system has none) and the SIGKILL after the grace.
    struct t_watch {
        t_event_object<QSocketNotifier> output;
        t_event_object<QSocketNotifier> exit;
        t_event_object<QTimer> exit_poll;
        t_event_object<QTimer> kill_timer;
        int pidfd = -1;
    } m_watch;
    // Handing output and the end to the owner: whether the end was reported, whether a delivery
    // loop runs, and a number that changes whenever the pipes do, so that the loop knows to stop.
    struct t_delivery {
        bool exit_reported = true;
        bool delivering = false;
        int generation = 0;
    } m_delivery;

    // Sets a flag for a scope, and clears it however the scope is left.
    struct t_delivering {
        bool& m_flag;
        explicit t_delivering(bool& flag) : m_flag(flag) { m_flag = true; }
        ~t_delivering() { m_flag = false; }
    };

    // True once the child has ended, reaped or not.
    bool f_has_ended() const;
    // Reaps the child once it has ended (waiting for that when asked) and records its exit
    // status; true when no child is running any more.
    bool f_reap(bool wait);
    // Waits up to timeout_ms for the child to end without reaping it, so that its process group
    // id cannot be handed to another process meanwhile.
    bool f_wait_for_end(int timeout_ms);
    bool f_signal_group(int signal_number);
    // Kills the group once the grace after SIGTERM is over (or at once when asked).
    void do_kill_when_due(bool now = false);
    // Stops the child and waits until it is reaped: only for the destructor and a start that
    // finds an earlier child still running.
    void do_stop_and_wait();
    void do_deliver_chunk(int length);
    bool f_fail_start();

    // Event-driven watching (child_process_events.cpp).
    void do_watch_child();
    void do_stop_watching_output();
    void do_stop_watching_exit();
    void do_on_output_ready();
    void do_on_child_end();
};
