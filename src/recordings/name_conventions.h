#pragma once
// The names today's recorders and media servers give TV recordings (Plex, Jellyfin, Emby,
// Sonarr, the HDHomeRun DVR, MythTV's readable links):
//   Show (2019) - S01E02 - Title.ts       Show - S01E02 - Title.ts     Show - s01e02.ts
//   Show S01E02 Title.ts                  Show.Name.S01E02.Title.mkv
//   Show S11E04 20171016 [20171016-2000].mpg    (HDHomeRun: first aired, recorded)
//   Show - 2026-12-13 - Title.ts          Show 2026_12_13_19_00_00.ts  (dated episodes)
//   Show 20171016 [20171016-2330].mpg
// The season-and-episode mark or the date must stand after a blank or a dot, so that the
// program's own name form (Show-Episode-1-2.mpg, where "-" and "_" separate the parts) never
// reads as one of these.

#include <QDate>
#include <QString>

struct TConventionalName {
    QString Show;  // without a year in brackets
    int Year = 0;  // the year in brackets after the show, 0 when there is none
    int Season = -1;
    int Episode = -1;
    QDate Aired;    // the date of a dated episode, or the first airing HDHomeRun names
    QString Title;  // the episode's title, "" when the name has none
};

// False when fileName (a bare name) follows none of the conventions.
bool ParseConventionalName(const QString& fileName, TConventionalName* result);
