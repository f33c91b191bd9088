/*
 * Installs itself as a filter on every event of the application, so that a plain Enter or Return
 * on a focused, enabled push button that is neither default nor auto-default clicks that button
 * and swallows the key.
 */
#include "agent/EnterOnButton.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

TEnterOnButton::TEnterOnButton(QObject* parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool TEnterOnButton::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(e);
    // The keypad modifier is masked out so that Enter on the numeric keypad counts too; Shift,
    // Ctrl or any other modifier lets the key pass untouched.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    // An auto-default or default button takes Enter itself.
    if (!button || !button->hasFocus() || !button->isEnabled() || button->autoDefault() || button->isDefault())
        return false;
    button->click();
    // Returning true stops the key here, so the dialog cannot press its default button as well.
    return true;
}
