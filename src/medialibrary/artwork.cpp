/*
 * Decides whether a chosen artwork can be stored as cover art, and reads stored artwork back.
 * PrepareArtwork sniffs the first 64 bytes with KindOf. It keeps JPEG and PNG as they are and
 * passes any other image type to ConvertToPng, which runs ffmpeg into a temporary name and renames
 * the result into place. ReadArtwork checks kind and size again on a prepared path before reading
 * it whole.
 */
#include "medialibrary/artwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>

namespace {

// Storable files are kept as they are, Other images are converted, and None is refused.
enum class TImageKind { Storable, Other, None };

// Enough of the file to tell its kind.
QByteArray FileHead(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
}

TImageKind KindOf(const QByteArray& head) {
    // These two signatures are the JPEG and PNG that ReadArtwork's message names, and only they
    // skip conversion.
    if (head.startsWith("\xFF\xD8\xFF") || head.startsWith("\x89PNG\r\n\x1A\n")) {
        return TImageKind::Storable;
    }
    const QString type = QMimeDatabase().mimeTypeForData(head).name();
    return type.startsWith("image/") ? TImageKind::Other : TImageKind::None;
}

QString Megabytes(qint64 bytes) {
    // Integer division rounds down: MaxArtworkBytes, 10485760, gives "10 MB", and 1.5 MB would
    // give "1 MB".
    return QString::number(bytes / (1024 * 1024)) + " MB";
}

// Converts an image of another kind to PNG; the result only appears once it is complete.
bool ConvertToPng(const QString& from, const QString& to, QString* error) {
    // The partial name still ends in .png so ffmpeg picks PNG from it, and a failed run never
    // leaves a broken file under the final name.
    const QString partial = to + ".part.png";
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-y", "-i", from, "-frames:v", "1", "-update", "1", partial});
    const bool ran = ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
                     ffmpeg.exitCode() == 0;
    // An exit code of 0 with an empty output still counts as a failure.
    if (!ran || QFileInfo(partial).size() == 0) {
        QFile::remove(partial);
        *error = "The image " + from + " could not be converted to PNG" +
                 (ffmpeg.error() == QProcess::FailedToStart ? ": ffmpeg can not be found" : "");
        return false;
    }
    // QFile::rename does not overwrite, so an earlier conversion for the same show is removed
    // first.
    QFile::remove(to);
    if (!QFile::rename(partial, to)) {
        QFile::remove(partial);
        *error = "Could not store the converted image as " + to;
        return false;
    }
    return true;
}

}  // namespace

QString PrepareArtwork(const QString& chosen, const QString& showName, const QString& folder,
                       QString* error) {
    if (chosen.isEmpty()) {
        return QString();
    }
    const QFileInfo info(chosen);
    if (!info.isFile()) {
        *error = "The artwork " + chosen + " is not a file";
        return QString();
    }
    const TImageKind kind = KindOf(FileHead(chosen));
    if (kind == TImageKind::None) {
        *error = "The artwork " + chosen + " is not an image";
        return QString();
    }
    if (kind == TImageKind::Storable) {
        if (info.size() > MaxArtworkBytes) {
            *error = "The artwork " + chosen + " is larger than " + Megabytes(MaxArtworkBytes);
            return QString();
        }
        return info.absoluteFilePath();
    }
    if (info.size() > MaxArtworkSourceBytes) {
        *error = "The artwork " + chosen + " is larger than " + Megabytes(MaxArtworkSourceBytes);
        return QString();
    }
    QDir().mkpath(folder);
    // A slash would make a subfolder, so "AC/DC" becomes "AC_DC.png"; each show has one converted
    // file, replaced on every conversion.
    const QString converted = QDir(folder).filePath(QString(showName).replace('/', '_') + ".png");
    if (!ConvertToPng(info.absoluteFilePath(), converted, error)) {
        return QString();
    }
    // Conversion can make a file larger, so the PNG is checked against the stored limit and
    // deleted when it is over it.
    if (QFileInfo(converted).size() > MaxArtworkBytes) {
        QFile::remove(converted);
        *error = "The artwork " + chosen + " is larger than " + Megabytes(MaxArtworkBytes) +
                 " even as a PNG";
        return QString();
    }
    return converted;
}

QByteArray ReadArtwork(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "Cannot read the artwork " + path;
        return {};
    }
    if (file.size() > MaxArtworkBytes) {
        *error = "The artwork " + path + " is larger than " + Megabytes(MaxArtworkBytes);
        return {};
    }
    // peek leaves the read position at the start, so readAll still returns the whole file.
    if (KindOf(file.peek(64)) != TImageKind::Storable) {
        *error = "The artwork " + path + " is neither a JPEG nor a PNG image";
        return {};
    }
    return file.readAll();
}
