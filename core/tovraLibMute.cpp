// The mute switch of the sound output (the screen saver's). A mute that a show puts on is
// recorded with the show's process id and the outputs it muted, so that a show that dies
// without its clean-up leaves no lasting mute: the next show or agent undoes it.
#include "core/msgLib.h"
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

// The outputs of the recorded mute, one a line.
QStringList RecordedOutputs()
{
    return platform::Registry::ReadString(InstalledPathKey, MutedOutputValue)
        .value_or(QString())
        .split('\n', Qt::SkipEmptyParts);
}

void RecordMute()
{
    platform::Registry::WriteStrings(InstalledPathKey,
                                     {{MutedOutputValue, platform::Mixer().MutedOutputs().join('\n')},
                                      {MutedByValue, QString::number(QCoreApplication::applicationPid())}});
}

}  // namespace

bool SetWaveMute(bool mute)
{
    platform::IMixer& mixer = platform::Mixer();
    if (mute) {
        // The mute goes on to each output that becomes the default; the record follows, unless
        // a newer show's mute holds it.
        mixer.SetFollowedHandler([] {
            msgLib::Guarded([] {
                if (!MutedByAnotherLiveShow())
                    RecordMute();
            });
        });
        // An older show that still runs (and ends soon: this one closes it) has muted already:
        // what it muted is this show's too, so that its end leaves it muted.
        const QStringList inherited = MutedByAnotherLiveShow() ? RecordedOutputs() : QStringList();
        if (!mixer.SetWaveMute(true))
            return false;
        QStringList outputs = mixer.MutedOutputs();
        for (const QString& output : inherited)
            if (!outputs.contains(output))
                outputs << output;
        mixer.AdoptMutedOutputs(outputs);
        RecordMute();
        return true;
    }
    mixer.SetFollowedHandler(nullptr);
    // A show started after this one has muted since: its mute, and its record, stay. Only the
    // outputs this show muted and that show did not are unmuted.
    if (MutedByAnotherLiveShow()) {
        const QStringList theirs = RecordedOutputs();
        QStringList mine;
        for (const QString& output : mixer.MutedOutputs())
            if (!theirs.contains(output))
                mine << output;
        mixer.AdoptMutedOutputs(mine);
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
    // The outputs that show muted, even when another has become the default since. (A record
    // without outputs, of an older version, leaves the unmute to the default output.)
    if (platform::Registry::ValueExists(InstalledPathKey, MutedOutputValue))
        platform::Mixer().AdoptMutedOutputs(RecordedOutputs());
    return SetWaveMute(false);
}

}  // namespace tovraLib
