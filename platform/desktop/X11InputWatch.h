#pragma once
// The user's keyboard and pointer input on the X server of the program's windows, whatever
// window it goes to: XInput 2's raw events of the root window, which the server sends to every
// client that asks for them, also while another program has the focus, the pointer or a grab.
// They are read on a connection of its own from the event loop and handed on as the events Qt
// gives a window of its own:
// - a key press: Qt::Key_Alt, Qt::Key_AltGr and Qt::Key_F10 for those keys and Qt::Key_unknown
//   for every other (with the keysym and the key code as its native key and scan code), with
//   Qt::AltModifier while an Alt key is held;
// - a button press: Qt::LeftButton, Qt::MiddleButton, Qt::RightButton, Qt::BackButton,
//   Qt::ForwardButton (a turn of the wheel is no press);
// - a mouse move, with the pointer's new place on the screen as its global position: a change
//   of the pointer's place, whatever made it (a device, a warp, an absolute or relative XTest
//   motion as remote desktops and software switches send), each place once. A device's report
//   that leaves the pointer where it was (a push against the screen's edge, a wheel that scrolls
//   smoothly) is no move. The place is read when a device reports motion, before each key and
//   button press (so that a move is handed on before the press that followed it) and every
//   PointerCheckMs, since the server reports no raw motion for an absolute one; moves faster
//   than that may come as one, as a window's mouse moves do.
// Without an X server under Qt (another platform) or without XInput 2 nothing is watched.
#include <QObject>
#include <QSet>
#include <functional>

class QEvent;
class QSocketNotifier;
class QTimer;
typedef struct _XDisplay Display;

namespace platform {

class X11InputWatch : public QObject {
public:
    // Watches the server of Qt's windows.
    X11InputWatch(std::function<void(QEvent*)> input, QObject* parent);
    // Watches the named server.
    X11InputWatch(const QByteArray& display, std::function<void(QEvent*)> input, QObject* parent);
    ~X11InputWatch() override;
    X11InputWatch(const X11InputWatch&) = delete;
    X11InputWatch& operator=(const X11InputWatch&) = delete;

    // Whether the server's input is watched.
    bool Watching() const { return display_ != nullptr; }

    // How often the pointer's place is read while no device reports motion.
    static constexpr int PointerCheckMs = 25;

private:
    // The pointer's place: its screen's root window and its position on that screen.
    struct Place {
        unsigned long root = 0;
        int x = 0;
        int y = 0;
        bool operator==(const Place& o) const { return root == o.root && x == o.x && y == o.y; }
    };

    void Read();
    void Handle(int type, const void* raw);
    // Hands on a move when the pointer is no longer where it was last seen.
    void CheckPointer();
    Place PointerPlace() const;
    void Stop();

    std::function<void(QEvent*)> input_;
    Display* display_ = nullptr;
    int opcode_ = 0;  // XInput's
    QSocketNotifier* notifier_ = nullptr;
    QTimer* pointerCheck_ = nullptr;
    Place pointer_;           // where the pointer was last seen
    QSet<unsigned> altHeld_;  // the Alt keys down, by key code
};

}  // namespace platform
