/*
 * Blocks until one ffmpeg run has ended, and reports success only when that run exits with code
 * zero.
 */
#pragma once
// The recording the benchmarks transcode: a broadcast-like MPEG-2 file made with ffmpeg.

#include <QProcess>
#include <QString>

inline bool MakeRecording(const QString& path, int seconds) {
    const QString duration = QString::number(seconds);
    QProcess ffmpeg;
    // Both generated inputs last the same number of seconds, and -shortest ends the file with
    // whichever stream stops first; -y overwrites a file already at path.
    ffmpeg.start("ffmpeg", {"-v",
                            "error",
                            "-y",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc2=duration=" + duration + ":size=720x480:rate=30000/1001",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=duration=" + duration,
                            "-c:v",
                            "mpeg2video",
                            "-b:v",
                            "6M",
                            "-pix_fmt",
                            "yuv420p",
                            "-c:a",
                            "mp2",
                            "-shortest",
                            path});
    // Waits with no time limit; if ffmpeg never started, waitForFinished returns false, so the
    // exit code is not consulted.
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}
