/*
 * Maps each UserFolder to its XDG variable and its default under the home folder. The variable's
 * value is used only when it is an absolute path. The two entry points differ only in where that
 * value and HOME come from.
 */
#include "platform/system/UserFolders.h"

#include <QDir>

namespace platform {
namespace {

struct Rule {
    const char* variable;
    const char* underHome;
};

Rule RuleOf(UserFolder folder)
{
    switch (folder) {
        case UserFolder::Config:
            return {"XDG_CONFIG_HOME", "/.config"};
        case UserFolder::Data:
            return {"XDG_DATA_HOME", "/.local/share"};
        case UserFolder::Cache:
            break;
    }
    // Cache, and any value outside the enum, use the cache rule.
    return {"XDG_CACHE_HOME", "/.cache"};
}

QString FolderFrom(const QString& value, const QString& home, const Rule& rule)
{
    // cleanPath turns a home of "/" into "/.config" rather than "//.config".
    return value.startsWith(QLatin1Char('/')) ? value : QDir::cleanPath(home + QLatin1String(rule.underHome));
}

}  // namespace

QString UserFolderPath(UserFolder folder)
{
    const Rule rule = RuleOf(folder);
    return FolderFrom(qEnvironmentVariable(rule.variable), QDir::homePath(), rule);
}

QString UserFolderPathOf(UserFolder folder, const QProcessEnvironment& environment)
{
    const Rule rule = RuleOf(folder);
    // As QDir::homePath() finds this process's home.
    QString home = environment.value(QStringLiteral("HOME"));
    // An unset or empty HOME gives the root folder, so the result is "/.config".
    if (home.isEmpty())
        home = QDir::rootPath();
    return FolderFrom(environment.value(QLatin1String(rule.variable)), home, rule);
}

}  // namespace platform
