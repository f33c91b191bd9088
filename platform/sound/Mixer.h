#pragma once
// The mute switch of the sound output. The real mixer mutes the default output of the sound
// server (PulseAudio, or PipeWire through its PulseAudio service).
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

class IMixer {
public:
    virtual ~IMixer() = default;
    // A mute mutes the default output and, until the unmute, follows it: an output that becomes
    // the default, or the default of a sound server that started again, is muted too. An output
    // that was muted already is left as the user has it. An unmute stops following and unmutes
    // the outputs this process muted. True when the switch was set; false when no sound server
    // or output could be reached (a mute that failed follows nothing).
    virtual bool SetWaveMute(bool mute) = 0;
    // The outputs this process muted (their names; empty when it muted none).
    virtual QStringList MutedOutputs() const = 0;
    // Takes outputs as the ones this process muted, so that an unmute goes to them (a mute that
    // a show which was killed left behind).
    virtual void AdoptMutedOutputs(const QStringList& outputs) = 0;
    // Called on the main thread each time a mute in force has gone on to another output.
    virtual void SetFollowedHandler(std::function<void()> handler) = 0;
};

// The mixer in use: the real one unless a test put a fake in its place.
IMixer& Mixer();
// A test's fake (not owned); nullptr puts the real mixer back.
void SetMixerForTesting(IMixer* mixer);

// Mutes the sound server's default output, or unmutes the outputs this process muted (the
// default output when it knows of none, as after a show that was killed by an older version).
// An output muted already is not taken as this process's. Gives up, returning false, when the
// server has not answered within timeoutMs (connecting and setting together).
bool SetDefaultSinkMute(bool mute, int timeoutMs = 2000);

}  // namespace platform
