// The activity log (log.txt in the data folder) and the recent-activity list.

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

}  // namespace

QString TEngine::LogFileName() const {
    return FFolders.Data + "log.txt";
}

void TEngine::Log(const QString& message) {
    const QString text = OneLine(message);
    if (FEvents.OnLog) {
        FEvents.OnLog(text);
    }
    if (FOptions.Logging && !FReadOnly) {
        FLog.Append(LogFileName(), LogTimeStamp(FClock->Now()) + " : " + text + "\n");
    }
}

void TEngine::UpdateRecentActivity(const QString& text, int action, const QString& detail) {
    switch (action) {
        case 0:
            FLog.Recent().InsertTop(QString());
            break;
        case 1:
            if (FJobs.Active()) {
                FLog.Recent().Remove(FJobs.Active()->ActivityEntry);
            } else {
                FLog.Recent().RemoveTop();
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
            if (FJobs.Active()) {
                FLog.Recent().Replace(FJobs.Active()->ActivityEntry, " " + name + ";" + text,
                                        wholeDetail);
            } else {
                FLog.Recent().ReplaceTop(" " + name + ";" + text, wholeDetail);
            }
            break;
        }
        default:
            break;
    }
}
