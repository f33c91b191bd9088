#include "agent/dialogs/FramelessDialog.h"

#include "platform/desktop/X11Windows.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

TFramelessDialog::TFramelessDialog(QWidget* owner, QColor gradientEnd) : QDialog(owner), gradientEnd_(gradientEnd)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TFramelessDialog::AddDragSurface(QWidget* surface)
{
    dragSurfaces_.insert(surface);
    surface->installEventFilter(this);
}

void TFramelessDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Qt gives a frameless window a task-bar entry: take it away.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        platform::SetSkipTaskbar(winId());
    CentreOnOwner(this);
}

void CentreOnOwner(QWidget* dialog)
{
    const auto centre = [dialog] {
        QWidget* owner = dialog->parentWidget();
        if (!owner)
            return;
        // move() places the frame: the window's own area goes the frame's margin further.
        const QPoint margin = dialog->geometry().topLeft() - dialog->pos();
        dialog->move(owner->window()->geometry().center() - dialog->rect().center() - margin);
    };
    centre();
    // Again once the window is on the screen: the window manager places a window when it maps
    // it, and follows a move that comes after.
    auto* wait = new QTimer(dialog);
    QObject::connect(wait, &QTimer::timeout, dialog, [dialog, wait, centre, tries = 0]() mutable {
        const QWindow* window = dialog->windowHandle();
        if ((window && window->isExposed()) || ++tries > 100) {  // two seconds at most
            centre();
            wait->stop();
            wait->deleteLater();
        }
    });
    wait->start(20);
}

void TFramelessDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, palette().color(QPalette::Button));
    gradient.setColorAt(1, gradientEnd_);
    p.fillRect(rect(), gradient);
    // The raised frame: white on the top and left, black on the bottom and right.
    const int right = width() - 1, bottom = height() - 1;
    p.setPen(Qt::white);
    p.drawLine(0, 0, right, 0);
    p.drawLine(0, 0, 0, bottom);
    p.setPen(Qt::black);
    p.drawLine(0, bottom, right, bottom);
    p.drawLine(right, 0, right, bottom);
}

void TFramelessDialog::FormMouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    Dragging = true;
    DragX = int(e->position().x());
    DragY = int(e->position().y());
}

void TFramelessDialog::FormMouseMove(QMouseEvent* e)
{
    if (!Dragging)
        return;
    move(x() + int(e->position().x()) - DragX, y() + int(e->position().y()) - DragY);
}

void TFramelessDialog::FormMouseUp()
{
    Dragging = false;
}

void TFramelessDialog::mousePressEvent(QMouseEvent* e)
{
    FormMouseDown(e);
}

void TFramelessDialog::mouseMoveEvent(QMouseEvent* e)
{
    FormMouseMove(e);
}

void TFramelessDialog::mouseReleaseEvent(QMouseEvent*)
{
    FormMouseUp();
}

bool TFramelessDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (!dragSurfaces_.contains(watched))
        return QDialog::eventFilter(watched, e);
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            FormMouseDown(static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseMove:
            FormMouseMove(static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseButtonRelease:
            FormMouseUp();
            return true;
        default:
            return QDialog::eventFilter(watched, e);
    }
}
