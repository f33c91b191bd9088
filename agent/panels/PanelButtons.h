#pragma once
// Pieces shared by the list panels: a push button that carries an action, the placing of the
// buttons in a panel's button column, the binding of actions to buttons, pictures and handlers,
// the list view's set-up and the exchange of two working list entries.
#include "core/msgLib.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <initializer_list>
#include <utility>

class QMenu;
class QTreeWidget;
class TpDM;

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

// Binds each button to its action.
void BindButtons(std::initializer_list<std::pair<TActionButton*, QAction*>> buttons);

// Gives each action its picture from the data module's button images (by index).
void BindButtonImages(const TpDM& dm, std::initializer_list<std::pair<QAction*, int>> images);

// Runs the panel's handler of each action when the action is triggered, showing what it raises.
template <typename Panel>
void BindHandlers(Panel* panel, std::initializer_list<std::pair<QAction*, void (Panel::*)()>> handlers)
{
    for (const auto& [action, handler] : handlers)
        QObject::connect(action, &QAction::triggered, panel,
                         [panel, handler = handler] { Guarded([&] { (panel->*handler)(); }); });
}

// A panel's list view: headers that cannot be clicked, an icon column of 20 pixels, the last
// column filling the rest, and the pop-up menu on a right click.
void SetUpListView(QTreeWidget* list, QMenu* popup);

// Swaps two entries of a panel's working list; false, and nothing changes, when either index
// lies outside the list or the two are equal.
template <typename List>
bool ExchangeListItems(List& list, int index1, int index2)
{
    const int last = int(list.size()) - 1;
    if (index1 < 0 || index2 < 0 || index1 > last || index2 > last || index1 == index2)
        return false;
    list.swapItemsAt(index1, index2);
    return true;
}
