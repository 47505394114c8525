#include "serve/status_page.h"

#include <QLocale>
#include <QString>

#include "engine/engine_snapshot.h"

namespace {

constexpr int RefreshSeconds = 5;
// A long queue is cut short on a phone's screen; /status.json has all of it.
constexpr int QueueShown = 50;

const char* const Style =
    "body{font-family:sans-serif;margin:0 auto;max-width:48em;padding:0 .8em;line-height:1.4}"
    "h1{font-size:1.4em}h2{font-size:1.1em;margin-top:1.4em;border-bottom:1px solid #ccc}"
    "ul{padding-left:1.2em}li{margin:.2em 0;overflow-wrap:anywhere}"
    "progress{width:100%;height:1.2em}.dim{color:#666}table{border-collapse:collapse;width:100%}"
    "td{padding:.2em .4em .2em 0;vertical-align:top;overflow-wrap:anywhere}"
    ".pause{background:#fff3cd;border:1px solid #e0c36b;padding:.4em .6em}";

// Every text goes into its template in a single arg() call: a name that holds "%1" must not be
// filled in again by a later one.
QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

QString Duration(int seconds) {
    return QString::asprintf("%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QString Section(const QString& title, const QString& body) {
    return "<h2>" + Escaped(title) + "</h2>\n" + body + "\n";
}

QString Nothing(const QString& text) {
    return "<p class=dim>" + Escaped(text) + "</p>";
}

QString JobsHtml(const TEngineSnapshot& snapshot) {
    if (snapshot.RunningJobs.empty()) {
        return Nothing("No job is running.");
    }
    QString html;
    for (const auto& job : snapshot.RunningJobs) {
        html += QString(
                    "<p><b>%1</b><br>%2: %3%, %4 left%5<br><progress max=100 value=%3>%3%"
                    "</progress></p>")
                    .arg(Escaped(job.Video), Escaped(job.Stage),
                         QString::number(job.ProgressPercent), Duration(job.SecondsLeft),
                         job.Node.isEmpty() ? QString() : ", on " + Escaped(job.Node));
    }
    return html;
}

QString QueueHtml(const TEngineSnapshot& snapshot) {
    if (snapshot.Queue.empty()) {
        return Nothing("The queue is empty.");
    }
    QString html = QString("<p>%1 video(s), %2 left in all</p><ul>")
                       .arg(snapshot.Queue.size())
                       .arg(Duration(snapshot.QueueSecondsLeft));
    const int shown = std::min<int>(snapshot.Queue.size(), QueueShown);
    for (int i = 0; i < shown; ++i) {
        const auto& video = snapshot.Queue[i];
        html += QString("<li>%1 <span class=dim>(%2 MB)</span></li>")
                    .arg(Escaped(video.Video), QLocale::c().toString(video.SizeMB, 'f', 1));
    }
    html += "</ul>";
    if (static_cast<int>(snapshot.Queue.size()) > shown) {
        html += Nothing(QString("and %1 more").arg(snapshot.Queue.size() - shown));
    }
    return html;
}

QString ActivityHtml(const TEngineSnapshot& snapshot) {
    if (snapshot.RecentActivity.empty()) {
        return Nothing("Nothing yet.");
    }
    QString html = "<table>";
    for (const auto& entry : snapshot.RecentActivity) {
        html += "<tr><td>" + Escaped(entry.Video) + "</td><td class=dim>" + Escaped(entry.Status) +
                "</td></tr>";
    }
    return html + "</table>";
}

QString FailedHtml(const TEngineSnapshot& snapshot) {
    if (snapshot.FailedRecordings.empty()) {
        return Nothing("None.");
    }
    QString html = "<ul>";
    for (const auto& failed : snapshot.FailedRecordings) {
        html += QString("<li>%1 <span class=dim>(%2 failed attempt(s))</span></li>")
                    .arg(Escaped(failed.Recording), QString::number(failed.Attempts));
    }
    return html + "</ul>";
}

QString SourcesHtml(const TEngineSnapshot& snapshot) {
    QString html = "<table>";
    for (const auto& source : snapshot.Sources) {
        html += QString(
                    "<tr><td><b>%1</b>%2<br><span class=dim>%3</span></td>"
                    "<td>%4 video(s), %5 queued</td></tr>")
                    .arg(Escaped(source.Name), QString(source.Enabled ? "" : " (disabled)"),
                         Escaped(source.Folder), QString::number(source.Videos),
                         QString::number(source.Queued));
    }
    html += QString(
                "<tr><td><b>Transcoded videos</b><br><span class=dim>%1</span></td>"
                "<td>%2 video(s)</td></tr>")
                .arg(Escaped(snapshot.OutputFolder), QString::number(snapshot.LibraryVideos));
    return html + "</table>";
}

QString FeedsHtml(const TEngineSnapshot& snapshot) {
    if (snapshot.Feeds.empty()) {
        return Nothing("No show has a podcast feed.");
    }
    QString html = "<ul>";
    for (const auto& feed : snapshot.Feeds) {
        html += QString("<li><a href=\"%1\">%2</a> <span class=dim>(%3 episode(s))</span></li>")
                    .arg(Escaped(feed.Address), Escaped(feed.Show), QString::number(feed.Episodes));
    }
    return html + "</ul>";
}

// What holds the queue back, as the window's pause bar says it.
QString PauseHtml(const TEngineSnapshot& snapshot) {
    if (snapshot.PauseAdvice.isEmpty()) {
        return QString();
    }
    QString html = "<p class=pause>";
    if (!snapshot.PauseSource.isEmpty()) {
        html += "Source: <b>" + Escaped(snapshot.PauseSource) + "</b><br>";
    }
    return html + "What to do: " + Escaped(snapshot.PauseAdvice) + "</p>\n";
}

}  // namespace

QByteArray StatusPageHtml(const TEngineSnapshot& snapshot) {
    const QString state = Escaped(snapshot.StateText) + ", transcoding " +
                          (snapshot.TranscodingEnabled ? "on" : "off");
    QString html = QString(
                       "<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>"
                       "<meta name=viewport content=\"width=device-width, initial-scale=1\">"
                       "<meta http-equiv=refresh content=%1><title>Clipwagon: %2</title>"
                       "<style>%3</style></head><body>\n<h1>Clipwagon</h1>\n<p>%4 "
                       "<span class=dim>(as of %5 UTC)</span></p>\n")
                       .arg(QString::number(RefreshSeconds), Escaped(snapshot.StateText),
                            QString(Style), state, snapshot.Taken.toString("yyyy-MM-dd hh:mm:ss"));
    html += PauseHtml(snapshot);
    html += Section("Running", JobsHtml(snapshot));
    html += Section("Queue", QueueHtml(snapshot));
    html += Section("Recent activity", ActivityHtml(snapshot));
    html += Section("Failed recordings", FailedHtml(snapshot));
    html += Section("Sources", SourcesHtml(snapshot));
    html += Section("Podcast feeds", FeedsHtml(snapshot));
    html += "<p class=dim><a href=\"/status.json\">status.json</a></p>\n</body></html>\n";
    return html.toUtf8();
}
