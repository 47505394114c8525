// The activity log (log.txt in the data folder) and the recent-activity list.

#include <QDir>
#include <QFile>
#include <cstdio>

#include "engine/engine.h"

namespace {

constexpr int MaxRecentName = 30;

// One event is one line: line breaks (a file name may hold them) become blanks.
QString OneLine(const QString& message) {
    QString line = message;
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph) {
            c = QChar(' ');
        }
    }
    return line;
}

// A fixed, sortable form rather than the locale's, so that the log reads the same everywhere.
QString LogTimeStamp(TDateTime now) {
    return FromDateTime(now).toString("yyyy-MM-dd HH:mm:ss");
}

bool AppendLine(const QString& fileName, const QByteArray& line) {
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size() &&
           file.flush();
}

}  // namespace

QString TEngine::LogFileName() const {
    return FDataFolder + "log.txt";
}

// The file is opened and closed for every line. A line that cannot be written must not stop the
// work that logs it: the failure is told once on standard error, and again only after a line
// went through in between.
void TEngine::Log(const QString& message) {
    const QString text = OneLine(message);
    if (FOnLog) {
        FOnLog(text);
    }
    if (!FOptions.Logging || FReadOnly) {
        return;
    }
    QDir().mkpath(FDataFolder);
    const QByteArray line = (LogTimeStamp(FClock->Now()) + " : " + text + "\n").toUtf8();
    if (AppendLine(LogFileName(), line)) {
        FLogWriteFailed = false;
        return;
    }
    if (!FLogWriteFailed) {
        FLogWriteFailed = true;
        std::fprintf(stderr, "Clipwagon: could not write to the log file %s\n",
                     qPrintable(LogFileName()));
    }
}

void TEngine::UpdateRecentActivity(const QString& text, int action, const QString& detail) {
    switch (action) {
        case 0:
            FRecentActivity.InsertTop(QString());
            break;
        case 1:
            if (FActivityJob) {
                FRecentActivity.Remove(FActivityJob->ActivityEntry);
            } else {
                FRecentActivity.RemoveTop();
            }
            break;
        case 2: {
            const TVideo* video = CurrentVideo();
            const QString wholeName = video ? video->GetDisplayName() : QString();
            QString name = wholeName;
            if (name.size() > MaxRecentName) {
                name = name.left(MaxRecentName) + "...";
            }
            const QString wholeDetail = detail.isEmpty() ? wholeName : wholeName + "\n" + detail;
            if (FActivityJob) {
                FRecentActivity.Replace(FActivityJob->ActivityEntry, " " + name + ";" + text,
                                        wholeDetail);
            } else {
                FRecentActivity.ReplaceTop(" " + name + ";" + text, wholeDetail);
            }
            break;
        }
        default:
            break;
    }
}
