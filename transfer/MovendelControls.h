#pragma once
// The transfer window's own controls: a panel with a vertical gradient, an edit with a
// flat folder button, and a progress bar drawn as a row of LED segments.
#include <QAction>
#include <QColor>
#include <QLineEdit>
#include <QProgressBar>
#include <QWidget>

// Paints its background from GradientTop at the top to white at the bottom.
class TGradientPanel : public QWidget {
    Q_OBJECT
public:
    explicit TGradientPanel(QWidget* parent = nullptr);
    QColor GradientTop() const { return top_; }
    void SetGradientTop(const QColor& c);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor top_;
};

// A line edit with a flat folder button at its right end.
class TButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TButtonEdit(QWidget* parent = nullptr);
    QAction* Button() const { return button_; }

signals:
    void ButtonClick();

private:
    QAction* button_;
};

// Percent bar shown as Segments LED blocks; a block lights when its share is reached.
class TLedProgressBar : public QProgressBar {
    Q_OBJECT
public:
    static constexpr int Segments = 30;
    explicit TLedProgressBar(QWidget* parent = nullptr);
    // Blocks lit at the current value.
    int LitSegments() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};
