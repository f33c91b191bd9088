// Global hot keys on a real X server. Qt's own X connection is needed, so the hot keys live in
// a child run of this test program on Qt's xcb platform; the test presses keys with xdotool
// and reads what the child reports.
#include "platform/desktop/HotKeys.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include "platform/desktop/X11Connection.h"

namespace {

constexpr unsigned CtrlAlt = platform::HotKeyControl | platform::HotKeyAlt;

void Say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// Another program holding Ctrl+Alt+<keysym> (all lock variants) on the root window.
class OtherGrab {
public:
    OtherGrab(const QString& display, KeySym sym) : d_(XOpenDisplay(display.toLocal8Bit().constData()))
    {
        if (!d_)
            return;
        const KeyCode code = XKeysymToKeycode(d_, sym);
        for (unsigned extra : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
            XGrabKey(d_, code, ControlMask | Mod1Mask | extra, DefaultRootWindow(d_), True, GrabModeAsync,
                     GrabModeAsync);
        XSync(d_, False);
    }
    ~OtherGrab()
    {
        if (d_)
            XCloseDisplay(d_);
    }
    bool ok() const { return d_ != nullptr; }

private:
    Display* d_;
};

// The child run: registers what KV_HOTKEYS lists ("id:character,..."), reports, then serves
// lines from its input ("unregister <id>", "register <id> <character>") and reports presses,
// until its input closes.
class Child {
public:
    Child()
    {
        QObject::connect(&platform::HotKeys(), &platform::IHotKeys::pressed,
                         [](int id) { Say("pressed " + QByteArray::number(id)); });
        for (const QString& item : qEnvironmentVariable("KV_HOTKEYS").split(',', Qt::SkipEmptyParts))
            Register(item.section(':', 0, 0).toInt(), item.section(':', 1));
        Say("ready");
        input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input_, &QSocketNotifier::activated, [this] { Read(); });
    }
    ~Child() { delete input_; }

private:
    void Register(int id, const QString& character)
    {
        const uint32_t code = character.toUcs4().value(0);
        const bool ok = platform::HotKeys().Register(id, CtrlAlt, code);
        Say("registered " + QByteArray::number(id) + " " + QByteArray::number(ok) + " cantype " +
            QByteArray::number(platform::HotKeys().CanType(code)));
    }
    void Read()
    {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input_->setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        pending_ += QByteArray(buffer, int(n));
        while (pending_.contains('\n')) {
            const QList<QByteArray> words = pending_.left(pending_.indexOf('\n')).split(' ');
            pending_.remove(0, pending_.indexOf('\n') + 1);
            if (words.value(0) == "unregister") {
                platform::HotKeys().Unregister(words.value(1).toInt());
                Say("unregistered " + words.value(1));
            } else if (words.value(0) == "register") {
                Register(words.value(1).toInt(), QString::fromUtf8(words.value(2)));
            }
        }
    }
    QSocketNotifier* input_ = nullptr;
    QByteArray pending_;
};

class HotKeysOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        KV_REQUIRE_SERVICE(x.Unavailable());
        KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("xdotool").isEmpty() ? "xdotool is not installed" : "");
    }
    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning) {
            child.closeWriteChannel();
            if (!child.waitForFinished(5000))
                child.kill();
            child.waitForFinished(5000);
        }
    }

    void StartChild(const QString& keys)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.Display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("KV_HOTKEYS", keys);
        env.insert("LC_ALL", "C.UTF-8");  // as a desktop session's: keysyms are read as UTF-8 text
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=HotKeysChild.DISABLED_Serve"});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(WaitFor("ready"));
    }
    // Waits for the child's line; lines before it are kept in seen.
    bool WaitFor(const QString& line, int ms = 15000)
    {
        return kvtest::WaitUntil(
            [&] {
                buffer += child.readAllStandardOutput();
                while (buffer.contains('\n')) {
                    const QString said = QString::fromUtf8(buffer.left(buffer.indexOf('\n')));
                    buffer.remove(0, buffer.indexOf('\n') + 1);
                    if (!said.startsWith('[') && !said.startsWith("Note:"))  // the test framework's own
                        seen << said;
                }
                const int at = seen.indexOf(line);
                if (at < 0)
                    return false;
                before = seen.mid(0, at);
                seen.remove(0, at + 1);
                return true;
            },
            ms);
    }
    void Key(const QString& keys)
    {
        QProcess tool;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.Display());
        tool.setProcessEnvironment(env);
        tool.start("xdotool", {"key", "--clearmodifiers", keys});
        ASSERT_TRUE(tool.waitForFinished(10000));
        ASSERT_EQ(tool.exitCode(), 0) << keys.toStdString();
    }
    // Presses the keys until the child says the line: for a change that the child makes on
    // its own time, such as grabbing its keys again after a new layout.
    bool PressUntil(const QString& keys, const QString& line)
    {
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            Key(keys);
            if (WaitFor(line, 1000))
                return true;
        }
        return false;
    }
    // The key that types the keysym on the server's keyboard now.
    KeyCode CodeOf(KeySym sym)
    {
        platform::X11Connection c(x.Display().toLocal8Bit().constData());
        return c ? XKeysymToKeycode(c.get(), sym) : 0;
    }
    // Whether another program can take Ctrl+Alt on the key (and so nobody holds it).
    bool Free(KeyCode code)
    {
        platform::X11Connection c(x.Display().toLocal8Bit().constData());
        if (!c)
            return false;
        XGrabKey(c.get(), code, ControlMask | Mod1Mask, DefaultRootWindow(c.get()), True, GrabModeAsync, GrabModeAsync);
        return c.Sync();  // closing the connection lets the key go again
    }
    void Send(const QByteArray& line) { child.write(line + '\n'); }
    void SetLayout(const QString& layouts)
    {
        QProcess tool;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.Display());
        tool.setProcessEnvironment(env);
        tool.start("setxkbmap", {"-layout", layouts});
        ASSERT_TRUE(tool.waitForFinished(10000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    kvtest::PrivateXServer x{QStringLiteral("320x240x24")};
    QProcess child;
    QByteArray buffer;
    QStringList seen, before;
};

}  // namespace

TEST(HotKeysChild, DISABLED_Serve)
{
    Child child;
    QTimer::singleShot(120000, [] { QCoreApplication::exit(1); });  // bound
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(HotKeysOnX, RegistersTheKeyThatTypesTheCharacterAndRefusesAHeldOne)
{
    OtherGrab other(x.Display(), XK_m);
    ASSERT_TRUE(other.ok());
    StartChild(QString::fromUtf8("1:A,2:(,3:N,4:M,5:\u4E2D"));
    // Registration results come first, in order.
    EXPECT_EQ(before, (QStringList{"registered 1 1 cantype 1", "registered 2 1 cantype 1", "registered 3 1 cantype 1",
                                   "registered 4 0 cantype 1", "registered 5 0 cantype 0"}));

    Key("ctrl+alt+a");
    ASSERT_TRUE(WaitFor("pressed 1"));
    // "(" is Shift+9 on this keyboard, not the key of its character code (the Down arrow).
    Key("ctrl+alt+Down");
    Key("ctrl+alt+shift+9");
    ASSERT_TRUE(WaitFor("pressed 2"));
    EXPECT_TRUE(before.isEmpty());
    Key("ctrl+alt+n");
    ASSERT_TRUE(WaitFor("pressed 3"));
    EXPECT_TRUE(before.isEmpty());
}

TEST_F(HotKeysOnX, ALatinLetterWorksWhenTheFirstLayoutIsAnotherScript)
{
    // A Russian-and-English keyboard: the letters of the hot keys are in its second layout.
    ASSERT_NO_FATAL_FAILURE(SetLayout("ru,us"));
    StartChild("1:A,2:N");
    EXPECT_EQ(before, (QStringList{"registered 1 1 cantype 1", "registered 2 1 cantype 1"}));
    Key("ctrl+alt+a");
    ASSERT_TRUE(WaitFor("pressed 1"));
    Key("ctrl+alt+n");
    ASSERT_TRUE(WaitFor("pressed 2"));
}

TEST_F(HotKeysOnX, ALetterOfTheKeyboardsOwnScriptWorks)
{
    // Layouts give such letters keysyms of their own (Cyrillic_ef, ecaron), not their code's.
    const struct {
        const char* layout;
        const char* character;
        const char* key;
    } rows[] = {{"ru", "\u0424", "ctrl+alt+Cyrillic_ef"}, {"cz", "\u011A", "ctrl+alt+ecaron"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.layout);
        ASSERT_NO_FATAL_FAILURE(SetLayout(r.layout));
        StartChild(QString::fromUtf8("1:") + QString::fromUtf8(r.character));
        EXPECT_EQ(before, QStringList{"registered 1 1 cantype 1"});
        Key(r.key);
        ASSERT_TRUE(WaitFor("pressed 1"));
        TearDown();
    }
}

TEST_F(HotKeysOnX, CapsLockAndNumLockDoNotBreakAKey)
{
    StartChild("1:A");
    for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
        Key(lock);
        Key("ctrl+alt+a");
        ASSERT_TRUE(WaitFor("pressed 1")) << lock;
        Key(lock);
    }
}

TEST_F(HotKeysOnX, AnUnregisteredKeyIsFreeAtOnce)
{
    StartChild("1:A,3:N");
    Send("unregister 3");
    ASSERT_TRUE(WaitFor("unregistered 3"));
    Send("register 3 M");
    ASSERT_TRUE(WaitFor("registered 3 1 cantype 1"));
    Key("ctrl+alt+n");
    Key("ctrl+alt+a");
    ASSERT_TRUE(WaitFor("pressed 1"));
    EXPECT_TRUE(before.isEmpty());  // N reached nobody
    Key("ctrl+alt+m");
    ASSERT_TRUE(WaitFor("pressed 3"));

    // The released combination can be taken by another program.
    OtherGrab other(x.Display(), XK_n);
    ASSERT_TRUE(other.ok());
    Send("register 5 N");
    ASSERT_TRUE(WaitFor("registered 5 0 cantype 1"));
}

TEST_F(HotKeysOnX, AHotKeyFollowsItsCharacterWhenTheLayoutChanges)
{
    // Letters that other layouts put on other keys; a and q, y and z trade their keys.
    const struct {
        const char* layout;
        std::vector<std::pair<const char*, KeySym>> letters;
    } rows[] = {{"fr", {{"M", XK_m}}}, {"fr", {{"A", XK_a}, {"Q", XK_q}}}, {"de", {{"Y", XK_y}, {"Z", XK_z}}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.layout + std::string(" ") + r.letters.front().first);
        ASSERT_NO_FATAL_FAILURE(SetLayout("us"));
        QStringList keys;
        std::vector<KeyCode> old;
        for (size_t i = 0; i < r.letters.size(); ++i) {
            keys << QString::number(i + 1) + ":" + r.letters[i].first;
            old.push_back(CodeOf(r.letters[i].second));
        }
        ASSERT_NO_FATAL_FAILURE(StartChild(keys.join(',')));

        // The session applies the user's layout after the program started.
        ASSERT_NO_FATAL_FAILURE(SetLayout(r.layout));
        std::vector<KeyCode> now;
        for (size_t i = 0; i < r.letters.size(); ++i) {
            now.push_back(CodeOf(r.letters[i].second));
            ASSERT_NE(now.back(), old[i]);
            const QString key = QString("ctrl+alt+") + XKeysymToString(r.letters[i].second);
            ASSERT_TRUE(PressUntil(key, "pressed " + QString::number(i + 1))) << key.toStdString();
        }
        // The keys the letters had are free for other programs.
        for (KeyCode code : old)
            if (std::find(now.begin(), now.end(), code) == now.end())
                EXPECT_TRUE(Free(code)) << int(code);

        // A key registered after the change is found on the keyboard of now.
        Send("unregister 1");
        ASSERT_TRUE(WaitFor("unregistered 1"));
        Send(QByteArray("register 1 ") + r.letters.front().first);
        ASSERT_TRUE(WaitFor("registered 1 1 cantype 1"));
        EXPECT_FALSE(Free(now.front()));
        Key(QString("ctrl+alt+") + XKeysymToString(r.letters.front().second));
        ASSERT_TRUE(WaitFor("pressed 1"));
        TearDown();
        seen.clear();
        buffer.clear();
    }
}

TEST_F(HotKeysOnX, ACharacterOfALayoutAppliedLaterCanBeAHotKey)
{
    ASSERT_NO_FATAL_FAILURE(SetLayout("us"));
    StartChild(QString::fromUtf8("1:\u00E9"));
    EXPECT_EQ(before, QStringList{"registered 1 0 cantype 0"});
    ASSERT_NO_FATAL_FAILURE(SetLayout("fr"));
    Send("register 1 \xC3\xA9");  // é in UTF-8
    ASSERT_TRUE(WaitFor("registered 1 1 cantype 1"));
    Key("ctrl+alt+eacute");
    ASSERT_TRUE(WaitFor("pressed 1"));
}

TEST_F(HotKeysOnX, AKeyHeldByAnotherProgramAfterTheChangeLeavesTheOthersMoving)
{
    ASSERT_NO_FATAL_FAILURE(SetLayout("us"));
    const KeyCode oldM = CodeOf(XK_m);
    // Another program holds Ctrl+Alt on the key that types m in the French layout.
    OtherGrab other(x.Display(), XK_semicolon);
    ASSERT_TRUE(other.ok());
    StartChild("1:M,2:A");
    EXPECT_EQ(before, (QStringList{"registered 1 1 cantype 1", "registered 2 1 cantype 1"}));
    ASSERT_NO_FATAL_FAILURE(SetLayout("fr"));
    ASSERT_TRUE(PressUntil("ctrl+alt+a", "pressed 2"));
    // M has no key of its own now, and lets its old one go.
    EXPECT_TRUE(Free(oldM));
    Key("ctrl+alt+m");
    Key("ctrl+alt+a");
    ASSERT_TRUE(WaitFor("pressed 2"));
    EXPECT_FALSE(before.contains("pressed 1"));
}
