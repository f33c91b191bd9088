#include "platform/system/InstallLayout.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(SharedFilesFolder, BesideTheProgramsOrInTheSharedFolderOfTheirPrefix)
{
    QTemporaryDir tmp;
    const QString dist = tmp.path() + "/dist";
    QDir().mkpath(dist + "/Language");
    const QString system = tmp.path() + "/usr/lib/kestrava-vurada";
    QDir().mkpath(system);
    QDir().mkpath(tmp.path() + "/usr/share/kestrava-vurada/Language");
    const QString bare = tmp.path() + "/opt/bare";
    QDir().mkpath(bare);
    struct Row {
        QString programs;
        QString want;
    } rows[] = {
        {dist, dist},
        {system, tmp.path() + "/usr/share/kestrava-vurada"},
        {bare, bare},
    };
    for (const Row& r : rows) EXPECT_EQ(platform::SharedFilesFolder(r.programs), r.want) << r.programs.toStdString();
}

TEST(IsUsersOwnInstallation, ADistOfTheUsersOwn)
{
    QTemporaryDir tmp;
    const QString dist = tmp.path() + "/dist";
    QDir().mkpath(dist + "/Language");
    const QString system = tmp.path() + "/usr/lib/kestrava-vurada";
    QDir().mkpath(system);
    QDir().mkpath(tmp.path() + "/usr/share/kestrava-vurada/Language");
    const QString bare = tmp.path() + "/opt/bare";
    QDir().mkpath(bare);
    const QString given = tmp.path() + "/given";
    QDir().mkpath(given + "/Language");
    // Another user's copy of dist/: given away when this runs as root, otherwise the check
    // takes this program for another user's.
    const bool root = geteuid() == 0;
    if (root)
        ASSERT_EQ(chown(QFile::encodeName(given).constData(), 65534, 65534), 0);
    struct Row {
        QString programs;
        bool anotherUser;
        bool want;
    } rows[] = {
        {dist, false, true},       {dist, true, false},
        {given, !root, false},     {system, false, false},  // a system install unpacked into a folder of the user's
        {bare, false, false},      {tmp.path() + "/missing", false, false},
        {QString(), false, false},
    };
    for (const Row& r : rows) {
        if (r.anotherUser)
            platform::SetInstallationUserForTesting(getuid() + 1);
        EXPECT_EQ(platform::IsUsersOwnInstallation(r.programs), r.want) << r.programs.toStdString();
        platform::SetInstallationUserForTesting(std::nullopt);
    }
}
