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
            if (mute) {
                outputs << output;
                muted = QStringList{output};
            } else {
                outputs << muted;
                muted.clear();
            }
        }
        return available;
    }
    QStringList MutedOutputs() const override { return muted; }
    void AdoptMutedOutputs(const QStringList& o) override { muted = o; }
    void SetFollowedHandler(std::function<void()> handler) override { followed = std::move(handler); }

    // As the real mixer does when another output becomes the default during a mute.
    void FollowTo(const QString& o)
    {
        output = o;
        outputs << o;
        muted << o;
        if (followed)
            followed();
    }

    QList<bool> calls;
    QStringList outputs;          // the outputs each mute and unmute went to
    QString output = "speakers";  // the default output
    QStringList muted;
    bool available = true;  // false: as without a sound server
    std::function<void()> followed;
};

}  // namespace kvtest
