/*
 * Keeps registry-style string values in an INI file in the user's config folder through QSettings.
 * Each key path becomes a lower-case group. Every call opens the file afresh and syncs any change
 * at once.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace platform {
namespace {

// One INI group per key: the key path in lower case with "\" turned into "/".
QString GroupOf(const QString& key)
{
    // "Software\Foo" and "SOFTWARE\foo" both become "software/foo", so they share values.
    QString g = key.toLower();
    g.replace('\\', '/');
    return g;
}

QString SettingsKey(const QString& key, const QString& name)
{
    // QSettings treats "/" as a separator, so the value name is kept in one segment.
    QString n = name.toLower();
    // Name "a/b" under key "X\Y" is stored as "x/y/a%2Fb".
    n.replace('/', "%2F");
    return GroupOf(key) + "/" + n;
}

}  // namespace

QString Registry::FilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or empty XDG_CONFIG_HOME falls back to ~/.config.
    if (base.isEmpty())
        base = QDir::homePath() + "/.config";
    return base + "/kestrava-vurada/registry.ini";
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
    QDir().mkpath(QFileInfo(FilePath()).path());
    QSettings s(FilePath(), QSettings::IniFormat);
    s.setValue(SettingsKey(key, name), value);
    s.sync();
}

void Registry::WriteStrings(const QString& key, const QList<QPair<QString, QString>>& values)
{
    QDir().mkpath(QFileInfo(FilePath()).path());
    QSettings s(FilePath(), QSettings::IniFormat);
    // All pairs go through one QSettings and are written with a single sync.
    for (const auto& [name, value] : values) s.setValue(SettingsKey(key, name), value);
    s.sync();
}

void Registry::DeleteValue(const QString& key, const QString& name)
{
    QSettings s(FilePath(), QSettings::IniFormat);
    s.remove(SettingsKey(key, name));
    s.sync();
}

bool Registry::ValueExists(const QString& key, const QString& name)
{
    // An empty stored string still counts as present: only a missing entry reads as nullopt.
    return ReadString(key, name).has_value();
}

}  // namespace platform
