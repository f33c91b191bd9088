#include "platform/system/Launcher.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <set>

namespace platform {
namespace {

constexpr int kPollMs = 25;

// A member of a process group, as /proc shows it.
struct GroupMember {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
};

QList<GroupMember> MembersOf(pid_t group)
{
    QList<GroupMember> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid pgrp ...": the name may hold blanks and brackets.
        const int close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 3 || fields[2].toInt() != group)
            continue;
        members.append({pid_t(pid), pid_t(fields[1].toInt()), fields[0].isEmpty() ? '?' : fields[0][0]});
    }
    return members;
}

// Whether the group still has a member that is not a zombie. Zombies that this program adopted
// (it may be a child subreaper) are reaped on the way; the leader is QProcess's to reap.
bool GroupAlive(pid_t group, pid_t leader)
{
    bool alive = false;
    for (const GroupMember& m : MembersOf(group)) {
        if (m.state != 'Z')
            alive = true;
        else if (m.parent == ::getpid() && m.pid != leader)
            ::waitpid(m.pid, nullptr, WNOHANG);
    }
    return alive;
}

// Ends a started program and everything in its process group without making its caller wait:
// SIGTERM to the group at once, SIGKILL to what is left after EndGraceMs. The group is signalled
// whatever the state of its leader, so that what a program started in the background before it
// exited ends too. It owns the QProcess until the leader is reaped and the group is empty.
class Ending : public QObject {
public:
    // Owned by the application, which finishes it when it is destroyed still running.
    Ending(QProcess* process, pid_t group) : QObject(QCoreApplication::instance()), process_(process), group_(group)
    {
        process_->setParent(this);
        Pending().insert(this);
        clock_.start();
        Signal(SIGTERM);
        connect(&poll_, &QTimer::timeout, this, [this] { Check(); });
        poll_.start(kPollMs);
        Check();
    }
    ~Ending() override
    {
        if (Pending().count(this))
            Finish();
    }

    // Whether the process is in the group of a program being ended.
    static bool Holds(pid_t pid)
    {
        const pid_t group = ::getpgid(pid);
        return group > 0 && std::any_of(Pending().cbegin(), Pending().cend(),
                                        [group](const Ending* e) { return e->group_ == group; });
    }

    // Ends every ending still running before the program quits: the rest of each one's grace
    // time is waited for here, then what remains is killed. The windows are gone by then.
    static void FinishAll()
    {
        const std::set<Ending*> pending = Pending();
        for (Ending* e : pending) e->Finish();
    }

private:
    static std::set<Ending*>& Pending()
    {
        static std::set<Ending*> pending;
        return pending;
    }

    void Signal(int signal)
    {
        if (::kill(-group_, signal) != 0 && process_->state() != QProcess::NotRunning)
            ::kill(pid_t(process_->processId()), signal);
    }

    bool Done() { return process_->state() == QProcess::NotRunning && !GroupAlive(group_, group_); }

    // Kills what is left once the grace time is over; false when even that has not helped for
    // as long again (a process that cannot be killed is given up).
    bool KillWhenDue()
    {
        if (!killed_ && clock_.elapsed() >= ILaunchedProcess::EndGraceMs) {
            killed_ = true;
            Signal(SIGKILL);
        }
        return !(killed_ && clock_.elapsed() >= 2 * ILaunchedProcess::EndGraceMs);
    }

    void Check()
    {
        if (Done() || !KillWhenDue()) {
            poll_.stop();
            deleteLater();
            Pending().erase(this);
        }
    }

    void Finish()
    {
        poll_.stop();
        while (!Done() && KillWhenDue()) {
            if (!process_->waitForFinished(kPollMs))
                QThread::msleep(kPollMs);  // the leader is gone: what it left behind is ending
        }
        Pending().erase(this);
    }

    QProcess* process_;
    const pid_t group_;
    QTimer poll_;
    QElapsedTimer clock_;
    bool killed_ = false;
};

void FinishEndingsOnQuit()
{
    static const bool connected = [] {
        if (!QCoreApplication::instance())
            return false;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { Ending::FinishAll(); });
        return true;
    }();
    Q_UNUSED(connected);
}

class LaunchedProcess : public ILaunchedProcess {
public:
    explicit LaunchedProcess(QProcess* process) : process_(process), group_(pid_t(process->processId())) {}
    ~LaunchedProcess() override
    {
        End();  // the ending owns the process from here on
    }
    qint64 ProcessId() const override { return process_ ? process_->processId() : 0; }
    bool IsRunning() const override { return process_ && process_->state() != QProcess::NotRunning; }
    bool Owns(qint64 pid) const override
    {
        return pid > 0 && !ended_ && (pid == group_ || ::getpgid(pid_t(pid)) == group_);
    }
    // The program leads a process group of its own, so that what it started in turn (a
    // script's programs) ends with it.
    void End() override
    {
        if (ended_ || !process_)
            return;
        ended_ = true;
        FinishEndingsOnQuit();
        new Ending(process_.data(), group_);
    }

private:
    // Owned by the application object too, so that a program still running when the
    // application ends is ended with it; by its ending once End was called.
    QPointer<QProcess> process_;
    const pid_t group_;
    bool ended_ = false;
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
        // A group of its own; killed with this program when it dies without ending it.
        p->setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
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

bool BeingEnded(qint64 pid)
{
    return pid > 0 && Ending::Holds(pid_t(pid));
}

void AdoptOrphansOfStartedPrograms()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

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
