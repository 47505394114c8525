#pragma once
// What this build is: the version from CMake and the commit it was built from.

#include <QString>

// The commit the program was built from ("1a2b3c4d5e"), or empty when it was not built from a git
// checkout.
extern const char* const BuildCommit;

// "1.0.0 (1a2b3c4d5e)", or "1.0.0" without a commit: what --version and the About box show.
inline QString VersionText() {
    const QString commit = QString::fromLatin1(BuildCommit);
    return QStringLiteral(CLIPWAGON_VERSION) + (commit.isEmpty() ? QString() : " (" + commit + ")");
}
