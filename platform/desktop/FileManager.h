#pragma once
// Shows a file in the user's file manager, selected in its folder, as Explorer's "/select" does:
// through org.freedesktop.FileManager1.ShowItems on the session bus; where no file manager
// answers that call, the file's folder is opened with the desktop's handler instead. Whether the
// file exists is not checked.
#include <QDBusConnection>
#include <QString>

namespace platform {

// How the file was shown.
enum class ShowItemResult { FileManager, Folder, Failed };

// On the session bus.
ShowItemResult ShowItemInFileManager(const QString& path);
// On the given bus (tests use a bus of their own).
ShowItemResult ShowItemInFileManager(const QString& path, const QDBusConnection& bus);

}  // namespace platform
