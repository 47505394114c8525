#pragma once
// One video file known to the program: a recording in a user source, an MP4 in the output
// folder, or an entry of the transcoding queue.

#include <QString>
#include <QStringList>

#include "recordings/datetime.h"
#include "recordings/encoding_params.h"

extern const QStringList VideoTypeNames;  // "TV show", "Movie", "Music Video", "Home Movie", "Other"
extern const QStringList VideoTypeTags;   // "{TV}", "{MO}", "{MV}", "{HV}", "{OT}"

// The type name of an index, or "Unknown" outside 0..4.
QString VideoTypeName(int videoType);

// Bytes per size unit: sizes are held in units of 1032 x 1032 bytes.
constexpr double BytesPerSizeUnit = 1065024.0;

enum TVideoKind { vkSource = 0, vkLibrary = 1, vkQueue = 2 };

class TVideo {
public:
    TVideo(const QString& fileName, const QString& showName, const QString& episodeName,
           const QString& description, int videoType, int kind, double sizeMB, TDateTime created,
           TDateTime modified, const TEncodingParams& params);

    bool IsMP4() const;
    QString GetOutputFileName() const;
    QString GetDisplayName() const;
    // Whether the file was finished (see file_readiness.h) when the scan that found it looked.
    // Scans list only finished recordings; the video list shows this verdict without probing the
    // file again.
    bool IsReady() const { return Ready; }
    QString GetBaseFileName() const;

    QString FileName;
    QString ShowName;
    QString EpisodeName;
    QString Description;
    double SizeMB = 0;
    TDateTime Created = 0;
    TDateTime Modified = 0;
    int VideoType = 0;
    int Year = 0;  // of the show or movie, from the recording's name or sidecar; 0 when unknown
    TEncodingParams Params;
    int Kind = vkSource;
    bool Preprocessed = false;
    // An output-folder video that Clipwagon published (the engine's publish record says so); only
    // these are episodes that quotas count and trimming, Delete and the feeds may touch.
    bool Published = false;
    bool Ready = true;
};

// Output names stay this short in UTF-8 bytes, so that a folder's name limit of 255 bytes leaves
// room for " (NN)" when the name is taken.
constexpr qsizetype MaxOutputNameBytes = 247;
// show + "-" + episode + ending (episode + ending without the show), shortened to
// MaxOutputNameBytes where it is longer: the type marker and extension in ending stay whole, and
// a digest of the whole name keeps shortened names apart.
QString FitOutputName(const QString& show, const QString& episode, const QString& ending,
                      bool withShow);

// Sort comparison, newest first: -1 when a is later than b, 1 when earlier, 0 when equal.
int CompareVideosByCreated(const TVideo& a, const TVideo& b);
// Percent-encodes (as UTF-8) every character of a URL path but letters, digits, "-", ".", "_",
// "~" and "/": " " -> "%20", "{" -> "%7B", "%" -> "%25", "#" -> "%23". In a whole address the
// scheme and server part are left as they are.
QString EscapeURL(const QString& text);
