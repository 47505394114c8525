#pragma once
// Runs one outside program as a child process whose standard input, output and error go through
// pipes, and lets its owner collect the output by polling, without threads.
//
// The command line is split into words first (blanks separate, double quotes group); no shell is
// involved, so nothing in a file name can add, split or remove an argument. The child runs in its
// own process group, dies with the program, and is always reaped.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "process/u_c_basic_object.h"
#include "process/u_environment.h"

class c_stdin_stdout_process : public c_basic_object {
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

    explicit c_stdin_stdout_process(const QString& name);
    ~c_stdin_stdout_process() override;

    bool f_create_pipes();
    bool f_create_process();
    bool f_process_active();
    void do_read_available();
    void do_stop_process();
    void do_close_pipes();
    void do_report_error(const QString& operation_name);

    // The words the command line is split into (program first); see the class comment.
    static QStringList f_split_command(const QString& command_line);
    // Where a program word is looked up: the program's own folder first, then PATH. Empty when
    // it is found nowhere.
    static QString f_find_program(const QString& program);

    quint8 m_priority = k_priority_normal;
    // Window choice of the child (3 hidden). Command-line children have no window here, so it is
    // kept for the callers that set it and has no effect.
    quint8 m_show_style = 3;
    // The command as text (shown in logs). When m_arguments is not empty it is run as given and
    // m_command_line is only shown; otherwise m_command_line is split into words.
    QString m_command_line;
    QStringList m_arguments;
    QString m_relative_path;
    QString m_base_path;
    const QStringList* m_environment_strings = nullptr;
    bool m_process_messages = false;
    QByteArray m_output;
    int m_last_error = 0;
    QString m_error_text;
    int m_exit_code = 0;
    // True once the ended child was reaped; m_exit_code then holds its exit status
    // (128 + signal number when a signal ended it).
    bool m_exited = false;
    std::function<void()> m_on_data;
    std::function<void()> m_on_error;
    // Lets the owner's pending window events run after each chunk when m_process_messages is set.
    std::function<void()> m_message_pump;

    int m_pid = -1;  // the process handle: -1 before the first start

  private:
    int m_stdin_pipe[2] = {-1, -1};
    int m_stdout_pipe[2] = {-1, -1};
    char m_buffer[1024];
    std::unique_ptr<c_environment> m_environment;

    // Reaps the child once it has ended (waiting for that when asked) and records its exit
    // status; true when no child is running any more.
    bool f_reap(bool wait);
    // Waits up to timeout_ms for the child to end without reaping it, so that its process group
    // id cannot be handed to another process meanwhile.
    bool f_wait_for_end(int timeout_ms);
    bool f_signal_group(int signal_number);
    void do_deliver_chunk(int length);
    bool f_fail_start();
};
