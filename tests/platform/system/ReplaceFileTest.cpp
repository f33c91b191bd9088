// Replacing a file in one step: what takes its place, and the replaced file let go of afterwards.
#include "platform/system/ReplaceFile.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Descriptors this process has open.
int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

}  // namespace

TEST(ReplaceFile, TakesThePlaceOfTheFileAndLetsTheOldOneGo)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("wallpaper.bmp");
    Write(target, QByteArray(300000, 'o'));
    const int before = OpenDescriptors();
    for (char c : {'a', 'b', 'c'}) {
        const QString next = dir.filePath("next.tmp");
        Write(next, QByteArray(200000, c));
        ASSERT_TRUE(platform::ReplaceFile(next, target));
        EXPECT_EQ(Read(target), QByteArray(200000, c));
        EXPECT_FALSE(QFileInfo::exists(next));
    }
    // Each replaced file is closed soon after, on a thread of its own.
    QDeadlineTimer deadline(5000);
    while (OpenDescriptors() > before && !deadline.hasExpired()) QThread::msleep(5);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ReplaceFile, WhatCannotBeReplacedStaysAndHoldsNothing)
{
    QTemporaryDir dir;
    const QString next = dir.filePath("next.tmp");
    Write(next, "new");
    const int before = OpenDescriptors();

    // A folder in the way: the rename fails and says why.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder/inside")));
    errno = 0;
    EXPECT_FALSE(platform::ReplaceFile(next, dir.filePath("folder")));
    EXPECT_NE(errno, 0);
    EXPECT_EQ(Read(next), "new");
    EXPECT_EQ(OpenDescriptors(), before);

    // A pipe without a writer is not waited for, and a link is replaced itself, not its target.
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Write(dir.filePath("next2.tmp"), "other");
    EXPECT_TRUE(platform::ReplaceFile(dir.filePath("next2.tmp"), pipe));
    EXPECT_EQ(Read(pipe), "other");
    const QString aim = dir.filePath("aim");
    Write(aim, "aim");
    ASSERT_TRUE(QFile::link(aim, dir.filePath("link")));
    EXPECT_TRUE(platform::ReplaceFile(next, dir.filePath("link")));
    EXPECT_EQ(Read(aim), "aim");
    EXPECT_EQ(Read(dir.filePath("link")), "new");
    EXPECT_FALSE(QFileInfo(dir.filePath("link")).isSymLink());
}

TEST(ReplaceFile, LetsGoOfTheOldFileOnKernelsWithoutCloseRange)
{
    // A child process where close_range() answers ENOSYS, as kernels before 5.9 do: each
    // replacement must still leave no descriptor behind.
    QTemporaryDir dir;
    const QString target = dir.filePath("wallpaper.bmp");
    Write(target, "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 0),  // seccomp_data.nr
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{sizeof code / sizeof code[0], code};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(3);
        const int before = OpenDescriptors();
        for (int i = 0; i < 20; ++i) {
            const QString next = dir.filePath(QStringLiteral("next%1").arg(i));
            QFile f(next);
            if (!f.open(QIODevice::WriteOnly) || f.write("new") != 3)
                _exit(4);
            f.close();
            if (!platform::ReplaceFile(next, target))
                _exit(5);
        }
        // The old files are let go of on threads of their own.
        const QDeadlineTimer deadline(20000);
        while (OpenDescriptors() > before && !deadline.hasExpired()) QThread::msleep(10);
        _exit(OpenDescriptors() > before ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: descriptors left open; 3: no seccomp; 4, 5: the files";
}
