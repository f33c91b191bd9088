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

}  // namespace tovraconst

using namespace tovraconst;
