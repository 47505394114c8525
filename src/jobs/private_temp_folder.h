#pragma once
// The running Clipwagon's own temporary folder, for the preprocessor's output: made at start with
// mode 0700 under $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp, and removed at exit. Its name holds
// the program's process id ("clipwagon-1234-a8Xk2p"), so that the folders of earlier runs that
// died without removing theirs are recognised and removed at the next start: only folders of this
// user whose process is gone. Nothing outside the folders is ever touched.

#include <QString>

class TPrivateTempFolder {
  public:
    TPrivateTempFolder() = default;
    ~TPrivateTempFolder() { Remove(); }
    TPrivateTempFolder(const TPrivateTempFolder&) = delete;
    TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;

    // Removes what dead runs left in base and makes this run's folder there; false (with the
    // reason in *error) when it could not be made.
    bool Create(const QString& base, QString* error = nullptr);
    // The folder with a trailing "/", or empty while there is none.
    QString Path() const { return FPath; }
    // Removes the folder and everything in it.
    void Remove();

    // Where the folder goes: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp (the first that is a
    // folder this user may write into).
    static QString DefaultBase();
    // Removes the folders that runs of this user which are no longer alive left in base; returns
    // how many went.
    static int RemoveLeftovers(const QString& base);

  private:
    QString FPath;
};
