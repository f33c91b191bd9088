/*
 * Binds push buttons to actions, so that each button mirrors its action's text, hint and icon and
 * triggers the action when clicked. It keeps a panel's direct child buttons stretched across the
 * column through an event filter that reacts to resizes. It also sets up list view headers and
 * their context menu, and gives actions button pictures by index.
 */
#include "agent/panels/PanelButtons.h"

#include "agent/fpDm.h"
#include "core/langLib.h"
#include "core/tovraconst.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>

TActionButton::TActionButton(QWidget* parent) : QPushButton(parent)
{
    // A click with no bound action does nothing; action_ is a QPointer, so a deleted action reads
    // as null.
    connect(this, &QPushButton::clicked, this, [this] {
        if (action_)
            action_->trigger();
    });
}

void TActionButton::SetAction(QAction* action)
{
    // Binding the same action again returns early, so no second changed connection is made.
    if (action_ == action)
        return;
    // Dropping the old connection first stops changes of the previous action from overwriting the
    // button.
    disconnect(changed_);
    action_ = action;
    setProperty(ActionProperty, action ? action->objectName() : QString());
    if (!action)
        return;
    changed_ = connect(action, &QAction::changed, this, [this] { Follow(); });
    Follow();
}

void TActionButton::Follow()
{
    if (!action_)
        return;
    setText(action_->text());
    // A button keeps a hint of its own where its action has none.
    if (!action_->statusTip().isEmpty()) {
        setToolTip(action_->statusTip());
        setStatusTip(action_->statusTip());
    }
    setIcon(action_->icon());
}

namespace {

class ListButtonPlacer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            PlaceListButtons(static_cast<QWidget*>(watched));
        // Returning false lets the panel still receive its resize.
        return false;
    }
};

}  // namespace

void PlaceListButtons(QWidget* panel)
{
    const int left = LayoutMargin + LayoutGap;
    const int width = panel->width() - 2 * LayoutMargin;
    // Only direct children are placed; buttons inside nested containers keep their geometry.
    for (QPushButton* b : panel->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        b->setGeometry(left, b->y(), width, b->height());
}

void KeepListButtonsPlaced(QWidget* panel)
{
    // The filter is parented to the panel, so it is deleted with it; the call that follows places
    // the buttons before any resize arrives.
    panel->installEventFilter(new ListButtonPlacer(panel));
    PlaceListButtons(panel);
}

void BindButtons(std::initializer_list<std::pair<TActionButton*, QAction*>> buttons)
{
    for (const auto& [button, action] : buttons) button->SetAction(action);
}

void SetUpListView(QTreeWidget* list, QMenu* popup)
{
    QHeaderView* header = list->header();
    header->setSectionsClickable(false);
    header->setStretchLastSection(true);
    header->resizeSection(0, 20);
    // The position arrives in viewport coordinates, hence the mapping through the viewport; popup
    // as the context object ends the connection when the menu is destroyed.
    QObject::connect(list, &QWidget::customContextMenuRequested, popup,
                     [list, popup](const QPoint& at) { popup->popup(list->viewport()->mapToGlobal(at)); });
}

void BindButtonImages(const TpDM& dm, std::initializer_list<std::pair<QAction*, int>> images)
{
    // Indexes at or beyond the list's size are skipped, leaving that action's icon unchanged.
    for (const auto& [action, index] : images)
        if (index < dm.imgButtons.size())
            action->setIcon(dm.imgButtons[index]);
}
