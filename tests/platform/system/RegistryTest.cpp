// The registry stand-in: values written and read back, and the file left alone when a write
// changes nothing.
#include "platform/system/Registry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <utility>

#include <sys/stat.h>

using platform::Registry;

namespace {

const QString kKey = QStringLiteral("Control Panel\\DeskTop");

// The file's inode and when it last changed: the store replaces the whole file whenever it
// writes it (a later file may get a freed inode again, never the same change time).
std::pair<ino_t, long long> FileIdentity()
{
    struct stat st {};
    if (stat(QFile::encodeName(Registry::FilePath()).constData(), &st) != 0)
        return {0, 0};
    return {st.st_ino, st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

}  // namespace

TEST(Registry, WritesOnlyWhatChanges)
{
    kvtest::TempHome home;
    Registry::WriteStrings(kKey, {{"TileWallpaper", "0"}, {"Wallpaper", "/a b/c,d.bmp"}, {"WallpaperStyle", "2"}});
    EXPECT_EQ(Registry::ReadString("control panel\\desktop", "wallpaper"), QString("/a b/c,d.bmp"));
    const auto written = FileIdentity();
    ASSERT_NE(written.first, ino_t(0));

    // The same values again: nothing to write.
    Registry::WriteStrings(kKey, {{"TileWallpaper", "0"}, {"Wallpaper", "/a b/c,d.bmp"}, {"WallpaperStyle", "2"}});
    Registry::WriteString(kKey, "TileWallpaper", "0");
    EXPECT_EQ(FileIdentity(), written);

    // One changed value among them, an empty one and a new one are written.
    Registry::WriteStrings(kKey, {{"TileWallpaper", "1"}, {"Wallpaper", "/a b/c,d.bmp"}, {"WallpaperStyle", ""}});
    Registry::WriteString(kKey, "Pattern", "");
    EXPECT_NE(FileIdentity(), written);
    EXPECT_EQ(Registry::ReadString(kKey, "TileWallpaper"), QString("1"));
    EXPECT_EQ(Registry::ReadString(kKey, "Wallpaper"), QString("/a b/c,d.bmp"));
    EXPECT_EQ(Registry::ReadString(kKey, "WallpaperStyle"), QString(""));
    EXPECT_EQ(Registry::ReadString(kKey, "Pattern"), QString(""));
    EXPECT_TRUE(Registry::ValueExists(kKey, "Pattern"));
}

TEST(Registry, AWriteThatCannotReachTheFileRaises)
{
    kvtest::TempHome home;
    // The store's folder is taken by a file: nothing can be written there (whoever runs the test).
    ASSERT_TRUE(QDir().mkpath(home.configHome()));
    QFile blocker(home.configHome() + "/kestrava-vurada");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(kvtest::ErrorText([] { Registry::WriteString(kKey, "Wallpaper", "/x.bmp"); }),
              "Failed to set data for 'Wallpaper'");
    EXPECT_EQ(kvtest::ErrorText([] {
                  Registry::WriteStrings(kKey, {{"TileWallpaper", "1"}, {"WallpaperStyle", "0"}});
              }),
              "Failed to set data for 'TileWallpaper'");
    EXPECT_FALSE(Registry::ReadString(kKey, "Wallpaper"));
}
