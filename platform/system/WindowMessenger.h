#pragma once
// Stand-in for finding a program's window by its class and posting it a message: each
// program that owns such a window listens on a local socket named after the window class, in
// a folder only the user may enter (the user's runtime folder); the message number travels as
// the payload.
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>
#include <QVector>
#include <cstdint>
#include <deque>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace platform {

// The display the program runs on: DISPLAY without its screen number (":0.1" and ":0" are one
// desktop), else WAYLAND_DISPLAY; empty when neither is set.
QString DisplayScope();

// The socket name of a window class on the current display (DISPLAY without its screen
// number, else WAYLAND_DISPLAY; none when neither is set). A non-empty environment value
// KESTRAVA_MESSENGER_SCOPE keeps the classes of programs that share it apart from all others
// (tests that run side by side use it).
QString MessengerSocketName(const QString& windowClass);
// Where that socket lies for the current user.
QString MessengerSocketPath(const QString& windowClass);

// True when a window of that class is listening (FindWindow).
bool WindowClassExists(const QString& windowClass);

// Posts msg to the window of that class; false when there is none (PostMessage to the
// result of FindWindow). Waits only for the hand-over, never for the answer.
bool PostMessageToClass(const QString& windowClass, uint32_t msg);

// A window of a class on one of the current user's displays, as FindWindowsOnAllDisplays
// finds it: the socket, and the program that listens on it with the environment it runs in
// (its DISPLAY, session bus and so on).
struct TClassWindow {
    QString socketPath;
    qint64 processId = 0;
    QString program;  // the program's file (where it lies now, when it was replaced)
    QProcessEnvironment environment;
    bool abstract = false;  // socketPath is a name in the abstract namespace
};

// The windows of that class on every display of the current user that share this program's
// messenger scope, this display's among them (EnumWindows across the user's sessions).
QVector<TClassWindow> FindWindowsOnAllDisplays(const QString& windowClass);
// True while that window still listens.
bool WindowExists(const TClassWindow& window);
// Posts msg to that window; false when it is gone.
bool PostMessageToWindow(const TClassWindow& window, uint32_t msg);

// Turns at a window class, so that programs that start at the same moment can tell which of
// them started last: each takes a number above every number taken before it for that class on
// this display. They are kept beside the class's socket (MessengerSocketPath + ".turn"); 0 when
// there is nowhere to keep them.
uint64_t TakeTurn(const QString& windowClass);
// The number taken last; 0 when none was.
uint64_t LastTurn(const QString& windowClass);

// The receiving end: a window class registered for this process. Registration fails when
// another live process holds the class.
class TMessageWindow : public QObject {
    Q_OBJECT
public:
    explicit TMessageWindow(const QString& windowClass, QObject* parent = nullptr);
    ~TMessageWindow() override;

    // Starts listening; false when another process already owns the class.
    bool Register();
    bool IsRegistered() const;
    const QString& WindowClass() const { return windowClass_; }

signals:
    void messageReceived(quint32 msg);

private:
    void OnNewConnection();
    void Hold(QLocalSocket* socket);
    void ListenAgainWhenClosed();

    QString windowClass_;
    std::unique_ptr<QLocalServer> server_;
    // The connections taken and not yet ended, oldest first: a peer posts one message and hangs
    // up; one that does not is dropped after a while, and no more than a few are held.
    std::deque<QPointer<QLocalSocket>> held_;
    // A server that could not take a connection (no descriptor left) stops listening and removes
    // its socket: it listens again as soon as it can, so the class stays this window's.
    QTimer listening_;
};

}  // namespace platform
