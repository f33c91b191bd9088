#include "platform/desktop/X11Monitors.h"

#include <cstdlib>
#include <memory>

#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

QString AtomName(xcb_connection_t* c, xcb_get_atom_name_cookie_t cookie)
{
    const Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, cookie, nullptr));
    if (!reply)
        return QString();
    return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

QVector<X11Monitor> MonitorsOf(xcb_connection_t* c, xcb_window_t root, const QRect& rootRect)
{
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present)
        return {};
    const Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 5))
        return {};
    const Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!reply)
        return {};
    struct Found {
        xcb_get_atom_name_cookie_t name;
        QRect geometry;
        bool primary;
    };
    QVector<Found> found;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        const QRect geometry = QRect(m->x, m->y, m->width, m->height).intersected(rootRect);
        if (!geometry.isEmpty())
            found.append({xcb_get_atom_name(c, m->name), geometry, m->primary != 0});
    }
    QVector<X11Monitor> monitors;
    for (const Found& f : found) {
        X11Monitor monitor{AtomName(c, f.name), f.geometry};
        if (f.primary)
            monitors.prepend(monitor);
        else
            monitors.append(monitor);
    }
    return monitors;
}

}  // namespace

std::optional<X11ScreenLayout> X11Layout()
{
    int number = 0;
    const std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(nullptr, &number));
    if (xcb_connection_has_error(c.get()))
        return std::nullopt;
    xcb_prefetch_extension_data(c.get(), &xcb_randr_id);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    for (int i = 0; i < number && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem <= 0)
        return std::nullopt;
    X11ScreenLayout layout;
    layout.root = QSize(it.data->width_in_pixels, it.data->height_in_pixels);
    layout.monitors = MonitorsOf(c.get(), it.data->root, QRect(QPoint(0, 0), layout.root));
    return layout;
}

}  // namespace platform
