#include "agent/widgets/MenuItem.h"

#include "core/langLib.h"

#include <QMenu>
#include <utility>

TMenuItem::TMenuItem(const QString& name, QAction* action, QObject* parent) : QAction(parent), action_(action)
{
    setObjectName(name);
    setProperty(KindProperty, QStringLiteral("MenuItem"));
    setShortcutContext(Qt::WidgetShortcut);
    Follow(true);
    connect(action, &QAction::changed, this, [this] { Follow(false); });
    connect(this, &QAction::triggered, this, [this] {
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
    const Taken was = std::exchange(taken_, now);
    if (all || now.text != was.text)
        setText(now.text);
    if (all || now.statusTip != was.statusTip)
        setStatusTip(now.statusTip);
    if (all || now.toolTip != was.toolTip)
        setToolTip(now.toolTip);
    if (all || now.icon != was.icon)
        setIcon(a.icon());
    if (all || now.shortcut != was.shortcut)
        setShortcut(now.shortcut);
    if (all || now.enabled != was.enabled)
        setEnabled(now.enabled);
    if (all || now.checkable != was.checkable)
        setCheckable(now.checkable);
    if (all || now.checked != was.checked)
        setChecked(now.checked);
    if (all || now.visible != was.visible)
        setVisible(now.visible);
}

TMenuItem* AddMenuItem(QMenu* menu, const QString& name, QAction* action)
{
    auto* item = new TMenuItem(name, action, menu);
    if (menu->actions().contains(action)) {
        menu->insertAction(action, item);
        menu->removeAction(action);
    } else {
        menu->addAction(item);
    }
    return item;
}
