// The desktops' own backgrounds: GSettings with the installed schemas, xfconf's daemon, Plasma's
// scripting call and the LXQt/LXDE command lines, each given the wallpaper for every placement.
#include <gio/gio.h>

#include "core/wallpaperLib.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/DesktopSession.h"
#include "platform/desktop/GnomeBackground.h"
#include "platform/desktop/LxBackground.h"
#include "platform/desktop/PlasmaBackground.h"
#include "platform/desktop/XfceBackground.h"
#include "platform/picture/PictureFiles.h"
#include "platform/system/Registry.h"
#include "support/FakeLauncher.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QJSEngine>
#include <QMutex>
#include <QUrl>
#include <functional>
#include <tuple>

using platform::DesktopFamily;

namespace {
// A 30 x 20 BMP file of one colour.
void WriteSolidBmp(const QString& file, QRgb colour)
{
    // Format_BGR888 stores three bytes a pixel and no alpha, so the file holds just the RGB of the
    // colour given. Later tests read pixel (3, 3) back and compare it with a qRgb value, whose
    // alpha is opaque.
    QImage picture(30, 20, QImage::Format_BGR888);
    picture.fill(QColor::fromRgb(colour));
    QFile f(file);
    // ASSERT_TRUE in a void helper returns only from this helper. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that a failed write also stops the test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(platform::WriteBmp(picture, f));
}
}  // namespace
using platform::WallpaperPlacement;

namespace {

// The order matters. Each test indexes its own table of expected values (GSettings options, Xfce
// styles, Plasma fill modes, pcmanfm modes) with the same i, so entry i of every table must mean
// the same placement as entry i here.
const WallpaperPlacement kPlacements[] = {WallpaperPlacement::Centre, WallpaperPlacement::Tile,
                                          WallpaperPlacement::Stretch};

// A path that needs quoting everywhere it goes.
const QString kOddPath = QStringLiteral("/home/kim/my data/it's \"here\"\\\n.bmp");

}  // namespace

TEST(DesktopFamilyOf, EveryFamilyByItsNames)
{
    // The names are given as XDG_CURRENT_DESKTOP would give them. A colon-separated list such as
    // "ubuntu:GNOME" still maps to Gnome, while an unknown name or an empty one falls to Other.
    const std::pair<const char*, DesktopFamily> cases[] = {
        {"GNOME", DesktopFamily::Gnome},
        {"ubuntu:GNOME", DesktopFamily::Gnome},
        {"Budgie:GNOME", DesktopFamily::Gnome},
        {"Pantheon", DesktopFamily::Gnome},
        {"Unity", DesktopFamily::Gnome},
        {"X-Cinnamon", DesktopFamily::Cinnamon},
        {"MATE", DesktopFamily::Mate},
        {"XFCE", DesktopFamily::Xfce},
        {"KDE", DesktopFamily::Kde},
        {"LXQt", DesktopFamily::Lxqt},
        {"LXDE", DesktopFamily::Lxde},
        {"i3", DesktopFamily::Other},
        {"", DesktopFamily::Other},
    };
    // The name is streamed into the failure message, so a mismatch shows which case failed.
    for (const auto& [name, family] : cases) EXPECT_EQ(platform::DesktopFamilyOf(name), family) << name;
}

namespace {
bool SchemaInstalled(const char* schema)
{
    // There may be no default source at all; in that case the schema counts as not installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // Passing TRUE also searches the parent sources. The schema found is released at once, because
    // only its presence is returned.
    GSettingsSchema* s = source ? g_settings_schema_source_lookup(source, schema, TRUE) : nullptr;
    if (s)
        g_settings_schema_unref(s);
    return s != nullptr;
}

QString ReadGSetting(const char* schema, const char* key)
{
    // The string is copied into a QString before g_free releases it, and the settings object is
    // unreferenced on every call, so nothing stays held between reads.
    GSettings* settings = g_settings_new(schema);
    gchar* value = g_settings_get_string(settings, key);
    const QString text = QString::fromUtf8(value);
    g_free(value);
    g_object_unref(settings);
    return text;
}

}  // namespace

// GSettings on its memory back end: the real schemas, nothing written to the user's settings.
class GSettingsBackground : public ::testing::Test {
protected:
    // The memory back end keeps the values written inside this process, so nothing reaches the
    // user's own settings. Later reads in the same test see the writes.
    void SetUp() override { qputenv("GSETTINGS_BACKEND", "memory"); }

    static bool Installed(const char* schema) { return SchemaInstalled(schema); }
    static QString Read(const char* schema, const char* key) { return ReadGSetting(schema, key); }
};

TEST_F(GSettingsBackground, EachFamilyHoldsThePictureItsPlacementAndColour)
{
    const struct {
        DesktopFamily family;
        const char* schema;
        const char* pictureKey;
        bool uri;
    } families[] = {
        {DesktopFamily::Gnome, "org.gnome.desktop.background", "picture-uri", true},
        {DesktopFamily::Cinnamon, "org.cinnamon.desktop.background", "picture-uri", true},
        {DesktopFamily::Mate, "org.mate.background", "picture-filename", false},
    };
    const char* options[] = {"centered", "wallpaper", "stretched"};
    for (const auto& f : families) {
        // The shown call sites pass an empty text when the requirement is met and a reason naming
        // the missing schema when it is not.
        KV_REQUIRE_SERVICE(Installed(f.schema) ? QString() : QString("schema %1 is not installed").arg(f.schema));
        for (int i = 0; i < 3; ++i) {
            // The path contains a space, so the URI form must carry it as %20 while MATE's
            // filename key keeps it as it is.
            const QString path = QString("/data/wall %1.bmp").arg(i);
            // The colour has its low byte as red. For i = 0, the value 0x30201F should come back
            // as "#1f2030"; for i = 2, 0x302021 becomes "#212030".
            const QStringList written = platform::WriteGSettings(
                platform::GnomeBackgroundSettings(f.family, path, kPlacements[i], 0x30201F + uint32_t(i)));
            // The returned list names the keys that were actually stored; picture-options must be
            // among them for every family.
            EXPECT_TRUE(written.contains("picture-options")) << f.schema;
            // GNOME and Cinnamon hold a fully encoded file URI, while MATE holds the plain path.
            EXPECT_EQ(Read(f.schema, f.pictureKey),
                      f.uri ? QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) : path)
                << f.schema;
            EXPECT_EQ(Read(f.schema, "picture-options"), options[i]) << f.schema;
            // arg(0x1F + i, 2, 16) gives the red byte as two lowercase hex digits, followed by the
            // fixed green "20" and blue "30".
            EXPECT_EQ(Read(f.schema, "primary-color"), QString("#%1%2%3").arg(0x1F + i, 2, 16).arg("20").arg("30"))
                << f.schema;
            EXPECT_EQ(Read(f.schema, "color-shading-type"), "solid") << f.schema;
        }
    }
    // GNOME 42 and later keep a picture for the dark style too.
    EXPECT_EQ(Read("org.gnome.desktop.background", "picture-uri-dark"), "file:///data/wall%202.bmp");
}

TEST_F(GSettingsBackground, KeysAndValuesTheSchemaDoesNotHaveAreSkipped)
{
    KV_REQUIRE_SERVICE(Installed("org.gnome.desktop.background") ? QString() : "gsettings-desktop-schemas missing");
    // A key the schema lacks and a value outside picture-options' choices are both left unwritten
    // and absent from the returned list. Only the valid primary-color comes back.
    const QStringList written = platform::WriteGSettings(
        {"org.gnome.desktop.background",
         {{"no-such-key", "x"}, {"picture-options", "sideways"}, {"primary-color", "#123456"}}});
    EXPECT_EQ(written, QStringList{"primary-color"});
    EXPECT_EQ(Read("org.gnome.desktop.background", "primary-color"), "#123456");
    // The enum key keeps whatever it held before; the rejected value must not appear.
    EXPECT_NE(Read("org.gnome.desktop.background", "picture-options"), "sideways");
    // A schema that is not installed yields an empty list rather than an abort.
    EXPECT_TRUE(platform::WriteGSettings({"org.example.not.installed", {{"picture-uri", "x"}}}).isEmpty());
}

// xfconf's own daemon on a bus of the test's own, its settings in a temporary home.
class XfconfBackground : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bus's reason for being unusable, if there is one, skips the test before anything is
        // started.
        KV_REQUIRE_SERVICE(bus_.Unavailable());
        QProcessEnvironment env;
        // xfconfd is started with XDG_CONFIG_HOME in the temporary home, so the properties it
        // saves land there and not in the user's configuration.
        env.insert("XDG_CONFIG_HOME", home_.configHome());
        const QString daemon = kvtest::PrivateSessionBus::XfconfDaemon();
        // An empty text means the daemon was found.
        KV_REQUIRE_SERVICE(daemon.isEmpty() ? "xfconfd is not installed" : "");
        KV_REQUIRE_SERVICE(bus_.StartService(daemon, "org.xfce.Xfconf", env) ? QString() : bus_.Unavailable());
        // This replaces the placeholder connection named "none". Every Set, Get and All call goes
        // through this client.
        client_ = bus_.Connect("kvtest-xfconf");
    }

    void Set(const QString& property, const QVariant& value)
    {
        QDBusInterface xfconf("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", client_);
        // Wrapping the value in a QDBusVariant sends it as a D-Bus variant, which SetProperty
        // takes. A list goes out as an array.
        const QDBusMessage reply =
            xfconf.call("SetProperty", "xfce4-desktop", property, QVariant::fromValue(QDBusVariant(value)));
        // ASSERT_NE here ends only this helper; the test itself goes on after a failed write.
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }
    // A property's value; arrays as a list of their items.
    QVariant Get(const QString& property)
    {
        QDBusInterface xfconf("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", client_);
        const QDBusReply<QDBusVariant> reply = xfconf.call("GetProperty", "xfce4-desktop", property);
        // An invalid reply, for example for a property never set, gives a null QVariant, which
        // reads as an empty string or 0.
        if (!reply.isValid())
            return QVariant();
        QVariant v = reply.value().variant();
        // An array arrives as a QDBusArgument whose items are themselves variants. Each item is
        // unwrapped, so callers get a plain QVariantList, as with rgba1 and color1.
        if (v.canConvert<QDBusArgument>()) {
            QVariantList items;
            const QDBusArgument array = v.value<QDBusArgument>();
            array.beginArray();
            while (!array.atEnd()) {
                QDBusVariant item;
                array >> item;
                items.append(item.variant());
            }
            array.endArray();
            return items;
        }
        return v;
    }
    QStringList All()
    {
        QDBusInterface xfconf("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", client_);
        // GetAllProperties returns a map keyed by full property path under /backdrop. Only its
        // keys are used, to check which properties exist.
        const QDBusReply<QVariantMap> reply = xfconf.call("GetAllProperties", "xfce4-desktop", "/backdrop");
        return reply.isValid() ? reply.value().keys() : QStringList();
    }

    kvtest::TempHome home_;
    kvtest::PrivateSessionBus bus_;
    // QDBusConnection has no default constructor, so the member holds a connection named "none"
    // until SetUp connects.
    QDBusConnection client_{QStringLiteral("none")};
};

TEST_F(XfconfBackground, EveryWorkspaceOfEveryMonitorTakesPictureStyleAndColour)
{
    const QString a = "/backdrop/screen0/monitorVGA-1/workspace0", b = "/backdrop/screen0/monitorVGA-1/workspace1",
                  c = "/backdrop/screen0/monitorHDMI-1/workspace0";
    // Three workspaces on two monitors are seeded, each with a different property already set,
    // before any background is applied.
    Set(a + "/last-image", "/old/a.png");
    Set(b + "/image-style", 5);
    // color1 is the older colour property of four unsigned 16-bit channels. It is seeded only on
    // workspace c.
    Set(c + "/color1", QVariantList{QVariant::fromValue(ushort(1)), QVariant::fromValue(ushort(2)),
                                    QVariant::fromValue(ushort(3)), QVariant::fromValue(ushort(4))});
    const int styles[] = {1, 2, 3};  // centred, tiled, stretched
    for (int i = 0; i < 3; ++i) {
        const QString path = QString("/data/wall %1.bmp").arg(i);
        // The monitor list names DP-9, with no picture of its own. Because the channel already has
        // workspaces, those are the ones updated, and DP-9 gets no entry of its own, as checked at
        // the end.
        ASSERT_TRUE(platform::ApplyXfceBackground(client_, {{"DP-9", ""}}, path, kPlacements[i], 0x0080FF));
        for (const QString& w : {a, b, c}) {
            EXPECT_EQ(Get(w + "/last-image").toString(), path) << w.toStdString();
            EXPECT_EQ(Get(w + "/image-style").toInt(), styles[i]) << w.toStdString();
            EXPECT_EQ(Get(w + "/color-style").toInt(), 0) << w.toStdString();
            const QVariantList rgba = Get(w + "/rgba1").toList();
            ASSERT_EQ(rgba.size(), 4) << w.toStdString();
            // 0x0080FF has red in its low byte: red 0xFF gives 1.0, green 0x80 gives 128/255 and
            // blue 0x00 gives 0.0.
            EXPECT_DOUBLE_EQ(rgba[0].toDouble(), 1.0);
            EXPECT_NEAR(rgba[1].toDouble(), 128 / 255.0, 1e-9);
            EXPECT_DOUBLE_EQ(rgba[2].toDouble(), 0.0);
        }
    }
    // The older colour property only where it was.
    const QVariantList color16 = Get(c + "/color1").toList();
    ASSERT_EQ(color16.size(), 4);
    // In color1 each byte is widened to 16 bits by repeating it: 0xFF becomes 0xFFFF and 0x80
    // becomes 0x8080 (128 × 257 = 32896).
    EXPECT_EQ(color16[0].toUInt(), 0xFFFFu);
    EXPECT_EQ(color16[1].toUInt(), 0x8080u);
    EXPECT_EQ(color16[2].toUInt(), 0u);
    // color1 must not be created on a workspace that never had it.
    EXPECT_FALSE(All().contains(a + "/color1"));
    EXPECT_FALSE(All().contains("/backdrop/screen0/monitorDP-9/workspace0/last-image"));
}

TEST_F(XfconfBackground, AMonitorWithAPictureOfItsOwnShowsThatOne)
{
    // DP-1 has two workspaces and DP-2 one, and every one of them shows an old picture.
    Set("/backdrop/screen0/monitorDP-1/workspace0/last-image", "/old.png");
    Set("/backdrop/screen0/monitorDP-1/workspace3/last-image", "/old.png");
    Set("/backdrop/screen0/monitorDP-2/workspace0/last-image", "/old.png");
    // DP-1's empty entry means it takes the common picture, while DP-2 names a picture of its own.
    ASSERT_TRUE(platform::ApplyXfceBackground(client_, {{"DP-1", ""}, {"DP-2", "/small.bmp"}}, "/common.bmp",
                                              WallpaperPlacement::Centre, 0));
    EXPECT_EQ(Get("/backdrop/screen0/monitorDP-1/workspace0/last-image").toString(), "/common.bmp");
    // Every workspace of DP-1 is covered, not just workspace0.
    EXPECT_EQ(Get("/backdrop/screen0/monitorDP-1/workspace3/last-image").toString(), "/common.bmp");
    EXPECT_EQ(Get("/backdrop/screen0/monitorDP-2/workspace0/last-image").toString(), "/small.bmp");
}

TEST_F(XfconfBackground, AnEmptyChannelGetsTheFirstWorkspaceOfEachMonitor)
{
    // With no workspaces in the channel, workspace0 is created for each monitor in the list.
    ASSERT_TRUE(
        platform::ApplyXfceBackground(client_, {{"DP-1", ""}, {"DP-2", ""}}, "/w.bmp", WallpaperPlacement::Tile, 0));
    for (const QString& m : {"DP-1", "DP-2"}) {
        EXPECT_EQ(Get("/backdrop/screen0/monitor" + m + "/workspace0/last-image").toString(), "/w.bmp");
        // Tile is expected as image-style 2, as in the styles table above.
        EXPECT_EQ(Get("/backdrop/screen0/monitor" + m + "/workspace0/image-style").toInt(), 2);
    }
}

TEST_F(XfconfBackground, TheAgentsChangeGoesToXfceUnderAFreshNameEachTime)
{
    // The whole way: the session's desktop found by its name, the bus from the environment.
    const QByteArray oldDesktop = qgetenv("XDG_CURRENT_DESKTOP"), oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS"),
                     oldDisplay = qgetenv("DISPLAY");
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().toLatin1());
    // With no DISPLAY, only the Xfce path over the private bus is exercised.
    qunsetenv("DISPLAY");  // the X root is another test's
    QStringList shown;
    for (const QRgb c : {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)}) {
        // The same file is rewritten with a new colour on each pass, so any difference the desktop
        // sees must come from the name it is handed.
        const QString file = home_.path() + "/p.bmp";
        ASSERT_NO_FATAL_FAILURE(WriteSolidBmp(file, c));
        TWallpaper w;
        // Placement 1 is expected to arrive as image-style 2, the tiled style.
        w.Placement = 1;
        SetWallpaper(file, w);
        const QString last = Get("/backdrop/screen0/monitor0/workspace0/last-image").toString();
        // The name the desktop holds is the wallpaper file itself.
        struct stat named {
        }, wallpaper{};
        ASSERT_EQ(stat(QFile::encodeName(last).constData(), &named), 0) << last.toStdString();
        ASSERT_EQ(stat(QFile::encodeName(WallpaperBitmapPath()).constData(), &wallpaper), 0);
        // The test takes equal inode numbers to mean the name Xfce holds and the wallpaper bitmap
        // reach one file.
        EXPECT_EQ(named.st_ino, wallpaper.st_ino);
        EXPECT_EQ(platform::ReadBmp(last).pixel(3, 3), c);
        EXPECT_EQ(Get("/backdrop/screen0/monitor0/workspace0/image-style").toInt(), 2);
        // The registry records the wallpaper bitmap path, not the fresh name handed to Xfce.
        EXPECT_EQ(platform::Registry::ReadString(platform::DesktopKey, platform::WallpaperValue),
                  WallpaperBitmapPath());
        // Each change must hand Xfce a name different from the previous one.
        if (!shown.isEmpty())
            EXPECT_NE(last, shown.last());
        // Names are kept in order, so the check afterwards can look at the middle one, which the
        // third change replaced.
        shown << last;
    }
    // Only the name in use is left behind.
    EXPECT_FALSE(QFileInfo::exists(shown[1]));
    qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    qputenv("DISPLAY", oldDisplay);
}

namespace {

// Plasma's shell: runs each script it is handed on desktops of its own and records their
// configuration writes, as "<desktop> <plugin> <group> <key>=<value>".
class FakePlasmaShell : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public:
    QStringList Writes()
    {
        // The lock is needed because evaluateScript writes on the shell's thread while the test
        // thread reads. A copy is returned.
        QMutexLocker lock(&mutex_);
        return writes_;
    }
public slots:
    QString evaluateScript(const QString& script)
    {
        // A fresh engine for each script means nothing carries over between calls. The prelude
        // gives two desktops, screens 0 and 1, with geometries 1920x1080 at (0, 0) and 1280x1024
        // at (1920, 0), and writeConfig appends a line to log.
        QJSEngine engine;
        engine.evaluate(
            "var log = [];"
            "function desktop(n) { return { screen: n, wallpaperPlugin: 'org.kde.color', currentConfigGroup: [],"
            "  writeConfig: function (k, v) {"
            "    log.push(n + ' ' + this.wallpaperPlugin + ' ' + this.currentConfigGroup.join('/') + ' ' + k + '=' + "
            "v);"
            "  } }; }"
            "function desktops() { return [desktop(0), desktop(1)]; }"
            "function screenGeometry(n) { return n == 0 ? { x: 0, y: 0, width: 1920, height: 1080 }"
            "                                           : { x: 1920, y: 0, width: 1280, height: 1024 }; }");
        // A script that throws leaves a single "error: ..." entry, so a broken script shows up in
        // any comparison of writes.
        const QJSValue result = engine.evaluate(script);
        QMutexLocker lock(&mutex_);
        // writes_ is replaced, not appended, so Writes always reflects only the last script.
        writes_ = result.isError() ? QStringList{"error: " + result.toString()}
                                   : engine.globalObject().property("log").toVariant().toStringList();
        return QString();
    }

private:
    QMutex mutex_;
    QStringList writes_;
};

}  // namespace

TEST(PlasmaBackground, EveryDesktopTakesTheImageItsFillModeAndColour)
{
    kvtest::PrivateSessionBus bus;
    KV_REQUIRE_SERVICE(bus.Unavailable());
    QThread thread;
    // The shell lives on a thread of its own, so its slot runs on a thread other than the one
    // blocked waiting for the reply.
    auto* shell = new FakePlasmaShell;  // lives on the thread; deleted once it has ended
    shell->moveToThread(&thread);
    thread.start();
    QDBusConnection owner = bus.Connect("kvtest-plasma");
    ASSERT_TRUE(owner.registerService("org.kde.plasmashell"));
    ASSERT_TRUE(owner.registerObject("/PlasmaShell", shell, QDBusConnection::ExportAllSlots));
    const QDBusConnection client = bus.Connect("kvtest-plasma-client");

    // Indexed by placement: Centre maps to 6, Tile to 3 and Stretch to 0.
    const int fillModes[] = {6, 3, 0};  // Image.Pad, Image.Tile, Image.Stretch
    for (int i = 0; i < 3; ++i) {
        // kOddPath holds a space, an apostrophe, double quotes, a backslash and a newline, so the
        // script must quote it to survive. The expected Image value is the fully encoded file URL.
        EXPECT_TRUE(platform::ApplyPlasmaBackground(client, kOddPath, {}, kPlacements[i], 0x563412));
        const QString group = " org.kde.image Wallpaper/org.kde.image/General ";
        const QString image = QUrl::fromLocalFile(kOddPath).toString(QUrl::FullyEncoded);
        QStringList expected;
        // Both desktops get three writes in order: Image, FillMode, then Color. The colour
        // 0x563412, with red in its low byte, should arrive as #123456.
        for (const QString d : {"0", "1"})
            expected << d + group + "Image=" + image << d + group + "FillMode=" + QString::number(fillModes[i])
                     << d + group + "Color=#123456";
        EXPECT_EQ(shell->Writes(), expected) << shell->Writes().join('\n').toStdString();
    }
    // The desktop on the screen of a monitor with a wallpaper of its own shows that one.
    EXPECT_TRUE(platform::ApplyPlasmaBackground(
        client, "/common.bmp", {{QRect(1920, 0, 1280, 1024), "/small.bmp"}, {QRect(5, 5, 9, 9), "/none.bmp"}},
        WallpaperPlacement::Tile, 0));
    // The first rect equals screenGeometry(1) exactly, so desktop 1 takes /small.bmp. The rect at
    // (5, 5) matches no screen, so /none.bmp is shown nowhere.
    const QStringList writes = shell->Writes();
    EXPECT_TRUE(writes.contains("0 org.kde.image Wallpaper/org.kde.image/General Image=file:///common.bmp"))
        << writes.join('\n').toStdString();
    EXPECT_TRUE(writes.contains("1 org.kde.image Wallpaper/org.kde.image/General Image=file:///small.bmp"))
        << writes.join('\n').toStdString();
    // The object is unregistered first so no call reaches it. The thread is stopped next, and only
    // then is the object deleted.
    owner.unregisterObject("/PlasmaShell");
    thread.quit();
    thread.wait();
    delete shell;
}

// The session desktops' own background colours belong to the user: a change without AutoColor
// hands the picture over and leaves them as they are; a change with AutoColor sets the colour
// found in the picture. The whole way, for each desktop: GSettings (memory back end), xfconf's
// daemon and Plasma's shell on a bus of the test's own.
class SessionDesktopColour : public XfconfBackground {
protected:
    void SetUp() override
    {
        // The back end is set before the base SetUp and before any GSettings object is created.
        qputenv("GSETTINGS_BACKEND", "memory");
        XfconfBackground::SetUp();
        // After a skip or a failure in the base, the shell is neither moved nor registered.
        // TearDown still runs, stopping a thread that never started and deleting the shell.
        if (HasFatalFailure() || IsSkipped())
            return;
        shell_->moveToThread(&thread_);
        thread_.start();
        plasma_ = bus_.Connect("kvtest-colour-plasma");
        ASSERT_TRUE(plasma_.registerService("org.kde.plasmashell"));
        // The fake Plasma shell is registered on the same private bus as xfconfd, so one bus
        // address serves every desktop under test.
        ASSERT_TRUE(plasma_.registerObject("/PlasmaShell", shell_, QDBusConnection::ExportAllSlots));
    }
    void TearDown() override
    {
        // The shutdown order matches the Plasma test: unregister, stop the thread, then delete.
        plasma_.unregisterObject("/PlasmaShell");
        thread_.quit();
        thread_.wait();
        delete shell_;
    }

    static void GWrite(const char* schema, const char* key, const char* value)
    {
        GSettings* settings = g_settings_new(schema);
        EXPECT_TRUE(g_settings_set_string(settings, key, value)) << schema << " " << key;
        // g_settings_sync waits for pending writes, so a read straight after sees the user's
        // preset.
        g_settings_sync();
        g_object_unref(settings);
    }
    // Xfce's rgba1 as text, two decimals a channel.
    QString XfceColour(const QString& workspace)
    {
        QStringList channels;
        // For example, qRgb(20, 80, 160) gives 20/255 = 0.078, 80/255 = 0.314 and 160/255 = 0.627,
        // printed as "0.08 0.31 0.63" with alpha "1.00".
        for (const QVariant& c : Get(workspace + "/rgba1").toList()) channels << QString::number(c.toDouble(), 'f', 2);
        return QString("style %1 rgba %2").arg(Get(workspace + "/color-style").toInt()).arg(channels.join(' '));
    }
    QStringList PlasmaColourWrites()
    {
        QStringList colour;
        // Only Color= lines, plus any script error, are kept. Since writes_ holds just the last
        // script, a script with no Color= writes gives an empty result.
        for (const QString& w : shell_->Writes())
            if (w.contains("Color=") || w.startsWith("error"))
                colour << w;
        return colour;
    }

    QThread thread_;
    // The fixture owns the shell from construction, and TearDown deletes it.
    FakePlasmaShell* shell_ = new FakePlasmaShell;  // lives on the thread
    QDBusConnection plasma_{QStringLiteral("none")};
};

TEST_F(SessionDesktopColour, OnlyAChangeWithAutoColorSetsTheDesktopsColour)
{
    const kvtest::ScopedEnv noDisplay("DISPLAY", QByteArray());  // the X root is another test's
    const kvtest::ScopedEnv sessionBus("DBUS_SESSION_BUS_ADDRESS", bus_.Address().toLatin1());
    const QString workspace = "/backdrop/screen0/monitor0/workspace0";
    // A gradient of the user's own: MATE names its vertical one differently.
    const auto gsettings = [&](const char* schema, const char* pictureKey, const char* gradient) {
        // A missing schema is recorded as a failure rather than a skip, and the lambdas are still
        // built.
        if (!SchemaInstalled(schema))
            ADD_FAILURE() << "schema " << schema << " is not installed";
        // The three callables are, in order: set the user's own colour and gradient, read back
        // colour and shading, and read the picture key.
        return std::tuple{
            [=] {
                GWrite(schema, "primary-color", "#3465a4");
                GWrite(schema, "color-shading-type", gradient);
            },
            [=] { return ReadGSetting(schema, "primary-color") + " " + ReadGSetting(schema, "color-shading-type"); },
            [=] { return ReadGSetting(schema, pictureKey); }};
    };
    struct Backend {
        const char* desktop;
        std::function<void()> preset;      // the user's own colour
        std::function<QString()> colour;   // the desktop's colour settings
        std::function<QString()> picture;  // the picture it shows
        QString found;                     // the colour settings for the picture's colour
    };
    const auto [gnomePreset, gnomeColour, gnomePicture] =
        gsettings("org.gnome.desktop.background", "picture-uri", "vertical");
    const auto [cinnamonPreset, cinnamonColour, cinnamonPicture] =
        gsettings("org.cinnamon.desktop.background", "picture-uri", "vertical");
    const auto [matePreset, mateColour, matePicture] =
        gsettings("org.mate.background", "picture-filename", "vertical-gradient");
    // qRgb(20, 80, 160) is 0x14 0x50 0xa0, so every GSettings desktop should end up with "#1450a0
    // solid", whatever gradient the user had.
    const Backend backends[] = {
        {"GNOME", gnomePreset, gnomeColour, gnomePicture, "#1450a0 solid"},
        {"X-Cinnamon", cinnamonPreset, cinnamonColour, cinnamonPicture, "#1450a0 solid"},
        {"MATE", matePreset, mateColour, matePicture, "#1450a0 solid"},
        {"XFCE",
         [&] {
             Set(workspace + "/last-image", "/old.png");
             Set(workspace + "/color-style", 1);
             Set(workspace + "/rgba1", QVariantList{0.2, 0.4, 0.6, 1.0});
         },
         [&] { return XfceColour(workspace); }, [&] { return Get(workspace + "/last-image").toString(); },
         "style 0 rgba 0.08 0.31 0.63 1.00"},
        {"KDE", [] {}, [&] { return PlasmaColourWrites().join('\n'); },
         [&] { return shell_->Writes().filter("Image=").join('\n'); },
         "0 org.kde.image Wallpaper/org.kde.image/General Color=#1450a0\n"
         "1 org.kde.image Wallpaper/org.kde.image/General Color=#1450a0"},
    };
    for (const Backend& b : backends) {
        // The desktop name is set for this pass only, so SetWallpaper picks this backend.
        const kvtest::ScopedEnv desktop("XDG_CURRENT_DESKTOP", b.desktop);
        b.preset();
        // The colour and picture are captured after the preset, so they are what the user's own
        // settings look like.
        const QString own = b.colour(), before = b.picture();
        const QString file = home_.path() + "/p.bmp";
        ASSERT_NO_FATAL_FAILURE(WriteSolidBmp(file, qRgb(20, 80, 160)));
        TWallpaper w;
        SetWallpaper(file, w);
        // The change without AutoColor must still hand over the picture.
        EXPECT_NE(b.picture(), before) << b.desktop << ": the picture was not handed over";
        // Without AutoColor, the colour settings must be exactly what the user left.
        EXPECT_EQ(b.colour().toStdString(), own.toStdString()) << b.desktop;

        w.AutoColor = true;
        SetWallpaper(file, w);
        // With AutoColor, the same picture must set the colour found in it.
        EXPECT_EQ(b.colour().toStdString(), b.found.toStdString()) << b.desktop;
    }
}

TEST(PlasmaBackground, NoShellOnTheBusIsAFailure)
{
    kvtest::PrivateSessionBus bus;
    KV_REQUIRE_SERVICE(bus.Unavailable());
    // With no shell registered on the bus, the call reports failure.
    EXPECT_FALSE(
        platform::ApplyPlasmaBackground(bus.Connect("kvtest-noplasma"), "/w.bmp", {}, WallpaperPlacement::Tile, 0));
}

TEST(XfceBackground, NoXfconfOnTheBusIsAFailure)
{
    kvtest::PrivateSessionBus bus;
    KV_REQUIRE_SERVICE(bus.Unavailable());
    EXPECT_FALSE(
        platform::ApplyXfceBackground(bus.Connect("kvtest-noxfconf"), {}, "/w.bmp", WallpaperPlacement::Tile, 0));
}

TEST(SessionDesktopFamily, ShellsOnTheBusNameTheDesktopWhenTheEnvironmentDoesNot)
{
    kvtest::PrivateSessionBus bus;
    KV_REQUIRE_SERVICE(bus.Unavailable());
    const QByteArray old = qgetenv("XDG_CURRENT_DESKTOP");
    // With the environment variable unset, the family has to come from the names owned on the bus.
    qunsetenv("XDG_CURRENT_DESKTOP");
    QDBusConnection client = bus.Connect("kvtest-family");
    // With nothing owned on the bus, the result is Other.
    EXPECT_EQ(platform::SessionDesktopFamily(client), DesktopFamily::Other);
    QDBusConnection owner = bus.Connect("kvtest-xfdesktop");
    ASSERT_TRUE(owner.registerService("org.xfce.xfdesktop"));
    // Owning org.xfce.xfdesktop is enough to name Xfce.
    EXPECT_EQ(platform::SessionDesktopFamily(client), DesktopFamily::Xfce);
    qputenv("XDG_CURRENT_DESKTOP", "MATE");
    // A name in the environment takes precedence over the bus, since xfdesktop is still registered
    // here.
    EXPECT_EQ(platform::SessionDesktopFamily(client), DesktopFamily::Mate);
    qputenv("XDG_CURRENT_DESKTOP", old);
}

TEST(LxBackground, PcmanfmOfEachDesktopIsStartedWithThePictureAndMode)
{
    // The fake launcher records each launch rather than starting pcmanfm.
    kvtest::FakeLauncher launcher;
    const char* modes[] = {"center", "tile", "stretch"};
    for (const auto& [family, program] :
         {std::pair{DesktopFamily::Lxqt, "pcmanfm-qt"}, std::pair{DesktopFamily::Lxde, "pcmanfm"}})
        for (int i = 0; i < 3; ++i) {
            launcher.calls.clear();
            EXPECT_TRUE(platform::ApplyLxBackground(family, kOddPath, kPlacements[i]));
            // There is exactly one detached start per change.
            ASSERT_EQ(launcher.calls.size(), 1);
            EXPECT_EQ(launcher.calls[0].kind, kvtest::FakeLauncher::Call::Detached);
            EXPECT_EQ(launcher.calls[0].program, program);
            // The odd path travels inside a single argument, with no quoting added.
            EXPECT_EQ(launcher.calls[0].arguments,
                      (QStringList{"--set-wallpaper=" + kOddPath, QString("--wallpaper-mode=") + modes[i]}));
        }
    launcher.calls.clear();
    // A family other than LXQt and LXDE is refused, and nothing is launched.
    EXPECT_FALSE(platform::ApplyLxBackground(DesktopFamily::Gnome, "/w.bmp", WallpaperPlacement::Tile));
    EXPECT_TRUE(launcher.calls.empty());
}

TEST(LxBackground, AChangeWithItsOwnColourIsHandedOverOnceUnderANameThatStays)
{
    // With the colour taken from the picture, the desktop is handed the picture once, with its
    // colour, under a name that is still there afterwards (a second hand-over for the colour
    // alone took a new name and removed the first while the desktop might still read it).
    kvtest::TempHome home;
    const kvtest::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "LXDE");
    const kvtest::ScopedEnv noDisplay("DISPLAY", QByteArray());  // the X root is another test's
    // The bus address points at a socket that does not exist, so no session bus can be reached.
    const kvtest::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    kvtest::FakeLauncher launcher;
    for (const QRgb c : {qRgb(200, 0, 0), qRgb(0, 0, 200)}) {
        const QString file = home.configHome() + "/p.bmp";
        ASSERT_NO_FATAL_FAILURE(WriteSolidBmp(file, c));
        TWallpaper w;
        w.AutoColor = true;
        launcher.calls.clear();
        SetWallpaper(file, w);
        // Even with AutoColor, the desktop is handed the picture only once.
        ASSERT_EQ(launcher.calls.size(), 1);
        // section('=', 1) keeps everything after the first '=', which is the name handed over.
        const QString handed = launcher.calls[0].arguments.value(0).section('=', 1);
        // The handed name must still exist after SetWallpaper returns.
        EXPECT_TRUE(QFileInfo::exists(handed)) << handed.toStdString();
        // The file under that name holds this pass's colour, not the previous one.
        EXPECT_EQ(platform::ReadBmp(handed).pixel(3, 3), c);
    }
}

#include "DesktopBackendsTest.moc"
