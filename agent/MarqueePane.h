#pragma once
// A status-bar pane whose caption can scroll across it (left to right), one step per scroll
// delay; at rest the caption stands right-aligned.
#include <QTimer>
#include <QWidget>

class TMarqueePane : public QWidget {
    Q_OBJECT
public:
    explicit TMarqueePane(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    int ScrollDelay() const { return timer_.interval(); }
    void SetScrollDelay(int ms) { timer_.setInterval(ms); }

    bool Scrolling() const { return timer_.isActive(); }
    // Starts scrolling from the left edge, or stops and puts the caption back at rest.
    void SetScrolling(bool on);

    // The caption's left edge while scrolling.
    int ScrollOffset() const { return offset_; }

    // A free number kept for the owner.
    int Tag = 0;

    QSize sizeHint() const override;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void Step();
    int TextWidth() const;

    QString caption_;
    QTimer timer_;
    int offset_ = 0;
};
