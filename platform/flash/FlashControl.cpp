#include "platform/flash/FlashControl.h"

#include "platform/system/LoadableModule.h"

#include <QByteArray>
#include <QtGlobal>

namespace platform {
namespace {

FlashControlMaker& TestMaker()
{
    static FlashControlMaker maker;
    return maker;
}

QtMessageHandler g_previousHandler = nullptr;

// The web engine says, when it is loaded after the application was made, that it expected to be
// set up before; the module sets it up itself (see FlashModule.cpp).
void QuietLoadHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

using MakeControl = IShockwaveFlash* (*)(QWidget*);

MakeControl ModuleMaker()
{
    static MakeControl make = nullptr;
    if (!make) {
        g_previousHandler = qInstallMessageHandler(QuietLoadHandler);
        try {
            make = reinterpret_cast<MakeControl>(ModuleFunction("kvflash", "kv_flash_new_control"));
        } catch (...) {
            qInstallMessageHandler(g_previousHandler);
            throw;
        }
        qInstallMessageHandler(g_previousHandler);
    }
    return make;
}

}  // namespace

std::unique_ptr<IShockwaveFlash> CreateFlashControl(QWidget* parent)
{
    if (TestMaker())
        return TestMaker()(parent);
    return std::unique_ptr<IShockwaveFlash>(ModuleMaker()(parent));
}

void SetFlashControlMakerForTesting(FlashControlMaker maker)
{
    TestMaker() = std::move(maker);
}

}  // namespace platform
