// Tovra4: the tray agent.
#include "core/tovraconst.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "Tovra4 needs a graphical desktop: no X display (DISPLAY is not set).\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppName);
    QApplication::setQuitOnLastWindowClosed(false);
    return 0;
}
