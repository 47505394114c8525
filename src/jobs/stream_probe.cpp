#include "jobs/stream_probe.h"

#include <QProcess>

#include "process/child_process.h"

// ffprobe reads only the start of the recording: this takes a fraction of a second, which is why
// it runs here and not as a stage of its own.
bool ProbeStreams(const QString& file, TStreamProbe* probe, QString* why, int timeoutMs) {
    const QString program = TChildProcess::f_find_program("ffprobe");
    if (program.isEmpty()) {
        *why = "ffprobe can not be found";
        return false;
    }
    QProcess ffprobe;
    ffprobe.setProcessChannelMode(QProcess::SeparateChannels);
    // The first pictures are decoded too: only they tell whether closed captions ride in them.
    ffprobe.start(program, {"-v", "error", "-show_streams", "-show_frames", "-read_intervals",
                            "%+#60", "-show_entries", "frame=media_type:side_data=side_data_type",
                            "-of", "json", "--", file});
    if (!ffprobe.waitForFinished(timeoutMs)) {
        ffprobe.kill();
        ffprobe.waitForFinished(1000);
        *why = "ffprobe could not read it in time";
        return false;
    }
    if (ffprobe.exitStatus() != QProcess::NormalExit || ffprobe.exitCode() != 0 ||
        !ParseStreamProbe(ffprobe.readAllStandardOutput(), probe)) {
        *why = "ffprobe could not read its streams";
        return false;
    }
    return true;
}
