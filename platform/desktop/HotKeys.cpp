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
        for (const std::vector<Grab>& grabs : grabs_)
            for (const Grab& grab : grabs) Ungrab(grab);
        if (connection_)
            xcb_flush(connection_);
    }

    bool Register(int id, unsigned modifiers, uint32_t character) override
    {
        Unregister(id);
        if (!connection_)
            return false;
        const std::vector<TypingKey> keys = KeysFor(display_, character);
        if (keys.empty())
            return false;
        std::vector<Grab> grabs;
        for (const TypingKey& key : keys) {
            grabs.push_back({key.keycode, XMask(modifiers, key.shift)});
            for (unsigned extra : Variants()) {
                const xcb_void_cookie_t cookie =
                    xcb_grab_key_checked(connection_, 1, root_, uint16_t(grabs.back().mask | extra),
                                         xcb_keycode_t(key.keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                    free(error);  // BadAccess: another program holds the combination
                    for (const Grab& made : grabs) Ungrab(made);
                    xcb_flush(connection_);
                    return false;
                }
            }
        }
        grabs_.insert(id, grabs);
        return true;
    }

    void Unregister(int id) override
    {
        const auto it = grabs_.find(id);
        if (it == grabs_.end())
            return;
        const std::vector<Grab> grabs = it.value();
        grabs_.erase(it);
        for (const Grab& grab : grabs) Ungrab(grab);
        xcb_flush(connection_);
    }

    bool CanType(uint32_t character) override
    {
        if (display_)
            return !KeysFor(display_, character).empty();
        X11Connection x;  // not on X11 itself (tests): ask the display, when there is one
        return x && !KeysFor(x.get(), character).empty();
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
        for (auto it = grabs_.cbegin(); it != grabs_.cend(); ++it)
            for (const Grab& grab : it.value())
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
    QHash<int, std::vector<Grab>> grabs_;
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
