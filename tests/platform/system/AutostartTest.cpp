/*
 * Tests the autostart entry functions inside a kvtest::TempHome, so each entry is a file named
 * after its id plus .desktop in that home's autostart folder. One test writes entries and checks
 * both the file's lines and that AutostartEntryProgram returns the path unchanged, however it had
 * to be quoted and escaped. Another writes entries by hand and checks which program is read from
 * their Exec line. The last checks that removing an absent entry creates nothing.
 */
#include "platform/system/Autostart.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

TEST(Autostart, EntryRunsTheProgramWhateverItsPath)
{
    kvtest::TempHome home;
    struct Row {
        QString program;
        QString execLine;  // as it stands in the file
    } rows[] = {
        {"/opt/kv/Tovra4", R"(Exec="/opt/kv/Tovra4")"},
        {"/home/a b/Tovra4", R"(Exec="/home/a b/Tovra4")"},
        // Quotes, $ and ` escaped inside the quotes, % doubled; then \ doubled as in any value.
        {R"(/x/"q"$HOME`id`/b\s/100%/Tovra4)", R"(Exec="/x/\\"q\\"\\$HOME\\`id\\`/b\\\\s/100%%/Tovra4")"},
    };
    for (const Row& r : rows) {
        // Every row writes the same id, so the file read next must hold this row's Exec line.
        ASSERT_TRUE(platform::WriteAutostartEntry("kv-test", "Kestrava Vurada", r.program));
        QFile f(home.configHome() + "/autostart/kv-test.desktop");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Checking whole lines with contains() works whatever order the keys are written in.
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.value(0), "[Desktop Entry]");
        EXPECT_TRUE(lines.contains("Type=Application"));
        EXPECT_TRUE(lines.contains("Name=Kestrava Vurada"));
        EXPECT_TRUE(lines.contains(r.execLine)) << lines.join(" | ").toStdString();
        EXPECT_EQ(platform::AutostartEntryProgram("kv-test"), r.program);  // read back as written
    }
}

TEST(Autostart, TheProgramOfAnEntryWrittenByHand)
{
    kvtest::TempHome home;
    struct Row {
        QByteArray exec;
        QString program;
    } rows[] = {{"Exec=/opt/kv/Tovra4 --later", "/opt/kv/Tovra4"},
                {R"(Exec=sh -c "sleep 5; /opt/kv/Tovra4")", "sh"},
                {"Exec=", ""},
                {"Name=no exec line", ""}};
    // Only the first word of a hand-written Exec line counts, so a shell wrapper gives "sh", and
    // an empty or missing Exec gives an empty string.
    for (const Row& r : rows) {
        QFile f(platform::AutostartEntryPath("kv-test"));
        ASSERT_TRUE(QDir().mkpath(home.configHome() + "/autostart"));
        // Truncate keeps the previous row's longer text from staying at the end of the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Desktop Entry]\nType=Application\n" + r.exec + "\n");
        f.close();
        EXPECT_EQ(platform::AutostartEntryProgram("kv-test"), r.program) << r.exec.constData();
    }
    platform::RemoveAutostartEntry("kv-test");
    EXPECT_TRUE(platform::AutostartEntryProgram("kv-test").isEmpty());
}

TEST(Autostart, RemovingAMissingEntryChangesNothing)
{
    kvtest::TempHome home;
    platform::RemoveAutostartEntry("kv-test");
    EXPECT_FALSE(QFile::exists(platform::AutostartEntryPath("kv-test")));
    // Even the autostart folder is not created.
    EXPECT_FALSE(QFile::exists(home.configHome() + "/autostart"));
}
