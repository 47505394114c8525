#pragma once
// A show's management settings (quota, keep all, podcast, artwork) and the counters of the
// engine's last full rescan.

#include <QString>

inline const QString ShowsSection = QStringLiteral("Shows");

class TShowSettings {
  public:
    explicit TShowSettings(const QString& name) : Name(name) {}

    void Load();
    void Save() const;

    bool QuotaFull() const { return Quota - InLibrary - Queued < 1; }
    bool NotWanted() const { return !KeepAll && Quota == 0; }
    bool NeedsTrimming() const { return !KeepAll && InLibrary > Quota; }

    QString Name;
    int Quota = 0;
    int InLibrary = 0;
    int Available = 0;
    bool KeepAll = false;
    int Queued = 0;
    bool Podcasting = false;
    QString AlbumArt;
};

// The show's fill as the show list shows it: "2/3" (episodes in the library / quota), "2/All".
QString QuotaText(const TShowSettings& show);
