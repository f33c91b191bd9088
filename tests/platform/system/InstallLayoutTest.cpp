#include "platform/system/InstallLayout.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Three installations below a temporary folder: a checkout's dist/, a system install's
// programs folder (its shared files under <prefix>/share) and a bare folder of programs.
struct Layouts {
    Layouts()
    {
        QDir().mkpath(dist + "/Language");
        QDir().mkpath(system);
        QDir().mkpath(tmp.path() + "/usr/share/kestrava-vurada/Language");
        QDir().mkpath(bare);
    }
    QTemporaryDir tmp;
    const QString dist = tmp.path() + "/dist";
    const QString system = tmp.path() + "/usr/lib/kestrava-vurada";
    const QString bare = tmp.path() + "/opt/bare";
};

}  // namespace

TEST(SharedFilesFolder, BesideTheProgramsOrInTheSharedFolderOfTheirPrefix)
{
    const Layouts l;
    struct Row {
        QString programs;
        QString want;
    } rows[] = {
        {l.dist, l.dist},
        {l.system, l.tmp.path() + "/usr/share/kestrava-vurada"},
        {l.bare, l.bare},
    };
    for (const Row& r : rows) EXPECT_EQ(platform::SharedFilesFolder(r.programs), r.want) << r.programs.toStdString();
}

TEST(IsUsersOwnInstallation, ADistOfTheUsersOwn)
{
    const Layouts l;
    const QString given = l.tmp.path() + "/given";
    QDir().mkpath(given + "/Language");
    // Another user's copy of dist/: given away when this runs as root, otherwise the check
    // takes this program for another user's.
    const bool root = geteuid() == 0;
    if (root)
        ASSERT_EQ(chown(QFile::encodeName(given).constData(), 65534, 65534), 0);
    // A system install is not the user's own even when unpacked into a folder of the user's.
    struct Row {
        QString programs;
        bool anotherUser;
        bool want;
    } rows[] = {
        {l.dist, false, true},     {l.dist, true, false},  {given, !root, false},
        {l.system, false, false},  {l.bare, false, false}, {l.tmp.path() + "/missing", false, false},
        {QString(), false, false},
    };
    for (const Row& r : rows) {
        if (r.anotherUser)
            platform::SetInstallationUserForTesting(getuid() + 1);
        EXPECT_EQ(platform::IsUsersOwnInstallation(r.programs), r.want) << r.programs.toStdString();
        platform::SetInstallationUserForTesting(std::nullopt);
    }
}
