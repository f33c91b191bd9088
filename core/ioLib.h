#pragma once
// File, shell and display helpers.
#include <QString>

namespace ioLib {

bool FolderExists(const QString& path);

// The per-user data folder that takes the place of the Windows folder
// ($XDG_DATA_HOME/kestrava-vurada, created on first use); empty when it cannot be made.
QString GetWindowsDir();

}  // namespace ioLib

using namespace ioLib;
