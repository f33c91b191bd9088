#pragma once
// Layout of the transition contact sheet: one tile per effect style, in rows of Columns
// tiles; a tile holds the label and the frames at 25, 50 and 75 % side by side.
#include <QPoint>
#include <QSize>

namespace picsheet {

constexpr int FrameW = 160, FrameH = 90;
constexpr int Gap = 4, Pad = 8, LabelH = 16;
constexpr int Columns = 5;
constexpr int FirstStyle = 1, LastStyle = 150;
constexpr int Percents[3] = {25, 50, 75};

constexpr int TileW = 3 * FrameW + 2 * Gap + 2 * Pad;
constexpr int TileH = LabelH + FrameH + 2 * Pad;
constexpr int Tiles = LastStyle - FirstStyle + 1;
constexpr int Rows = (Tiles + Columns - 1) / Columns;
constexpr int SheetW = Columns * TileW;
constexpr int SheetH = Rows * TileH;
constexpr QSize SheetSize = QSize(SheetW, SheetH);

// Top left corner of a style's tile.
constexpr QPoint TileOrigin(int style)
{
    return QPoint(((style - FirstStyle) % Columns) * TileW, ((style - FirstStyle) / Columns) * TileH);
}

// Top left corner of frame k (0, 1, 2) of a style.
constexpr QPoint FrameOrigin(int style, int k)
{
    return TileOrigin(style) + QPoint(Pad + k * (FrameW + Gap), Pad + LabelH);
}

}  // namespace picsheet
