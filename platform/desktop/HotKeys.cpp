#include "platform/desktop/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
// Xlib after Qt: its macros (None, Status, ...) clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <array>
#include <optional>
#include "platform/desktop/X11Connection.h"

namespace platform {
namespace {

// The key that types a character, and whether it needs Shift for it.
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

std::optional<TypingKey> KeyFor(Display* display, uint32_t character)
{
    const KeySym sym = CharacterKeysym(character);
    if (!display || sym == NoSymbol)
        return std::nullopt;
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0)
        return std::nullopt;
    if (XkbKeycodeToKeysym(display, code, 0, 0) == sym)
        return TypingKey{code, false};
    if (XkbKeycodeToKeysym(display, code, 0, 1) == sym)
        return TypingKey{code, true};
    return std::nullopt;  // only on a level that needs more than Shift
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

class X11HotKeys : public IHotKeys, public QAbstractNativeEventFilter {
public:
    explicit X11HotKeys(QObject* parent) : IHotKeys(parent)
    {
        if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
            display_ = x11->display();
            connection_ = x11->connection();
        }
        if (connection_) {
            root_ = xcb_window_t(DefaultRootWindow(display_));
            numLock_ = NumLockMask(display_);
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
    ~X11HotKeys() override
    {
        for (auto it = grabs_.cbegin(); it != grabs_.cend(); ++it) Ungrab(it.value());
        if (connection_)
            xcb_flush(connection_);
    }

    bool Register(int id, unsigned modifiers, uint32_t character) override
    {
        Unregister(id);
        if (!connection_)
            return false;
        const auto key = KeyFor(display_, character);
        if (!key)
            return false;
        Grab grab{key->keycode, XMask(modifiers, key->shift)};
        for (unsigned extra : Variants()) {
            xcb_void_cookie_t cookie =
                xcb_grab_key_checked(connection_, 1, root_, uint16_t(grab.mask | extra), xcb_keycode_t(grab.keycode),
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                free(error);  // BadAccess: another program holds the combination
                Ungrab(grab);
                return false;
            }
        }
        grabs_.insert(id, grab);
        return true;
    }

    void Unregister(int id) override
    {
        const auto it = grabs_.find(id);
        if (it == grabs_.end())
            return;
        const Grab grab = it.value();
        grabs_.erase(it);
        // Another id may hold the same combination (never in practice): keep its grab.
        for (const Grab& other : grabs_)
            if (other.keycode == grab.keycode && other.mask == grab.mask)
                return;
        Ungrab(grab);
        xcb_flush(connection_);
    }

    bool CanType(uint32_t character) override
    {
        if (display_)
            return KeyFor(display_, character).has_value();
        X11Connection x;  // not on X11 itself (tests): ask the display, when there is one
        return x && KeyFor(x.get(), character).has_value();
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
        for (auto it = grabs_.cbegin(); it != grabs_.cend(); ++it) {
            if (it.value().keycode == press->detail && it.value().mask == mask) {
                // Handled from the event loop, never inside the filter.
                QMetaObject::invokeMethod(
                    this, [this, id = it.key()] { emit pressed(id); }, Qt::QueuedConnection);
                return true;
            }
        }
        return false;
    }

private:
    struct Grab {
        unsigned keycode = 0;
        unsigned mask = 0;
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

    // The lock states under which a hot key must still work.
    std::array<unsigned, 4> Variants() const { return {0u, unsigned(LockMask), numLock_, LockMask | numLock_}; }

    void Ungrab(const Grab& grab)
    {
        for (unsigned extra : Variants())
            xcb_ungrab_key(connection_, xcb_keycode_t(grab.keycode), root_, uint16_t(grab.mask | extra));
    }

    Display* display_ = nullptr;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    unsigned numLock_ = Mod2Mask;
    QHash<int, Grab> grabs_;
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
