#include "platform/system/InstallLayout.h"

#include <gtest/gtest.h>
#include <QDir>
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
