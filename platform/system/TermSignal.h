#pragma once
// Turns the signals with which a session or a screen-saver daemon ends a program (SIGTERM, and
// SIGINT from a terminal) into a Qt signal on the GUI thread, so that the program can end the
// way it ends on the user's request.
#include <QObject>
#include <memory>

class QSocketNotifier;

namespace platform {

class TermSignalNotifier : public QObject {
    Q_OBJECT
public:
    // Catches the signals for the life of the object (one object at a time); the previous
    // handling comes back when it is destroyed.
    explicit TermSignalNotifier(QObject* parent = nullptr);
    ~TermSignalNotifier() override;

signals:
    void terminateRequested(int signalNumber);

private:
    void OnReadable();

    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform
