#include "platform/sound/Mixer.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <QByteArray>
#include <QDeadlineTimer>
#include <algorithm>
#include <memory>
#include <optional>

namespace platform {
namespace {

std::optional<QByteArray>& MutedSink();

class PulseMixer : public IMixer {
public:
    bool SetWaveMute(bool mute) override { return SetDefaultSinkMute(mute); }
    QString MutedOutput() const override { return MutedSink() ? QString::fromUtf8(*MutedSink()) : QString(); }
    void AdoptMutedOutput(const QString& output) override
    {
        if (output.isEmpty())
            MutedSink().reset();
        else
            MutedSink() = output.toUtf8();
    }
};

IMixer* g_testMixer = nullptr;

struct MainloopFree {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextFree {
    void operator()(pa_context* c) const
    {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct OperationFree {
    void operator()(pa_operation* o) const
    {
        if (pa_operation_get_state(o) == PA_OPERATION_RUNNING)
            pa_operation_cancel(o);
        pa_operation_unref(o);
    }
};

// Runs the loop until done() or the deadline; false when the deadline came first or the
// loop failed.
template <class Done>
bool RunUntil(pa_mainloop* loop, const QDeadlineTimer& deadline, Done done)
{
    while (!done()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        if (pa_mainloop_prepare(loop, int(std::min<qint64>(left, 1000) * 1000)) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

void OnSuccess(pa_context*, int success, void* userdata)
{
    *static_cast<int*>(userdata) = success ? 1 : 0;
}

// The output this process muted, to be unmuted even when another has become the default
// since (headphones plugged in during the show).
std::optional<QByteArray>& MutedSink()
{
    static std::optional<QByteArray> sink;
    return sink;
}

struct ServerAnswer {
    bool done = false;
    QByteArray defaultSink;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* answer = static_cast<ServerAnswer*>(userdata);
    if (info && info->default_sink_name)
        answer->defaultSink = info->default_sink_name;
    answer->done = true;
}

}  // namespace

IMixer& Mixer()
{
    static PulseMixer real;
    return g_testMixer ? *g_testMixer : real;
}

void SetMixerForTesting(IMixer* mixer)
{
    g_testMixer = mixer;
}

bool SetDefaultSinkMute(bool mute, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop)
        return false;
    std::unique_ptr<pa_context, ContextFree> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Kestrava Vurada"));
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    const bool ready = RunUntil(loop.get(), deadline, [&] {
        const pa_context_state_t s = pa_context_get_state(context.get());
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    if (!ready || pa_context_get_state(context.get()) != PA_CONTEXT_READY)
        return false;
    const auto alive = [&] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get())); };
    // A mute goes to the output that is the default now, by its name; an unmute to the output
    // this process muted.
    QByteArray sink = "@DEFAULT_SINK@";
    if (mute) {
        ServerAnswer answer;
        std::unique_ptr<pa_operation, OperationFree> info(
            pa_context_get_server_info(context.get(), OnServerInfo, &answer));
        if (info)
            RunUntil(loop.get(), deadline, [&] { return answer.done || !alive(); });
        if (!answer.defaultSink.isEmpty())
            sink = answer.defaultSink;
    } else if (MutedSink()) {
        sink = *MutedSink();
    }
    int result = -1;
    std::unique_ptr<pa_operation, OperationFree> op(
        pa_context_set_sink_mute_by_name(context.get(), sink.constData(), mute ? 1 : 0, OnSuccess, &result));
    if (!op)
        return false;
    RunUntil(loop.get(), deadline, [&] { return result >= 0 || !alive(); });
    if (result != 1)
        return false;
    if (mute)
        MutedSink() = sink;
    else
        MutedSink().reset();
    return true;
}

}  // namespace platform
