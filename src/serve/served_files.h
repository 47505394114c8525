#pragma once
// What the built-in server hands out besides its status: the feed of every podcasting show, the
// episodes those feeds list, and the shows' artwork. Nothing is found by joining a request's path
// to a folder: a request names an entry of this table or gets nothing. The table is built in the
// engine's thread and only read afterwards, by the server's thread.
//
// An entry is opened once when it is asked for, without following a link in its name, and checked
// through the open descriptor (a regular file; an artwork copy of the size it was made with): a
// file swapped for a link, or anything else, between the check and the read is never handed out.

#include <sys/types.h>

#include <QHash>
#include <QString>

class TEngine;

struct TServedFile {
    QString FileName;
    QByteArray MimeType;
    qint64 Size = -1;  // the size the file must have (the artwork copies); -1 for any
};

// A served file, open for reading and checked; the descriptor is the caller's to close.
struct TOpenFile {
    int Descriptor = -1;
    qint64 Size = 0;
    qint64 ModifiedMs = 0;  // since the epoch
};

class TServedFiles {
  public:
    // Built from the engine's lists of its last rescan. The artwork is served from checked copies
    // this makes in artworkFolder (see artwork_copy.h).
    static TServedFiles FromEngine(const TEngine& engine, const QString& artworkFolder);

    // The entry behind a request's decoded path ("/Garden Hour.xml"), or none.
    const TServedFile* Find(const QString& path) const;
    int Count() const { return static_cast<int>(FFiles.size()); }

  private:
    void Add(const QString& escapedName, const TServedFile& file);

    QHash<QString, TServedFile> FFiles;
};

// Opens file as the table describes it; false when it is gone, a link, not a regular file or not
// of its size.
bool OpenServedFile(const TServedFile& file, TOpenFile* open);

// True when a decoded request path could never name a served file: a ".." or hidden segment (the
// partial-output folder is one), an empty segment, a backslash or a NUL.
bool IsSuspiciousPath(const QString& path);
