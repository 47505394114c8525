#pragma once
// A recording with a commercial break, made with ffmpeg as broadcasts are made: a show part, a
// break of four commercials, the rest of the show, each set apart by half a second of black and
// silence. The show carries a station logo in its corner, red in the first part and blue in the
// second, so a frame tells which part it comes from; the commercials carry none. Small and low in
// frame size, made once per build (CachedTestFile).
//
// And what the tests read back from an MP4 with ffprobe and ffmpeg.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace commercials_test {

constexpr double ShowPart = 75;  // each of the two show parts, seconds
constexpr double Ad = 30;        // each commercial
constexpr int Ads = 4;
constexpr double Separator = 0.5;
// The break runs from the middle of the separator before the first commercial to the middle of
// the one after the last.
constexpr double BreakStart = ShowPart + Separator / 2;
constexpr double BreakEnd = ShowPart + Ads * (Separator + Ad) + Separator / 2;
constexpr double Length = 2 * ShowPart + Ads * Ad + (Ads + 1) * Separator;
constexpr double ShowLength = 2 * ShowPart;

// Builds one ffmpeg call that joins lavfi parts of video and audio.
class TRecordingRecipe {
  public:
    // source is a lavfi video source with its options ("color=c=black"), filters what follows it.
    void Add(const QString& source, const QString& filters, const QString& audio, double seconds) {
        const QString t = QString::number(seconds);
        const QString video = source + (source.contains('=') ? ":" : "=") + "s=160x120:r=25" +
                              (filters.isEmpty() ? QString() : "," + filters);
        FInputs << "-f"
                << "lavfi"
                << "-t" << t << "-i" << video << "-f"
                << "lavfi"
                << "-t" << t << "-i" << audio + ":r=22050";
        FJoin += QString("[%1:v][%2:a]").arg(2 * FParts).arg(2 * FParts + 1);
        ++FParts;
    }
    void AddShow(const char* logoColour, double seconds, int tone) {
        Add("testsrc2", QString("drawbox=x=0:y=0:w=40:h=40:t=fill:color=") + logoColour,
            QString("sine=f=%1").arg(tone), seconds);
    }
    void AddSeparator() { Add("color=c=black", "", "anullsrc=cl=mono", Separator); }
    bool Make(const QString& path) const {
        QString log;
        const QStringList arguments =
            QStringList{"-y", "-v", "error"} + FInputs +
            QStringList{"-filter_complex",
                        FJoin + QString("concat=n=%1:v=1:a=1[v][a]").arg(FParts),
                        "-map",
                        "[v]",
                        "-map",
                        "[a]",
                        "-c:v",
                        "mpeg2video",
                        "-q:v",
                        "4",
                        "-c:a",
                        "mp2",
                        "-b:a",
                        "64k",
                        "-f",
                        "mpegts",
                        path};
        const bool made = RunProgram("ffmpeg", arguments, &log) == 0;
        EXPECT_TRUE(made) << log.toStdString();
        return made;
    }

  private:
    QStringList FInputs;
    QString FJoin;
    int FParts = 0;
};

// The recording with a break (see above).
inline QString RecordingWithBreak() {
    return CachedTestFile("recording-with-break-1.ts", [](const QString& path) {
        static const char* const ads[Ads] = {"smptebars", "rgbtestsrc", "smptehdbars", "testsrc"};
        TRecordingRecipe recipe;
        recipe.AddShow("red", ShowPart, 440);
        for (int i = 0; i < Ads; ++i) {
            recipe.AddSeparator();
            recipe.Add(ads[i], "", QString("sine=f=%1").arg(900 + 100 * i), Ad);
        }
        recipe.AddSeparator();
        recipe.AddShow("blue", ShowPart, 660);
        return recipe.Make(path);
    });
}

// A show without breaks, long enough for comskip not to take it for one long commercial.
inline QString RecordingWithoutBreaks() {
    return CachedTestFile("recording-without-breaks-2.ts", [](const QString& path) {
        TRecordingRecipe recipe;
        recipe.AddShow("red", 80, 440);
        return recipe.Make(path);
    });
}

inline QJsonObject Probe(const QString& file, const QStringList& what) {
    QString json;
    RunProgram("ffprobe", QStringList{"-v", "error", "-of", "json"} + what + QStringList{file},
               &json);
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

inline double Duration(const QString& file) {
    const QJsonObject format =
        Probe(file, {"-show_entries", "format=duration"})["format"].toObject();
    return format["duration"].toString().toDouble();
}

struct TChapter {
    double Start, End;
    QString Title;
};

inline std::vector<TChapter> Chapters(const QString& file) {
    std::vector<TChapter> chapters;
    for (const QJsonValue& value : Probe(file, {"-show_chapters"})["chapters"].toArray()) {
        const QJsonObject c = value.toObject();
        chapters.push_back({c["start_time"].toString().toDouble(),
                            c["end_time"].toString().toDouble(),
                            c["tags"].toObject()["title"].toString()});
    }
    return chapters;
}

// Where the show's logo is, the colour of the frame at the given time: "red" (first part),
// "blue" (second part) or "other" (no logo: a commercial, black).
inline QString LogoAt(const QString& file, double seconds) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-ss", QString::number(seconds), "-i", file, "-frames:v",
                            "1", "-vf", "scale=160:120,crop=20:20:10:10,scale=1:1", "-f",
                            "rawvideo", "-pix_fmt", "rgb24", "-"});
    ffmpeg.waitForFinished(120000);
    const QByteArray rgb = ffmpeg.readAllStandardOutput();
    if (rgb.size() != 3) {
        return "none";
    }
    const int r = quint8(rgb[0]), g = quint8(rgb[1]), b = quint8(rgb[2]);
    if (r > 150 && g < 100 && b < 100) {
        return "red";
    }
    if (b > 150 && r < 100 && g < 100) {
        return "blue";
    }
    return "other";
}

// Where the picture turns black and the sound silent: the ends of the first black stretch and of
// the first silence, in seconds. A picture and sound in step end both together.
struct TBlackAndSilence {
    double BlackEnd = -1;
    double SilenceEnd = -1;
};

inline TBlackAndSilence BlackAndSilence(const QString& file) {
    QString log;
    RunProgram("ffmpeg",
               {"-nostats", "-i", file, "-vf", "blackdetect=d=0.2", "-af",
                "silencedetect=n=-50dB:d=0.2", "-f", "null", "-"},
               &log);
    TBlackAndSilence found;
    static const QRegularExpression black(QStringLiteral("black_end:\\s*([0-9.]+)"));
    static const QRegularExpression silence(QStringLiteral("silence_end:\\s*([0-9.]+)"));
    if (const auto m = black.match(log); m.hasMatch()) {
        found.BlackEnd = m.captured(1).toDouble();
    }
    if (const auto m = silence.match(log); m.hasMatch()) {
        found.SilenceEnd = m.captured(1).toDouble();
    }
    return found;
}

}  // namespace commercials_test
