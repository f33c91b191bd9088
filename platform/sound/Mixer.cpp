#include "platform/sound/Mixer.h"

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {
namespace {

constexpr char kClientName[] = "Kestrava Vurada";
// A sound server that went away is looked for again after this long.
constexpr auto kReconnectPause = std::chrono::seconds(1);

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
using Mainloop = std::unique_ptr<pa_mainloop, MainloopFree>;
using Context = std::unique_ptr<pa_context, ContextFree>;
using Operation = std::unique_ptr<pa_operation, OperationFree>;

// The outputs this process muted, to be unmuted even when another has become the default
// since (headphones plugged in during the show). None known: an unmute goes to the default.
// The thread that follows the default adds to them.
class MutedSinks {
public:
    std::optional<QList<QByteArray>> Get() const
    {
        std::lock_guard lock(m_);
        return sinks_;
    }
    void Set(std::optional<QList<QByteArray>> sinks)
    {
        std::lock_guard lock(m_);
        sinks_ = std::move(sinks);
    }
    // True when sink was not among them.
    bool Add(const QByteArray& sink)
    {
        std::lock_guard lock(m_);
        if (!sinks_)
            sinks_.emplace();
        if (sinks_->contains(sink))
            return false;
        sinks_->append(sink);
        return true;
    }
    void MakeKnown()
    {
        std::lock_guard lock(m_);
        if (!sinks_)
            sinks_.emplace();
    }

private:
    mutable std::mutex m_;
    std::optional<QList<QByteArray>> sinks_;
};

// While a mute is in force, mutes each output that becomes the default, on a thread of its own
// with its own connection to the server, which it makes again when the server went away.
class DefaultSinkFollower {
public:
    explicit DefaultSinkFollower(MutedSinks& muted) : muted_(muted) {}
    ~DefaultSinkFollower() { Stop(); }
    DefaultSinkFollower(const DefaultSinkFollower&) = delete;
    DefaultSinkFollower& operator=(const DefaultSinkFollower&) = delete;

    // followed is called on the follower's thread each time it muted another output.
    void Start(std::function<void()> followed)
    {
        if (thread_.joinable())
            return;
        followed_ = std::move(followed);
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
    void Stop()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(m_);
            stop_ = true;
            if (loop_)
                pa_mainloop_wakeup(loop_);
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    // One connection to the server, with what its callbacks share.
    struct Session {
        DefaultSinkFollower* follower = nullptr;
        pa_context* context = nullptr;
        QByteArray lastDefault;
    };

    void Run()
    {
        const Mainloop loop(pa_mainloop_new());
        if (!loop)
            return;
        SetLoop(loop.get());
        while (!Stopping()) {
            Follow(loop.get());
            std::unique_lock lock(m_);
            wake_.wait_for(lock, kReconnectPause, [this] { return stop_; });
        }
        SetLoop(nullptr);
    }
    void SetLoop(pa_mainloop* loop)
    {
        std::lock_guard lock(m_);
        loop_ = loop;
    }
    bool Stopping()
    {
        std::lock_guard lock(m_);
        return stop_;
    }

    // Until the server goes away or the follower stops.
    void Follow(pa_mainloop* loop)
    {
        Session session{this};
        const Context context(pa_context_new(pa_mainloop_get_api(loop), kClientName));
        if (!context)
            return;
        session.context = context.get();
        pa_context_set_state_callback(context.get(), OnState, &session);
        if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        while (!Stopping() && PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get())))
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0)
                return;
    }

    static void Forget(pa_operation* op)
    {
        if (op)
            pa_operation_unref(op);
    }
    static void OnState(pa_context* c, void* userdata)
    {
        if (pa_context_get_state(c) != PA_CONTEXT_READY)
            return;
        // Connected, first or again after the server started anew: the default is looked at
        // now and each time the server's settings change.
        pa_context_set_subscribe_callback(c, OnEvent, userdata);
        Forget(pa_context_subscribe(c, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
        LookAtDefault(static_cast<Session*>(userdata));
    }
    static void OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* userdata)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
            LookAtDefault(static_cast<Session*>(userdata));
    }
    static void LookAtDefault(Session* s) { Forget(pa_context_get_server_info(s->context, OnServerInfo, s)); }
    static void OnServerInfo(pa_context* c, const pa_server_info* info, void* userdata)
    {
        auto* s = static_cast<Session*>(userdata);
        if (!info || !info->default_sink_name || s->lastDefault == info->default_sink_name)
            return;
        s->lastDefault = info->default_sink_name;
        Forget(pa_context_get_sink_info_by_name(c, info->default_sink_name, OnSinkInfo, s));
    }
    static void OnSinkInfo(pa_context* c, const pa_sink_info* info, int, void* userdata)
    {
        // An output muted already stays as it is: the user's, or this process's from before.
        if (!info || info->mute)
            return;
        auto* s = static_cast<Session*>(userdata);
        // Counted as muted before it is asked for: an unmute that comes before the server's
        // answer undoes it as well.
        DefaultSinkFollower* f = s->follower;
        if (f->muted_.Add(QByteArray(info->name)) && f->followed_)
            f->followed_();
        Forget(pa_context_set_sink_mute_by_name(c, info->name, 1, nullptr, nullptr));
    }

    MutedSinks& muted_;
    std::function<void()> followed_;
    std::thread thread_;
    std::mutex m_;  // guards stop_ and loop_
    std::condition_variable wake_;
    bool stop_ = false;
    pa_mainloop* loop_ = nullptr;
};

// The follower is declared after what it adds to, so that it ends first.
struct MixerState {
    MutedSinks muted;
    DefaultSinkFollower follower{muted};
};

MixerState& State()
{
    static MixerState state;
    return state;
}

class PulseMixer : public IMixer {
public:
    bool SetWaveMute(bool mute) override
    {
        ++session_;
        if (!mute) {
            State().follower.Stop();
            return SetDefaultSinkMute(false);
        }
        if (!SetDefaultSinkMute(true))
            return false;
        State().follower.Start([this] { Followed(session_); });
        return true;
    }
    QStringList MutedOutputs() const override
    {
        QStringList names;
        for (const QByteArray& sink : State().muted.Get().value_or(QList<QByteArray>()))
            names << QString::fromUtf8(sink);
        return names;
    }
    void AdoptMutedOutputs(const QStringList& outputs) override
    {
        QList<QByteArray> sinks;
        for (const QString& output : outputs) sinks << output.toUtf8();
        State().muted.Set(std::move(sinks));
    }
    void SetFollowedHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    // On the follower's thread: the handler runs on the main thread, unless the mute it
    // followed has been switched since.
    void Followed(unsigned session)
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [this, session] {
                    if (session == session_ && handler_)
                        handler_();
                },
                Qt::QueuedConnection);
    }

    std::atomic<unsigned> session_{0};
    std::function<void()> handler_;
};

IMixer* g_testMixer = nullptr;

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

// A connection that waits for each answer, all within one deadline.
class Connection {
public:
    explicit Connection(int timeoutMs) : deadline_(timeoutMs), loop_(pa_mainloop_new())
    {
        if (!loop_)
            return;
        context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), kClientName));
        if (!context_ || pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        ready_ = RunUntil(loop_.get(), deadline_,
                          [&] {
                              const pa_context_state_t s = pa_context_get_state(context_.get());
                              return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
                          }) &&
                 pa_context_get_state(context_.get()) == PA_CONTEXT_READY;
    }
    bool Ready() const { return ready_; }

    // The default output's name; empty without an answer.
    QByteArray DefaultSink()
    {
        struct Answer {
            bool done = false;
            QByteArray sink;
        } answer;
        const auto onInfo = [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* a = static_cast<Answer*>(userdata);
            if (info && info->default_sink_name)
                a->sink = info->default_sink_name;
            a->done = true;
        };
        Wait(pa_context_get_server_info(context_.get(), onInfo, &answer), answer.done);
        return answer.sink;
    }
    // Whether the output is muted; nothing without an answer or such an output.
    std::optional<bool> SinkMuted(const QByteArray& sink)
    {
        struct Answer {
            bool done = false;
            std::optional<bool> muted;
        } answer;
        const auto onInfo = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* a = static_cast<Answer*>(userdata);
            if (info)
                a->muted = info->mute != 0;
            if (eol != 0)
                a->done = true;
        };
        Wait(pa_context_get_sink_info_by_name(context_.get(), sink.constData(), onInfo, &answer), answer.done);
        return answer.muted;
    }
    // True when set, and when the output is gone (nothing is left to unmute).
    bool SetSinkMute(const QByteArray& sink, bool mute)
    {
        int result = -1;
        const auto onDone = [](pa_context*, int success, void* userdata) { *static_cast<int*>(userdata) = success; };
        Operation op(pa_context_set_sink_mute_by_name(context_.get(), sink.constData(), mute ? 1 : 0, onDone, &result));
        if (!op)
            return false;
        RunUntil(loop_.get(), deadline_, [&] { return result >= 0 || !Alive(); });
        return result == 1 || (result == 0 && !mute && pa_context_errno(context_.get()) == PA_ERR_NOENTITY);
    }

private:
    bool Alive() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get())); }
    void Wait(pa_operation* started, const bool& done)
    {
        const Operation op(started);
        if (op)
            RunUntil(loop_.get(), deadline_, [&] { return done || !Alive(); });
    }

    QDeadlineTimer deadline_;
    Mainloop loop_;
    Context context_;
    bool ready_ = false;
};

bool MuteDefaultSink(int timeoutMs)
{
    Connection server(timeoutMs);
    if (!server.Ready())
        return false;
    QByteArray sink = server.DefaultSink();
    if (sink.isEmpty())
        sink = "@DEFAULT_SINK@";
    const std::optional<bool> muted = server.SinkMuted(sink);
    if (!muted)
        return false;
    // The user's mute stays the user's: the show's end leaves it.
    if (*muted) {
        State().muted.MakeKnown();
        return true;
    }
    if (!server.SetSinkMute(sink, true))
        return false;
    State().muted.Add(sink);
    return true;
}

bool UnmuteMutedSinks(int timeoutMs)
{
    const QList<QByteArray> sinks = State().muted.Get().value_or(QList<QByteArray>{"@DEFAULT_SINK@"});
    if (sinks.isEmpty()) {
        State().muted.Set(std::nullopt);
        return true;
    }
    Connection server(timeoutMs);
    if (!server.Ready())
        return false;
    bool all = true;
    for (const QByteArray& sink : sinks) all = server.SetSinkMute(sink, false) && all;
    if (all)
        State().muted.Set(std::nullopt);
    return all;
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
    return mute ? MuteDefaultSink(timeoutMs) : UnmuteMutedSinks(timeoutMs);
}

}  // namespace platform
