#pragma once
// Show, episode, description and type of a found file, from the richest source there is:
// a Media Center recording's own attributes (.dvr-ms), a SageTV sidecar (.mpg + .xml), or the
// file name.

#include <QString>

class TVideoSource;

struct TVideoMetadata {
    QString ShowName;
    QString EpisodeName;
    QString Description;
    int VideoType = 0;
};

// fileName is the bare name as found in source's folder.
TVideoMetadata ReadVideoMetadata(const QString& fileName, const TVideoSource& source);
// The same for a scan that has listed the folder already and knows whether fileName + ".xml"
// is in it, which spares a look-up per recording.
TVideoMetadata ReadVideoMetadata(const QString& fileName, const TVideoSource& source,
                                 bool sidecarListed);
// Whether a sidecar (fileName + ".xml") can give fileName's metadata: SageTV writes them beside
// its .mpg recordings only.
bool MayHaveSidecar(const QString& fileName);
// The n-th dash-separated part of a file name, n counted from 1.
QString ExtractNamePart(const QString& name, int n);
// Removes \ / : * ? " < > | - and control characters.
QString StripIllegalChars(const QString& text);
