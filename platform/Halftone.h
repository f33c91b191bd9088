#pragma once
// Stretching copy in the manner of the HALFTONE stretch mode: every target pixel is the average
// of the source area it covers, weighted by coverage.
#include <QImage>
#include <QRect>

namespace platform {

// Stretches the whole of source (24-bit, QImage::Format_BGR888) into rect of target (same
// format); rect must lie inside target.
void StretchHalftone(const QImage& source, QImage& target, const QRect& rect);

}  // namespace platform
