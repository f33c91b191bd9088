// The mute switch of the sound output (the screen saver's).
#include "core/tovraLib.h"
#include "platform/sound/Mixer.h"

namespace tovraLib {

bool SetWaveMute(bool mute)
{
    return platform::Mixer().SetWaveMute(mute);
}

}  // namespace tovraLib
