#pragma once
// The activity log's file, the recent-activity list the window shows, and what the user has been
// told once already (a failed save, a file left out by a scan), so that a fault that lasts is not
// repeated at every rescan.

#include <QSet>
#include <QString>

#include "engine/engine_host.h"

class TActivityLog {
  public:
    // Appends line to the file, which is opened and closed for every line. A line that cannot be
    // written must not stop the work that logs it: the failure is told once on standard error,
    // and again only after a line went through in between.
    void Append(const QString& fileName, const QString& line);

    TRecentActivity& Recent() { return FRecent; }
    const TRecentActivity& Recent() const { return FRecent; }

    // Whether what key names has been told and not ended since.
    bool Told(const QString& key) const { return FTold.contains(key); }
    void SetTold(const QString& key, bool told);
    // True the first time key is given: then it is told.
    bool FirstTime(const QString& key);

  private:
    TRecentActivity FRecent;
    bool FWriteFailed = false;
    QSet<QString> FTold;
};
