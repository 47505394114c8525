/*
 * Loads and stores one show's quota, keep-all flag, podcasting flag and album art in the settings
 * section named after the show's Name. Name must be set before either call, and saving syncs the
 * settings at once.
 */
#include "itunes/u_show_to_manage.h"

#include "settings/u_settings.h"

void TShowToManage::LoadFromRegistry() {
    const QString section = SectionPath(ShowsSection, Name);
    Quota = ReadIntSetting(section, "Quota");
    KeepAll = ReadBoolSetting(section, "KeepAll");
    Podcasting = ReadBoolSetting(section, "Podcasting");
    AlbumArt = ReadStrSetting(section, "AlbumArt");
}

void TShowToManage::SaveToRegistry() const {
    const QString section = SectionPath(ShowsSection, Name);
    WriteIntSetting(section, "Quota", Quota);
    WriteBoolSetting(section, "KeepAll", KeepAll);
    WriteBoolSetting(section, "Podcasting", Podcasting);
    WriteStrSetting(section, "AlbumArt", AlbumArt);
    SyncSettings();
}
