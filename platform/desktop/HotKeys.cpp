#include "platform/desktop/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
// Xlib after Qt: its macros (None, Status, ...) clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <array>
#include <functional>
#include <memory>
#include <vector>
#include "platform/desktop/X11Connection.h"

namespace platform {
namespace {

// A key that types a character, and whether it needs Shift for it.
struct TypingKey {
    unsigned keycode = 0;
    bool shift = false;
};

KeySym CharacterKeysym(uint32_t character)
{
    // A letter names its key: the lower-case keysym, which the key gives without Shift.
    if (character >= 'A' && character <= 'Z')
        character += 'a' - 'A';
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff))
        return KeySym(character);
    if (character > 0xff && character <= 0x10ffff)
        return KeySym(0x01000000 | character);
    return NoSymbol;
}

// Whether the keysym types the character: the same keysym, or (for the letters that layouts
// give older keysyms of their own, such as Cyrillic_ef or ecaron) the same text.
bool Types(Display* display, KeySym found, KeySym sym, uint32_t character)
{
    if (found == NoSymbol)
        return false;
    if (found == sym)
        return true;
    if (character <= 0xff || found <= 0xff || (found & 0xff000000) == 0x01000000)
        return false;  // those keysyms are the character's code: the test above decides
    char text[16];
    int extra = 0;
    const int n = XkbTranslateKeySym(display, &found, 0, text, int(sizeof text), &extra);
    const QString typed = n > 0 ? QString::fromLocal8Bit(text, n) : QString();
    const QString wanted = QString::fromUcs4(reinterpret_cast<const char32_t*>(&character), 1);
    return typed == wanted || typed == wanted.toLower();
}

// Every key that types the character on its plain or shifted level (a keyboard may have
// several, such as "(" on Shift+9 and on a key of its own), in any of the keyboard's layouts
// (groups): a Latin letter is found in the second layout of a Russian-and-English keyboard.
std::vector<TypingKey> KeysFor(Display* display, uint32_t character)
{
    std::vector<TypingKey> keys;
    const KeySym sym = CharacterKeysym(character);
    if (!display || sym == NoSymbol)
        return keys;
    int low = 0, high = 0;
    XDisplayKeycodes(display, &low, &high);
    for (int code = low; code <= high; ++code) {
        for (int group = 0; group < XkbNumKbdGroups; ++group) {
            if (Types(display, XkbKeycodeToKeysym(display, KeyCode(code), group, 0), sym, character)) {
                keys.push_back({unsigned(code), false});
                break;
            }
            if (Types(display, XkbKeycodeToKeysym(display, KeyCode(code), group, 1), sym, character)) {
                keys.push_back({unsigned(code), true});
                break;
            }
        }
    }
    return keys;
}

// The modifier bit that Num Lock sets; Mod2 when the keyboard does not say.
unsigned NumLockMask(Display* display)
{
    unsigned mask = Mod2Mask;
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return mask;
    for (int mod = 0; mod < 8 && numLock; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[mod * map->max_keypermod + k] == numLock)
                mask = 1u << mod;
    XFreeModifiermap(map);
    return mask;
}

// Tells when the server's keyboard changes: a new keyboard or layouts (setxkbmap, a session
// applying the user's layouts), or a changed map (xmodmap). It listens on a connection of its
// own, as Qt reads every event of its connection itself.
class KeyboardWatch {
public:
    KeyboardWatch(const QByteArray& name, std::function<void()> changed)
        : display_(XOpenDisplay(name.isEmpty() ? nullptr : name.constData())), changed_(std::move(changed))
    {
        if (!display_)
            return;
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (XkbQueryExtension(display_, &opcode, &xkbEvent_, &error, &major, &minor)) {
            const unsigned long mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
            XkbSelectEvents(display_, XkbUseCoreKbd, mask, mask);
        }
        XFlush(display_);
        notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Read(); });
    }
    ~KeyboardWatch()
    {
        notifier_.reset();
        if (display_)
            XCloseDisplay(display_);
    }
    KeyboardWatch(const KeyboardWatch&) = delete;
    KeyboardWatch& operator=(const KeyboardWatch&) = delete;

private:
    void Read()
    {
        bool changed = false;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            changed = changed || event.type == MappingNotify || (xkbEvent_ && event.type == xkbEvent_);
        }
        if (changed)
            changed_();
    }

    Display* display_;
    std::function<void()> changed_;
    int xkbEvent_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

class X11HotKeys : public IHotKeys, public QAbstractNativeEventFilter {
public:
    explicit X11HotKeys(QObject* parent) : IHotKeys(parent)
    {
        if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
            connection_ = x11->connection();
            if (Display* display = x11->display()) {
                name_ = QByteArray(XDisplayString(display));
                root_ = xcb_window_t(DefaultRootWindow(display));
            }
        }
        if (connection_ && root_) {
            // Several notices come for one change: the keys are grabbed again once they stop.
            regrab_.setSingleShot(true);
            regrab_.setInterval(100);
            QObject::connect(&regrab_, &QTimer::timeout, this, [this] { GrabAgain(); });
            watch_ = std::make_unique<KeyboardWatch>(name_, [this] { regrab_.start(); });
            X11Connection map(DisplayName());
            if (map)
                numLock_ = NumLockMask(map.get());
            QCoreApplication::instance()->installNativeEventFilter(this);
        } else {
            connection_ = nullptr;
        }
    }
    ~X11HotKeys() override
    {
        for (const Registration& registration : registered_) Ungrab(registration.grabs);
        if (connection_)
            xcb_flush(connection_);
    }

    bool Register(int id, unsigned modifiers, uint32_t character) override
    {
        Unregister(id);
        if (!connection_)
            return false;
        X11Connection map(DisplayName());  // the keyboard of the moment, not a copy from start-up
        std::vector<Grab> grabs = GrabKeys(map.get(), modifiers, character);
        if (grabs.empty())
            return false;
        registered_.insert(id, {modifiers, character, std::move(grabs)});
        return true;
    }

    void Unregister(int id) override
    {
        const auto it = registered_.find(id);
        if (it == registered_.end())
            return;
        const std::vector<Grab> grabs = it->grabs;
        registered_.erase(it);
        Ungrab(grabs);
        xcb_flush(connection_);
    }

    bool CanType(uint32_t character) override
    {
        // The keyboard of the moment: Qt's display's, or $DISPLAY's when Qt is not on X11
        // itself (tests).
        X11Connection map(DisplayName());
        return map && !KeysFor(map.get(), character).empty();
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto* press = static_cast<const xcb_key_press_event_t*>(message);
        if (press->event != root_)
            return false;
        const unsigned mask = press->state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
        for (auto it = registered_.cbegin(); it != registered_.cend(); ++it)
            for (const Grab& grab : it->grabs)
                if (grab.keycode == press->detail && grab.mask == mask) {
                    // Handled from the event loop, never inside the filter.
                    QMetaObject::invokeMethod(
                        this, [this, id = it.key()] { emit pressed(id); }, Qt::QueuedConnection);
                    return true;
                }
        return false;
    }

private:
    struct Grab {
        unsigned keycode = 0;
        unsigned mask = 0;
    };
    // A registered hot key: what it asks for and the keys that give it on the keyboard now
    // (none while no key types its character or another program holds them).
    struct Registration {
        unsigned modifiers = 0;
        uint32_t character = 0;
        std::vector<Grab> grabs;
    };

    static unsigned XMask(unsigned modifiers, bool shift)
    {
        unsigned mask = 0;
        if (modifiers & HotKeyAlt)
            mask |= Mod1Mask;
        if (modifiers & HotKeyControl)
            mask |= ControlMask;
        if ((modifiers & HotKeyShift) || shift)
            mask |= ShiftMask;
        return mask;
    }

    const char* DisplayName() const { return name_.isEmpty() ? nullptr : name_.constData(); }

    // The lock states under which a hot key must still work.
    std::array<unsigned, 4> Variants() const { return {0u, unsigned(LockMask), numLock_, LockMask | numLock_}; }

    // Grabs every key of the keyboard map that types the character; none when no key types
    // it or another program holds one of them.
    std::vector<Grab> GrabKeys(Display* map, unsigned modifiers, uint32_t character)
    {
        std::vector<Grab> grabs;
        for (const TypingKey& key : KeysFor(map, character)) {
            grabs.push_back({key.keycode, XMask(modifiers, key.shift)});
            for (unsigned extra : Variants()) {
                const xcb_void_cookie_t cookie =
                    xcb_grab_key_checked(connection_, 1, root_, uint16_t(grabs.back().mask | extra),
                                         xcb_keycode_t(key.keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                    free(error);  // BadAccess: another program holds the combination
                    Ungrab(grabs);
                    xcb_flush(connection_);
                    return {};
                }
            }
        }
        return grabs;
    }

    // The keyboard changed: every hot key moves to the keys that type its character now, and
    // the keys it had are free for others.
    void GrabAgain()
    {
        X11Connection map(DisplayName());
        if (!map)
            return;
        for (Registration& registration : registered_) {
            Ungrab(registration.grabs);
            registration.grabs.clear();
        }
        numLock_ = NumLockMask(map.get());
        for (Registration& registration : registered_)
            registration.grabs = GrabKeys(map.get(), registration.modifiers, registration.character);
        xcb_flush(connection_);
    }

    void Ungrab(const std::vector<Grab>& grabs)
    {
        for (const Grab& grab : grabs)
            for (unsigned extra : Variants())
                xcb_ungrab_key(connection_, xcb_keycode_t(grab.keycode), root_, uint16_t(grab.mask | extra));
    }

    xcb_connection_t* connection_ = nullptr;
    QByteArray name_;
    xcb_window_t root_ = 0;
    unsigned numLock_ = Mod2Mask;
    QHash<int, Registration> registered_;
    QTimer regrab_;
    std::unique_ptr<KeyboardWatch> watch_;
};

IHotKeys* g_testHotKeys = nullptr;

}  // namespace

IHotKeys& HotKeys()
{
    if (g_testHotKeys)
        return *g_testHotKeys;
    // Lives with the application, whose X connection it uses.
    static QPointer<IHotKeys> real;
    if (!real)
        real = new X11HotKeys(QCoreApplication::instance());
    return *real;
}

void SetHotKeysForTesting(IHotKeys* hotKeys)
{
    g_testHotKeys = hotKeys;
}

}  // namespace platform
