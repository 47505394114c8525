/*
 * Turns comskip's results for a recording into a tidy list of commercial breaks, then into ffmpeg
 * arguments for the encoder. Those arguments either add chapters marking show and commercial
 * parts, or add filters that cut the breaks out. ComskipSettingsFile and ComskipArguments start
 * comskip, ComskipProgress reads percentages from its output, and ReadBreakList parses the EDL and
 * frame-count list it leaves in the output folder. The encoder command is edited around the %IF%
 * input that EncoderInputIndex finds. Break times are seconds, kept sorted, merged and clamped to
 * the recording's length.
 */
#include "jobs/commercials.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

namespace {

const QString SettingsName = QStringLiteral("clipwagon/comskip.ini");

// A missing or unreadable file yields an empty string. An empty list then fails ParseLength, while
// an empty EDL reads as having no breaks.
QString ReadText(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Seconds as ffmpeg's expressions and ffmetadata take them: a fixed point, whatever the locale.
QString Seconds(double seconds) {
    // Always three decimals with a dot, so 100 gives "100.000".
    return QString::number(seconds, 'f', 3);
}

// Sorted, inside [0, length], and merged where they overlap or touch.
std::vector<TCommercialBreak> Tidy(std::vector<TCommercialBreak> breaks, double length) {
    // Example with length 600: [-5,30], [20,50], [590,700] and [50,60] become [0,60] and
    // [590,600]. The touching [50,60] merges because its start equals the previous end.
    for (TCommercialBreak& b : breaks) {
        b.Start = std::clamp(b.Start, 0.0, length);
        b.End = std::clamp(b.End, 0.0, length);
    }
    // Breaks that lie wholly outside the recording clamp to zero length and are removed here, as
    // are any whose end does not pass their start.
    std::erase_if(breaks, [](const TCommercialBreak& b) { return b.End <= b.Start; });
    std::sort(
        breaks.begin(), breaks.end(),
        [](const TCommercialBreak& a, const TCommercialBreak& b) { return a.Start < b.Start; });
    std::vector<TCommercialBreak> merged;
    for (const TCommercialBreak& b : breaks) {
        if (!merged.empty() && b.Start <= merged.back().End) {
            merged.back().End = std::max(merged.back().End, b.End);
        } else {
            merged.push_back(b);
        }
    }
    return merged;
}

// The recording's length from the first line of comskip's own list:
// "FILE PROCESSING COMPLETE   6873 FRAMES AT  2500" (the frame rate in hundredths).
bool ParseLength(const QString& listText, double* length) {
    static const QRegularExpression header(
        QStringLiteral("^FILE PROCESSING COMPLETE\\s+(\\d+)\\s+FRAMES AT\\s+(\\d+)"));
    const QRegularExpressionMatch match = header.match(listText);
    if (!match.hasMatch()) {
        return false;
    }
    // Example: 6873 frames at 2500 means 25 frames per second, so the length is 274.92 seconds. A
    // zero frame count or rate is refused.
    const double frames = match.captured(1).toDouble();
    const double rate = match.captured(2).toDouble() / 100;
    if (frames <= 0 || rate <= 0) {
        return false;
    }
    *length = frames / rate;
    return true;
}

// An EDL line is "start end [action]" in seconds.
bool ParseEdl(const QString& edlText, std::vector<TCommercialBreak>* breaks, QString* why) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList lines = edlText.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].trimmed().split(blanks, Qt::SkipEmptyParts);
        if (fields.isEmpty()) {
            continue;
        }
        bool startOk = false, endOk = false;
        const TCommercialBreak b{fields.value(0).toDouble(&startOk),
                                 fields.value(1).toDouble(&endOk)};
        // A line with one field fails because the missing end does not convert, and more than
        // three fields fail too. The reported line number counts from one.
        if (!startOk || !endOk || fields.size() > 3) {
            *why = QString("line %1 of the EDL is not \"start end\"").arg(i + 1);
            return false;
        }
        breaks->push_back(b);
    }
    return true;
}

// The value of the first filter option among names after the input, or -1.
int FindOption(const QStringList& arguments, int from, const QStringList& names) {
    // Returns the index of the option name, whose value is the next word; the bound skips a name
    // in last place that has no value.
    for (int i = from; i + 1 < arguments.size(); ++i) {
        if (names.contains(arguments[i])) {
            return i;
        }
    }
    return -1;
}

// Puts chain in front of the stream's own filters, or adds them after the input.
void AddFilters(QStringList* arguments, int inputIndex, const QStringList& optionNames,
                const QString& chain) {
    const int option = FindOption(*arguments, inputIndex + 1, optionNames);
    // An existing filter option keeps its own filters, which run after the chain: "-vf
    // scale=640:-1" becomes "-vf <chain>,scale=640:-1". Otherwise the first name and the chain go
    // straight after the input's value, inserted in reverse so the name comes first.
    if (option >= 0) {
        (*arguments)[option + 1] = chain + ',' + (*arguments)[option + 1];
    } else {
        arguments->insert(inputIndex + 1, chain);
        arguments->insert(inputIndex + 1, optionNames.first());
    }
}

}  // namespace

double TBreakList::BreakSeconds() const {
    double seconds = 0;
    for (const TCommercialBreak& b : Breaks) {
        seconds += b.End - b.Start;
    }
    return seconds;
}

double TBreakList::BreakShare() const {
    // A recording of zero or unknown length counts as all breaks.
    return Length > 0 ? BreakSeconds() / Length : 1.0;
}

QString ComskipSettingsFile() {
    // Looks first beside the running executable, in share/ or ../share/ next to its folder, then
    // in the standard data folders. QStandardPaths::locate returns an empty string when nothing
    // matches.
    const QString ownFolder = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
    for (const QString& folder : {ownFolder + "/share/", ownFolder + "/../share/"}) {
        const QString candidate = QDir::cleanPath(folder + SettingsName);
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, SettingsName);
}

QStringList ComskipArguments(const QString& settingsFile, const QString& outputFolder,
                             const QString& recording) {
    return {"--ini=" + settingsFile, "--output=" + outputFolder,
            "--output-filename=" + ComskipOutputName, recording};
}

int ComskipProgress(const QString& chunk) {
    // One chunk may hold several percentages, and the last is the newest, so "12% 13%" gives 13; a
    // chunk with none gives -1.
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    int progress = -1;
    for (auto it = percent.globalMatch(chunk); it.hasNext();) {
        progress = it.next().captured(1).toInt();
    }
    return progress;
}

bool ParseBreakList(const QString& edlText, const QString& listText, TBreakList* list,
                    QString* why) {
    TBreakList read;
    // The length is read first because Tidy clamps the breaks to it. Results go into a local list,
    // so *list is left untouched on any failure.
    if (!ParseLength(listText, &read.Length)) {
        *why = "comskip's list does not give the recording's length";
        return false;
    }
    if (!ParseEdl(edlText, &read.Breaks, why)) {
        return false;
    }
    read.Breaks = Tidy(std::move(read.Breaks), read.Length);
    *list = std::move(read);
    return true;
}

bool ReadBreakList(const QString& folder, TBreakList* list, QString* why) {
    const QString base = QDir(folder).filePath(ComskipOutputName);
    // Both files must exist. The EDL is checked first, so the reason names the first file that is
    // missing.
    for (const QString& name : {base + ".edl", base + ".txt"}) {
        if (!QFileInfo::exists(name)) {
            *why = "comskip wrote no " + QFileInfo(name).fileName();
            return false;
        }
    }
    return ParseBreakList(ReadText(base + ".edl"), ReadText(base + ".txt"), list, why);
}

QString ChapterMetadata(const TBreakList& list) {
    QString text = ";FFMETADATA1\n";
    // Parts shorter than a millisecond are skipped, so a break at the very start or end adds no
    // empty Show chapter. Example with length 600 and a break [100,160]: Show 0 to 100000,
    // Commercial 100000 to 160000, Show 160000 to 600000, in milliseconds.
    auto chapter = [&text](double start, double end, const char* title) {
        if (end - start < 0.001) {
            return;
        }
        text += QString("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                    .arg(qRound64(start * 1000))
                    .arg(qRound64(end * 1000))
                    .arg(title);
    };
    double position = 0;
    for (const TCommercialBreak& b : list.Breaks) {
        chapter(position, b.Start, "Show");
        chapter(b.Start, b.End, "Commercial");
        position = b.End;
    }
    chapter(position, list.Length, "Show");
    return text;
}

int EncoderInputIndex(const QStringList& commandWords) {
    // Starts at 1 so the word before can be checked. It returns the index of the input value
    // holding %IF%, which AddChapterArguments and AddCutArguments take as inputIndex.
    for (int i = 1; i < commandWords.size(); ++i) {
        if (commandWords[i - 1] == "-i" && commandWords[i].contains("%IF%")) {
            return i;
        }
    }
    return -1;
}

bool AddChapterArguments(QStringList* arguments, int inputIndex, const QString& metadataFile,
                         QString* why) {
    if (inputIndex < 1 || inputIndex >= arguments->size()) {
        *why = "the encoder command has no \"-i %IF%\"";
        return false;
    }
    // The chapters come from an input of their own, numbered after those before it.
    const qsizetype inputNumber = arguments->mid(0, inputIndex).count("-i");
    const QStringList extra = {"-f",         "ffmetadata",    "-i",
                               metadataFile, "-map_chapters", QString::number(inputNumber)};
    *arguments = arguments->mid(0, inputIndex + 1) + extra + arguments->mid(inputIndex + 1);
    return true;
}

bool AddCutArguments(QStringList* arguments, int inputIndex, const TBreakList& list, QString* why) {
    if (inputIndex < 1 || inputIndex >= arguments->size()) {
        *why = "the encoder command has no \"-i %IF%\"";
        return false;
    }
    // The whole command is searched, and this check comes before the empty case, so such a command
    // is refused even when there is nothing to cut.
    if (FindOption(*arguments, 1, {"-filter_complex", "-lavfi", "-filter"}) >= 0) {
        *why = "the encoder command's own filters leave no place for the cut";
        return false;
    }
    if (list.Breaks.empty()) {
        return true;
    }
    // Frames inside a break are dropped, and every later frame moves back by the breaks before
    // it. Video and audio are cut by their own time stamps, so they stay in step.
    QStringList inBreak, before;
    // Example with one break [100,160]: select='not(between(t,100.000,160.000))' drops its frames,
    // and setpts='PTS-(60.000*gte(T,160.000))/TB' moves a frame at 200 s back to 140 s.
    for (const TCommercialBreak& b : list.Breaks) {
        inBreak << QString("between(t,%1,%2)").arg(Seconds(b.Start), Seconds(b.End));
        before << QString("%1*gte(T,%2)").arg(Seconds(b.End - b.Start), Seconds(b.End));
    }
    const QString select = "select='not(" + inBreak.join('+') + ")'";
    const QString setpts = "setpts='PTS-(" + before.join('+') + ")/TB'";
    AddFilters(arguments, inputIndex, {"-vf", "-filter:v", "-filter:v:0"}, select + ',' + setpts);
    // The audio chain is the same text with aselect and asetpts, made by putting "a" in front of
    // each filter.
    AddFilters(arguments, inputIndex, {"-af", "-filter:a", "-filter:a:0"},
               'a' + select + ",a" + setpts);
    return true;
}
