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
// - a mouse move, without a position: a move of the pointer (a wheel that scrolls smoothly is
//   no move).
// Without an X server under Qt (another platform) or without XInput 2 nothing is watched.
#include <QObject>
#include <QSet>
#include <functional>

class QEvent;
class QSocketNotifier;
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

private:
    void Read();
    void Handle(int type, const void* raw);
    void Stop();

    std::function<void(QEvent*)> input_;
    Display* display_ = nullptr;
    int opcode_ = 0;  // XInput's
    QSocketNotifier* notifier_ = nullptr;
    QSet<unsigned> altHeld_;  // the Alt keys down, by key code
};

}  // namespace platform
