#pragma once
// Transition effects of the picture show control. An effect computes the frame of one picture
// entering over another at a given progress; both pictures and the frame are RGB32 images of
// one size. Styles 1..150 are effects; style 0 is the caller-drawn style and has none here.
#include <QImage>
#include <QString>
#include <memory>

namespace picshow {

constexpr int CustomStyle = 0;
constexpr int FirstEffectStyle = 1;
constexpr int LastStyle = 150;

// The name of a style: 0 "Custom", 1..150 the effects; empty outside 0..150.
QString StyleName(int style);

class Effect {
public:
    virtual ~Effect() = default;
    // Writes the frame at progress t (0 < t < 1) of `to` entering over `from` into `out`.
    // All three are Format_RGB32 images of the size the effect was made for; `out` is neither.
    virtual void Render(double t, const QImage& from, const QImage& to, QImage& out) = 0;
};

// The effect of a style 1..150 for frames of the given size, with its tables computed
// (random patterns are the same for every transition of a style). Null for other styles.
std::unique_ptr<Effect> MakeEffect(int style, QSize size);

// The frame at progress 0..100: at 0 (or less) a copy of `from`, at 100 (or more) a copy of
// `to`, in between what the effect draws. `out` is made RGB32 of the pictures' size when it
// is not; `from` and `to` must be RGB32 of one size.
void RenderFrame(Effect& effect, int progress, const QImage& from, const QImage& to, QImage& out);

// The same with a fractional progress t in 0..1.
void RenderFrameAt(Effect& effect, double t, const QImage& from, const QImage& to, QImage& out);

}  // namespace picshow
