#pragma once
// Driving dialogs in tests: a check on the next modal dialog that opens, and dragging.
#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QTimer>
#include <functional>
#include <memory>

namespace kvtest {

// Calls act with the first modal dialog of type T that shows within the time limit; the
// dialog is rejected afterwards if act left it open.
template <typename T = QDialog>
void WhenModal(std::function<void(T*)> act, int timeoutMs = 10000)
{
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act, timeoutMs] {
        *waited += 10;
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (*waited > timeoutMs)
                timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start(10);
}

// A drag with the button from the point by the offset on the widget: press, move, release.
inline void Drag(QWidget* on, Qt::MouseButton button, QPoint from, QPoint by)
{
    const QPoint to = from + by;
    QMouseEvent press(QEvent::MouseButtonPress, from, on->mapToGlobal(from), button, button, {});
    QApplication::sendEvent(on, &press);
    QMouseEvent move(QEvent::MouseMove, to, on->mapToGlobal(to), Qt::NoButton, button, {});
    QApplication::sendEvent(on, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, on->mapToGlobal(to), button, Qt::NoButton, {});
    QApplication::sendEvent(on, &release);
}

}  // namespace kvtest
