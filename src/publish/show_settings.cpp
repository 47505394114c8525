/*
 * Loads and saves a show's settings under its own section below "Shows", and formats its fill for
 * display.
 */
#include "publish/show_settings.h"

#include "settings/settings_store.h"

// InLibrary, Available and Queued are counters and are neither read nor written here.
void TShowSettings::Load() {
    const QString section = SectionPath(ShowsSection, Name);
    Quota = ReadIntSetting(section, "Quota");
    KeepAll = ReadBoolSetting(section, "KeepAll");
    Podcasting = ReadBoolSetting(section, "Podcasting");
    AlbumArt = ReadStrSetting(section, "AlbumArt");
}

void TShowSettings::Save() const {
    const QString section = SectionPath(ShowsSection, Name);
    WriteIntSetting(section, "Quota", Quota);
    WriteBoolSetting(section, "KeepAll", KeepAll);
    WriteBoolSetting(section, "Podcasting", Podcasting);
    WriteStrSetting(section, "AlbumArt", AlbumArt);
    SyncSettings();
}

QString QuotaText(const TShowSettings& show) {
    // Example: InLibrary 2 and Quota 3 give "2/3". With KeepAll the text is "2/All", whatever the
    // quota.
    return show.KeepAll ? QString::asprintf("%d/All", show.InLibrary)
                        : QString::asprintf("%d/%d", show.InLibrary, show.Quota);
}
