#pragma once
// Warning box until the shared message boxes arrive; a test may replace it.
#include <QString>
#include <functional>

namespace msgLib {
void ShowWarning(const QString& text);
// Installs a replacement (empty: the real box) and returns the previous one.
std::function<void(const QString&)> SetWarningHandler(std::function<void(const QString&)> handler);
}  // namespace msgLib

using namespace msgLib;
