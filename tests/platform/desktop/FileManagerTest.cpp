/*
 * Checks ShowItemInFileManager against a private session bus. With a fake file manager registered,
 * it is asked over D-Bus to show the file by its percent-encoded URI, and the fake launcher stays
 * unused. Without one, or with no bus, the parent folder is opened through the launcher, and a
 * launcher failure is reported as Failed.
 */
#include "platform/desktop/FileManager.h"
#include "support/FakeFileManager.h"
#include "support/FakeLauncher.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::ShowItemResult;

TEST(FileManager, TheFileManagerIsAskedToShowTheFileByItsUri)
{
    kvtest::PrivateSessionBus bus;
    KV_REQUIRE_SERVICE(bus.Unavailable());
    kvtest::FakeFileManager manager(bus.Address());
    ASSERT_TRUE(manager.Registered());
    kvtest::FakeLauncher launcher;
    QDBusConnection client = QDBusConnection::connectToBus(bus.Address(), "kvtest-fm-client");

    // The file need not exist; blanks and other characters travel encoded.
    EXPECT_EQ(platform::ShowItemInFileManager("/no where/100% sure #1.jpg", client), ShowItemResult::FileManager);
    // A blank becomes %20, % becomes %25 and # becomes %23; the fake records the URI followed by "
    // / ".
    EXPECT_EQ(manager.Calls(), QStringList({"file:///no%20where/100%25%20sure%20%231.jpg / "}));
    EXPECT_TRUE(launcher.calls.isEmpty());
    // Qt hands back an existing connection of the same name, so it is dropped before the next test
    // connects to its own bus.
    QDBusConnection::disconnectFromBus("kvtest-fm-client");
}

TEST(FileManager, WithoutAFileManagerTheFolderIsOpened)
{
    kvtest::PrivateSessionBus bus;
    KV_REQUIRE_SERVICE(bus.Unavailable());
    kvtest::FakeLauncher launcher;
    QDBusConnection client = QDBusConnection::connectToBus(bus.Address(), "kvtest-fm-client");
    EXPECT_EQ(platform::ShowItemInFileManager("/pics/a b/sun.jpg", client), ShowItemResult::Folder);
    ASSERT_EQ(launcher.calls.size(), 1);
    EXPECT_EQ(launcher.calls[0].kind, kvtest::FakeLauncher::Call::Url);
    // The folder URL keeps its blank unencoded, unlike the URI sent to the file manager.
    EXPECT_EQ(launcher.calls[0].program, "file:///pics/a b");

    // No session bus at all: the folder too; and when nothing opens it, that is said.
    launcher.succeed = false;
    // The connection named "none" is not connected. The folder is still tried, and since the
    // launcher fails, the result is Failed.
    EXPECT_EQ(platform::ShowItemInFileManager("/pics/sun.jpg", QDBusConnection("none")), ShowItemResult::Failed);
    ASSERT_EQ(launcher.calls.size(), 2);
    EXPECT_EQ(launcher.calls[1].program, "file:///pics");
    QDBusConnection::disconnectFromBus("kvtest-fm-client");
}
