#pragma once
// The agent's start-up once it knows it is the only agent of the user: the windows in their
// order, the tray tool tips, and whether the main window shows.
#include "agent/fMain.h"
#include "agent/fpDm.h"

#include <QStringList>

namespace platform {
class TMessageWindow;
}
#include <cstdint>
#include <memory>

// The command-line switches that show the main window at start (compared exactly).
inline const QString NoMinimizeSwitch1 = QStringLiteral("/nominimize");
inline const QString NoMinimizeSwitch2 = QStringLiteral("-nominimize");

// Whether the main window shows at start: always on the first run (run count 0); otherwise
// exactly when the first parameter is "/nominimize" or "-nominimize".
bool ShowMainWindowAtStart(uint16_t runtimes, const QStringList& params);

// The windows that start-up makes. They go in the reverse order: the data module, then the
// panels (which the main window deletes first), then the main window with its model.
struct TAgent {
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TpDM> dm;
    bool ended = false;  // the main window was closed: the agent ends

    TAgent() = default;
    TAgent(const TAgent&) = delete;
    TAgent& operator=(const TAgent&) = delete;
    ~TAgent();
};

// Makes the main window (which loads the model and may change the wallpaper), then the
// panels and the data module with the main window disabled, shows the welcome panel and
// decides the main window's visibility; params are the command-line parameters without the
// program. False when the main window could not load its model: the agent must end.
bool StartAgent(TAgent& agent, const QStringList& params);

// Runs the event loop until the agent ends; at once when it was ended during start-up (the
// first run's wizard is open before the loop runs, and the agent may be closed from the tray).
int RunAgent(TAgent& agent);

// Answers WM_SHOWAGENT, the message of a second agent or of the screen saver, by showing the
// main window (also while one of its modal dialogs is open); before the main window exists, by
// bringing the warning that holds the start up to the front.
void AnswerShowAgent(platform::TMessageWindow& messenger, TAgent& agent);
