// Tovra4: the tray agent.
#include "agent/AgentStartup.h"
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "platform/system/MemoryUse.h"
#include "platform/system/TermSignal.h"
#include "platform/system/WindowMessenger.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "Tovra4 needs a graphical desktop: no X display (DISPLAY is not set).\n");
        return 2;
    }
    platform::GiveLargeBlocksBack();  // the agent runs all session long
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppName);
    QApplication::setQuitOnLastWindowClosed(false);

    // One agent per user: a running agent is asked to show its window, and this one ends.
    if (platform::PostMessageToClass(AgentWindowClass, WM_SHOWAGENT))
        return 0;
    platform::TMessageWindow messenger(AgentWindowClass);
    if (!messenger.Register()) {
        platform::PostMessageToClass(AgentWindowClass, WM_SHOWAGENT);  // started at the same moment
        return 0;
    }

    UndoLeftMute();  // a show that was killed may have left the sound muted
    QApplication::setWindowIcon(TpDM::AgentIcon());
    TAgent agent;
    AnswerShowAgent(messenger, agent);
    // The session ends the agent with SIGTERM at log-out: it closes as on the tray's Close, so
    // that the preference and the run count are kept.
    platform::TermSignalNotifier termSignal;
    QObject::connect(&termSignal, &platform::TermSignalNotifier::terminateRequested, &app, [&agent] {
        if (agent.frmMain) {
            agent.frmMain->close();
            return;
        }
        // Still starting (a warning of the start may be waiting for its OK): nothing to keep.
        agent.ended = true;
        QCoreApplication::exit(0);
    });
    if (!StartAgent(agent, QCoreApplication::arguments().mid(1)))
        return 1;
    return RunAgent(agent);
}
