#pragma once
// A spin edit that takes any whole number as it is typed and brings it into its range when it
// loses the focus (or when its text is read with interpretText): a number above the maximum
// becomes the maximum, one below the minimum the minimum, and an empty text the minimum.
#include <QSpinBox>

class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
};
