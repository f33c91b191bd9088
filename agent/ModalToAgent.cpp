#include "agent/ModalToAgent.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

TModalToAgent::TModalToAgent(QWidget* mainWindow) : QObject(mainWindow), mainWindow_(mainWindow)
{
    qApp->installEventFilter(this);
}

bool TModalToAgent::eventFilter(QObject* watched, QEvent* e)
{
    // A widget's show event comes before its window is shown, which is when the window's
    // modality decides what it blocks.
    if (e->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    QWindow* window = widget->windowHandle();
    if (!widget->isWindow() || !window || !widget->testAttribute(Qt::WA_ShowModal) ||
        widget->windowModality() != Qt::ApplicationModal)
        return false;
    if (!window->transientParent()) {
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner || owner == widget)
            owner = mainWindow_;
        owner->winId();  // a main window that was never shown gets its native window
        window->setTransientParent(owner->windowHandle());
    }
    widget->setWindowModality(Qt::WindowModal);
    window->setModality(Qt::WindowModal);
    return false;
}
