#pragma once
// Runs an event handler (slot, timer, callback) and shows what it raises in a warning box, so
// that no error crosses the event loop.
#include "core/msgLib.h"
#include "platform/KvError.h"

#include <exception>

template <typename F>
void Guarded(F&& handler)
{
    try {
        handler();
    } catch (const KvError& e) {
        ShowWarning(e.message());
    } catch (const std::exception& e) {
        ShowWarning(QString::fromLocal8Bit(e.what()));
    }
}
