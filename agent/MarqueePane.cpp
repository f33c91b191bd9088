/*
 * Paints its caption itself. While its timer runs, each timeout moves the caption kStep pixels to
 * the right, and once it passes the right edge it starts again just off the left edge. Scrolling()
 * reads the timer's state, and paintEvent uses it to choose between the moving layout and the
 * right-aligned one.
 */
#include "agent/MarqueePane.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kStep = 2;  // pixels per scroll step
constexpr int kMargin = 4;
}  // namespace

TMarqueePane::TMarqueePane(QWidget* parent) : QWidget(parent)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    f.setBold(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    setPalette(p);
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, &TMarqueePane::Step);
}

void TMarqueePane::SetCaption(const QString& caption)
{
    caption_ = caption;
    setAccessibleName(caption);  // the pane paints its text itself
    // The size hint depends on the caption's width.
    updateGeometry();
    update();
}

void TMarqueePane::SetScrolling(bool on)
{
    if (on) {
        // Minus the text width puts the whole caption just beyond the left edge, so it slides in.
        offset_ = -TextWidth();
        timer_.start();
    } else {
        timer_.stop();
        offset_ = 0;
    }
    update();
}

QSize TMarqueePane::sizeHint() const
{
    return {TextWidth() + 2 * kMargin, QFontMetrics(font()).height() + 2};
}

int TMarqueePane::TextWidth() const
{
    return QFontMetrics(font()).horizontalAdvance(caption_);
}

void TMarqueePane::Step()
{
    offset_ += kStep;
    // Example: width 100, text width 60: the offset runs -60, -58, …, 100, 102, then returns to
    // -60.
    if (offset_ > width())
        offset_ = -TextWidth();
    update();
}

void TMarqueePane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    if (Scrolling())
        p.drawText(QRect(offset_, 0, TextWidth() + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, caption_);
    else
        p.drawText(rect().adjusted(kMargin, 0, -kMargin, 0), Qt::AlignRight | Qt::AlignVCenter, caption_);
}

void TMarqueePane::mouseDoubleClickEvent(QMouseEvent*)
{
    emit doubleClicked();
}
