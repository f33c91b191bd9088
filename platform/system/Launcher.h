#pragma once
// Starts programs and opens documents, folders and web addresses, as the shell does for the
// programs. Programs always get their arguments as a vector and are never run through a shell,
// so a path with blanks or quotes runs that file and nothing else.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace platform {

// A program started for its caller, who ends it; dropping the handle ends it too.
class ILaunchedProcess {
public:
    virtual ~ILaunchedProcess() = default;
    virtual qint64 ProcessId() const = 0;
    virtual bool IsRunning() const = 0;
    // How long a program has to end after being asked before it is killed.
    static constexpr int EndGraceMs = 2000;

    // Whether the process pid is this program or one that it started in turn, until End. What
    // it started is told by its process group or, where it left that group or session, by the
    // mark that the launcher puts into the program's environment (KV_STARTED_PROGRAM), which
    // its children inherit.
    virtual bool Owns(qint64 pid) const { return pid > 0 && pid == ProcessId(); }
    // Asks the program and everything it started in turn to end (SIGTERM), also when the
    // program itself has exited already, and kills what is left after EndGraceMs; zombies of
    // it that this program adopted are reaped. Returns at once: the ending goes on in the
    // event loop, and is finished before the application quits.
    virtual void End() = 0;
};

class ILauncher {
public:
    virtual ~ILauncher() = default;
    // Starts a program that lives on by itself (also after this program ends); false when it
    // could not be started.
    virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
    // The same in the given environment instead of this program's (another display's, say).
    virtual bool StartDetachedIn(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment) = 0;
    // Starts a program that the caller keeps; null when it could not be started.
    virtual std::unique_ptr<ILaunchedProcess> Start(const QString& program, const QStringList& arguments) = 0;
    // Opens a document, folder or address with the desktop's handler for it.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// Whether the process belongs to a started program that End was called for and that has not
// ended yet (its windows may still be up for a moment).
bool BeingEnded(qint64 pid);

// Makes this program the parent of what its started programs leave behind when they exit
// (a child subreaper), so that ending a started program also ends and reaps those.
void AdoptOrphansOfStartedPrograms();

// The launcher in use: the real one unless a test put a fake in its place.
ILauncher& Launcher();
// A test's fake (not owned); nullptr puts the real launcher back.
void SetLauncherForTesting(ILauncher* launcher);

// The shell's verbs on a file, through Launcher():
// - "open" (or no verb) on a screen saver (".scr" in any case): the program with the show
//   switch "/s", as the screen-saver association does; parameters are not passed on.
// - "open" on a program (an executable file that the system runs: ELF or "#!" script): the
//   program with the parameters split into arguments as a command line would be (quotes group),
//   without a shell.
// - "open" on any other file, a folder or an address ("https:", "mailto:" ...): the desktop's
//   handler; parameters are not passed on.
// - "config" on a screen saver: the program without arguments, which shows its settings.
// A relative file is looked for beside this program first, then in the current folder.
// False when the file is missing, the verb does not apply or nothing could be started.
bool ShellExecute(const QString& verb, const QString& file, const QString& parameters = QString());

// The file's full path as ShellExecute finds it; empty when there is none.
QString ResolveShellFile(const QString& file);

}  // namespace platform
