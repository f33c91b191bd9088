#pragma once
// Stretching copy in the manner of the HALFTONE stretch mode: every target pixel is the average
// of the source area it covers, weighted by coverage.
#include <QImage>
#include <QRect>

namespace platform {

// Stretches the whole of source (24-bit, QImage::Format_BGR888) into rect of target (same
// format); rect must lie inside target. A large picture is done in bands of target rows on
// several threads (as many as threads says, or when it is 0, as suit the picture and the
// machine); every band count gives the same pixels.
void StretchHalftone(const QImage& source, QImage& target, const QRect& rect, int threads = 0);

}  // namespace platform
