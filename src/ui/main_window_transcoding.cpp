// The main window's transcoding: switching it on and off (remembered across runs), aborting, the
// options; the status it shows each step (the queue panel, the running jobs, the tray's tip); the
// failed recordings; the log page and the recent activity.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "engine/status_file.h"
#include "jobs/transcode_job.h"
#include "queue/failure_record.h"
#include "settings/settings_store.h"
#include "ui/main_window.h"
#include "ui/message_hint.h"
#include "ui/nav_bar.h"
#include "ui/pause_bar.h"
#include "ui/tray_icon.h"
#include "ui/window_host.h"
#include "ui/window_views.h"

namespace {

const QString EnableCaption = QStringLiteral("Enable &transcoding");
const QString DisableCaption = QStringLiteral("Disable &transcoding");
// Whether transcoding was on when the window last ended (or was last switched).
const QString TranscodingStateSetting = QStringLiteral("TranscodingEnabled");

bool IsStartArgument(const QString& argument) {
    const QString upper = argument.toUpper();
    return upper == "/START" || upper == "--START";
}

}  // namespace

// Transcoding ------------------------------------------------------------------------------

void TMainWindow::acEnableTranscodingExecute() {
    FEngine->SetTranscodingEnabled(acEnableTranscoding->text() == EnableCaption);
    // The hint that says to click here has done its work.
    if (MessageHint->isVisible()) {
        MessageHint->close();
    }
    FEngine->SetChanged(true);
    // Kept at once: a crash must not forget it.
    RememberTranscodingState();
    SyncSettings();
}

// "/START" switches transcoding on and starts in the tray; otherwise transcoding is on when it
// was at the last end, unless the user chose not to have that remembered.
void TMainWindow::StartTranscodingAsAsked(const TMainFrmOptions& options) {
    if (!options.Arguments.isEmpty() && IsStartArgument(options.Arguments.first())) {
        acEnableTranscodingExecute();
        FStartHidden = true;
    } else if (FEngine->Options().RememberTranscoding &&
               ReadBoolSetting("Options", TranscodingStateSetting)) {
        acEnableTranscodingExecute();
    }
}

void TMainWindow::RememberTranscodingState() {
    WriteBoolSetting("Options", TranscodingStateSetting, FEngine->TranscodingEnabled());
}

bool TMainWindow::JobRunning() const {
    return std::any_of(FEngine->Jobs().Running().begin(), FEngine->Jobs().Running().end(),
                       [](const auto& job) { return job->Stage() != TJobStage::Finishing; });
}

void TMainWindow::acAbortTranscodingExecute() {
    if (!JobRunning() ||
        !FHost->Confirm("Abort transcoding " + FEngine->VideoText() +
                        "?\n\nTranscoding is switched off; the video stays in the queue.")) {
        return;
    }
    FEngine->AbortJob();
    FEngine->Rescan();
}

void TMainWindow::acSetTranscodingOptionsExecute() {
    RunTranscodingOptions();
    ShowLogTab(FEngine->Options().Logging);
}

void TMainWindow::TryAgainClick() {
    FEngine->TryAgain();
    PauseBar->ShowPause(FEngine->Pause());
}

// The source's dialog, as "Modify source settings" opens it; then the queue is tried again with
// what was mended.
void TMainWindow::EditPausedSource(const QString& source) {
    if (TVideoSource* found = FEngine->FindSourceByName(source)) {
        EditSource(found);
        TryAgainClick();
    }
}

// The log and the recent activity -------------------------------------------------------------

void TMainWindow::LogTabShow() {
    QFile file(FEngine->LogFileName());
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        FLogShownSize = text.size();
        LogMemo->setPlainText(QString::fromUtf8(text));
        LogMemo->moveCursor(QTextCursor::End);
    }
}

// While the log page is shown, the lines added since are appended once a second; the view stays
// at the end when it was there. A file that shrank (emptied, replaced) is read again.
void TMainWindow::FollowLog() {
    if (MainPageControl->currentWidget() != LogTab) {
        return;
    }
    QFile file(FEngine->LogFileName());
    if (!file.open(QIODevice::ReadOnly) || file.size() == FLogShownSize) {
        return;
    }
    if (file.size() < FLogShownSize) {
        LogTabShow();
        return;
    }
    file.seek(FLogShownSize);
    const QByteArray added = file.readAll();
    FLogShownSize += added.size();
    QScrollBar* bar = LogMemo->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor end(LogMemo->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromUtf8(added));
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
}

void TMainWindow::acClearLogExecute() {
    if (!FHost->Confirm("Clear the activity log?\n\nThis empties " + FEngine->LogFileName() +
                        ".")) {
        return;
    }
    LogMemo->clear();
    FLogShownSize = 0;
    QDir().mkpath(FEngine->DataFolder());
    QFile file(FEngine->LogFileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FHost->Tell("The log file " + FEngine->LogFileName() + " could not be emptied.");
    }
}

void TMainWindow::ClearRecentBtnClick() {
    FEngine->RecentActivity().Clear();
}

// The status -------------------------------------------------------------------------------

void TMainWindow::UpdateStatusDisplay() {
    if (FStatusDrawing) {
        return;
    }
    FStatusDrawing = true;
    TEngine& engine = *FEngine;
    const bool enabled = engine.TranscodingEnabled();
    acAbortTranscoding->setEnabled(JobRunning());
    SetActionCaption(acEnableTranscoding, enabled ? DisableCaption : EnableCaption);
    acEnableTranscoding->setIcon(
        style()->standardIcon(enabled ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));

    // The progress box stays in its place while idle ("Idle", the last job's progress), so that
    // nothing below it moves under the pointer when a job starts or ends.
    TranscodingVideoLB->SetFullText(engine.VideoText());
    TrayIcon->SetToolTip(TrayToolTip());
    // The narrow panel says the state; the pause bar above the lists has room for the reason.
    const QString state = engine.StateText();
    TranscodingStateLB->setText(state.startsWith("Paused: ") ? QStringLiteral("Paused") : state);
    TranscodingStateLB->setToolTip(state);
    CurrentVideoProgress->setValue(std::clamp(engine.Progress(), 0, 100));
    QueueProgress->setValue(std::clamp(engine.QueueProgressPercent(), 0, 100));
    // An estimate that overshoots (progress past the end) shows as nothing left, not as "-0:07".
    VideoTimeRemainLB->setText(FormatHMS(std::max(0, engine.VideoSecondsLeft())));
    QueueTimeRemainLB->setText(FormatHMS(std::max(0, engine.QueueSecondsLeft())));
    FillRunningJobs();
    engine.SetChanged(false);
    update();
    FStatusDrawing = false;
}

void TMainWindow::FillRunningJobs() {
    const TEngineSnapshot snapshot = TakeEngineSnapshot(*FEngine);
    const bool shown = snapshot.MaxRunningJobs > 1 || snapshot.JobsOnSlurm;
    RunningJobsLV->setVisible(shown);
    RunningJobsLV->setColumnHidden(4, !snapshot.JobsOnSlurm);
    if (!shown) {
        return;
    }
    RunningJobsLV->clear();
    for (const TRunningJobSnapshot& job : snapshot.RunningJobs) {
        new QTreeWidgetItem(RunningJobsLV,
                            {job.Video, job.Stage, QString::number(job.ProgressPercent) + "%",
                             HoursMinutesSeconds(job.SecondsLeft), job.Node});
    }
}

// "Clipwagon: Transcoding", the video and its progress; idle, whether transcoding is on.
QString TMainWindow::TrayToolTip() const {
    const TEngine& engine = *FEngine;
    QString tip = "Clipwagon: " + engine.StateText();
    if (JobRunning()) {
        tip += "\n" + engine.VideoText() + "\n" +
               QString::number(std::clamp(engine.Progress(), 0, 100)) + "% done";
        if (engine.MaxRunningJobs() > 1) {
            tip += QString("\n%1 of %2 jobs running")
                       .arg(engine.Jobs().Count())
                       .arg(engine.MaxRunningJobs());
        }
    } else if (engine.State() == esIdle) {
        tip += engine.TranscodingEnabled() ? "\nTranscoding is on" : "\nTranscoding is off";
    }
    return tip;
}

// The failed recordings --------------------------------------------------------------------

void TMainWindow::ShowFailedRecordings(const std::vector<TFailedRecordingSnapshot>& failed) {
    if (!FailedLV->ShowRecordings(failed)) {
        return;
    }
    gpFailed->SetCaption(failed.empty() ? QString("Failed recordings")
                                        : QString("Failed recordings (%1)").arg(failed.size()));
    RetryFailedBtn->setEnabled(!FailedLV->selectedItems().isEmpty());
}

// The selected recordings are queued again by the scan that follows at once; should they fail
// again, their tries count on.
void TMainWindow::RetryFailedBtnClick() {
    const QStringList paths = FailedLV->SelectedRecordings();
    if (paths.isEmpty()) {
        return;
    }
    FEngine->RetryFailedRecordings(paths);
    ShowFailedRecordings(TakeEngineSnapshot(*FEngine).FailedRecordings);
}
