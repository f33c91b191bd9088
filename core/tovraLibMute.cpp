// The mute switch of the sound output (the screen saver's). A mute that a show puts on is
// recorded with the show's process id, so that a show that dies without its clean-up leaves
// no lasting mute: the next show or agent undoes it.
#include "core/tovraLib.h"
#include "platform/sound/Mixer.h"
#include "platform/system/Registry.h"

#include <QCoreApplication>
#include <csignal>

namespace tovraLib {
namespace {

// Whether the recorded mute is of a show that still runs and is not this one.
bool MutedByAnotherLiveShow()
{
    const auto owner = platform::Registry::ReadString(InstalledPathKey, MutedByValue);
    bool ok = false;
    const qint64 pid = owner ? owner->toLongLong(&ok) : 0;
    return ok && pid > 0 && pid != QCoreApplication::applicationPid() && ::kill(pid_t(pid), 0) == 0;
}

}  // namespace

bool SetWaveMute(bool mute)
{
    platform::IMixer& mixer = platform::Mixer();
    if (mute) {
        if (!mixer.SetWaveMute(true))
            return false;
        platform::Registry::WriteString(InstalledPathKey, MutedOutputValue, mixer.MutedOutput());
        platform::Registry::WriteString(InstalledPathKey, MutedByValue,
                                        QString::number(QCoreApplication::applicationPid()));
        return true;
    }
    // A show started after this one has muted since: its mute, and its record, stay (the output
    // it muted is this one's unless the default changed in between).
    if (MutedByAnotherLiveShow()) {
        const auto theirs = platform::Registry::ReadString(InstalledPathKey, MutedOutputValue);
        if (mixer.MutedOutput().isEmpty() || (theirs && *theirs == mixer.MutedOutput())) {
            mixer.AdoptMutedOutput(QString());
            return true;
        }
        return mixer.SetWaveMute(false);
    }
    if (!mixer.SetWaveMute(false))
        return false;
    platform::Registry::DeleteValue(InstalledPathKey, MutedByValue);
    platform::Registry::DeleteValue(InstalledPathKey, MutedOutputValue);
    return true;
}

bool UndoLeftMute()
{
    if (!platform::Registry::ReadString(InstalledPathKey, MutedByValue))
        return false;
    // The show that muted still runs: its mute is its own to undo.
    if (MutedByAnotherLiveShow())
        return false;
    // The output that show muted, even when another has become the default since.
    if (const auto output = platform::Registry::ReadString(InstalledPathKey, MutedOutputValue))
        platform::Mixer().AdoptMutedOutput(*output);
    return SetWaveMute(false);
}

}  // namespace tovraLib
