#pragma once
// Runs an event handler of the agent (a slot, a timer, a callback), showing what it raises in
// a warning box instead of letting it cross the event loop.
#include "core/msgLib.h"
#include "platform/KvError.h"

#include <exception>

template <typename F>
void RunGuarded(F&& f)
{
    try {
        f();
    } catch (const KvError& e) {
        ShowWarning(e.message());
    } catch (const std::exception& e) {
        ShowWarning(QString::fromLocal8Bit(e.what()));
    }
}
