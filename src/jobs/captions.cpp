/*
 * Converts captions between SubRip text and TCaption lists, moves them to match a recording whose
 * commercial breaks are cut out, and builds the ffmpeg arguments that extract them and add them to
 * the encode. The read arguments produce an SRT file, which ParseSubRip turns into captions.
 * CutCaptions shifts those captions, WriteSubRip turns them back into text, and
 * AddCaptionArguments adds the file as one more encoder input. Times are plain seconds held as
 * doubles; only the SubRip text uses the hh:mm:ss,mmm form.
 */
#include "jobs/captions.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// "00:01:02,345" in seconds, or -1.
double ParseTime(const QString& text) {
    // Hours may have any number of digits, minutes and seconds exactly two, and the fraction one
    // to three digits after a comma or dot. Anything else, including trailing text, gives -1.
    static const QRegularExpression time(
        QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d)[,.](\\d{1,3})$"));
    const QRegularExpressionMatch m = time.match(text.trimmed());
    if (!m.hasMatch()) {
        return -1;
    }
    // The fraction is padded on the right, so "00:01:02,5" reads as 62.5 seconds rather than
    // 62.005.
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt() +
           m.captured(4).leftJustified(3, '0').toInt() / 1000.0;
}

QString TimeText(double seconds) {
    // Rounded to whole milliseconds and clamped at zero: 3725.5 s becomes 3725500 ms and prints as
    // "01:02:05,500". Hours are padded to two digits but are not limited to them.
    const qint64 ms = std::max<qint64>(0, qRound64(seconds * 1000));
    return QString("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QChar('0'))
        .arg(ms / 60000 % 60, 2, 10, QChar('0'))
        .arg(ms / 1000 % 60, 2, 10, QChar('0'))
        .arg(ms % 1000, 3, 10, QChar('0'));
}

QString WithoutMarkup(const QString& text) {
    // Removes tags in angle brackets and brace blocks that start with a backslash, such as {\an7}.
    // A line that held only markup ends up empty, and the caller drops it.
    static const QRegularExpression markup(QStringLiteral("<[^>]*>|\\{\\\\[^}]*\\}"));
    QString plain = text;
    return plain.remove(markup).trimmed();
}

// Where a moment of the recording falls once the breaks are cut out; a moment inside a break
// falls where the break was.
double CutTime(double t, const TBreakList& breaks) {
    double removed = 0;
    // Relies on breaks sorted by start and not overlapping. With breaks [10,20] and [30,40], t=35
    // lies in the second break and maps to 30-10=20, while t=50 maps to 50-20=30.
    for (const TCommercialBreak& b : breaks.Breaks) {
        if (t >= b.End) {
            removed += b.End - b.Start;
        } else if (t > b.Start) {
            return b.Start - removed;
        }
    }
    return t - removed;
}

}  // namespace

std::vector<TCaption> ParseSubRip(const QString& text) {
    std::vector<TCaption> captions;
    static const QRegularExpression blocks(QStringLiteral("\\n\\s*\\n"));
    QString normalised = text;
    // CRLF and lone CR line ends become plain newlines first, so the blank lines between cues are
    // found whatever line ends the file used.
    normalised.replace("\r\n", "\n").replace('\r', '\n');
    for (const QString& block : normalised.split(blocks, Qt::SkipEmptyParts)) {
        QStringList lines = block.trimmed().split('\n');
        // The cue's number is optional; its times are the line with the arrow.
        while (!lines.isEmpty() && !lines.first().contains("-->")) {
            lines.removeFirst();
        }
        if (lines.isEmpty()) {
            continue;
        }
        const QStringList times = lines.takeFirst().split("-->");
        const double start = ParseTime(times.value(0));
        // Only the first word after the arrow is the end time; any position coordinates that
        // follow it are ignored.
        const double end = ParseTime(times.value(1).section(' ', 0, 0, QString::SectionSkipEmpty));
        QStringList textLines;
        for (const QString& line : lines) {
            if (const QString plain = WithoutMarkup(line); !plain.isEmpty()) {
                textLines << plain;
            }
        }
        // A cue is dropped when either time fails to parse, when its end is not after its start,
        // or when no text is left once the markup is removed.
        if (start >= 0 && end > start && !textLines.isEmpty()) {
            captions.push_back({start, end, textLines.join('\n')});
        }
    }
    return captions;
}

QString WriteSubRip(const std::vector<TCaption>& captions) {
    QString text;
    // Cues are renumbered from 1 in list order, and each ends with a blank line, which is what
    // ParseSubRip splits on.
    int number = 0;
    for (const TCaption& c : captions) {
        text += QString("%1\n%2 --> %3\n%4\n\n")
                    .arg(++number)
                    .arg(TimeText(c.Start), TimeText(c.End), c.Text);
    }
    return text;
}

std::vector<TCaption> CutCaptions(const std::vector<TCaption>& captions, const TBreakList& breaks) {
    std::vector<TCaption> cut;
    for (const TCaption& c : captions) {
        const TCaption moved{CutTime(c.Start, breaks), CutTime(c.End, breaks), c.Text};
        // What is left of a caption inside a break is too short to read.
        if (moved.End - moved.Start >= 0.1) {
            cut.push_back(moved);
        }
    }
    return cut;
}

QString FilterGraphEscaped(const QString& value) {
    // Two levels: the movie source's option value, then the filter graph around it.
    QString option;
    // The first pass escapes backslash, quote and colon for the option value. The second escapes
    // the graph's special characters, including the backslashes just added, so "a:b" becomes
    // "a\:b" and then "a\\:b".
    for (const QChar c : value) {
        if (c == '\\' || c == '\'' || c == ':') {
            option += '\\';
        }
        option += c;
    }
    QString graph;
    for (const QChar c : option) {
        if (QStringLiteral("\\'[],;").contains(c)) {
            graph += '\\';
        }
        graph += c;
    }
    return graph;
}

QStringList CaptionReadArguments(const TStreamProbe& probe, const QString& recording,
                                 const QString& srtFile) {
    if (probe.TextSubtitle >= 0) {
        return {
            "-y",   "-nostdin", "-i", recording, "-map", QString("0:s:%1").arg(probe.TextSubtitle),
            "-c:s", "srt",      "-f", "srt",     srtFile};
    }
    if (probe.HasClosedCaptions) {
        // The movie source decodes the picture and hands its closed captions on as a stream of
        // their own, the second of its outputs.
        return {"-y",    "-nostdin", "-f",
                "lavfi", "-i",       "movie=" + FilterGraphEscaped(recording) + "[out0+subcc]",
                "-map",  "0:1",      "-c:s",
                "srt",   "-f",       "srt",
                srtFile};
    }
    return {};
}

QString CaptionLanguage(const TStreamProbe& probe) {
    // The subtitle stream's language is used only when that stream is the one being read; closed
    // captions fall back to the audio language.
    if (probe.TextSubtitle >= 0 && !probe.SubtitleLanguage.isEmpty()) {
        return probe.SubtitleLanguage;
    }
    return probe.AudioLanguage.isEmpty() ? QStringLiteral("und") : probe.AudioLanguage;
}

void AddCaptionArguments(QStringList* arguments, const QString& srtFile, const QString& language) {
    int lastInput = -1;
    // Finds the value of the last "-i", so the captions go in after every existing input and take
    // the next input number. With no "-i" at all, the captions are inserted at the front as input
    // 0.
    for (int i = 0; i + 1 < arguments->size(); ++i) {
        if ((*arguments)[i] == "-i") {
            lastInput = i + 1;
        }
    }
    const qsizetype inputNumber = arguments->count("-i");
    const bool picksStreams = arguments->contains("-map");
    arguments->insert(lastInput + 1, srtFile);
    arguments->insert(lastInput + 1, "-i");
    QStringList output;
    // Once any -map is present, ffmpeg stops choosing streams by itself, so a command without maps
    // gets its first video and audio mapped. The "?" keeps a missing stream from failing the
    // encode.
    if (!picksStreams) {
        output << "-map"
               << "0:v:0?"
               << "-map"
               << "0:a:0?";
    }
    // Example: ["-i","in.ts","out.mp4"] with language "eng" becomes
    // ["-i","in.ts","-i","c.srt","-map","0:v:0?","-map","0:a:0?","-map","1:s:0","-c:s","mov_text","-metadata:s:s:0","language=eng","out.mp4"].
    output << "-map" << QString("%1:s:0").arg(inputNumber) << "-c:s"
           << "mov_text"
           << "-metadata:s:s:0"
           << "language=" + language;
    // Taken after the inputs were inserted, so the output options land just before the output
    // file, which must be the last word.
    const qsizetype outputAt = arguments->size() - 1;
    for (qsizetype i = 0; i < output.size(); ++i) {
        arguments->insert(outputAt + i, output[i]);
    }
}
