// Screen-saver previews inside a window of the agent.
#include "core/tovraLib.h"
#include "platform/desktop/X11Windows.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/system/Launcher.h"
#include "platform/transition/PicShow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <map>
#include <memory>

namespace tovraLib {
namespace {

// The windows of the host, filled by CollectChildWindow during one ShowSaverPreview.
QStringList g_childWindows;

// The screen saver running in each preview host.
std::map<WId, std::unique_ptr<platform::ILaunchedProcess>>& Previews()
{
    static std::map<WId, std::unique_ptr<platform::ILaunchedProcess>> previews;
    static const bool endedOnQuit = [] {
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { Previews().clear(); });
        return true;
    }();
    Q_UNUSED(endedOnQuit);
    return previews;
}

}  // namespace

bool CollectChildWindow(WId window, qintptr /*extra*/)
{
    g_childWindows << QString::number(window);
    return true;
}

void ShowSaverPreview(const QString& file, WId host)
{
    Previews().erase(host);  // ends the screen saver that drew there before
    g_childWindows.clear();
    platform::EnumChildWindows(host, [](WId w) { return CollectChildWindow(w, 0); });
    for (const QString& entry : std::as_const(g_childWindows)) {
        const WId w = WId(entry.toULongLong());
        if (w != 0 && w != host)
            platform::PostCloseWindow(w);
    }
    g_childWindows.clear();
    if (file.isEmpty())
        return;
    // The file itself, as an argument vector: never a search of PATH, never a shell.
    auto saver = platform::Launcher().Start(QFileInfo(file).absoluteFilePath(), {"/p", QString::number(host)});
    if (saver)
        Previews()[host] = std::move(saver);
}

void FlashPreview(const QString& file, IShockwaveFlash* flash, bool play)
{
    flash->SetLoop(false);
    if (play) {
        flash->SetMovie(file);
        flash->Play();
        return;
    }
    if (flash->Playing())
        flash->Stop();
    flash->TStopPlay(file);
}

void PicturePreview(const QString& file, TPicShow* show)
{
    show->Clear();
    show->setVisible(true);
    show->LoadPictureAsShown(file);  // a 40-megapixel photo for a box of a few hundred pixels
    show->repaint();
    show->SetStyle(0);
    show->SetDelay(0);
    show->SetStep(1000);
    show->Execute();
}

}  // namespace tovraLib
