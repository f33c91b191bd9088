#pragma once
// A colour chooser that reads and writes the colour texts of the settings store ("clBlack",
// "clBtnFace", "$00804020"): a drop-down list of the named colours and the system colours with
// a swatch each, and a "Custom..." item that opens the colour dialog.
//
// A colour that is not in the list (a custom one) shows as one more item, after "Custom...",
// named by its colour text. A text that is no colour at all shows as black, so that the user
// can choose another; ColorText then gives "clBlack" until the user does.
#include "core/colorLib.h"

#include <QComboBox>

class TColorEdit : public QComboBox {
    Q_OBJECT
    Q_CLASSINFO("kvKind", "ColorEdit")
public:
    explicit TColorEdit(QWidget* parent = nullptr);

    TColor Color() const;
    void SetColor(TColor color);

    // The colour as the settings store writes it.
    QString ColorText() const;
    // Reads a stored colour text; an unreadable one gives clBlack.
    void SetColorText(const QString& text);

    // Text of the item that opens the colour dialog.
    static const QString CustomItemText;

signals:
    // The colour changed, by the user or by SetColor.
    void colorChanged(TColor color);

private:
    void AddColorItem(int index, TColor color, const QString& text);
    void ItemActivated(int index);
    void AskCustomColor();

    int customIndex_ = -1;  // the item of a custom colour, -1 when there is none
    int shownIndex_ = -1;   // the item selected before the user's last choice
};
