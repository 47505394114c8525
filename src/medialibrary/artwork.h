#pragma once
// A show's artwork: what an MP4 file can carry as cover art (JPEG or PNG, of a sensible size),
// checked from the file's first bytes and its size before anything is read, and other image kinds
// converted once, when the user chooses them.

#include <QByteArray>
#include <QString>

// Cover art larger than this is refused: it is read and written into every episode.
constexpr qint64 MaxArtworkBytes = 10 * 1024 * 1024;
// An image of another kind may be this large; it is read once, to be converted.
constexpr qint64 MaxArtworkSourceBytes = 100 * 1024 * 1024;

// Makes the image the user chose for showName storable and returns the file to store: a JPEG or
// PNG as it is, another image kind converted to PNG (with ffmpeg) into folder, named after the
// show. Empty, with *error saying why in words for the user, when the file is missing, is no image,
// is too large or cannot be converted. An empty choice (no artwork) gives an empty path and no
// error.
QString PrepareArtwork(const QString& chosen, const QString& showName, const QString& folder,
                       QString* error);

// The bytes of a stored artwork file for tagging; empty, with *error set, when it is not a JPEG or
// PNG within MaxArtworkBytes. Kind and size are checked before the file is read.
QByteArray ReadArtwork(const QString& path, QString* error);
