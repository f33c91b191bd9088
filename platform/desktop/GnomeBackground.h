#pragma once
// Desktops of the GNOME family (and Cinnamon and MATE) draw their own background over the root
// window; they take the wallpaper from their background settings, written here through GSettings.
#include "platform/desktop/DesktopPicture.h"
#include "platform/desktop/DesktopSession.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace platform {

struct GSettingsValue {
    QString key;
    QString value;  // every background key is a string or an enumeration
    bool operator==(const GSettingsValue& o) const { return key == o.key && value == o.value; }
};

struct GSettingsChange {
    QString schema;  // empty: nothing to write
    QList<GSettingsValue> values;
};

// The settings that make the family's background the bitmap, placed as given, over the colour
// (0x00BBGGRR) when one is given; without it the desktop's own colour settings are left alone.
// An empty schema for families that are not of GNOME's kind.
GSettingsChange GnomeBackgroundSettings(DesktopFamily family, const QString& bitmapPath, WallpaperPlacement placement,
                                        std::optional<uint32_t> colorref);

// Writes the values through GSettings (the desktop's own back end, dconf in a session) and waits
// until they are written. A key the installed schema lacks, or a value outside the key's range,
// is skipped; a schema that is not installed writes nothing. Returns the keys written.
QStringList WriteGSettings(const GSettingsChange& change);

// Writes the family's background settings; failures are only logged.
void ApplyGnomeBackground(DesktopFamily family, const QString& bitmapPath, WallpaperPlacement placement,
                          std::optional<uint32_t> colorref);

}  // namespace platform
