// GIO first: its headers use names that Qt's keywords would turn into macros.
#include <gio/gio.h>

#include "platform/desktop/GnomeBackground.h"

#include <QUrl>
#include <memory>

namespace platform {
namespace {

QString OptionOf(WallpaperPlacement placement)
{
    switch (placement) {
        case WallpaperPlacement::Tile:
            return "wallpaper";
        case WallpaperPlacement::Stretch:
            return "stretched";
        case WallpaperPlacement::Centre:
            break;
    }
    return "centered";
}

struct Unref {
    void operator()(GSettingsSchema* s) const { g_settings_schema_unref(s); }
    void operator()(GSettingsSchemaKey* k) const { g_settings_schema_key_unref(k); }
    void operator()(GSettings* s) const { g_object_unref(s); }
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref>;

}  // namespace

GSettingsChange GnomeBackgroundSettings(DesktopFamily family, const QString& bitmapPath, WallpaperPlacement placement,
                                        uint32_t colorref)
{
    const QString uri = QUrl::fromLocalFile(bitmapPath).toString(QUrl::FullyEncoded);
    GSettingsChange change;
    switch (family) {
        case DesktopFamily::Gnome:
            change.schema = "org.gnome.desktop.background";
            change.values = {{"picture-uri", uri}, {"picture-uri-dark", uri}};
            break;
        case DesktopFamily::Cinnamon:
            change.schema = "org.cinnamon.desktop.background";
            change.values = {{"picture-uri", uri}};
            break;
        case DesktopFamily::Mate:
            change.schema = "org.mate.background";
            change.values = {{"picture-filename", bitmapPath}};
            break;
        default:
            return {};
    }
    change.values.append(GSettingsValue{"picture-options", OptionOf(placement)});
    change.values.append(GSettingsValue{"primary-color", HtmlColor(colorref)});
    change.values.append(GSettingsValue{"color-shading-type", "solid"});
    return change;
}

QStringList WriteGSettings(const GSettingsChange& change)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not ours to free
    if (change.schema.isEmpty() || !source)
        return {};
    const GPtr<GSettingsSchema> schema(
        g_settings_schema_source_lookup(source, change.schema.toUtf8().constData(), TRUE));
    if (!schema)
        return {};
    const GPtr<GSettings> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    QStringList written;
    for (const GSettingsValue& v : change.values) {
        const QByteArray key = v.key.toUtf8();
        if (!g_settings_schema_has_key(schema.get(), key.constData()))
            continue;
        const GPtr<GSettingsSchemaKey> schemaKey(g_settings_schema_get_key(schema.get(), key.constData()));
        const GPtr<GVariant> value(g_variant_ref_sink(g_variant_new_string(v.value.toUtf8().constData())));
        if (!g_variant_is_of_type(value.get(), g_settings_schema_key_get_value_type(schemaKey.get())) ||
            !g_settings_schema_key_range_check(schemaKey.get(), value.get()))
            continue;
        if (g_settings_set_value(settings.get(), key.constData(), value.get()))
            written.append(v.key);
    }
    g_settings_sync();
    return written;
}

void ApplyGnomeBackground(DesktopFamily family, const QString& bitmapPath, WallpaperPlacement placement,
                          uint32_t colorref)
{
    const GSettingsChange change = GnomeBackgroundSettings(family, bitmapPath, placement, colorref);
    if (!change.schema.isEmpty() && WriteGSettings(change).isEmpty())
        qWarning("The desktop's background settings (%s) could not be written", qPrintable(change.schema));
}

}  // namespace platform
