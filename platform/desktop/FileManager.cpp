/*
 * Shows a file selected in the user's file manager. It first calls ShowItems over D-Bus with the
 * file's URI; when the bus is down or the call fails, it opens the file's folder through the
 * launcher. The result says which of the two worked.
 */
#include "platform/desktop/FileManager.h"

#include "platform/desktop/SessionBus.h"
#include "platform/system/Launcher.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QUrl>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
// Long enough for a file manager that the bus starts on demand.
constexpr int kCallTimeoutMs = 5000;

bool AskFileManager(const QString& path, const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    QDBusInterface manager(kService, kPath, kService, bus);
    manager.setTimeout(kCallTimeoutMs);
    // The spec's second argument, the startup id, is passed empty.
    const QStringList uris{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)};
    const QDBusReply<void> reply = manager.call(QStringLiteral("ShowItems"), uris, QString());
    // An error reply or a timeout leaves the reply invalid, which sends the caller to the folder
    // fallback.
    return reply.isValid();
}

}  // namespace

ShowItemResult ShowItemInFileManager(const QString& path)
{
    return ShowItemInFileManager(path, SessionBus());
}

ShowItemResult ShowItemInFileManager(const QString& path, const QDBusConnection& bus)
{
    // Made absolute so that a relative path such as "a.txt" gives a full URI and a real folder.
    const QString file = QFileInfo(path).absoluteFilePath();
    if (AskFileManager(file, bus))
        return ShowItemResult::FileManager;
    // Only the folder is opened here; the file is not selected in it.
    if (Launcher().OpenUrl(QUrl::fromLocalFile(QFileInfo(file).path())))
        return ShowItemResult::Folder;
    return ShowItemResult::Failed;
}

}  // namespace platform
