/*
 * Writes a short plain-text summary of an engine snapshot to status.txt in the engine's data
 * folder. It gives the state, whether transcoding is on, each running job with its percent, and
 * the queue. The file is replaced atomically, and only when the text differs from the last one
 * written successfully.
 */
#include "engine/u_status_file.h"

#include <QDir>
#include <QSaveFile>

#include "engine/iPodVideo.h"
#include "engine/u_engine_snapshot.h"

QString EngineStatusText(const TEngineSnapshot& snapshot) {
    QString text;
    text += "State: " + snapshot.StateText + "\n";
    text += QString("Transcoding: %1\n").arg(snapshot.TranscodingEnabled ? "on" : "off");
    for (const auto& job : snapshot.RunningJobs) {
        text += QString("Current video: %1 (%2%)\n").arg(job.Video).arg(job.ProgressPercent);
    }
    text += QString("Queue: %1 video(s)\n").arg(snapshot.Queue.size());
    for (const auto& video : snapshot.Queue) {
        text += "  " + video.Video + "\n";
    }
    return text;
}

QString StatusFileName(const TiPodVideoTranscodingManager& engine) {
    return engine.FDataFolder + "status.txt";
}

void UpdateStatusFile(const TiPodVideoTranscodingManager& engine, const TEngineSnapshot& snapshot) {
    // Static, so it is shared by every engine in the process. It is set only after a successful
    // commit, so a failed write is tried again on the next call even if the text is unchanged.
    static QString lastWritten;
    const QString text = EngineStatusText(snapshot);
    if (text == lastWritten) {
        return;
    }
    QDir().mkpath(engine.FDataFolder);
    QSaveFile file(StatusFileName(engine));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        if (file.commit()) {
            lastWritten = text;
        }
    }
}
