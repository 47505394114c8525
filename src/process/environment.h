#pragma once
// An environment block built from texts of the form NAME=value: each text followed by a NUL,
// and one more NUL at the end.

#include <QByteArray>
#include <QStringList>
#include <vector>

class c_environment {
  public:
    // No list: an empty block, and the child inherits the owner's environment.
    explicit c_environment(const QStringList* strings);

    // In bytes; the texts are stored in the local 8-bit encoding (UTF-8).
    int m_length = 0;
    QByteArray m_block;

    // The texts as a NULL-terminated array of C strings for execve; pointers into m_block.
    std::vector<char*> envp();
};
