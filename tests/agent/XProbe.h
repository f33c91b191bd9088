#pragma once
// Looks at an X display from a test: programs' windows and the root window's background.
// (Kept apart from the tests so that Xlib's macros stay out of them.)
#include <QRgb>
#include <QString>
#include <optional>

namespace kvtest {

class XProbe {
public:
    explicit XProbe(const QString& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool IsOpen() const { return display_ != nullptr; }
    // True when a top-level window of the process (by _NET_WM_PID) is mapped and viewable.
    bool ProcessWindowViewable(qint64 pid);
    // The pixel of the root background pixmap (_XROOTPMAP_ID) at (x, y); nothing without one.
    std::optional<QRgb> RootBackgroundPixel(int x, int y);
    // The pixel that the screen shows at (x, y); nothing when it cannot be read.
    std::optional<QRgb> ScreenPixel(int x, int y);

private:
    void* display_ = nullptr;
};

}  // namespace kvtest
