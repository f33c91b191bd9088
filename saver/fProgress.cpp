/*
 * A fixed-size splash window showing the progress picture. ShowNow centres it on its screen and
 * brings it forward; a key press or a mouse move over the picture calls saver::Terminate, which
 * ends the message loop.
 */
#include "saver/fProgress.h"

#include "saver/TovraSaver.h"
#include "ui_fProgress.h"

#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>

TfrmProgress::TfrmProgress(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), ui(std::make_unique<Ui::frmProgress>())
{
    ui->setupUi(this);
    saver::InitSaverResources();
    ui->Image1->setPixmap(QPixmap(QStringLiteral(":/ProgressPicture")));
    // Without tracking, moves arrive only while a button is held.
    ui->Image1->setMouseTracking(true);
    ui->Image1->installEventFilter(this);
    setFixedSize(322, 103);
}

TfrmProgress::~TfrmProgress() = default;

void TfrmProgress::ShowNow()
{
    if (const QScreen* s = screen())
        move(s->geometry().center() - rect().center());
    show();
    // Paints at once rather than waiting for the event loop.
    repaint();
    raise();
    activateWindow();
}

void TfrmProgress::FormKeyDown(int key)
{
    // A key code of 0 does not end the program.
    if (key != 0)
        saver::Terminate();
}

void TfrmProgress::Image1MouseMove()
{
    saver::Terminate();
}

void TfrmProgress::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event->key());
}

bool TfrmProgress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Image1 && event->type() == QEvent::MouseMove)
        Image1MouseMove();
    // The event is passed on, so the filter consumes nothing.
    return QWidget::eventFilter(watched, event);
}
