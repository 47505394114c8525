#pragma once
// Show, episode, description and type of a found file, from the richest source there is:
// a Media Center recording's own attributes (.dvr-ms), a SageTV sidecar (.mpg + .xml), a
// Kodi-style .nfo beside the recording, or the file name (in the program's own form or in the
// conventions of today's recorders, name_conventions.h).

#include <fcntl.h>

#include <QByteArray>
#include <QString>
#include <optional>

class TVideoSource;

// Names and descriptions longer than this are cut: they end up in file names, settings and
// feeds, and no real title comes near.
constexpr qsizetype MaxNameChars = 200;
constexpr qsizetype MaxDescriptionChars = 4000;

struct TVideoMetadata {
    QString ShowName;
    QString EpisodeName;
    QString Description;
    int VideoType = 0;
    int Year = 0;  // of the show or movie, where the name or sidecar gives one; else 0
};

enum class TSidecarKind { None, SageTV, Nfo };

// The sidecar a reader looks at for a recording: the bare name of a sidecar of that kind
// (SageTV: the recording's name + ".xml", beside .mpg recordings only; .nfo: the recording's
// name with ".nfo" in place of its extension), or "" where that kind does not apply.
QString SidecarName(const QString& fileName, TSidecarKind kind);

// A sidecar found beside a recording: its kind and where it is (Name in the folder DirFd, or a
// full path with DirFd AT_FDCWD), and its bytes where the finder has read them already.
struct TSidecarFile {
    TSidecarKind Kind = TSidecarKind::None;
    int DirFd = AT_FDCWD;
    QByteArray Name;
    std::optional<QByteArray> Content;
};

// fullPath is the recording, fileName its bare name, sidecar what a scan found beside it.
TVideoMetadata ReadVideoMetadata(const QString& fullPath, const QString& fileName, int sourceType,
                                 const TSidecarFile& sidecar);
// The same for a file in source's folder, looking for a sidecar itself.
TVideoMetadata ReadVideoMetadata(const QString& fileName, const TVideoSource& source);
// The n-th dash-separated part of a file name, n counted from 1.
QString ExtractNamePart(const QString& name, int n);
// Removes \ / : * ? " < > | - and control characters.
QString StripIllegalChars(const QString& text);
