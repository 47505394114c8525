// Publishing a finished file: flushing, renaming without replacing, reading an MP4 back.

#include "publish/publish_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <taglib/mp4file.h>

namespace {

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A box of an MP4 file: where its content starts and ends.
struct TBox {
    QByteArray Type;
    qint64 ContentStart = 0;
    qint64 End = 0;
};

// Reads the box header at offset within [offset, limit); false when there is none that fits.
bool ReadBox(QFile& file, qint64 offset, qint64 limit, TBox* box) {
    if (limit - offset < 8 || !file.seek(offset)) {
        return false;
    }
    const QByteArray header = file.read(16);
    if (header.size() < 8) {
        return false;
    }
    quint64 size = qFromBigEndian<quint32>(header.constData());
    qint64 headerSize = 8;
    if (size == 1) {
        if (header.size() < 16) {
            return false;
        }
        size = qFromBigEndian<quint64>(header.constData() + 8);
        headerSize = 16;
    } else if (size == 0) {
        size = static_cast<quint64>(limit - offset);  // to the end of the file
    }
    if (size < static_cast<quint64>(headerSize) || size > static_cast<quint64>(limit - offset)) {
        return false;
    }
    box->Type = header.mid(4, 4);
    box->ContentStart = offset + headerSize;
    box->End = offset + static_cast<qint64>(size);
    return true;
}

// The movie header's duration in seconds, or a negative value when it cannot be read.
double MovieSeconds(QFile& file, const TBox& moov) {
    for (qint64 at = moov.ContentStart; at < moov.End;) {
        TBox box;
        if (!ReadBox(file, at, moov.End, &box)) {
            return -1;
        }
        if (box.Type == "mvhd") {
            file.seek(box.ContentStart);
            const QByteArray data = file.read(32);
            const bool wide = !data.isEmpty() && data[0] == 1;
            if (data.size() < (wide ? 32 : 20)) {
                return -1;
            }
            const char* p = data.constData() + 4 + (wide ? 16 : 8);
            const quint32 timescale = qFromBigEndian<quint32>(p);
            const quint64 duration = wide ? qFromBigEndian<quint64>(p + 4) : qFromBigEndian<quint32>(p + 4);
            return timescale == 0 ? -1 : static_cast<double>(duration) / timescale;
        }
        at = box.End;
    }
    return -1;
}

}  // namespace

bool SyncToDisk(const QString& path, QString* error) {
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrnoText(errno);
        return false;
    }
    const bool synced = fsync(fd) == 0;
    const int syncError = errno;
    close(fd);
    if (!synced) {
        *error = ErrnoText(syncError);
    }
    return synced;
}

bool RenameWithoutReplacing(const QString& from, const QString& to, bool* taken, QString* error) {
    *taken = false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    int failure = errno;
    if (failure == EINVAL || failure == ENOSYS) {
        // A file system without the no-replace rename: a hard link is refused just the same when
        // the name is taken.
        if (link(source.constData(), target.constData()) == 0) {
            unlink(source.constData());
            return true;
        }
        failure = errno;
        if (failure == EPERM || failure == EOPNOTSUPP) {
            // Nor links (FAT, some network shares): look first. Only another program creating
            // the very same name in between could still be replaced.
            if (QFileInfo::exists(to)) {
                failure = EEXIST;
            } else if (std::rename(source.constData(), target.constData()) == 0) {
                return true;
            } else {
                failure = errno;
            }
        }
    }
    *taken = failure == EEXIST;
    *error = ErrnoText(failure);
    return false;
}

QString FreeFileName(const QString& path) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        return path;
    }
    const QFileInfo info(path);
    const QString folder = info.path() + '/';
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = folder + stem + QString(" (%1)").arg(n) + suffix;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) {
            return candidate;
        }
    }
}

TMp4Check CheckMp4(const QString& path) {
    TMp4Check check;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        check.Problem = "it can not be read: " + file.errorString();
        return check;
    }
    // Every top-level box must lie within the file, and the movie header must be there.
    bool hasMedia = false;
    double seconds = -1;
    for (qint64 at = 0; at < file.size();) {
        TBox box;
        if (!ReadBox(file, at, file.size(), &box)) {
            check.Problem = QString("its contents end early (at byte %1)").arg(at);
            return check;
        }
        if (box.Type == "moov") {
            seconds = MovieSeconds(file, box);
        } else if (box.Type == "mdat") {
            hasMedia = true;
        }
        at = box.End;
    }
    if (!hasMedia || seconds < 0) {
        check.Problem = "it is not a complete MP4 file";
        return check;
    }
    TagLib::MP4::File tagged(QFile::encodeName(path).constData(), false);
    if (!tagged.isValid()) {
        check.Problem = "its index can not be read";
        return check;
    }
    check.Complete = true;
    check.Seconds = seconds;
    return check;
}

bool DurationMatches(double seconds, double expectedSeconds) {
    if (expectedSeconds <= 0) {
        return true;
    }
    return std::fabs(seconds - expectedSeconds) <= std::max(0.03 * expectedSeconds, 1.5);
}
