/*
 * Watches $DISPLAY's screen layout on an xcb connection of its own. It selects structure events on
 * the root window and, when RandR is present, screen, CRTC and output notifications, then watches
 * the connection's descriptor from the event loop. ReadEvents drains every queued event and
 * restarts a single-shot timer when any is a layout change, so a burst calls settled once,
 * settleMs after its last event. Stop is the one teardown path, after which Display() is empty.
 */
#include "platform/desktop/X11ScreenWatch.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace platform {

X11ScreenWatch::X11ScreenWatch(std::function<void()> settled, int settleMs, QObject* parent)
    : QObject(parent), settled_(std::move(settled))
{
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return;
    int number = 0;
    // xcb_connect returns a connection object even when connecting fails, so the failure branch
    // still goes through Stop to disconnect it.
    connection_ = xcb_connect(name.constData(), &number);
    if (xcb_connection_has_error(connection_)) {
        Stop();
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // number is the screen DISPLAY picks, e.g. ":0.1" gives 1, so one screen is skipped to reach
    // its root.
    for (int i = 0; i < number && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem <= 0) {
        Stop();
        return;
    }
    const xcb_window_t root = it.data->root;
    // Other clients' choices of the root's events are their own: each client selects for itself.
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &structure);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (randr && randr->present) {
        randrFirstEvent_ = randr->first_event;
        // The version is asked for before selecting input, since the CRTC and output masks belong
        // to RandR 1.2; only the round trip matters, so the reply is freed unread.
        std::free(xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 2), nullptr));
        xcb_randr_select_input(connection_, root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    xcb_flush(connection_);
    display_ = name;

    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(settleMs);
    connect(settle_, &QTimer::timeout, this, [this] { settled_(); });
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11ScreenWatch::ReadEvents);
    ReadEvents();  // any that came in with the replies
}

X11ScreenWatch::~X11ScreenWatch()
{
    Stop();
}

QByteArray X11ScreenWatch::Display()
{
    if (connection_)
        ReadEvents();
    return display_;
}

void X11ScreenWatch::ReadEvents()
{
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The high bit only marks events sent with SendEvent; masking it lets those count too.
        const uint8_t type = event->response_type & 0x7F;
        // randrFirstEvent_ stays 0 without RandR, which keeps RandR event codes from matching.
        changed = changed || type == XCB_CONFIGURE_NOTIFY ||
                  (randrFirstEvent_ && (type == randrFirstEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                        type == randrFirstEvent_ + XCB_RANDR_NOTIFY));
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        qWarning("The connection watching the screen's layout broke");
        Stop();
        return;
    }
    // Starting a running single-shot timer restarts its interval.
    if (changed)
        settle_->start();
}

void X11ScreenWatch::Stop()
{
    if (notifier_) {  // off before the connection's descriptor closes; it may be what called
        notifier_->setEnabled(false);
        notifier_->deleteLater();
    }
    notifier_ = nullptr;
    if (settle_)
        settle_->stop();
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
    display_.clear();
}

}  // namespace platform
