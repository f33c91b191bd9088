#pragma once
// Stand-in for the current user's registry: string values kept in an INI file under
// $XDG_CONFIG_HOME/kestrava-vurada/registry.ini, addressed by the Windows key path
// ("Software\Brimlow Software\Kestrava Vurada") and value name. Key paths are matched
// without regard to case, as the registry does.
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace platform {

class Registry {
public:
    // The file behind the store (follows $XDG_CONFIG_HOME at each call).
    static QString FilePath();

    // The value, or nothing when the key or the value is missing.
    static std::optional<QString> ReadString(const QString& key, const QString& name);
    static void WriteString(const QString& key, const QString& name, const QString& value);
    // Several values of one key, written in the given order with one update of the file.
    static void WriteStrings(const QString& key, const QList<QPair<QString, QString>>& values);
    static void DeleteValue(const QString& key, const QString& name);
    static bool ValueExists(const QString& key, const QString& name);
};

}  // namespace platform
