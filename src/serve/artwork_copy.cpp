#include "serve/artwork_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Far above any cover picture, far below what would weigh on memory.
constexpr qint64 MaxArtworkBytes = 16 * 1024 * 1024;

// The whole of a regular file, read without following a link; empty when it is not one.
QByteArray ReadRegularFile(const QString& fileName, qint64 limit) {
    const int descriptor =
        ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return {};
    }
    struct stat info {};
    QFile file;
    QByteArray bytes;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit &&
        file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        bytes = file.read(limit + 1);
        return bytes.size() > limit ? QByteArray() : bytes;
    }
    ::close(descriptor);
    return {};
}

// A picture a browser or podcast client shows as one; a drawing (SVG) can carry script and is
// left out.
QByteArray PictureType(const QByteArray& bytes) {
    const QString type = QMimeDatabase().mimeTypeForData(bytes).name();
    if (!type.startsWith("image/") || type.contains("svg")) {
        return {};
    }
    return type.toUtf8();
}

// The copy's name: the show's name hashed (it may hold anything), and the picture's own suffix.
QString CopyName(const QString& show, const QByteArray& type) {
    const QString suffix = QMimeDatabase().mimeTypeForName(type).preferredSuffix();
    return QCryptographicHash::hash(show.toUtf8(), QCryptographicHash::Sha1).toHex() + "." +
           (suffix.isEmpty() ? QStringLiteral("img") : suffix);
}

bool WriteCopy(const QString& fileName, const QByteArray& bytes) {
    if (ReadRegularFile(fileName, MaxArtworkBytes) == bytes) {
        return true;  // unchanged since the last rescan
    }
    QSaveFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

TArtworkCopy TArtworkCopies::Copy(const QString& show, const QString& source) {
    const QByteArray bytes = ReadRegularFile(source, MaxArtworkBytes);
    const QByteArray type = bytes.isEmpty() ? QByteArray() : PictureType(bytes);
    if (type.isEmpty() || FFolder.isEmpty() || !QDir().mkpath(FFolder)) {
        return {};
    }
    const QString name = CopyName(show, type);
    if (!WriteCopy(FFolder + "/" + name, bytes)) {
        return {};
    }
    FKept << name;
    return {FFolder + "/" + name, type, bytes.size()};
}

void TArtworkCopies::RemoveOthers() {
    // Only names this class makes: anything else in the folder is left alone.
    static const QRegularExpression ownName("^[0-9a-f]{40}\\.[a-z0-9]+$");
    if (FFolder.isEmpty()) {
        return;
    }
    QDir folder(FFolder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (ownName.match(name).hasMatch() && !FKept.contains(name)) {
            folder.remove(name);
        }
    }
}
