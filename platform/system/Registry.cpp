#include "platform/system/Registry.h"

#include "platform/KvError.h"
#include "platform/system/UserFolders.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace platform {
namespace {

// One INI group per key: the key path in lower case with "\" turned into "/".
QString GroupOf(const QString& key)
{
    QString g = key.toLower();
    g.replace('\\', '/');
    return g;
}

QString SettingsKey(const QString& key, const QString& name)
{
    // QSettings treats "/" as a separator, so the value name is kept in one segment.
    QString n = name.toLower();
    n.replace('/', "%2F");
    return GroupOf(key) + "/" + n;
}

// Writes the changes to the file; a write that fails raises, as a registry write that fails does.
void Sync(QSettings& s, const QString& name)
{
    QDir().mkpath(QFileInfo(s.fileName()).path());
    s.sync();
    if (s.status() != QSettings::NoError)
        throw KvError(QStringLiteral("Failed to set data for '%1'").arg(name));
}

}  // namespace

QString Registry::FilePath()
{
    return UserFolderPath(UserFolder::Config) + "/kestrava-vurada/registry.ini";
}

std::optional<QString> Registry::ReadString(const QString& key, const QString& name)
{
    QSettings s(FilePath(), QSettings::IniFormat);
    const QVariant v = s.value(SettingsKey(key, name));
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void Registry::WriteString(const QString& key, const QString& name, const QString& value)
{
    WriteStrings(key, {{name, value}});
}

void Registry::WriteStrings(const QString& key, const QList<QPair<QString, QString>>& values)
{
    // Values the store holds already are left alone; when none changes, the file is not written
    // (an update locks, writes and flushes it to disk twice).
    QSettings s(FilePath(), QSettings::IniFormat);
    bool changed = false;
    for (const auto& [name, value] : values) {
        const QString settingsKey = SettingsKey(key, name);
        const QVariant old = s.value(settingsKey);
        if (old.typeId() == QMetaType::QString && old.toString() == value)
            continue;
        s.setValue(settingsKey, value);
        changed = true;
    }
    if (changed)
        Sync(s, values.front().first);
}

void Registry::DeleteValue(const QString& key, const QString& name)
{
    QSettings s(FilePath(), QSettings::IniFormat);
    s.remove(SettingsKey(key, name));
    Sync(s, name);
}

bool Registry::ValueExists(const QString& key, const QString& name)
{
    return ReadString(key, name).has_value();
}

}  // namespace platform
