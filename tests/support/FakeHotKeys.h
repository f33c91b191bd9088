#pragma once
// Hot keys for tests: records what is registered, and presses a registered id on request.
// Installed for the life of the object.
#include "platform/desktop/HotKeys.h"

#include <QMap>
#include <QSet>

namespace kvtest {

class FakeHotKeys : public platform::IHotKeys {
public:
    struct Key {
        unsigned modifiers = 0;
        uint32_t character = 0;
        bool operator==(const Key& o) const { return modifiers == o.modifiers && character == o.character; }
    };

    FakeHotKeys() { platform::SetHotKeysForTesting(this); }
    ~FakeHotKeys() override { platform::SetHotKeysForTesting(nullptr); }

    bool Register(int id, unsigned modifiers, uint32_t character) override
    {
        registered.remove(id);
        if (held.contains(character) || !CanType(character))
            return false;
        registered.insert(id, {modifiers, character});
        return true;
    }
    void Unregister(int id) override { registered.remove(id); }
    bool CanType(uint32_t character) override { return character >= 0x20 && character < 0x7f; }

    // A press of the registered id (nothing when it is not registered).
    void Press(int id)
    {
        if (registered.contains(id))
            emit pressed(id);
    }
    // The id registered for the character, or 0.
    int IdOf(QChar character) const
    {
        for (auto it = registered.cbegin(); it != registered.cend(); ++it)
            if (it.value().character == character.unicode())
                return it.key();
        return 0;
    }

    QMap<int, Key> registered;
    QSet<uint32_t> held;  // combinations another program holds
};

}  // namespace kvtest
