#include "settings/settings_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace {

std::unique_ptr<QSettings> g_store;
bool g_fileExisted = false;
bool g_readOnly = false;

// QSettings treats "/" and "\" as group separators. Names of sources and shows may hold any other
// character; QSettings' own escaping of keys in the INI file keeps them exact.
QString Key(const QString& section, const QString& name) { return section + "/" + name; }

QSettings& Store() {
    if (!g_store) {
        OpenSettingsStore();
    }
    return *g_store;
}

const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");

// A file QSettings cannot read must not silently become an empty store that overwrites it at the
// next save: move it aside so the user keeps it.
QString SetAside(const QString& filePath, const QString& why) {
    const QString aside =
        filePath + ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    if (QFile::rename(filePath, aside)) {
        return QString("Clipwagon: the settings file %1 %2; it was renamed to %3 and Clipwagon "
                       "starts with default settings.")
            .arg(filePath, why, aside);
    }
    return QString("Clipwagon: the settings file %1 %2 and could not be renamed; Clipwagon starts "
                   "with default settings.")
        .arg(filePath, why);
}

// A command that only looks leaves a damaged file where it is, for the program to set aside.
QString LeaveDamaged(const QString& filePath, const QString& why) {
    return QString(
               "Clipwagon: the settings file %1 %2; default settings are shown. Clipwagon "
               "sets it aside when it next starts or changes a setting.")
        .arg(filePath, why);
}

// QSettings' INI reader is lenient; these are the signs of a file that is not a settings file at
// all (binary garbage, a truncated copy from another tool).
bool LooksDamaged(const QByteArray& content) {
    if (content.contains('\0')) {
        return true;
    }
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            if (!line.endsWith(']')) {
                return true;
            }
        } else if (!line.contains('=')) {
            return true;
        }
    }
    return false;
}

// An editor may put a byte order mark in front of the file. QSettings reads such a file but
// reports a format error for it, which would make it look damaged; the mark says nothing in UTF-8,
// so it is dropped (QSettings would drop it at the next save anyway).
bool DropByteOrderMark(const QString& filePath, const QByteArray& content) {
    QSaveFile file(filePath);
    return file.open(QIODevice::WriteOnly) &&
           file.write(content.mid(Utf8ByteOrderMark.size())) ==
               content.size() - Utf8ByteOrderMark.size() &&
           file.commit();
}

// Why the file at path cannot be used (empty when it can), after dropping a byte order mark where
// the store may write. *keepsMark tells that the file still begins with one.
QString CheckExistingFile(const QString& path, bool* keepsMark) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "cannot be read";
    }
    const QByteArray content = file.readAll();
    file.close();
    const bool marked = content.startsWith(Utf8ByteOrderMark);
    if (LooksDamaged(marked ? content.mid(Utf8ByteOrderMark.size()) : content)) {
        return "is damaged";
    }
    *keepsMark = marked && (g_readOnly || !DropByteOrderMark(path, content));
    return QString();
}

// QSettings keeps the first error it met for good, so a store that failed once would report
// every later save as failed. A new object over the same file shares the values not yet written
// and starts without the error.
void RenewStore() {
    auto renewed = std::make_unique<QSettings>(g_store->fileName(), QSettings::IniFormat);
    g_store = std::move(renewed);
}

}  // namespace

QString DefaultSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Clipwagon/Clipwagon.ini";
}

QString OpenSettingsStore(const QString& filePath, TSettingsAccess access) {
    g_store.reset();
    g_readOnly = access == TSettingsAccess::ReadOnly;
    const QString path = filePath.isEmpty() ? DefaultSettingsFile() : filePath;
    if (!g_readOnly) {
        QDir().mkpath(QFileInfo(path).absolutePath());
    }

    QString why;
    bool keepsMark = false;
    g_fileExisted = QFileInfo::exists(path);
    if (g_fileExisted) {
        why = CheckExistingFile(path, &keepsMark);
    }
    if (why.isEmpty()) {
        g_store = std::make_unique<QSettings>(path, QSettings::IniFormat);
        if (keepsMark || g_store->status() == QSettings::NoError) {
            return QString();
        }
        g_store.reset();
        why = "is damaged";
    }
    if (g_readOnly) {
        // No file behind the store: nothing that is read comes from the damaged file.
        g_store = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
        return LeaveDamaged(path, why);
    }
    const QString message = SetAside(path, why);
    g_store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    return message;
}

QString SettingsFilePath() { return Store().fileName(); }

bool SettingsFileExisted() {
    Store();
    return g_fileExisted;
}

bool SettingsReadOnly() {
    return g_readOnly;
}

bool SyncSettings() {
    if (g_readOnly) {
        return true;
    }
    if (Store().status() != QSettings::NoError) {
        RenewStore();
    }
    g_store->sync();
    return g_store->status() == QSettings::NoError;
}

bool ReadBoolSetting(const QString& section, const QString& name) {
    const QVariant value = Store().value(Key(section, name));
    if (!value.isValid()) {
        return false;
    }
    // Any non-zero number reads as true, as do the words QSettings writes.
    bool isNumber = false;
    const qlonglong number = value.toString().toLongLong(&isNumber);
    return isNumber ? number != 0 : value.toBool();
}

int ReadIntSetting(const QString& section, const QString& name) {
    return Store().value(Key(section, name)).toString().trimmed().toInt();
}

QString ReadStrSetting(const QString& section, const QString& name) {
    return Store().value(Key(section, name)).toString();
}

bool SettingExists(const QString& section, const QString& name) {
    return Store().contains(Key(section, name));
}

namespace {

// QSettings marks every value it is given as a change, and a change makes the next sync rewrite
// the whole file; the engine saves its sources and shows after each rescan, almost always with
// the values they had. So a value equal to the stored one is not given to it at all. Values are
// compared as the INI file holds them: as text.
void WriteIfChanged(const QString& section, const QString& name, const QVariant& value) {
    if (g_readOnly) {
        return;
    }
    QSettings& store = Store();
    const QString key = Key(section, name);
    const QVariant stored = store.value(key);
    if (stored.isValid() && stored.toString() == value.toString()) {
        return;
    }
    store.setValue(key, value);
}

}  // namespace

void WriteBoolSetting(const QString& section, const QString& name, bool value) {
    WriteIfChanged(section, name, value);
}

void WriteIntSetting(const QString& section, const QString& name, int value) {
    WriteIfChanged(section, name, value);
}

void WriteStrSetting(const QString& section, const QString& name, const QString& value) {
    WriteIfChanged(section, name, value);
}

QStringList ReadSectionKeys(const QString& section) {
    QSettings& store = Store();
    store.beginGroup(section);
    const QStringList keys = store.childGroups();
    store.endGroup();
    return keys;
}

void DeleteSectionKey(const QString& section, const QString& key) {
    if (g_readOnly) {
        return;
    }
    Store().remove(SectionPath(section, key));
}

QString SectionPath(const QString& section, const QString& key) { return section + "/" + key; }
