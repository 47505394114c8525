#pragma once
// What the built-in server hands out besides its status: the feed of every podcasting show, the
// episodes those feeds list, and the shows' artwork. Nothing is found by joining a request's path
// to a folder: a request names an entry of this table or gets nothing, and even an entry is
// checked again when it is asked for (it must still be a regular file, and a feed or episode must
// still lie in the output folder once every symbolic link is followed).

#include <QHash>
#include <QString>

class TEngine;

struct TServedFile {
    QString FileName;
    QByteArray MimeType;
    bool InOutputFolder = true;  // feeds and episodes; artwork may be anywhere
};

class TServedFiles {
  public:
    // Built from the engine's lists of its last rescan.
    static TServedFiles FromEngine(const TEngine& engine);

    // The file behind a request's decoded path ("/Garden Hour.xml"), or none when the path names
    // nothing served or its file may not be served now.
    const TServedFile* Find(const QString& path) const;
    int Count() const { return static_cast<int>(FFiles.size()); }

  private:
    void Add(const QString& escapedName, const TServedFile& file);
    bool MayServe(const TServedFile& file) const;

    QString FOutputFolder;  // canonical, without a trailing "/"
    QHash<QString, TServedFile> FFiles;
};

// True when a decoded request path could never name a served file: a ".." or hidden segment (the
// partial-output folder is one), an empty segment, a backslash or a NUL.
bool IsSuspiciousPath(const QString& path);
