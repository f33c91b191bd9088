// GIO first: its headers use names that Qt's keywords would turn into macros.
#include <gio/gio.h>

#include "platform/desktop/GnomeBackground.h"

#include <QLibrary>
#include <QUrl>
#include <memory>
#include <optional>

namespace platform {
namespace {

// Maps the placement to the enumeration string the background schemas use for picture-options;
// Centre and any value outside the switch fall through to centered.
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

// GIO's settings calls, loaded when a desktop of the family first needs them: a wallpaper change
// on other desktops does without the library and the libraries it brings along.
// Every call used, for the table below and its loading.
#define KV_GIO_CALLS(X)                     \
    X(g_settings_schema_source_get_default) \
    X(g_settings_schema_source_lookup)      \
    X(g_settings_schema_unref)              \
    X(g_settings_schema_has_key)            \
    X(g_settings_schema_get_key)            \
    X(g_settings_schema_key_unref)          \
    X(g_settings_schema_key_get_value_type) \
    X(g_settings_schema_key_range_check)    \
    X(g_settings_new_full)                  \
    X(g_settings_set_value)                 \
    X(g_settings_sync)                      \
    X(g_object_unref)                       \
    X(g_variant_new_string)                 \
    X(g_variant_ref_sink)                   \
    X(g_variant_unref)                      \
    X(g_variant_is_of_type)

// One function pointer per call listed in KV_GIO_CALLS, each typed by decltype of the real GIO
// declaration, so calls through it are type-checked as if linked directly.
struct Gio {
#define KV_GIO_MEMBER(name) decltype(&::name) name = nullptr;
    KV_GIO_CALLS(KV_GIO_MEMBER)
#undef KV_GIO_MEMBER
};

// The library's calls, or null when it or one of them is missing.
const Gio* LoadedGio()
{
    // The lambda runs once, on the first call; a failed load is remembered too, so later calls
    // return null without trying again.
    static const std::optional<Gio> gio = []() -> std::optional<Gio> {
        QLibrary library(QStringLiteral("gio-2.0"), 0);  // stays loaded
        Gio g;
        // all turns false at the first missing symbol, and && then skips resolving the rest.
        bool all = library.load();
#define KV_GIO_RESOLVE(name) \
    all = all && (g.name = reinterpret_cast<decltype(g.name)>(library.resolve(#name))) != nullptr;
        KV_GIO_CALLS(KV_GIO_RESOLVE)
#undef KV_GIO_RESOLVE
        if (!all)
            qWarning("GIO could not be loaded: %s", qPrintable(library.errorString()));
        // Either every pointer is set or there is no Gio at all, so callers never meet a null
        // member.
        return all ? std::optional<Gio>(g) : std::nullopt;
    }();
    return gio ? &*gio : nullptr;
}

// The deleter for GPtr, overloaded per GIO type so one unique_ptr alias releases each kind with
// its own unref call; it holds the loaded table because the calls are not linked.
struct Unref {
    const Gio* gio;
    void operator()(GSettingsSchema* s) const { gio->g_settings_schema_unref(s); }
    void operator()(GSettingsSchemaKey* k) const { gio->g_settings_schema_key_unref(k); }
    void operator()(GSettings* s) const { gio->g_object_unref(s); }
    void operator()(GVariant* v) const { gio->g_variant_unref(v); }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref>;

}  // namespace

GSettingsChange GnomeBackgroundSettings(DesktopFamily family, const QString& bitmapPath, WallpaperPlacement placement,
                                        std::optional<uint32_t> colorref)
{
    // GNOME and Cinnamon take a file URI, percent-encoded (a space becomes %20); MATE takes the
    // plain path.
    const QString uri = QUrl::fromLocalFile(bitmapPath).toString(QUrl::FullyEncoded);
    GSettingsChange change;
    switch (family) {
        case DesktopFamily::Gnome:
            change.schema = "org.gnome.desktop.background";
            // picture-uri-dark gets the same URI, so the picture shows in both the light and the
            // dark style.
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
        // Any other family gets a change with an empty schema, which WriteGSettings and
        // ApplyGnomeBackground treat as nothing to write.
        default:
            return {};
    }
    change.values.append(GSettingsValue{"picture-options", OptionOf(placement)});
    if (colorref) {
        change.values.append(GSettingsValue{"primary-color", HtmlColor(*colorref)});
        // Solid shading makes the single primary-color the background around the picture, with no
        // gradient.
        change.values.append(GSettingsValue{"color-shading-type", "solid"});
    }
    return change;
}

QStringList WriteGSettings(const GSettingsChange& change)
{
    // An empty schema returns before the library is even loaded, so families outside GNOME's never
    // load GIO.
    const Gio* gio = change.schema.isEmpty() ? nullptr : LoadedGio();
    GSettingsSchemaSource* source = gio ? gio->g_settings_schema_source_get_default() : nullptr;  // not ours to free
    if (!source)
        return {};
    const Unref unref{gio};
    const GPtr<GSettingsSchema> schema(
        gio->g_settings_schema_source_lookup(source, change.schema.toUtf8().constData(), TRUE), unref);
    if (!schema)
        return {};
    // Made from the looked-up schema with the default back end and the schema's own path.
    const GPtr<GSettings> settings(gio->g_settings_new_full(schema.get(), nullptr, nullptr), unref);
    QStringList written;
    for (const GSettingsValue& v : change.values) {
        const QByteArray key = v.key.toUtf8();
        // A key this installed schema lacks is skipped and left out of the returned list.
        if (!gio->g_settings_schema_has_key(schema.get(), key.constData()))
            continue;
        const GPtr<GSettingsSchemaKey> schemaKey(gio->g_settings_schema_get_key(schema.get(), key.constData()), unref);
        // ref_sink takes ownership of the floating string variant, so GPtr's single unref frees it
        // after set_value has used it.
        const GPtr<GVariant> value(gio->g_variant_ref_sink(gio->g_variant_new_string(v.value.toUtf8().constData())),
                                   unref);
        // An enumeration key such as picture-options has string type, so the type test passes and
        // range_check then rejects a nick the installed schema lacks.
        if (!gio->g_variant_is_of_type(value.get(), gio->g_settings_schema_key_get_value_type(schemaKey.get())) ||
            !gio->g_settings_schema_key_range_check(schemaKey.get(), value.get()))
            continue;
        // Only keys the back end accepted are reported; a key that is not writable makes set_value
        // return false.
        if (gio->g_settings_set_value(settings.get(), key.constData(), value.get()))
            written.append(v.key);
    }
    // Blocks until the changes reach the back end, so the desktop reads the new values.
    gio->g_settings_sync();
    return written;
}

void ApplyGnomeBackground(DesktopFamily family, const QString& bitmapPath, WallpaperPlacement placement,
                          std::optional<uint32_t> colorref)
{
    const GSettingsChange change = GnomeBackgroundSettings(family, bitmapPath, placement, colorref);
    // An empty list means none of the keys could be written, so a warning is logged.
    if (!change.schema.isEmpty() && WriteGSettings(change).isEmpty())
        qWarning("The desktop's background settings (%s) could not be written", qPrintable(change.schema));
}

}  // namespace platform
