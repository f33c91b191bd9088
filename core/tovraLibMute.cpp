// The mute switch of the sound output (the screen saver's). A mute that a show puts on is
// recorded with the show's process id, so that a show that dies without its clean-up leaves
// no lasting mute: the next show or agent undoes it.
#include "core/tovraLib.h"
#include "platform/sound/Mixer.h"
#include "platform/system/Registry.h"

#include <QCoreApplication>
#include <csignal>

namespace tovraLib {

bool SetWaveMute(bool mute)
{
    const bool done = platform::Mixer().SetWaveMute(mute);
    if (done && mute)
        platform::Registry::WriteString(InstalledPathKey, MutedByValue,
                                        QString::number(QCoreApplication::applicationPid()));
    else if (done)
        platform::Registry::DeleteValue(InstalledPathKey, MutedByValue);
    return done;
}

bool UndoLeftMute()
{
    const auto owner = platform::Registry::ReadString(InstalledPathKey, MutedByValue);
    if (!owner)
        return false;
    bool ok = false;
    const qint64 pid = owner->toLongLong(&ok);
    // The show that muted still runs: its mute is its own to undo.
    if (ok && pid > 0 && pid != QCoreApplication::applicationPid() && ::kill(pid_t(pid), 0) == 0)
        return false;
    return SetWaveMute(false);
}

}  // namespace tovraLib
