/*
 * Builds menu items that stand in for an action in a menu. The constructor takes all of the
 * action's properties once. Each later change of the action copies only the properties that differ
 * from what the item last took. Choosing the item triggers the action. AddMenuItem puts the item
 * where the menu held the action.
 */
#include "agent/widgets/MenuItem.h"

#include "core/langLib.h"

#include <QMenu>
#include <utility>

TMenuItem::TMenuItem(const QString& name, QAction* action, QObject* parent) : QAction(parent), action_(action)
{
    setObjectName(name);
    setProperty(KindProperty, QStringLiteral("MenuItem"));
    // Widget context keeps the copied shortcut from firing through the item as well; the key stays
    // with the action.
    setShortcutContext(Qt::WidgetShortcut);
    Follow(true);
    connect(action, &QAction::changed, this, [this] { Follow(false); });
    connect(this, &QAction::triggered, this, [this] {
        // Running the action may delete the item; self tells whether the item still exists before
        // it is touched again.
        const QPointer<TMenuItem> self(this);
        if (action_)
            action_->trigger();
        // A checked state the action kept (a run it refused) shows again.
        if (self && action_ && isCheckable())
            setChecked(action_->isChecked());
    });
}

void TMenuItem::Follow(bool all)
{
    if (!action_)
        return;
    const QAction& a = *action_;
    const Taken now{a.text(),      a.statusTip(),   a.toolTip(),   a.icon().cacheKey(), a.shortcut(),
                    a.isEnabled(), a.isCheckable(), a.isChecked(), a.isVisible()};
    // taken_ now holds this call's values, and was holds the last ones (the defaults on the first
    // call, which copies everything).
    const Taken was = std::exchange(taken_, now);
    // field is a pointer to a member of Taken and set a pointer to the matching QAction setter; a
    // property is copied only when all is true or its value differs from was.
    const auto take = [&](auto field, auto set) {
        if (all || now.*field != was.*field)
            (this->*set)(now.*field);
    };
    take(&Taken::text, &QAction::setText);
    take(&Taken::statusTip, &QAction::setStatusTip);
    take(&Taken::toolTip, &QAction::setToolTip);
    // Icons are compared by cache key, and the icon itself is taken from the action.
    if (all || now.icon != was.icon)
        setIcon(a.icon());
    take(&Taken::shortcut, qOverload<const QKeySequence&>(&QAction::setShortcut));
    take(&Taken::enabled, &QAction::setEnabled);
    take(&Taken::checkable, &QAction::setCheckable);
    take(&Taken::checked, &QAction::setChecked);
    take(&Taken::visible, &QAction::setVisible);
}

TMenuItem* AddMenuItem(QMenu* menu, const QString& name, QAction* action)
{
    auto* item = new TMenuItem(name, action, menu);
    // Inserting before the action and then removing it leaves the item in the action's position.
    if (menu->actions().contains(action)) {
        menu->insertAction(action, item);
        menu->removeAction(action);
    } else {
        menu->addAction(item);
    }
    return item;
}
