#pragma once
// Pieces shared by the list panels: a push button that carries an action, and the placing of
// the buttons in a panel's button column.
#include <QPointer>
#include <QPushButton>

class QAction;

// A bitmap button bound to an action: it shows the action's caption, hint and picture and
// runs the action when clicked. Its Enabled state is its own, as the panels set it directly.
class TActionButton : public QPushButton {
    Q_OBJECT
public:
    explicit TActionButton(QWidget* parent = nullptr);

    // Binds the button to action (nullptr unbinds); the button follows the action's texts.
    void SetAction(QAction* action);
    QAction* Action() const { return action_; }

private:
    void Follow();

    QPointer<QAction> action_;
    QMetaObject::Connection changed_;
};

// Gives every button of the button column panel the left position LayoutMargin + LayoutGap and
// the panel's width less twice LayoutMargin; their top positions stay.
void PlaceListButtons(QWidget* panel);
// Places them now and whenever panel changes size.
void KeepListButtonsPlaced(QWidget* panel);
