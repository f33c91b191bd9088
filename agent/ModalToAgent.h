#pragma once
// Keeps the tray icon usable while a modal window of the agent is open.
//
// A window run modal the usual way (exec(), setModal) is modal to the whole application, and
// under an XEmbed tray host the tray icon is one of the application's windows too: it would
// take no click until the modal window closed. This filter makes each such window modal to the
// agent's own windows instead, just before it shows: it blocks its parent window with that
// window's parents and their other windows (the main window and its other dialogs), but not
// the tray icon. A modal window without a parent window (a message box) is made transient for
// the modal window open below it, else for the main window, so that it blocks them all too.
#include <QObject>

class QWidget;

class TModalToAgent : public QObject {
public:
    // Filters the application's events while it lives; a child of the main window.
    explicit TModalToAgent(QWidget* mainWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* mainWindow_;
};
