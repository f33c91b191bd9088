/*
 * Three custom widgets that paint themselves: a panel filled with a vertical gradient from a
 * settable colour down to white, a line edit whose trailing folder action is relayed as its
 * ButtonClick signal, and a progress bar drawn as a row of Segments blocks inside a sunken frame.
 * Changing the gradient colour repaints the panel, and the bar's lit count comes from LitSegments,
 * which its paintEvent reads on every paint.
 */
#include "transfer/MovendelControls.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

// The gradient starts from the palette's button colour until SetGradientTop replaces it.
TGradientPanel::TGradientPanel(QWidget* parent) : QWidget(parent), top_(palette().color(QPalette::Button))
{
    // paintEvent fills the whole rect, so Qt need not clear the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientPanel::SetGradientTop(const QColor& c)
{
    top_ = c;
    // update() only schedules a repaint; the new colour shows on the next paint event.
    update();
}

void TGradientPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, top_);
    g.setColorAt(1, Qt::white);
    p.fillRect(rect(), g);
}

// ---------------------------------------------------------------------------------------

TButtonEdit::TButtonEdit(QWidget* parent) : QLineEdit(parent)
{
    // The action sits at the right end inside the edit; its triggered signal is forwarded as
    // ButtonClick, so users connect to the widget rather than to the action.
    button_ = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    button_->setToolTip(tr("Browse..."));
    connect(button_, &QAction::triggered, this, &TButtonEdit::ButtonClick);
}

// ---------------------------------------------------------------------------------------

TLedProgressBar::TLedProgressBar(QWidget* parent) : QProgressBar(parent)
{
    // A 0 to 100 range, so the value reads directly as a percent.
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

// Integer division rounds down, so a block lights only once its whole share is reached: value 50
// of 0..100 gives 50*30/100 = 15, value 99 gives 29, and only 100 lights all 30. An empty or
// inverted range lights none.
int TLedProgressBar::LitSegments() const
{
    const int span = maximum() - minimum();
    if (span <= 0)
        return 0;
    return (value() - minimum()) * Segments / span;
}

void TLedProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.frameShape = QFrame::StyledPanel;
    frame.state |= QStyle::State_Sunken;
    frame.lineWidth = 1;
    // Base fill first, then the style's frame over it.
    p.fillRect(rect(), palette().color(QPalette::Base));
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);

    const QRect area = rect().adjusted(3, 3, -3, -3);
    // Below 2 pixels per block only the frame is drawn.
    if (area.width() < Segments * 2 || area.height() <= 0)
        return;
    const int gap = 1;
    // Spreading width plus one gap over the blocks makes the last block end exactly at the area's
    // right edge: for a width of 299 the step is 10, block i covers left+10i to left+10i+8, and
    // block 29 ends at left+298.
    const double step = double(area.width() + gap) / Segments;
    const QColor lit = palette().color(QPalette::Highlight);
    const QColor unlit = palette().color(QPalette::Midlight);
    const int on = LitSegments();
    for (int i = 0; i < Segments; ++i) {
        const int x0 = area.left() + int(i * step);
        const int x1 = area.left() + int((i + 1) * step) - gap;
        p.fillRect(QRect(QPoint(x0, area.top()), QPoint(x1 - 1, area.bottom())), i < on ? lit : unlit);
    }
}
