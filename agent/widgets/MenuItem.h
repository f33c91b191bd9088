#pragma once
// A menu item bound to an action of its window.
//
// The item is a QAction of its own, named as the item (such as "mnuExit" for actExit), so that
// a language pack can give it a caption and hint of its own (it is translated as a "MenuItem")
// while the other controls of the action (its tool button) keep the action's. Choosing the item
// runs the action. The item takes each of the action's properties when that property of the
// action changes (text, hints, icon, shortcut, enabled, checkable, checked, visible): what the
// item set itself (the pack's caption, an item hidden on its own) stays until then. The shortcut
// is only shown: the key is taken by the action.
#include <QAction>
#include <QKeySequence>
#include <QPointer>

class QMenu;

class TMenuItem : public QAction {
public:
    TMenuItem(const QString& name, QAction* action, QObject* parent);

private:
    // The action's properties the item follows, as the item last took them.
    struct Taken {
        QString text, statusTip, toolTip;
        qint64 icon = 0;
        QKeySequence shortcut;
        bool enabled = true, checkable = false, checked = false, visible = true;
    };

    void Follow(bool all);

    QPointer<QAction> action_;
    Taken taken_;
};

// Puts a menu item named name, bound to action, into menu: in the action's place where the menu
// holds the action itself, else at the end. The item is a child of the menu.
TMenuItem* AddMenuItem(QMenu* menu, const QString& name, QAction* action);
