#pragma once
// A mixer for tests: records every mute switch. Installed for the life of the object.
#include "platform/sound/Mixer.h"

#include <QList>

namespace kvtest {

class FakeMixer : public platform::IMixer {
public:
    FakeMixer() { platform::SetMixerForTesting(this); }
    ~FakeMixer() override { platform::SetMixerForTesting(nullptr); }
    FakeMixer(const FakeMixer&) = delete;
    FakeMixer& operator=(const FakeMixer&) = delete;

    bool SetWaveMute(bool mute) override
    {
        calls << mute;
        return available;
    }

    QList<bool> calls;
    bool available = true;  // false: as without a sound server
};

}  // namespace kvtest
