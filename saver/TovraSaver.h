#pragma once
// The program body of the screen saver: the mode chosen by the command line, the preview drawn
// into a window of another program, the hand-over of configuration to the agent, and the start
// of a show.
#include "core/tovraconst.h"

#include <QtGui/qwindowdefs.h>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace saver {

// Modes, by the first parameter.
enum : uint8_t {
    smPassword = 0,   // "/A", "-A", "A...": refused
    smPreview = 1,    // "/P", "-P", "P...": preview into the window named by the second parameter
    smConfigure = 2,  // "/C", "-C", "C..." or no parameter: the agent shows its window
    smShow = 3,       // anything else
};
// The mode of this run; a command line that selects none of the first three gives the show.
extern uint8_t SaverMode;

inline const QString PasswordRefused = QStringLiteral("This screensaver doesnot support password.");

// How long the preview waits for its host window to become visible.
constexpr int PreviewWaitMs = 10000;
// How long a new show waits after asking a running one to close.
constexpr int CloseWaitMs = 1000;

// The mode selected by the first parameter (in any case).
uint8_t ModeOf(const QString& firstParameter);

// The window id that the preview's parameter gives in decimal; raises KvError with the
// conversion error's text when it is not a decimal number.
WId PreviewWindowId(const QString& text);
// What the preview draws, on a transparent picture whose top left is the host's top left:
// the icon (variant 0 or 1) at (6, 36), "Kestrava" and "Vurada V4.20" at (40, 36) and (40, 50)
// on black cells, a white line on y = 72 from x = 6 to 138 (not included) and "Brimlow Software"
// at (28, 76).
QImage PreviewPicture(int variant);
// Waits for the host window to be visible and draws the preview into it once; 0 when drawn,
// 1 (with the reason on standard error) when the window never became visible or is not there.
int DrawPreview(WId host, int waitMs = PreviewWaitMs);

// Configure mode: tells a running agent to show itself, or starts the agent of the
// installation folder with "-nominimize".
void HandOverConfiguration();

// This show's turn among the shows started on the display (TakeShowTurn, at the program's
// start); 0 for none, which counts as the newest.
extern uint64_t ShowTurn;
void TakeShowTurn();
// Whether no show was started after this one. Of shows started at the same moment, only the
// newest may ask a running show to close; the others give way to it.
bool IsNewestShow();

// Show mode, at the start: true when a show started after this one while another runs; this
// one then ends at once, leaving the running show to the newer one.
bool GivesWayToANewerShow();
// Show mode, before the show window is made: asks a running show to close and, when there was
// one, waits waitMs; asks nothing when a show started after this one.
void CloseRunningShow(int waitMs = CloseWaitMs);

// Ends the program's message loop without closing its windows: at once when it runs, or as
// soon as it starts.
void Terminate();
// How many times Terminate was called (tests look at it).
int TerminateCount();
// Replaces what Terminate does (tests, which run no message loop of the program's); an empty
// function puts the real ending back.
void SetTerminateActionForTesting(std::function<void()> action);

// Makes the program's pictures available (they live in a static library).
void InitSaverResources();

// The whole program: returns the exit code.
int Run(int argc, char** argv);

}  // namespace saver
