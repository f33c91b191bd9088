#pragma once
// A stand-in screen saver for tests: a shell script that records how it was started and then
// waits, with a helper of its own in the background, until it is ended.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace kvtest {

// Writes the executable script at path. When started it writes "<its path>|<arguments>" and
// a line break to marker, and "<its process id> <its helper's process id>" to marker + ".pid"
// (both complete before marker appears).
inline bool WriteFakeSaver(const QString& path, const QString& marker)
{
    const QByteArray m = marker.toUtf8();
    const QByteArray script =
        "#!/bin/sh\n"
        "printf '%s|%s\\n' \"$0\" \"$*\" > '" +
        m +
        ".tmp'\n"
        "sleep 300 &\n"
        "echo $$ $! > '" +
        m +
        ".pid'\n"
        "mv '" +
        m + ".tmp' '" + m +
        "'\n"
        "wait\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size())
        return false;
    f.close();
    return f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// The process ids the fake saver wrote next to its marker.
inline QList<qint64> FakeSaverPids(const QString& marker)
{
    QList<qint64> pids;
    for (const QByteArray& p : ReadAll(marker + ".pid").trimmed().split(' ')) pids << p.toLongLong();
    return pids;
}

// The process runs (a zombie waiting to be reaped does not count).
inline bool ProcessAlive(qint64 pid)
{
    const QByteArray stat = ReadAll(QString("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    if (pid <= 0 || close < 0 || stat.size() <= close + 2)
        return false;
    return stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// The children of the process that have exited and wait to be reaped.
inline QList<qint64> ZombieChildren(qint64 parent)
{
    QList<qint64> zombies;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = ReadAll("/proc/" + entry + "/stat");
        const int close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1].toLongLong() == parent)
            zombies << entry.toLongLong();
    }
    return zombies;
}

// The running processes whose command line is exactly these arguments.
inline QList<qint64> ProcessesRunning(const QList<QByteArray>& arguments)
{
    const QByteArray wanted = arguments.join('\0') + '\0';
    QList<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint64 pid = entry.toLongLong();
        if (pid > 0 && ReadAll("/proc/" + entry + "/cmdline") == wanted && ProcessAlive(pid))
            found << pid;
    }
    return found;
}

}  // namespace kvtest
