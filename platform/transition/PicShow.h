#pragma once
// Picture show control: shows its picture entering over what it shows now, with one of the
// transition effects (styles 1..150) or with frames the owner draws (style 0, "Custom").
//
// Events are plain callbacks that the owner sets, like event properties:
// - OnStart(sender): on the GUI thread, inside Execute, after the control took its copy of
//   Picture and before the first frame. An exception from it leaves Execute and no transition
//   runs.
// - OnComplete(sender): on the GUI thread, after the last frame (the placed picture) is shown
//   and Busy has become false; not after Stop.
// - OnCustomDraw(sender, picture, frame): style 0 only, for every frame between the first and
//   the last, on the transition thread (the worker thread when Threaded, else the GUI thread).
//   picture is the picture placed in a frame-sized image; frame holds what was shown and is
//   drawn into. It must touch nothing but the two images (and sender->Progress()).
// - OnMouseMove(sender, modifiers, position): on the GUI thread; mouse tracking is on.
// Exceptions from OnComplete, OnCustomDraw and OnMouseMove are shown in a message box.
#include <QColor>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QTimer;

class TPicShow : public QWidget {
    Q_OBJECT
public:
    using StartEvent = std::function<void(TPicShow* sender)>;
    using CompleteEvent = std::function<void(TPicShow* sender)>;
    using CustomDrawEvent = std::function<void(TPicShow* sender, const QImage& picture, QImage& frame)>;
    using MouseMoveEvent = std::function<void(TPicShow* sender, Qt::KeyboardModifiers modifiers, QPoint pos)>;

    static constexpr int MaxStyle = 150;
    // 50 steps 30 ms apart: one and a half seconds; with a delay of 20 ms one second.
    static constexpr int DefaultStep = 2;
    static constexpr int DefaultDelay = 30;

    explicit TPicShow(QWidget* parent = nullptr);
    ~TPicShow() override;

    // 0 "Custom", 1..150 the names of the effects; empty outside 0..150.
    static QString StyleName(int style);

    // Where a picture goes in a frame: at its own size at the top left (neither), centred at
    // its own size (Center), filling the frame (Stretch), or fitted into the frame keeping its
    // proportions and centred (Center and Stretch; a pixel in each direction at least).
    static QRect PictureRect(QSize picture, QSize frame, bool center, bool stretch);
    // A frame of the background colour with the picture drawn where PictureRect says, scaled
    // smoothly when fine.
    static QImage PlacePicture(const QImage& picture, QSize frame, const QColor& background, bool center, bool stretch,
                               bool fine);

    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture) { picture_ = picture; }
    // Reads a picture file (first frame of an animation); throws KvError when it cannot.
    void LoadPicture(const QString& file);
    // Reads it as LoadPicture does, at no more than the size the control shows it at (a large
    // picture shrunk into a small control is read at a reduced scale).
    void LoadPictureAsShown(const QString& file);
    // Reads a picture file as LoadPicture does, without a control (any thread): fullSize gets the
    // picture's full size, and the picture may come at a reduced scale that still holds a quarter
    // more pixels than shrinkTo gives for that full size. Throws KvError when it cannot.
    static QImage ReadPicture(const QString& file, QSize* fullSize = nullptr,
                              const std::function<QSize(const QSize&)>& shrinkTo = {});

    int Style() const { return style_; }
    void SetStyle(int style);  // values outside 0..150 are ignored
    // Milliseconds from one frame to the next (frame 0 being what was shown before).
    int Delay() const { return delay_; }
    void SetDelay(int ms) { delay_ = std::max(0, ms); }
    // Progress added per frame; progress runs 0..100, so 100 or more completes at once.
    int Step() const { return step_; }
    void SetStep(int step) { step_ = std::max(1, step); }
    bool Center() const { return center_; }
    void SetCenter(bool on) { center_ = on; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on) { stretch_ = on; }
    bool StretchFine() const { return stretchFine_; }
    void SetStretchFine(bool on) { stretchFine_ = on; }
    bool Threaded() const { return threaded_; }
    void SetThreaded(bool on) { threaded_ = on; }
    // The window colour of the control's palette, so a parent's colour is taken over.
    QColor BackgroundColor() const;
    void SetBackgroundColor(const QColor& color);

    bool Busy() const { return busy_; }
    // Progress of the frame computed last, 0..100; readable from the transition thread.
    int Progress() const { return progress_.load(); }
    // The frame shown, in device pixels; null when the control shows only its background.
    const QImage& Frame() const { return display_; }

    // Starts the transition of Picture (a running one is stopped first, without OnComplete).
    void Execute();
    // Ends a running transition at once; the frame shown stays, OnComplete does not come.
    void Stop();
    // Drops the frame shown, when no transition runs.
    void Clear();

    StartEvent OnStart;
    CompleteEvent OnComplete;
    CustomDrawEvent OnCustomDraw;
    MouseMoveEvent OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Run;
    static void Prepare(Run& run);
    static bool Advance(Run& run);
    static void Publish(Run& run);
    static void Work(const std::shared_ptr<Run>& run);

    QSize DeviceSize() const;
    QImage ShownFrame(QSize size) const;
    void TakeFrame(int id);
    void FinishRun(int id);
    void StepOnGuiThread();
    void EndRun();
    void ShowError(const QString& text);

    QImage picture_;
    int style_ = 1;
    int delay_ = DefaultDelay;
    int step_ = DefaultStep;
    bool center_ = false, stretch_ = false, stretchFine_ = false, threaded_ = false;

    bool busy_ = false;
    std::atomic<int> progress_{0};
    QImage display_;       // the frame shown, in device pixels
    qreal frameDpr_ = 1;   // device pixels per pixel of the frame shown
    QImage shownPicture_;  // the picture of the last completed transition, placed again on resize
    std::shared_ptr<Run> run_;
    std::thread thread_;
    QTimer* timer_;  // frames of a transition on the GUI thread
    int lastRunId_ = 0;
};
