#pragma once
// The per-user settings store. Every persistent setting lives in one INI file
// ($XDG_CONFIG_HOME/Clipwagon/Clipwagon.ini) under sections such as "Options",
// "VideoSources/<name>" and "Shows/<name>". A value that is missing reads as false, 0 or "".
//
// Writes go to memory and reach the disk at SyncSettings(), which replaces the file atomically
// (temporary file, then rename), so the file is always either as before or as after a save.

#include <QString>
#include <QStringList>

// Where the store lives by default: $XDG_CONFIG_HOME/Clipwagon/Clipwagon.ini.
QString DefaultSettingsFile();

enum class TSettingsAccess { ReadWrite, ReadOnly };

// Opens the store at filePath (the default file when empty). A file that exists but cannot be
// read or parsed is renamed aside and the store starts empty; the returned text then tells the
// user what happened (empty when all went well). Reopening closes the previous store first.
// A read-only store (for commands that only show settings) never changes the file: writes are
// ignored and a damaged file stays where it is, the store then reading as empty.
QString OpenSettingsStore(const QString& filePath = QString(),
                          TSettingsAccess access = TSettingsAccess::ReadWrite);
// Whether the store was opened read-only.
bool SettingsReadOnly();
// The file the store is using now.
QString SettingsFilePath();
// Writes pending changes to disk. Call at the end of each logical save. False when the store
// could not be written; a later call that succeeds writes what an earlier one could not.
// Only values that differ from the stored ones are changes: saving unchanged values writes
// nothing.
bool SyncSettings();
// True when a settings file existed when the store was opened.
bool SettingsFileExisted();

bool ReadBoolSetting(const QString& section, const QString& name);
int ReadIntSetting(const QString& section, const QString& name);
QString ReadStrSetting(const QString& section, const QString& name);
bool SettingExists(const QString& section, const QString& name);

void WriteBoolSetting(const QString& section, const QString& name, bool value);
void WriteIntSetting(const QString& section, const QString& name, int value);
void WriteStrSetting(const QString& section, const QString& name, const QString& value);

// Names of the subsections directly below section, in the store's order.
QStringList ReadSectionKeys(const QString& section);
// Removes the subsection key of section with all its values.
void DeleteSectionKey(const QString& section, const QString& key);

// Joins a section and a subsection name: "VideoSources" + "TV_Shows" -> "VideoSources/TV_Shows".
QString SectionPath(const QString& section, const QString& key);
