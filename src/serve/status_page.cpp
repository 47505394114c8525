/*
 * Builds the server's HTML pages as UTF-8 bytes from an engine snapshot. StatusPageHtml strings
 * together one helper per section, and each helper turns one list of the snapshot into markup, or
 * into a dim line when the list is empty. Every text taken from the snapshot passes through
 * Escaped before it reaches markup. The controls pointer decides what a page may do: when it is
 * null, the action forms, the abort question and the shows table are left out; when it is set,
 * each form carries its FormToken. SimplePageHtml and LogPageHtml share the page head and the
 * stylesheet link but use none of the snapshot.
 */
#include "serve/status_page.h"

#include <QLocale>
#include <QString>

#include "engine/engine_snapshot.h"

namespace {

// The seconds between reloads of the status page and of the log page; a status page that asks a
// question does not reload at all.
constexpr int RefreshSeconds = 5;
// A long queue is cut short on a phone's screen; /status.json has all of it.
constexpr int QueueShown = 50;

// Served as /clipwagon.css by StatusPageStyle, so the pages link to it instead of carrying a style
// element; the classes dim, ask, pause and log are the ones the markup below uses.
const char* const Style =
    "body{font-family:sans-serif;margin:0 auto;max-width:48em;padding:0 .8em;line-height:1.4}"
    "h1{font-size:1.4em}h2{font-size:1.1em;margin-top:1.4em;border-bottom:1px solid #ccc}"
    "ul{padding-left:1.2em}li{margin:.2em 0;overflow-wrap:anywhere}"
    "progress{width:100%;height:1.2em}.dim{color:#666}table{border-collapse:collapse;width:100%}"
    "td{padding:.2em .4em .2em 0;vertical-align:top;overflow-wrap:anywhere}"
    "form{display:inline}button{font-size:1em;padding:.4em .8em;margin:.2em .4em .2em 0}"
    ".ask{border:2px solid #c60;padding:.4em .8em}"
    ".pause{background:#fff3cd;border:1px solid #e0c36b;padding:.4em .6em}"
    ".log{white-space:pre-wrap;overflow-wrap:anywhere;font-size:.85em}\n";

// Every text goes into its template in a single arg() call: a name that holds "%1" must not be
// filled in again by a later one.
QString Escaped(const QString& text) {
    // toHtmlEscaped also escapes double quotes, so the result may go inside a quoted attribute
    // value, as in ActionForm's path field.
    return text.toHtmlEscaped();
}

QString Duration(int seconds) {
    // Hours are not wrapped into days: 3725 seconds gives "1:02:05", and 90000 gives "25:00:00".
    return QString::asprintf("%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QString Section(const QString& title, const QString& body) {
    // Only the title is escaped; body is taken as ready markup, because every caller passes HTML
    // built by the helpers here.
    return "<h2>" + Escaped(title) + "</h2>\n" + body + "\n";
}

QString Nothing(const QString& text) {
    // The paragraph shown in place of an empty list.
    return "<p class=dim>" + Escaped(text) + "</p>";
}

// A button that POSTs one action with the session's form token.
QString ActionForm(const TStatusPageControls* controls, const QString& action, const QString& label,
                   const QString& path = QString()) {
    // With no controls the page only shows, so each button becomes an empty string and the
    // surrounding markup stays valid.
    if (!controls) {
        return QString();
    }
    // action goes in as given; every caller passes a fixed word from this file, such as "retry".
    QString html = "<form method=post action=\"/action\"><input type=hidden name=token value=\"" +
                   QString::fromLatin1(controls->FormToken) +
                   "\"><input type=hidden name=do value=\"" + action + "\">";
    // Only the Retry buttons pass a path, the recording they are for; Act refuses a "retry" that
    // has none.
    if (!path.isEmpty()) {
        html += "<input type=hidden name=path value=\"" + Escaped(path) + "\">";
    }
    // Every button sends confirm=no. For "abort", this makes Act redirect to "/?ask=abort", where
    // AskHtml offers the button that sends confirm=yes.
    return html + "<button type=submit name=confirm value=no>" + Escaped(label) +
           "</button></form>";
}

QString ControlsHtml(const TEngineSnapshot& snapshot, const TStatusPageControls* controls) {
    if (!controls) {
        return QString();
    }
    QString html = "<p>";
    // Only one of the two switch buttons is shown: the one that flips the current state.
    html += snapshot.TranscodingEnabled
                ? ActionForm(controls, "transcoding-off", "Switch transcoding off")
                : ActionForm(controls, "transcoding-on", "Switch transcoding on");
    // Abort is offered only while a job runs.
    if (!snapshot.RunningJobs.empty()) {
        html += ActionForm(controls, "abort", "Abort transcoding");
    }
    html += ActionForm(controls, "rescan", "Rescan now") + "</p>\n";
    return html;
}

// The question asked before an action that cannot be undone.
QString AskHtml(const TEngineSnapshot& snapshot, const TStatusPageControls* controls) {
    // Ask comes from the "ask" query argument. Only "abort" is asked, and only while a job still
    // runs, so a stale "/?ask=abort" after the job has ended shows no question.
    if (!controls || controls->Ask != "abort" || snapshot.RunningJobs.empty()) {
        return QString();
    }
    QString videos;
    for (const auto& job : snapshot.RunningJobs) {
        // The running videos are joined with ", " between them, e.g. "a.mkv, b.mkv".
        videos += (videos.isEmpty() ? "" : ", ") + Escaped(job.Video);
    }
    // The Abort button posts confirm=yes with the token. The second form is a plain GET of "/"
    // that drops the ask argument, and the question with it.
    return "<div class=ask><p>Abort transcoding " + videos +
           "?</p><p>Transcoding is switched off; the video stays in the queue.</p>"
           "<form method=post action=\"/action\"><input type=hidden name=token value=\"" +
           QString::fromLatin1(controls->FormToken) +
           "\"><input type=hidden name=do value=abort><button type=submit name=confirm "
           "value=yes>Abort</button></form><form method=get action=\"/\"><button "
           "type=submit>Keep it running</button></form></div>\n";
}

QString JobsHtml(const TEngineSnapshot& snapshot) {
    if (snapshot.RunningJobs.empty()) {
        return Nothing("No job is running.");
    }
    QString html;
    for (const auto& job : snapshot.RunningJobs) {
        // %3 appears three times, once in the text and twice in the progress bar, and all three
        // are filled from the one percent value. %5 adds ", on <node>" only when Node is set.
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
    // The count and the total time are numbers, so filling them in with two arg() calls cannot
    // pick up a "%" from a name.
    QString html = QString("<p>%1 video(s), %2 left in all</p><ul>")
                       .arg(snapshot.Queue.size())
                       .arg(Duration(snapshot.QueueSecondsLeft));
    // With 120 videos queued, 50 are listed, and the line below says "and 70 more".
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
        // Each activity entry becomes one row: the video, then its status text.
        html += "<tr><td>" + Escaped(entry.Video) + "</td><td class=dim>" + Escaped(entry.Status) +
                "</td></tr>";
    }
    return html + "</table>";
}

QString FailedHtml(const TEngineSnapshot& snapshot, const TStatusPageControls* controls) {
    if (snapshot.FailedRecordings.empty()) {
        return Nothing("None.");
    }
    QString html = "<ul>";
    for (const auto& failed : snapshot.FailedRecordings) {
        // Each Retry button carries its recording as the path. Without controls, it is empty and
        // only the name and the attempt count remain.
        html += QString("<li>%1 <span class=dim>(%2 failed attempt(s))</span> %3</li>")
                    .arg(Escaped(failed.Recording), QString::number(failed.Attempts),
                         ActionForm(controls, "retry", "Retry", failed.Recording));
    }
    html += "</ul>";
    // Retry all appears only when two or more recordings have failed.
    if (snapshot.FailedRecordings.size() > 1) {
        html += "<p>" + ActionForm(controls, "retry-all", "Retry all") + "</p>";
    }
    return html;
}

// Each show's quota and podcast switch, as the show dialog has them; only for a paired browser.
QString ShowsHtml(const TEngineSnapshot& snapshot, const TStatusPageControls* controls) {
    // controls is dereferenced below without a check; StatusPageHtml calls this only when controls
    // is set.
    if (snapshot.Shows.empty()) {
        return Nothing("No show yet.");
    }
    QString html = "<table>";
    for (const auto& show : snapshot.Shows) {
        // %1, the escaped show name, fills both the label and the hidden show field, so Act gets
        // the name back as the page showed it. The quota field's range, 0 to 999, is the same one
        // Act checks, and %5 adds " checked" for a show with a podcast.
        html += QString("<tr><td>%1 <span class=dim>(%2 episode(s))</span></td><td>"
                        "<form method=post action=\"/action\"><input type=hidden name=token "
                        "value=\"%3\"><input type=hidden name=do value=show><input type=hidden "
                        "name=show value=\"%1\"><label>Keep at most <input type=number "
                        "name=quota min=0 max=999 value=%4></label> <label><input type=checkbox "
                        "name=podcast value=yes%5> Podcast</label> <button type=submit>Save"
                        "</button></form></td></tr>")
                    .arg(Escaped(show.Name), QString::number(show.Episodes),
                         QString::fromLatin1(controls->FormToken), QString::number(show.Quota),
                         show.Podcasting ? " checked" : "");
    }
    return html + "</table>";
}

QString SourcesHtml(const TEngineSnapshot& snapshot) {
    // There is no empty case: the table always ends with the transcoded-videos row, even when
    // there is no source.
    QString html = "<table>";
    for (const auto& source : snapshot.Sources) {
        html += QString(
                    "<tr><td><b>%1</b>%2<br><span class=dim>%3</span></td>"
                    "<td>%4 video(s), %5 queued</td></tr>")
                    .arg(Escaped(source.Name), QString(source.Enabled ? "" : " (disabled)"),
                         Escaped(source.Folder), QString::number(source.Videos),
                         QString::number(source.Queued));
    }
    // The output folder and the library count come from the snapshot itself, not from any source.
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
        // The feed address, escaped, is used as the link target as it is.
        html += QString("<li><a href=\"%1\">%2</a> <span class=dim>(%3 episode(s))</span></li>")
                    .arg(Escaped(feed.Address), Escaped(feed.Show), QString::number(feed.Episodes));
    }
    return html + "</ul>";
}

// What holds the queue back, as the window's pause bar says it.
QString PauseHtml(const TEngineSnapshot& snapshot) {
    // Empty advice means nothing holds the queue back, and then the page shows no bar.
    if (snapshot.PauseAdvice.isEmpty()) {
        return QString();
    }
    QString html = "<p class=pause>";
    // The source line is optional; the advice always follows once the bar is shown.
    if (!snapshot.PauseSource.isEmpty()) {
        html += "Source: <b>" + Escaped(snapshot.PauseSource) + "</b><br>";
    }
    return html + "What to do: " + Escaped(snapshot.PauseAdvice) + "</p>\n";
}

}  // namespace

QByteArray StatusPageHtml(const TEngineSnapshot& snapshot, const TStatusPageControls* controls) {
    // state adds the transcoding switch to the state text: a state text of X becomes "X,
    // transcoding on".
    const QString state = Escaped(snapshot.StateText) + ", transcoding " +
                          (snapshot.TranscodingEnabled ? "on" : "off");
    // A page that asks a question does not reload itself under the user's thumb.
    const bool asking = controls && !controls->Ask.isEmpty();
    // All four values go in with one arg() call, so a state text that holds "%2" is not filled in
    // again. %1 is either empty or the refresh meta element.
    QString html =
        QString(
            "<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>"
            "<meta name=viewport content=\"width=device-width, initial-scale=1\">"
            "%1<title>Clipwagon: %2</title>"
            "<link rel=stylesheet href=\"/clipwagon.css\"></head><body>\n"
            "<h1>Clipwagon</h1>\n<p>%3 <span class=dim>(as of %4 UTC)</span></p>\n")
            .arg(asking ? QString()
                        : QString("<meta http-equiv=refresh content=%1>").arg(RefreshSeconds),
                 Escaped(snapshot.StateText), state,
                 snapshot.Taken.toString("yyyy-MM-dd hh:mm:ss"));
    // The pause bar, the abort question and the buttons come before every section, in that order;
    // the last two are empty without controls.
    html += PauseHtml(snapshot) + AskHtml(snapshot, controls) + ControlsHtml(snapshot, controls);
    html += Section("Running", JobsHtml(snapshot));
    html += Section("Queue", QueueHtml(snapshot));
    html += Section("Recent activity", ActivityHtml(snapshot));
    html += Section("Failed recordings", FailedHtml(snapshot, controls));
    // The shows table is only for a paired browser, and ShowsHtml depends on controls being set.
    if (controls) {
        html += Section("Shows", ShowsHtml(snapshot, controls));
    }
    html += Section("Sources", SourcesHtml(snapshot));
    html += Section("Podcast feeds", FeedsHtml(snapshot));
    // The footer links to the log and to the JSON form of the same snapshot.
    html +=
        "<p class=dim><a href=\"/log\">The log</a> &middot; "
        "<a href=\"/status.json\">status.json</a></p>\n</body></html>\n";
    // The page is built as a QString and encoded once, to match the charset=utf-8 in its head.
    return html.toUtf8();
}

QByteArray SimplePageHtml(const QString& title, const QString& message, const QString& form) {
    // form goes in as markup, without escaping, while title and message are escaped. The title
    // fills both %1 places in the same arg() call.
    return QString(
               "<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>"
               "<meta name=viewport content=\"width=device-width, initial-scale=1\">"
               "<title>Clipwagon: %1</title><link rel=stylesheet href=\"/clipwagon.css\">"
               "</head><body>\n<h1>%1</h1>\n<p>%2</p>\n%3\n</body></html>\n")
        .arg(Escaped(title), Escaped(message), form)
        .toUtf8();
}

QByteArray LogPageHtml(const QStringList& lines) {
    QString text;
    // Each line is escaped and ends with a newline inside the pre element, which keeps the lines
    // apart.
    for (const QString& line : lines) {
        text += Escaped(line) + "\n";
    }
    // A list with no lines gets this hint instead of an empty block.
    if (text.isEmpty()) {
        text = "The log is empty. (Is logging switched on in the options?)";
    }
    return QString(
               "<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>"
               "<meta name=viewport content=\"width=device-width, initial-scale=1\">"
               "<meta http-equiv=refresh content=%1><title>Clipwagon: the log</title>"
               "<link rel=stylesheet href=\"/clipwagon.css\"></head><body>\n<h1>The log</h1>\n"
               "<p><a href=\"/\">Back to the status</a></p>\n<pre class=log>%2</pre>\n"
               "</body></html>\n")
        .arg(QString::number(RefreshSeconds), text)
        .toUtf8();
}

// The const char* becomes a QByteArray holding everything up to its terminating NUL.
QByteArray StatusPageStyle() {
    return Style;
}
