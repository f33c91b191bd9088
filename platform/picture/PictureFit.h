#pragma once
// The size of a picture fitted into a frame, as the wallpaper and the picture show scale it.
#include <QSize>

namespace platform {

// picture scaled by one factor in both directions so that it just fits inside frame (smaller or
// larger). Each side is rounded to the nearest pixel, halves to even, and is least pixels at
// least, so that a very thin picture does not vanish. An empty frame gives an empty size, an
// empty picture the frame.
QSize FittedSize(QSize picture, QSize frame, int least = 1);

}  // namespace platform
