/*
 * A combo box for choosing a TColor. Item 0 opens a colour dialog, and the named colours of
 * kListed follow, each with a swatch and a short name. At most one extra item, placed right after
 * item 0, holds a colour that is not in the list. Each colour item stores its TColor as int data,
 * which Color reads back from the current item. SetColor selects a listed item, or creates or
 * rewrites the custom one, and emits colorChanged; shownIndex_ remembers the last real colour item
 * so that choosing Custom... can return to it.
 */
#include "agent/widgets/ColorEdit.h"

#include "platform/KvError.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace {

// Listed after "Custom...": the standard colours, the extended ones, then the system colours.
const TColor kListed[] = {clBlack,
                          clMaroon,
                          clGreen,
                          clOlive,
                          clNavy,
                          clPurple,
                          clTeal,
                          clGray,
                          clSilver,
                          clRed,
                          clLime,
                          clYellow,
                          clBlue,
                          clFuchsia,
                          clAqua,
                          clWhite,
                          clMoneyGreen,
                          clSkyBlue,
                          clCream,
                          clMedGray,
                          clScrollBar,
                          clBackground,
                          clActiveCaption,
                          clInactiveCaption,
                          clMenu,
                          clWindow,
                          clWindowFrame,
                          clMenuText,
                          clWindowText,
                          clCaptionText,
                          clActiveBorder,
                          clInactiveBorder,
                          clAppWorkSpace,
                          clHighlight,
                          clHighlightText,
                          clBtnFace,
                          clBtnShadow,
                          clGrayText,
                          clBtnText,
                          clInactiveCaptionText,
                          clBtnHighlight,
                          cl3DDkShadow,
                          cl3DLight,
                          clInfoText,
                          clInfoBk,
                          clHotLight,
                          clGradientActiveCaption,
                          clGradientInactiveCaption,
                          clMenuHighlight,
                          clMenuBar};

QColor ToQColor(TColor color)
{
    // The resolved value holds red in the low byte, then green, then blue; FromQColor packs them
    // back the same way, so red 0x12, green 0x34 and blue 0x56 become 0x563412.
    const uint32_t rgb = ColorToRGB(color);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor FromQColor(const QColor& c)
{
    return TColor(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
}

QIcon Swatch(TColor color)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(ToQColor(color));
    // The swatch is a 13 pixel square with a black outline, inside a transparent 16 pixel icon.
    p.drawRect(1, 1, 13, 13);
    return QIcon(pm);
}

// The name shown for a named colour: its identifier without the "cl".
QString DisplayName(TColor color)
{
    QString ident;
    // Colours without an identifier show ColorToString's text; an identifier such as clRed is
    // shown as Red.
    if (!ColorToIdent(color, ident))
        return ColorToString(color);
    return ident.startsWith(QLatin1String("cl")) ? ident.mid(2) : ident;
}

}  // namespace

const QString TColorEdit::CustomItemText = QStringLiteral("Custom...");

TColorEdit::TColorEdit(QWidget* parent) : QComboBox(parent)
{
    addItem(CustomItemText);
    // Each named colour is appended at the end, after Custom...
    for (TColor color : kListed) AddColorItem(count(), color, DisplayName(color));
    // Starting on black selects the listed black item.
    SetColor(clBlack);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { ItemActivated(index); });
}

void TColorEdit::AddColorItem(int index, TColor color, const QString& text)
{
    insertItem(index, Swatch(color), text, QVariant::fromValue<int>(color));
}

TColor TColorEdit::Color() const
{
    const QVariant data = currentData();
    // Custom... carries no data, so while it is the current item, Color reports black.
    return data.isValid() ? TColor(data.toInt()) : clBlack;
}

void TColorEdit::SetColor(TColor color)
{
    const TColor before = Color();
    const int beforeIndex = currentIndex();
    int index = -1;
    // Index 0 is skipped because it is Custom..., and the custom item is skipped so a listed
    // colour always wins over it.
    for (int i = 1; i < count() && index < 0; ++i)
        if (i != customIndex_ && TColor(itemData(i).toInt()) == color)
            index = i;
    if (index < 0) {
        // One item holds the custom colour, right after "Custom...".
        if (customIndex_ < 0) {
            // Inserting at 1 shifts every listed item down by one; from then on the custom item
            // stays at 1 and is rewritten in place.
            customIndex_ = 1;
            AddColorItem(customIndex_, color, ColorToString(color));
        } else {
            setItemData(customIndex_, QVariant::fromValue<int>(color));
            setItemText(customIndex_, ColorToString(color));
            setItemIcon(customIndex_, Swatch(color));
        }
        index = customIndex_;
    }
    setCurrentIndex(index);
    shownIndex_ = index;
    // Reselecting the same item with the same colour emits nothing.
    if (index != beforeIndex || before != color)
        emit colorChanged(color);
}

QString TColorEdit::ColorText() const
{
    return ColorToString(Color());
}

void TColorEdit::SetColorText(const QString& text)
{
    TColor color = clBlack;
    // Text that StringToColor rejects with a KvError becomes black.
    try {
        color = StringToColor(text);
    } catch (const KvError&) {
        color = clBlack;
    }
    SetColor(color);
}

void TColorEdit::ItemActivated(int index)
{
    if (index == 0) {
        AskCustomColor();
        return;
    }
    // A listed or custom item becomes the one to return to after a cancelled Custom...
    shownIndex_ = index;
    emit colorChanged(Color());
}

void TColorEdit::AskCustomColor()
{
    // The list shows the earlier colour again unless the user picks a new one.
    const int before = shownIndex_;
    // Activating item 0 made Custom... current, so the previous item is put back before the dialog
    // opens.
    setCurrentIndex(before);
    // The dialog starts at the current colour; on cancel it returns an invalid colour, and nothing
    // changes.
    const QColor chosen = QColorDialog::getColor(ToQColor(Color()), this);
    if (chosen.isValid())
        SetColor(FromQColor(chosen));
}
