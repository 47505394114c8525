#include "settings/u_settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace {

std::unique_ptr<QSettings> g_store;
bool g_fileExisted = false;

// QSettings treats "/" and "\" as group separators. Names of sources and shows may hold any other
// character; QSettings' own escaping of keys in the INI file keeps them exact.
QString Key(const QString& section, const QString& name) { return section + "/" + name; }

QSettings& Store() {
    if (!g_store) {
        OpenSettingsStore();
    }
    return *g_store;
}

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

}  // namespace

QString DefaultSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Clipwagon/Clipwagon.ini";
}

QString OpenSettingsStore(const QString& filePath) {
    g_store.reset();
    const QString path = filePath.isEmpty() ? DefaultSettingsFile() : filePath;
    QDir().mkpath(QFileInfo(path).absolutePath());

    QString message;
    g_fileExisted = QFileInfo::exists(path);
    if (g_fileExisted) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            message = SetAside(path, "cannot be read");
        } else if (LooksDamaged(file.readAll())) {
            file.close();
            message = SetAside(path, "is damaged");
        }
    }

    g_store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (message.isEmpty() && g_store->status() != QSettings::NoError) {
        g_store.reset();
        message = SetAside(path, "is damaged");
        g_store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return message;
}

QString SettingsFilePath() { return Store().fileName(); }

bool SettingsFileExisted() {
    Store();
    return g_fileExisted;
}

bool SyncSettings() {
    QSettings& store = Store();
    store.sync();
    return store.status() == QSettings::NoError;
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

void WriteBoolSetting(const QString& section, const QString& name, bool value) {
    Store().setValue(Key(section, name), value);
}

void WriteIntSetting(const QString& section, const QString& name, int value) {
    Store().setValue(Key(section, name), value);
}

void WriteStrSetting(const QString& section, const QString& name, const QString& value) {
    Store().setValue(Key(section, name), value);
}

QStringList ReadSectionKeys(const QString& section) {
    QSettings& store = Store();
    store.beginGroup(section);
    const QStringList keys = store.childGroups();
    store.endGroup();
    return keys;
}

void DeleteSectionKey(const QString& section, const QString& key) {
    Store().remove(SectionPath(section, key));
}

QString SectionPath(const QString& section, const QString& key) { return section + "/" + key; }
