#pragma once
// The status page: the engine's state as a small HTML page that refreshes itself and reads well
// on a phone. For a signed-in browser it carries the actions too, each a form that POSTs to
// /action with the session's form token, so that they work without script. Its style comes from
// a file of the server's own (StatusPageStyle): the page holds no inline style or script.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TEngineSnapshot;

// What a signed-in browser's page adds.
struct TStatusPageControls {
    QByteArray FormToken;
    QString Ask;  // an action to confirm first ("abort"), shown at the top; empty for none
};

// controls is null for the page that only shows.
QByteArray StatusPageHtml(const TEngineSnapshot& snapshot, const TStatusPageControls* controls);
// A short page with a title, a message and, when given, one form (already HTML).
QByteArray SimplePageHtml(const QString& title, const QString& message,
                          const QString& form = QString());
// The log's last lines, newest last, reloading itself.
QByteArray LogPageHtml(const QStringList& lines);
// /clipwagon.css
QByteArray StatusPageStyle();
