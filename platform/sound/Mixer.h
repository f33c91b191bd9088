#pragma once
// The mute switch of the sound output. The real mixer mutes the default output of the sound
// server (PulseAudio, or PipeWire through its PulseAudio service).
#include <QString>

namespace platform {

class IMixer {
public:
    virtual ~IMixer() = default;
    // True when the mute was set; false when no sound server or output could be reached.
    virtual bool SetWaveMute(bool mute) = 0;
    // The output this process's mute went to (its name; empty when it muted none).
    virtual QString MutedOutput() const = 0;
    // Takes output as the one this process muted, so that an unmute goes to it (a mute that a
    // show which was killed left behind).
    virtual void AdoptMutedOutput(const QString& output) = 0;
};

// The mixer in use: the real one unless a test put a fake in its place.
IMixer& Mixer();
// A test's fake (not owned); nullptr puts the real mixer back.
void SetMixerForTesting(IMixer* mixer);

// Mutes the sound server's default output, or unmutes the output this process muted (the
// default output when it muted none, as after a show that was killed). Gives up, returning
// false, when the server has not answered within timeoutMs (connecting and setting together).
bool SetDefaultSinkMute(bool mute, int timeoutMs = 2000);

}  // namespace platform
