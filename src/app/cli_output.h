#pragma once
// How the command line's commands answer: results on standard output, problems on standard error
// after the program's name, and the exit status each ends with.

#include <QString>
#include <cstdio>

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitBadValue = 2;

inline void Out(const QString& text) {
    std::fputs(qPrintable(text + "\n"), stdout);
}

inline int Fail(const QString& text, int status = ExitBadValue) {
    std::fputs(qPrintable("clipwagon: " + text + "\n"), stderr);
    return status;
}
