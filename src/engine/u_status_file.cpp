#include "engine/u_status_file.h"

#include <QDir>
#include <QSaveFile>

#include "engine/iPodVideo.h"

QString EngineStatusText(const TiPodVideoTranscodingManager& engine) {
    QString text;
    text += "State: " + engine.StateText() + "\n";
    text += QString("Transcoding: %1\n").arg(engine.FTranscodingEnabled ? "on" : "off");
    if (!engine.VideoText().isEmpty()) {
        text += QString("Current video: %1 (%2%)\n").arg(engine.VideoText()).arg(engine.Progress());
    }
    const TVideoSource& queue = *engine.FQueue;
    text += QString("Queue: %1 video(s)\n").arg(queue.Count());
    for (int i = 0; i < queue.Count(); ++i) {
        text += "  " + queue.GetVideo(i)->GetDisplayName() + "\n";
    }
    return text;
}

QString StatusFileName(const TiPodVideoTranscodingManager& engine) {
    return engine.FDataFolder + "status.txt";
}

void UpdateStatusFile(const TiPodVideoTranscodingManager& engine) {
    static QString lastWritten;
    const QString text = EngineStatusText(engine);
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
