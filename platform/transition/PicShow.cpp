#include "platform/transition/PicShow.h"

#include "platform/KvError.h"
#include "platform/transition/PicShowEffects.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include "platform/picture/PictureFiles.h"
#include "platform/picture/PictureFit.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

// One transition: its settings, its pictures and the hand-over of frames to the GUI thread.
struct TPicShow::Run {
    int id = 0;
    int style = 0, step = 1, delay = 0;
    QSize size;
    QColor background;
    bool center = false, stretch = false, fine = false, threaded = false;
    QImage picture;  // the copy Execute took
    QImage from;     // what the control showed at the start
    QImage to;       // the picture placed in the frame: the last frame
    CustomDrawEvent customDraw;
    TPicShow* owner = nullptr;

    // Used only by the transition thread.
    std::unique_ptr<picshow::Effect> effect;
    QImage canvas;  // style 0: the frame the owner draws into
    QImage work;    // the frame being computed
    int steps = 0;

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable wake;
    QImage ready;         // the newest frame for the GUI thread
    bool posted = false;  // a hand-over is on its way
    QString error;        // a failure of the custom draw handler, shown at the end
};

TPicShow::TPicShow(QWidget* parent) : QWidget(parent), timer_(new QTimer(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &TPicShow::StepOnGuiThread);
}

TPicShow::~TPicShow()
{
    Stop();
}

QString TPicShow::StyleName(int style)
{
    return picshow::StyleName(style);
}

QRect TPicShow::PictureRect(QSize picture, QSize frame, bool center, bool stretch)
{
    if (stretch && center) {
        const QSize fit = platform::FittedSize(picture, frame);
        return QRect(QPoint((frame.width() - fit.width()) / 2, (frame.height() - fit.height()) / 2), fit);
    }
    if (stretch)
        return QRect(QPoint(0, 0), frame);
    if (center)
        return QRect(QPoint((frame.width() - picture.width()) / 2, (frame.height() - picture.height()) / 2), picture);
    return QRect(QPoint(0, 0), picture);
}

QImage TPicShow::PlacePicture(const QImage& picture, QSize frame, const QColor& background, bool center, bool stretch,
                              bool fine)
{
    QImage out(frame.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    out.fill(background);
    if (picture.isNull() || out.isNull())
        return out;
    const QRect r = PictureRect(picture.size(), frame, center, stretch);
    if (r.isEmpty())
        return out;
    QPainter p(&out);
    if (r.size() == picture.size()) {
        p.drawImage(r.topLeft(), picture);
    } else {
        // Scale only the part that shows.
        const QRect shown = r.intersected(out.rect());
        const QImage scaled =
            picture.scaled(r.size(), Qt::IgnoreAspectRatio, fine ? Qt::SmoothTransformation : Qt::FastTransformation);
        p.drawImage(shown.topLeft(), scaled, shown.translated(-r.topLeft()));
    }
    return out;
}

void TPicShow::LoadPicture(const QString& file)
{
    picture_ = ReadPicture(file);
}

void TPicShow::LoadPictureAsShown(const QString& file)
{
    const QSize frame = DeviceSize();
    const bool center = center_, stretch = stretch_;
    picture_ = ReadPicture(file, nullptr, [frame, center, stretch](const QSize& full) {
        const QSize shown = PictureRect(full, frame, center, stretch).size();
        return shown.width() < full.width() && shown.height() < full.height() ? shown : full;
    });
}

QImage TPicShow::ReadPicture(const QString& file, QSize* fullSize, const std::function<QSize(const QSize&)>& shrinkTo)
{
    try {
        return platform::ReadPictureFile(file, fullSize, shrinkTo);
    } catch (const platform::PictureError& e) {
        // The readers' texts mostly start with the file's path, which the message names already.
        QString why = QString::fromStdString(e.what());
        if (why.startsWith(file + QStringLiteral(": ")))
            why.remove(0, file.size() + 2);
        throw KvError(QStringLiteral("Cannot load the picture \"%1\": %2").arg(file, why));
    }
}

void TPicShow::SetStyle(int style)
{
    if (style >= 0 && style <= MaxStyle)
        style_ = style;
}

QColor TPicShow::BackgroundColor() const
{
    return palette().color(QPalette::Window);
}

void TPicShow::SetBackgroundColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    update();
}

// ---------------------------------------------------------------------------------------------
// Transition

void TPicShow::Execute()
{
    if (busy_)
        Stop();
    auto run = std::make_shared<Run>();
    run->id = ++lastRunId_;
    run->style = style_;
    run->step = step_;
    run->delay = delay_;
    frameDpr_ = devicePixelRatioF();
    run->size = DeviceSize();
    run->background = BackgroundColor();
    run->center = center_;
    run->stretch = stretch_;
    run->fine = stretchFine_;
    run->threaded = threaded_;
    run->picture = picture_;
    run->from = ShownFrame(run->size);
    run->customDraw = OnCustomDraw;
    run->owner = this;
    run_ = run;
    busy_ = true;
    progress_ = 0;
    if (OnStart) {
        try {
            OnStart(this);
        } catch (...) {
            if (run_ == run) {
                run_.reset();
                busy_ = false;
            }
            throw;
        }
    }
    if (run_ != run || run->stop)
        return;  // the handler stopped it or started another
    if (run->threaded) {
        thread_ = std::thread([run] { Work(run); });
    } else {
        Prepare(*run);
        if (run->delay == 0)
            StepOnGuiThread();
        else
            timer_->start(run->delay);
    }
}

void TPicShow::Stop()
{
    if (!run_)
        return;
    {
        std::lock_guard<std::mutex> lock(run_->mutex);
        run_->stop = true;
    }
    run_->wake.notify_all();
    EndRun();
    run_.reset();
    busy_ = false;
    shownPicture_ = QImage();  // the frame shown stays as it is
}

void TPicShow::Clear()
{
    if (busy_)
        return;
    display_ = QImage();
    shownPicture_ = QImage();
    update();
}

void TPicShow::EndRun()
{
    if (thread_.joinable())
        thread_.join();
    timer_->stop();
}

// What the control shows now, as a frame of the given size.
QImage TPicShow::ShownFrame(QSize size) const
{
    if (!display_.isNull() && display_.size() == size)
        return display_;
    if (!shownPicture_.isNull())
        return PlacePicture(shownPicture_, size, BackgroundColor(), center_, stretch_, stretchFine_);
    QImage frame(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    frame.fill(BackgroundColor());
    if (!display_.isNull()) {
        QPainter p(&frame);
        p.drawImage(0, 0, display_);
    }
    return frame;
}

void TPicShow::Prepare(Run& run)
{
    run.to = PlacePicture(run.picture, run.size, run.background, run.center, run.stretch, run.fine);
    if (run.style == picshow::CustomStyle)
        run.canvas = run.from.copy();
    else
        run.effect = picshow::MakeEffect(run.style, run.size);
}

namespace {

// target := a copy of source, in target's own memory when it has the same size and format and no
// one else uses it (a new frame would be mapped and faulted in anew for each step).
void CopyInto(QImage& target, const QImage& source)
{
    if (target.isDetached() && target.size() == source.size() && target.format() == source.format() &&
        target.bytesPerLine() == source.bytesPerLine())
        std::memcpy(target.bits(), source.constBits(), size_t(source.sizeInBytes()));
    else
        target = source.copy();
}

}  // namespace

// Computes the next frame into run.work; true when it is the last.
bool TPicShow::Advance(Run& run)
{
    ++run.steps;
    const int progress = int(std::min<int64_t>(100, int64_t(run.steps) * run.step));
    run.owner->progress_ = progress;
    if (progress < 100 && run.style == picshow::CustomStyle && run.error.isEmpty()) {
        if (run.customDraw) {
            try {
                run.customDraw(run.owner, run.to, run.canvas);
            } catch (const KvError& e) {
                run.error = e.message();
            } catch (const std::exception& e) {
                run.error = QString::fromLocal8Bit(e.what());
            } catch (...) {
                run.error = QStringLiteral("The custom drawing failed.");
            }
        }
        if (run.error.isEmpty()) {
            CopyInto(run.work, run.canvas);
            return false;
        }
    } else if (progress < 100 && run.effect) {
        picshow::RenderFrame(*run.effect, progress, run.from, run.to, run.work);
        return false;
    }
    run.work = run.to;
    return true;
}

// Hands the newest frame to the GUI thread; frames it has not taken yet are replaced.
void TPicShow::Publish(Run& run)
{
    std::lock_guard<std::mutex> lock(run.mutex);
    std::swap(run.ready, run.work);
    if (!run.posted) {
        run.posted = true;
        TPicShow* owner = run.owner;
        const int id = run.id;
        QMetaObject::invokeMethod(
            owner, [owner, id] { owner->TakeFrame(id); }, Qt::QueuedConnection);
    }
}

// The transition thread. The owner joins it before it lets go of the run or is destroyed.
void TPicShow::Work(const std::shared_ptr<Run>& run)
{
    using Clock = std::chrono::steady_clock;
    try {
        Prepare(*run);
        // Frame 0 is what the control shows already; each later frame comes Delay after the one
        // before (or as soon as it is computed, when that takes longer).
        auto next = Clock::now();
        for (;;) {
            next += std::chrono::milliseconds(run->delay);
            {
                std::unique_lock<std::mutex> lock(run->mutex);
                if (run->wake.wait_until(lock, next, [&] { return run->stop.load(); }))
                    return;
            }
            const bool last = Advance(*run);
            Publish(*run);
            if (last)
                break;
        }
    } catch (const std::exception& e) {  // out of memory for the frames: end with what there is
        run->error = QString::fromLocal8Bit(e.what());
    }
    TPicShow* owner = run->owner;
    const int id = run->id;
    QMetaObject::invokeMethod(
        owner, [owner, id] { owner->FinishRun(id); }, Qt::QueuedConnection);
}

void TPicShow::StepOnGuiThread()
{
    if (!run_ || run_->threaded)
        return;
    Run& run = *run_;
    const bool last = Advance(run);
    std::swap(display_, run.work);
    update();
    if (last) {
        const int id = run.id;
        QMetaObject::invokeMethod(
            this, [this, id] { FinishRun(id); }, Qt::QueuedConnection);
    } else {
        timer_->start(run.delay);
    }
}

void TPicShow::TakeFrame(int id)
{
    if (!run_ || run_->id != id)
        return;
    {
        std::lock_guard<std::mutex> lock(run_->mutex);
        std::swap(display_, run_->ready);
        run_->posted = false;
    }
    update();
}

void TPicShow::FinishRun(int id)
{
    if (!run_ || run_->id != id)
        return;
    EndRun();
    const std::shared_ptr<Run> run = std::move(run_);
    display_ = run->to;
    shownPicture_ = run->picture;
    busy_ = false;
    update();
    if (!run->error.isEmpty())
        ShowError(run->error);
    if (OnComplete) {
        try {
            OnComplete(this);
        } catch (const KvError& e) {
            ShowError(e.message());
        } catch (const std::exception& e) {
            ShowError(QString::fromLocal8Bit(e.what()));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Painting and input

QSize TPicShow::DeviceSize() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void TPicShow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor bg = BackgroundColor();
    if (display_.isNull()) {
        p.fillRect(rect(), bg);
        return;
    }
    // Frames are computed in device pixels: one frame pixel to one screen pixel.
    const QRectF shown(QPointF(0, 0), QSizeF(display_.size()) / frameDpr_);
    p.drawImage(shown, display_);
    const QRectF all(rect());
    if (shown.width() < all.width())
        p.fillRect(QRectF(shown.width(), 0, all.width() - shown.width(), all.height()), bg);
    if (shown.height() < all.height())
        p.fillRect(QRectF(0, shown.height(), std::min(shown.width(), all.width()), all.height() - shown.height()), bg);
}

void TPicShow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!busy_ && !shownPicture_.isNull()) {
        frameDpr_ = devicePixelRatioF();
        display_ = PlacePicture(shownPicture_, DeviceSize(), BackgroundColor(), center_, stretch_, stretchFine_);
    }
}

void TPicShow::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove) {
        try {
            OnMouseMove(this, event->modifiers(), event->position().toPoint());
        } catch (const KvError& e) {
            ShowError(e.message());
        } catch (const std::exception& e) {
            ShowError(QString::fromLocal8Bit(e.what()));
        }
    }
    QWidget::mouseMoveEvent(event);
}

void TPicShow::ShowError(const QString& text)
{
    QMessageBox::warning(this, QCoreApplication::applicationName(), text);
}
