#pragma once
// A mixer for tests: records every mute switch. Installed for the life of the object.
#include "platform/sound/Mixer.h"

#include <QList>
#include <QStringList>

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
        if (available) {
            outputs << (mute ? output : muted);
            muted = mute ? output : QString();
        }
        return available;
    }
    QString MutedOutput() const override { return muted; }
    void AdoptMutedOutput(const QString& o) override { muted = o; }

    QList<bool> calls;
    QStringList outputs;         // the output each mute and unmute went to
    QString output = "speakers";  // the default output
    QString muted;
    bool available = true;  // false: as without a sound server
};

}  // namespace kvtest
