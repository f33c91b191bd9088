#pragma once
// Where the installed files lie. A checkout's dist/ keeps everything beside the programs; a
// system install (a prefix such as /usr) keeps the programs in <prefix>/lib/kestrava-vurada and
// the files they share (language packs, help, the Flash runtime, the configuration template)
// in <prefix>/share/kestrava-vurada.
#include <QString>

#include <optional>

namespace platform {

// The program file of a process of the user's as the kernel names it now: a folder renamed
// while the program runs is followed, and a file replaced after it started (an upgrade renames
// the new one over it) is named by its path. Empty when it cannot be read.
QString ProgramFileOf(qint64 pid);
// The running program's folder, asked again at each call (the installation may be moved while
// the program runs); Qt's value at start when the kernel's cannot be read.
QString ProgramFolder();

// The folder of the shared files for programs in programFolder (default: the running
// program's folder): programFolder itself when "Language" lies beside the programs, otherwise
// <prefix>/share/kestrava-vurada when it exists, otherwise programFolder.
QString SharedFilesFolder(const QString& programFolder = QString());

// Whether programFolder is an installation of the user's own: the folder belongs to the user
// running this program and the shared files lie beside the programs (a checkout's dist/ or a
// copy of it). A system install, or a folder another user set up, is not.
bool IsUsersOwnInstallation(const QString& programFolder);
// Tests: the user id taken as this program's user when an installation's owner is checked
// (nullopt restores the real one).
void SetInstallationUserForTesting(std::optional<uint> uid);

}  // namespace platform
