#include "core/tovraLib.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

TEST(GetFileKind, KindsByExtensionThenFolder)
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("x.jpg");
    QDir(tmp.path()).mkpath("Music");
    struct Row {
        QString path;
        uint8_t kind;
    } rows[] = {
        {"/pics/Beach.JPG", fkPicture},
        {"/music/song.MIDI", fkMusic},
        {"/a/archive.tar", fkOther},
        {"/a/noextension", fkOther},
        {tmp.path() + "/x.jpg", fkPicture},  // a folder with a picture extension stays a picture
        {tmp.path() + "/Music", fkFolder},
        {"/missing/Stars.scr", fkScreenSaver},
        {"/a.b/file", fkOther},  // a dot in a folder name is no extension
        {"/m/clip.swf", fkFlash},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GetFileKind(r.path), r.kind) << r.path.toStdString();
}

TEST(IsFileKind, FolderAndOtherKindsAreNeverMatched)
{
    QTemporaryDir tmp;
    EXPECT_FALSE(IsFileKind(tmp.path(), fkFolder));
    EXPECT_FALSE(IsFileKind("/a/b.txt", fkOther));
    EXPECT_TRUE(IsFileKind("/a/b.gif", fkPicture));
    EXPECT_FALSE(IsFileKind("/a/b.gif", fkMusic));
}

TEST(FileKindName, WordsWithTheirSpelling)
{
    EXPECT_EQ(FileKindName(0), "unkown");
    EXPECT_EQ(FileKindName(5), "unkown");
    EXPECT_EQ(FileKindName(1), "screensaver");
    EXPECT_EQ(FileKindName(2), "flash");
    EXPECT_EQ(FileKindName(3), "picture");
    EXPECT_EQ(FileKindName(4), "music");
}

TEST(GetInstalledPath, WrittenOnlyWhenEmpty)
{
    kvtest::TempHome home;
    EXPECT_EQ(GetInstalledPath(false), "");
    const QString written = GetInstalledPath(true);
    EXPECT_FALSE(written.isEmpty());
    EXPECT_EQ(GetInstalledPath(false), written);
    platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, "/opt/kv");
    EXPECT_EQ(GetInstalledPath(true), "/opt/kv");
}
