#pragma once
// A launcher for tests: records what would be started or opened, starts nothing. Installed
// for the life of the object.
#include "platform/system/Launcher.h"

#include <QList>
#include <memory>

namespace kvtest {

class FakeLauncher : public platform::ILauncher {
public:
    struct Call {
        enum Kind { Detached, Kept, Url } kind;
        QString program;  // the program, or the URL as text
        QStringList arguments;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    };

    // What a kept program's handle reports; End() marks it ended in the launcher's record,
    // which it shares, so that a handle may outlive the launcher.
    class Process : public platform::ILaunchedProcess {
    public:
        Process(std::shared_ptr<QList<int>> ended, int index) : ended_(std::move(ended)), index_(index) {}
        ~Process() override { End(); }
        qint64 ProcessId() const override { return 10000 + index_; }
        bool IsRunning() const override { return !ended_->contains(index_); }
        void End() override
        {
            if (IsRunning())
                *ended_ << index_;
        }

    private:
        std::shared_ptr<QList<int>> ended_;
        int index_;
    };

    FakeLauncher() { platform::SetLauncherForTesting(this); }
    ~FakeLauncher() override { platform::SetLauncherForTesting(nullptr); }
    FakeLauncher(const FakeLauncher&) = delete;
    FakeLauncher& operator=(const FakeLauncher&) = delete;

    bool StartDetached(const QString& program, const QStringList& arguments) override
    {
        calls.push_back({Call::Detached, program, arguments});
        return succeed;
    }
    bool StartDetachedIn(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) override
    {
        calls.push_back({Call::Detached, program, arguments, environment});
        return succeed;
    }
    std::unique_ptr<platform::ILaunchedProcess> Start(const QString& program, const QStringList& arguments) override
    {
        calls.push_back({Call::Kept, program, arguments});
        if (!succeed)
            return nullptr;
        return std::make_unique<Process>(ended_, int(calls.size()) - 1);
    }
    bool OpenUrl(const QUrl& url) override
    {
        calls.push_back({Call::Url, url.toString(), {}});
        return succeed;
    }

private:
    std::shared_ptr<QList<int>> ended_ = std::make_shared<QList<int>>();

public:
    QList<Call> calls;
    const QList<int>& ended = *ended_;  // indexes into calls of the kept programs that were ended
    bool succeed = true;
};

}  // namespace kvtest
