#pragma once
// Global hot keys: a key with modifiers that reaches this program whichever window has the
// focus. On X11 the key is grabbed on the root window over Qt's own connection and its
// presses are read through a native event filter; it is grabbed with and without Caps Lock
// and Num Lock, so that neither breaks it. A combination that another program holds already
// is refused by the server and counts as not registered. Keys are looked up in the server's
// keyboard map of the moment; when the keyboard or its layouts change, every hot key is
// grabbed again on the keys that type its character then.
#include <QObject>
#include <cstdint>
#include <memory>

namespace platform {

enum HotKeyModifier : unsigned {
    HotKeyAlt = 1,
    HotKeyControl = 2,
    HotKeyShift = 4,
};

class IHotKeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Registers the key that types the character (a Unicode code point; letters name their
    // key whatever their case) with the modifiers under the id; a Shift that the character
    // needs is added. False when no key types it, the combination is held by another program,
    // or there is no display. An id registered before is replaced.
    virtual bool Register(int id, unsigned modifiers, uint32_t character) = 0;
    // Releases the id; nothing when it is not registered.
    virtual void Unregister(int id) = 0;
    // Whether some key of the keyboard types the character.
    virtual bool CanType(uint32_t character) = 0;

signals:
    // A registered hot key was pressed.
    void pressed(int id);
};

// The hot keys in use: the display's, unless a test put a fake in place.
IHotKeys& HotKeys();
// A test's fake (not owned); nullptr puts the real one back.
void SetHotKeysForTesting(IHotKeys* hotKeys);

}  // namespace platform
