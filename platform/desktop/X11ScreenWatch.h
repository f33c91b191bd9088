#pragma once
// Tells when the X screen's size or its monitors have changed: RandR's notifications and the root
// window's configure events (a monitor set with `xrandr --setmonitor` brings only these), read on
// a connection of its own from the event loop. A burst of them (a monitor plugged in changes
// several things one after the other) is told once, when it has settled.
#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;
struct xcb_connection_t;

namespace platform {

class X11ScreenWatch : public QObject {
public:
    // Watches the display DISPLAY names and calls settled settleMs after the last change of a
    // burst. Without a display, or when the connection breaks, nothing is watched (Display() is
    // then empty).
    X11ScreenWatch(std::function<void()> settled, int settleMs, QObject* parent);
    ~X11ScreenWatch() override;
    X11ScreenWatch(const X11ScreenWatch&) = delete;
    X11ScreenWatch& operator=(const X11ScreenWatch&) = delete;

    // The display watched ($DISPLAY at the start), empty when none is. What came from it is read
    // first, which finds a server that has gone away.
    QByteArray Display();

private:
    void ReadEvents();
    void Stop();

    std::function<void()> settled_;
    xcb_connection_t* connection_ = nullptr;
    QByteArray display_;
    QSocketNotifier* notifier_ = nullptr;  // children
    QTimer* settle_ = nullptr;
    uint8_t randrFirstEvent_ = 0;
};

}  // namespace platform
