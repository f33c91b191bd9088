#pragma once
// Product constants shared by the three programs.
#include "buildconfig.h"

#include <QString>
#include <cstdint>

namespace tovraconst {

inline const QString AppVersion = QStringLiteral("V4.20");
inline const QString AppName = QStringLiteral("Kestrava Vurada");
constexpr int32_t RequiredDataVersion = 2;
constexpr uint8_t LayoutMargin = 12;
constexpr uint8_t LayoutGap = 3;
// Build settings (DB_PASSWORD / OLD_DB_PASSWORD); the defaults are the shipped passwords.
inline const QString DbPassword = QStringLiteral(KV_DB_PASSWORD);
inline const QString OldDbPassword = QStringLiteral(KV_OLD_DB_PASSWORD);

// The agent's window class (what a second agent, the screen saver and the transfer program look
// for), the message that asks the running agent to show its main window, and the one that asks it
// to close as on the tray's Close (the transfer program's, before it writes the agent's file).
inline const QString AgentWindowClass = QStringLiteral("KestravaAgent");
constexpr uint32_t WM_SHOWAGENT = 0x1410;
constexpr uint32_t WM_CLOSEAGENT = 0x1412;

}  // namespace tovraconst

using namespace tovraconst;
