// The user's base folders: an absolute value of the variable is used, anything else gives the
// default under the home folder; and the settings, autostart entries and data folder
// follow that rule, so that programs started from different folders share them.
#include "core/ioLib.h"
#include "platform/system/Autostart.h"
#include "platform/system/Registry.h"
#include "platform/system/UserFolders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using platform::UserFolder;

namespace {

struct Kind {
    UserFolder folder;
    const char* variable;
    const char* underHome;
};
const Kind kKinds[] = {
    {UserFolder::Config, "XDG_CONFIG_HOME", "/.config"},
    {UserFolder::Data, "XDG_DATA_HOME", "/.local/share"},
    {UserFolder::Cache, "XDG_CACHE_HOME", "/.cache"},
};

// The values of a variable: an absolute one is used, the others are not.
struct Value {
    QByteArray value;  // null: unset
    bool used;
};
const Value kValues[] = {
    {"/srv/own/folder", true}, {"~/.config", false}, {"rel/cfg", false}, {"", false}, {QByteArray(), false},
};

}  // namespace

TEST(UserFolders, AnAbsoluteValueIsUsedAndAnyOtherGivesTheDefaultUnderHome)
{
    const kvtest::ScopedEnv home("HOME", "/home/someone");
    for (const Kind& k : kKinds)
        for (const Value& v : kValues) {
            SCOPED_TRACE(std::string(k.variable) + "=" + (v.value.isNull() ? "(unset)" : v.value.toStdString()));
            const QString want = v.used ? QString::fromUtf8(v.value) : "/home/someone" + QString(k.underHome);
            const kvtest::ScopedEnv env(k.variable, v.value);
            EXPECT_EQ(platform::UserFolderPath(k.folder), want);

            QProcessEnvironment other;
            other.insert("HOME", "/home/someone");
            if (!v.value.isNull())
                other.insert(k.variable, QString::fromUtf8(v.value));
            EXPECT_EQ(platform::UserFolderPathOf(k.folder, other), want);
        }
}

TEST(UserFolders, OfAnEnvironmentWithoutHomeTheRootIsTheHome)
{
    EXPECT_EQ(platform::UserFolderPathOf(UserFolder::Data, QProcessEnvironment()), "/.local/share");
    QProcessEnvironment other;
    other.insert("HOME", "/home/someone/");
    EXPECT_EQ(platform::UserFolderPathOf(UserFolder::Config, other), "/home/someone/.config");
}

// With relative values, programs started in two different folders still use the same files.
TEST(UserFolders, RelativeValuesDoNotDependOnTheCurrentFolder)
{
    QTemporaryDir home, first, second;
    ASSERT_TRUE(home.isValid() && first.isValid() && second.isValid());
    const kvtest::ScopedEnv homeEnv("HOME", QFile::encodeName(home.path()));
    const kvtest::ScopedEnv config("XDG_CONFIG_HOME", "rel/cfg");
    const kvtest::ScopedEnv data("XDG_DATA_HOME", "~/.local/share");
    const QString startedIn = QDir::currentPath();
    // The files as a program started in that folder finds them, one a line.
    auto filesFrom = [](const QString& folder) {
        EXPECT_TRUE(QDir::setCurrent(folder));
        QStringList files;
        for (const QString& file : {platform::Registry::FilePath(), platform::AutostartEntryPath("kv"),
                                    ioLib::WindowsDirOf(QProcessEnvironment::systemEnvironment())})
            files << QFileInfo(file).absoluteFilePath();
        return files.join('\n').toStdString();
    };
    const std::string inFirst = filesFrom(first.path());
    const std::string inSecond = filesFrom(second.path());
    QDir::setCurrent(startedIn);
    EXPECT_EQ(inFirst, inSecond);
    EXPECT_EQ(inFirst, QStringList({home.path() + "/.config/kestrava-vurada/registry.ini",
                                    home.path() + "/.config/autostart/kv.desktop",
                                    home.path() + "/.local/share/kestrava-vurada"})
                           .join('\n')
                           .toStdString());
}
