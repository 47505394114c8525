#pragma once
// The library the idle and step benchmarks run on: ten enabled sources of 1,000 recordings each
// (or of a tenth of the recordings asked for), every one of them already transcoded, so the
// library holds as many videos and nothing is queued.

#include <QDir>
#include <QString>
#include <cstdio>

#include "bench_engine.h"
#include "bench_files.h"
#include "recordings/video_source.h"
#include "settings/settings_store.h"

constexpr int SourceCount = 10;
constexpr int DefaultRecordings = 10000;

// Makes home the home folder (settings and data below it) and fills it with the library.
inline void PrepareLibrary(const QString& home, int recordings = DefaultRecordings) {
    const int FilesPerSource = recordings / SourceCount;
    UseBenchFolder(home);
    qputenv("HOME", home.toLocal8Bit());
    std::printf("preparing %d sources of %d recordings, all in the library...\n", SourceCount,
                FilesPerSource);
    std::fflush(stdout);
    const QString library = home + "/Videos/";
    QDir().mkpath(library);
    for (int s = 0; s < SourceCount; ++s) {
        TVideoSource source;
        source.Name = QString("Source%1").arg(s);
        source.Path = home + "/" + source.Name + "/";
        source.Mask = "*.mpg";
        source.Enabled = true;
        source.BuildEncodeCmd();
        source.Save();
        QDir().mkpath(source.Path);
        for (int f = 0; f < FilesPerSource; ++f) {
            const QString show = QString("Show%1").arg(s * 10 + f % 10);
            const QString episode = QString("Episode %1").arg(f);
            WriteBackdated(source.Path + show + "-" + episode + ".mpg", "x");
            WriteBackdated(library + show + "-" + episode + "{TV}.mp4", "x");
        }
    }
    WriteStrSetting("Options", "iPodVideoPath", library);
    SyncSettings();
}
