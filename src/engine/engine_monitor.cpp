// Reading progress out of the preprocessor's and the encoder's output.
//
// The runner hands over its output in chunks of at most 1024 bytes, as the child writes it; each
// chunk is searched for the first occurrence of each key text. An encoder line that a chunk
// leaves unfinished, completed by the next, stands in for what that chunk lacks; a preprocessor's
// percentage is read from its chunk alone.

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "jobs/transcode_job.h"

namespace {

bool ToNumber(const QString& text, double* value) {
    bool ok = false;
    double number = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok) {
        number = QLocale::system().toDouble(text.trimmed(), &ok);
    }
    if (!ok || !std::isfinite(number)) {
        return false;
    }
    *value = number;
    return true;
}

// The encoded position: seconds ("41.23") as older encoders print it, or "HH:MM:SS.cc" as ffmpeg
// prints it today. "N/A" and the negative positions ffmpeg shows before the first frame are no
// position at all.
bool ParsePosition(const QString& text, double* seconds) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith('-')) {
        return false;
    }
    const QStringList parts = t.split(':');
    if (parts.size() > 3) {
        return false;
    }
    double total = 0;
    for (int i = 0; i < parts.size(); ++i) {
        double part = 0;
        const bool last = i == parts.size() - 1;
        if (parts[i].isEmpty() || !ToNumber(parts[i], &part) || part < 0 ||
            (!last && part != std::floor(part))) {
            return false;
        }
        total = total * 60 + part;
    }
    *seconds = total;
    return true;
}

// "Duration: 01:02:03.45, start: ..." -> 3723. "Duration: N/A" is no duration.
bool ParseDuration(const QString& text, qint64* seconds) {
    const qsizetype key = text.indexOf(QLatin1String("Duration"));
    if (key < 0) {
        return false;
    }
    const QString field = text.mid(key + 10, 8);
    // A field cut short ("00:00:0" of a line still being written) is no duration yet.
    if (field.size() < 8 || field[2] != ':' || field[5] != ':') {
        return false;
    }
    bool okH = false, okM = false, okS = false;
    const int h = field.mid(0, 2).toInt(&okH);
    const int m = field.mid(3, 2).toInt(&okM);
    const int s = field.mid(6, 2).toInt(&okS);
    if (!okH || !okM || !okS) {
        return false;
    }
    *seconds = h * 3600LL + m * 60LL + s;
    return true;
}

// What ffmpeg says when its command is wrong, whatever the input: an option or a codec or filter
// that does not exist.
const char* const RefusalTexts[] = {"Unrecognized option", "Error splitting the argument list",
                                    "Unknown encoder", "Unknown decoder", "No such filter"};

// The line of text that holds one of RefusalTexts, or empty.
QString RefusalLine(const QString& text) {
    for (const char* refusal : RefusalTexts) {
        const qsizetype at = text.indexOf(QLatin1String(refusal));
        if (at >= 0) {
            const qsizetype start = text.lastIndexOf('\n', at) + 1;
            qsizetype end = text.indexOf('\n', at);
            return text.mid(start, end < 0 ? -1 : end - start).trimmed();
        }
    }
    return QString();
}

// The text between the first "time=" and the first "bitrate=" of a progress line.
QString PositionText(const QString& text) {
    const qsizetype time = text.indexOf(QLatin1String("time="));
    const qsizetype bitrate = text.indexOf(QLatin1String("bitrate="));
    if (time < 0 || bitrate < time + 5) {
        return QString();
    }
    return text.mid(time + 5, bitrate - time - 5);
}

// Longer than any line ffmpeg prints.
constexpr qsizetype MaxUnfinishedLine = 4096;

// Where the text's first line ends (a line feed, or the carriage return of a progress line); -1
// when it does not end in the text.
qsizetype FirstLineEnd(const QString& text) {
    const qsizetype feed = text.indexOf('\n');
    const qsizetype ret = text.indexOf('\r');
    return feed < 0 ? ret : ret < 0 ? feed : std::min(feed, ret);
}

}  // namespace

void TEngine::ClearEncoderOutput(const TTranscodeJob& job) {
    if (FEvents.OnEncoderOutputCleared && &job == RunningJob()) {
        FEvents.OnEncoderOutputCleared();
    }
}

// The runner's on-data event: echoes the chunk to the "Encoder Output" page and lets the job read
// it. A chunk that arrives after its job has ended (an abort while the last output was read) is
// only echoed.
void TEngine::HandleEncoderOutput(TTranscodeJob& job) {
    const QString text = QString::fromLocal8Bit(job.Runner().m_output);
    job.Runner().m_output.clear();
    // The encoder output page follows the first running job.
    if (FEvents.OnEncoderOutput && (&job == RunningJob() || FJobs.Empty())) {
        FEvents.OnEncoderOutput(text);
    }
    JobRunner().ReadOutput(job, text);
    if (!job.HasEnded()) {
        job.ReadOutput(text, NowTick());
        FChanged = true;
    }
}

void TEngine::HandleEncoderError(TTranscodeJob& job) {
    if (FEvents.OnEncoderOutput && (&job == RunningJob() || FJobs.Empty())) {
        FEvents.OnEncoderOutput(QString::fromLocal8Bit(job.Runner().m_output));
    }
}

void TTranscodeJob::ReadOutput(const QString& text, qint64 nowTick) {
    // Whatever the child writes shows it is alive; only its silence counts for the watchdog.
    LastActivityTick = nowTick;
    KeepLines(text);
    if (FStage == TJobStage::Preprocessing && text.contains('%')) {
        double percent = 0;
        if (ToNumber(text.left(text.indexOf('%')), &percent) && std::fabs(percent) < 1e9) {
            Figures.Progress = static_cast<int>(RoundHalfEven(percent));
        }
    }
    if (FStage == TJobStage::DetectingCommercials) {
        if (const int percent = ComskipProgress(text); percent >= 0) {
            Figures.Progress = percent;
        }
    }
    if (FStage == TJobStage::Transcoding) {
        // The line the last chunk left unfinished, with as much of it as this chunk brings. What
        // the chunk holds itself comes first; this line only stands in for what it lacks.
        QString completed;
        if (!FUnfinishedLine.isEmpty()) {
            const qsizetype lineEnd = FirstLineEnd(text);
            completed = FUnfinishedLine + (lineEnd < 0 ? text : text.left(lineEnd));
        }
        const bool toldDuration = ParseDuration(text, &Figures.TotalSeconds) ||
                                  ParseDuration(completed, &Figures.TotalSeconds);
        // The finished video is checked against the input's length; a cut one is shorter by
        // the breaks, and its length is not known closely enough to check.
        if (toldDuration && OutputSeconds <= 0) {
            ExpectedSeconds = static_cast<double>(Figures.TotalSeconds);
        }
        if (OutputSeconds > 0) {
            Figures.TotalSeconds = OutputSeconds;
        }
        if (!UpdateProgress(text, nowTick)) {
            UpdateProgress(completed, nowTick);
        }
        const qsizetype lastEnd = std::max(text.lastIndexOf('\n'), text.lastIndexOf('\r'));
        FUnfinishedLine = lastEnd < 0 ? FUnfinishedLine + text : text.mid(lastEnd + 1);
        if (FUnfinishedLine.size() > MaxUnfinishedLine) {
            FUnfinishedLine.clear();  // not a line the encoder prints
        }
        if (CommandRefusal.isEmpty()) {
            CommandRefusal = RefusalLine(text);
        }
    }
}

// Each value needs the one before it; the first that cannot be worked out leaves the rest as the
// previous chunk or job left them. False when the text holds no progress line with a position.
bool TTranscodeJob::UpdateProgress(const QString& text, qint64 nowTick) {
    double position = 0;
    if (!text.contains(QLatin1String("frame=")) || !ParsePosition(PositionText(text), &position)) {
        return false;
    }
    Figures.SecondsDone = RoundHalfEven(position);
    if (Figures.TotalSeconds == 0) {
        return true;
    }
    const double fraction = static_cast<double>(Figures.SecondsDone) / Figures.TotalSeconds;
    const qint64 elapsedMs = nowTick - StageStartTick;
    if (elapsedMs <= 0 || !FVideo) {
        return true;
    }
    Figures.TranscodeRate = FVideo->SizeMB * fraction / (elapsedMs / 1000.0);
    Figures.Progress =
        static_cast<int>(RoundHalfEven(100.0 * Figures.SecondsDone / Figures.TotalSeconds));
    return true;
}
