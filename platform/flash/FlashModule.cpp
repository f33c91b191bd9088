// The entry of the Flash module (libkvflash.so): the programs load it when they make their first
// Flash control, long after their QApplication was made.
#include "platform/flash/ShockwaveFlash.h"

#include <QtGlobal>

namespace QtWebEngineCore {
// Sets up the OpenGL context that the web engine shares with the views (the web engine's own
// start-up, which runs by itself only when it is loaded before the application is made).
void initialize();
}  // namespace QtWebEngineCore

extern "C" Q_DECL_EXPORT IShockwaveFlash* kv_flash_new_control(QWidget* parent)
{
    static const bool started = [] {
        platform::PrepareFlashRuntime();
        QtWebEngineCore::initialize();
        return true;
    }();
    Q_UNUSED(started);
    return new TShockwaveFlash(parent);
}
