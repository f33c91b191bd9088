#pragma once
// Base of the panels that the main window embeds in its right-hand area (welcome, random
// lists, schedules, wallpaper, music).
//
// The main window calls a panel's show and hide handling itself, through PanelShow and
// PanelHide, and never through Qt's show and hide events: those also reach every visible
// child when the main window goes to the tray or closes, which must not count as hiding a
// panel.
#include <QWidget>

class TPanelForm : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // True between PanelShow and the next PanelHide (the panel's own Visible state, kept
    // whether or not the main window is on screen).
    bool Showing() const { return showing_; }

    // Hides the panel; its hide handling runs when it was showing.
    void PanelHide();
    // Makes the panel visible and runs its show handling.
    void PanelShow();

    // The refresh that the panel's own action runs after showing it (the welcome panel's
    // counts, the list panels' views). Nothing by default.
    virtual void RefreshView() {}

protected:
    // Show and hide handling of the panel.
    virtual void FormShow() {}
    virtual void FormHide() {}

private:
    bool showing_ = false;
};
