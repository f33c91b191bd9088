// Tovra4: the tray agent.
#include "agent/AgentStartup.h"
#include "agent/fMain.h"
#include "core/DbHelper.h"
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "platform/database/DerivedKey.h"
#include "platform/system/MemoryUse.h"
#include "platform/system/TermSignal.h"
#include "platform/system/WindowMessenger.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The agent while main runs it. A display that goes away (the X server ends at log-out) ends
// the program from inside Qt or Xlib with exit(): the agent then keeps what a close keeps, as
// on SIGTERM.
TAgent* gRunning = nullptr;
std::thread::id gMainThread;

void KeepOnExit()
{
    if (gRunning && gRunning->frmMain && std::this_thread::get_id() == gMainThread)
        gRunning->frmMain->KeepOnLostDisplay();
}

// Sets gRunning for its life.
struct RunningAgent {
    explicit RunningAgent(TAgent& agent)
    {
        gRunning = &agent;
        gMainThread = std::this_thread::get_id();
        // What a save uses is made before the handler is registered, so that exit() ends it only
        // after the handler has run: the cipher library, the database engine, the file's name.
        platform::StartDatabaseEngine();
        TDbHelper::DefaultDatabaseFile();
        static const bool registered = std::atexit(KeepOnExit) == 0;
        Q_UNUSED(registered);
    }
    ~RunningAgent() { gRunning = nullptr; }
    RunningAgent(const RunningAgent&) = delete;
    RunningAgent& operator=(const RunningAgent&) = delete;
};

}  // namespace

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
        if (platform::PostMessageToClass(AgentWindowClass, WM_SHOWAGENT))  // started at the same moment
            return 0;
        std::fprintf(stderr, "Tovra4 cannot listen on its socket %s.\n",
                     qPrintable(platform::MessengerSocketPath(AgentWindowClass)));
        return 1;
    }

    UndoLeftMute();  // a show that was killed may have left the sound muted
    QApplication::setWindowIcon(TpDM::AgentIcon());
    TAgent agent;
    const RunningAgent running(agent);
    AnswerShowAgent(messenger, agent);
    // The session ends the agent with SIGTERM at log-out: it closes as on the tray's Close, so
    // that the preference and the run count are kept.
    platform::TermSignalNotifier termSignal;
    QObject::connect(&termSignal, &platform::TermSignalNotifier::terminateRequested, &app, [&agent] {
        if (agent.frmMain) {
            agent.frmMain->CloseAtSessionEnd();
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
