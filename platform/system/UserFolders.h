#pragma once
// The user's base folders for settings, data and cache files, by the XDG base directory rules:
// the variable's value when it is an absolute path; an unset, empty or relative value is
// ignored for the default under the home folder.
#include <QProcessEnvironment>
#include <QString>

namespace platform {

enum class UserFolder {
    Config,  // $XDG_CONFIG_HOME, else ~/.config
    Data,    // $XDG_DATA_HOME, else ~/.local/share
    Cache,   // $XDG_CACHE_HOME, else ~/.cache
};

// That folder for this process (read at each call), not created.
QString UserFolderPath(UserFolder folder);
// That folder for a process with that environment (its variable and HOME), not created.
QString UserFolderPathOf(UserFolder folder, const QProcessEnvironment& environment);

}  // namespace platform
