#include "platform/system/Launcher.h"
#include "platform/system/InstallLayout.h"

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
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace platform {
namespace {

constexpr int kPollMs = 25;

// Each started program gets this variable with a value of its own in its environment; what it
// starts in turn inherits it, also after moving to a session of its own (setsid), so that what
// it left running can be told from this program's other children.
constexpr char kMarkVariable[] = "KV_STARTED_PROGRAM";

// A process, as /proc shows it.
struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    char state = '?';
    unsigned long long started = 0;  // clock ticks after boot
};

std::optional<ProcessEntry> ReadProcess(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid pgrp session ... starttime (the 22nd field)": the name may hold
    // blanks and brackets.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    return ProcessEntry{pid,
                        pid_t(fields[1].toInt()),
                        pid_t(fields[2].toInt()),
                        pid_t(fields[3].toInt()),
                        fields[0].isEmpty() ? '?' : fields[0][0],
                        fields[19].toULongLong()};
}

QList<ProcessEntry> Processes()
{
    QList<ProcessEntry> processes;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        if (const auto process = ReadProcess(pid_t(pid)))
            processes.append(*process);
    }
    return processes;
}

bool AdoptsOrphans()
{
    int adopts = 0;
    return ::prctl(PR_GET_CHILD_SUBREAPER, &adopts) == 0 && adopts != 0;
}

// Whether the process's environment holds the mark of a started program (false when it
// cannot be read: another user's process, or one that has exited).
bool CarriesMark(pid_t pid, const QByteArray& mark)
{
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    if (mark.isEmpty() || !environment.open(QIODevice::ReadOnly))
        return false;
    const QByteArray nul(1, '\0');
    return (nul + environment.readAll()).contains(nul + kMarkVariable + '=' + mark + nul);
}

// What tells a started program's processes from all others: the group it leads, the mark in
// its environment and the time it started (nothing started before it carries its mark).
struct StartedProgram {
    pid_t group = 0;
    QByteArray mark;
    unsigned long long started = 0;

    bool Owns(pid_t pid) const { return pid == group || ::getpgid(pid) == group || CarriesMark(pid, mark); }
};

// The processes of a started program: its group, what carries its mark (also in a group or
// session of its own, or adopted by this program after its parent exited), and the
// descendants of these. Which processes carry the mark is read once each.
class ProgramProcesses {
public:
    explicit ProgramProcesses(StartedProgram program) : program_(std::move(program)) {}

    const StartedProgram& Program() const { return program_; }

    // Those among all processes, the zombies among them included.
    QList<ProcessEntry> Among(const QList<ProcessEntry>& all)
    {
        std::multimap<pid_t, int> children;  // parent -> index in all
        std::vector<int> pending;
        for (int i = 0; i < all.size(); ++i) {
            children.emplace(all[i].parent, i);
            if (all[i].pid != ::getpid() && (all[i].group == program_.group || Marked(all[i])))
                pending.push_back(i);
        }
        std::set<int> found;
        while (!pending.empty()) {
            const int i = pending.back();
            pending.pop_back();
            if (!found.insert(i).second)
                continue;
            const auto [first, last] = children.equal_range(all[i].pid);
            for (auto c = first; c != last; ++c) pending.push_back(c->second);
        }
        QList<ProcessEntry> result;
        for (const int i : found) result << all[i];
        return result;
    }

private:
    // A zombie's environment cannot be read any more: it counts when it was seen with the mark.
    bool Marked(const ProcessEntry& p)
    {
        if (p.started < program_.started)
            return false;
        const auto key = std::make_pair(p.pid, p.started);
        const auto known = marked_.find(key);
        if (known != marked_.end())
            return known->second;
        if (p.state == 'Z')
            return false;
        return marked_[key] = CarriesMark(p.pid, program_.mark);
    }

    const StartedProgram program_;
    std::map<std::pair<pid_t, unsigned long long>, bool> marked_;
};

// Ends a started program and everything it started without making its caller wait: SIGTERM to
// its group at once and to each of its other processes as it is found, SIGKILL to what is left
// after EndGraceMs. The group is signalled whatever the state of its leader, so that what a
// program started in the background before it exited ends too. Zombies of the program that
// this program adopted (it may be a child subreaper) are reaped on the way; the leader is
// QProcess's to reap. It owns the QProcess until the leader is reaped and nothing of the program
// is left.
class Ending : public QObject {
public:
    // Owned by the application, which finishes it when it is destroyed still running.
    Ending(QProcess* process, StartedProgram program)
        : QObject(QCoreApplication::instance()), process_(process), processes_(std::move(program))
    {
        process_->setParent(this);
        Pending().insert(this);
        clock_.start();
        SignalGroup(SIGTERM);
        connect(&poll_, &QTimer::timeout, this, [this] { Check(); });
        poll_.start(kPollMs);
        Check();
    }
    ~Ending() override
    {
        if (Pending().count(this))
            Finish();
    }

    // Whether the process belongs to a program being ended.
    static bool Holds(pid_t pid)
    {
        const pid_t group = ::getpgid(pid);
        return group > 0 && std::any_of(Pending().cbegin(), Pending().cend(), [group, pid](const Ending* e) {
                   return e->processes_.Program().group == group || e->signalled_.count(pid);
               });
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

    void SignalGroup(int signal)
    {
        if (::kill(-processes_.Program().group, signal) != 0 && process_->state() != QProcess::NotRunning)
            ::kill(pid_t(process_->processId()), signal);
    }

    // Signals what of the program still runs and has not been signalled yet (the group had its
    // signal already; everything gets SIGKILL once the grace time is over), and reaps the
    // zombies this program adopted; false when nothing of the program is left.
    bool EndRemaining()
    {
        const QList<ProcessEntry> all = Processes();
        bool alive = false;
        for (const ProcessEntry& p : processes_.Among(all)) {
            if (p.state == 'Z')
                continue;
            alive = true;
            const int signal = killed_ ? SIGKILL : SIGTERM;
            int& sent = signalled_[p.pid];
            if (sent != signal && (killed_ || p.group != processes_.Program().group))
                ::kill(p.pid, signal);
            sent = signal;
        }
        for (const ProcessEntry& p : all)
            if (p.state == 'Z' && Adopted(p))
                ::waitpid(p.pid, nullptr, WNOHANG);
        return alive;
    }

    // A zombie child of this program that nobody else waits for: one of the program's, or,
    // when this program adopts orphans, one that left this program's session after the
    // program started (what this program starts itself stays in its session). The leader is
    // QProcess's to reap.
    bool Adopted(const ProcessEntry& p)
    {
        const StartedProgram& program = processes_.Program();
        if (p.parent != ::getpid() || p.pid == program.group || p.started < program.started)
            return false;
        return p.group == program.group || signalled_.count(p.pid) || (p.session != ::getsid(0) && AdoptsOrphans());
    }

    bool Done()
    {
        const bool remaining = EndRemaining();
        return !remaining && process_->state() == QProcess::NotRunning;
    }

    // Kills what is left once the grace time is over; false when even that has not helped for
    // as long again (a process that cannot be killed is given up).
    bool KillWhenDue()
    {
        if (!killed_ && clock_.elapsed() >= ILaunchedProcess::EndGraceMs) {
            killed_ = true;
            SignalGroup(SIGKILL);
            EndRemaining();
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
    ProgramProcesses processes_;
    std::map<pid_t, int> signalled_;  // the signal each process got last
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
    LaunchedProcess(QProcess* process, QByteArray mark) : process_(process)
    {
        const pid_t pid = pid_t(process->processId());
        const auto entry = ReadProcess(pid);
        program_ = {pid, std::move(mark), entry ? entry->started : 0};
    }
    ~LaunchedProcess() override
    {
        End();  // the ending owns the process from here on
    }
    qint64 ProcessId() const override { return process_ ? process_->processId() : 0; }
    bool IsRunning() const override { return process_ && process_->state() != QProcess::NotRunning; }
    bool Owns(qint64 pid) const override { return pid > 0 && !ended_ && program_.Owns(pid_t(pid)); }
    // The program leads a process group of its own, so that what it started in turn (a
    // script's programs) ends with it; what moved out of that group is found by its mark.
    void End() override
    {
        if (ended_ || !process_)
            return;
        ended_ = true;
        FinishEndingsOnQuit();
        new Ending(process_.data(), program_);
    }

private:
    // Owned by the application object too, so that a program still running when the
    // application ends is ended with it; by its ending once End was called.
    QPointer<QProcess> process_;
    StartedProgram program_;
    bool ended_ = false;
};

class RealLauncher : public ILauncher {
public:
    bool StartDetached(const QString& program, const QStringList& arguments) override
    {
        return StartDetachedIn(program, arguments, QProcessEnvironment::systemEnvironment());
    }

    bool StartDetachedIn(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) override
    {
        QProcess p;
        p.setProgram(program);
        p.setArguments(arguments);
        p.setProcessEnvironment(environment);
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
        static int started = 0;
        const QByteArray mark = QByteArray::number(::getpid()) + '.' + QByteArray::number(++started);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kMarkVariable), QString::fromLatin1(mark));
        p->setProcessEnvironment(environment);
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
        return std::make_unique<LaunchedProcess>(p, mark);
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
    for (const QString& base : {ProgramFolder(), QDir::currentPath()}) {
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
