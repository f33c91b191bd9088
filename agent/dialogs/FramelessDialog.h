#pragma once
// A dialog without title bar or task-bar entry that the user moves by dragging its surface
// (and the controls named as drag surfaces) with the left button; it draws a gradient and a
// one-pixel raised frame.
#include <QColor>
#include <QDialog>
#include <QSet>

// Puts a shown dialog at the centre of its owner's window (the window manager may have placed
// it elsewhere when it was mapped).
void CentreOnOwner(QWidget* dialog);

class TFramelessDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFramelessDialog(QWidget* owner, QColor gradientEnd);

    // The state of a drag: set while the left button pressed on a surface is held, with the
    // mouse position of the press (in the pressed control's coordinates).
    bool Dragging = false;
    int DragX = 0;
    int DragY = 0;

protected:
    // A control on which a press starts a drag as on the window itself.
    void AddDragSurface(QWidget* surface);

    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormMouseDown(QMouseEvent* e);
    void FormMouseMove(QMouseEvent* e);
    void FormMouseUp();

    QColor gradientEnd_;
    QSet<QObject*> dragSurfaces_;
};
