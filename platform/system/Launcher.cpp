#include "platform/system/Launcher.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <csignal>

namespace platform {
namespace {

constexpr int kEndWaitMs = 2000;

class LaunchedProcess : public ILaunchedProcess {
public:
    explicit LaunchedProcess(QProcess* process) : process_(process) {}
    ~LaunchedProcess() override
    {
        End();
        delete process_.data();
    }
    qint64 ProcessId() const override { return process_ ? process_->processId() : 0; }
    bool IsRunning() const override { return process_ && process_->state() != QProcess::NotRunning; }
    bool Owns(qint64 pid) const override
    {
        const qint64 leader = ProcessId();
        return pid > 0 && leader > 0 && (pid == leader || ::getpgid(pid_t(pid)) == pid_t(leader));
    }
    // The program leads a process group of its own, so that what it started in turn (a
    // script's programs) ends with it.
    void End() override
    {
        if (!IsRunning())
            return;
        const pid_t group = pid_t(process_->processId());
        if (::kill(-group, SIGTERM) != 0)
            process_->terminate();
        if (!process_->waitForFinished(kEndWaitMs)) {
            if (::kill(-group, SIGKILL) != 0)
                process_->kill();
            process_->waitForFinished(kEndWaitMs);
        }
    }

private:
    // Owned by the application object too, so that a program still running when the
    // application ends is ended with it.
    QPointer<QProcess> process_;
};

class RealLauncher : public ILauncher {
public:
    bool StartDetached(const QString& program, const QStringList& arguments) override
    {
        QProcess p;
        p.setProgram(program);
        p.setArguments(arguments);
        p.setStandardInputFile(QProcess::nullDevice());
        return p.startDetached();
    }

    std::unique_ptr<ILaunchedProcess> Start(const QString& program, const QStringList& arguments) override
    {
        auto* p = new QProcess(QCoreApplication::instance());
        p->setProgram(program);
        p->setArguments(arguments);
        p->setStandardInputFile(QProcess::nullDevice());
        p->setProcessChannelMode(QProcess::ForwardedChannels);  // nothing fills up unread
        p->setChildProcessModifier([] { ::setpgid(0, 0); });
        p->start();
        if (!p->waitForStarted()) {
            delete p;
            return nullptr;
        }
        return std::make_unique<LaunchedProcess>(p);
    }

    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

ILauncher* g_testLauncher = nullptr;

bool IsScreenSaver(const QString& path)
{
    return QFileInfo(path).suffix().compare("scr", Qt::CaseInsensitive) == 0 && QFileInfo(path).isFile();
}

// An executable file that the system can run: an ELF binary or a "#!" script.
bool IsProgram(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4);
    return head ==
               "\x7f"
               "ELF" ||
           head.startsWith("#!");
}

// "https:", "mailto:" and the like: a scheme of two or more characters before a colon.
bool IsAddress(const QString& file)
{
    const QUrl url(file, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && !file.startsWith('/');
}

}  // namespace

ILauncher& Launcher()
{
    static RealLauncher real;
    return g_testLauncher ? *g_testLauncher : real;
}

void SetLauncherForTesting(ILauncher* launcher)
{
    g_testLauncher = launcher;
}

QString ResolveShellFile(const QString& file)
{
    if (file.isEmpty())
        return {};
    if (QFileInfo(file).isAbsolute())
        return QFileInfo::exists(file) ? QDir::cleanPath(file) : QString();
    for (const QString& base : {QCoreApplication::applicationDirPath(), QDir::currentPath()}) {
        const QString candidate = QDir(base).absoluteFilePath(file);
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return {};
}

bool ShellExecute(const QString& verb, const QString& file, const QString& parameters)
{
    const QString v = verb.toLower();
    const bool open = v.isEmpty() || v == "open";
    const QString path = ResolveShellFile(file);
    if (path.isEmpty())
        return open && IsAddress(file) && Launcher().OpenUrl(QUrl(file));
    if (v == "config")
        return IsScreenSaver(path) && Launcher().StartDetached(path, {});
    if (!open)
        return false;
    if (IsScreenSaver(path))
        return Launcher().StartDetached(path, {"/s"});
    if (IsProgram(path))
        return Launcher().StartDetached(path, QProcess::splitCommand(parameters));
    return Launcher().OpenUrl(QUrl::fromLocalFile(path));
}

}  // namespace platform
