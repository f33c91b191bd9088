#pragma once
// Enter on a push button that has the keyboard focus presses that button, in every window of the
// agent. Qt gives Enter to the dialog's default button instead when the focused button is not an
// auto-default one (Cancel, Delete, Move... are not, so that Enter in a text box reaches the
// default button and not the first button of the window).
#include <QObject>

class TEnterOnButton : public QObject {
public:
    // Filters the application's key presses while it lives.
    explicit TEnterOnButton(QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
