/*
 * Makes media players, either through a factory a test has set or through the kvsound module's
 * kv_sound_new_player entry.
 */
#include "platform/sound/MediaPlayer.h"

#include "platform/system/LoadableModule.h"

namespace platform {
namespace {

std::function<std::unique_ptr<IMediaPlayer>()>& Factory()
{
    static std::function<std::unique_ptr<IMediaPlayer>()> factory;
    return factory;
}

}  // namespace

std::unique_ptr<IMediaPlayer> CreateMediaPlayer()
{
    // A set test factory comes first, and the module is then never loaded.
    if (Factory())
        return Factory()();
    using NewPlayer = IMediaPlayer* (*)();
    // The entry is looked up only once, at the first real player.
    static const auto newPlayer = reinterpret_cast<NewPlayer>(ModuleFunction("kvsound", "kv_sound_new_player"));
    return std::unique_ptr<IMediaPlayer>(newPlayer());
}

void SetMediaPlayerFactoryForTesting(std::function<std::unique_ptr<IMediaPlayer>()> factory)
{
    Factory() = std::move(factory);
}

}  // namespace platform
