#pragma once
// Black windows over the monitors other than the primary one, which the show is on, so that a
// show blanks every monitor; a monitor whose area overlaps the primary's (a mirror) shows the
// show and gets none. The covers are the show's: its input watch sees their input as
// the show window's (see Covers()); they take no keyboard focus and hide the pointer. They
// follow the monitors added and removed, and the primary monitor, while they are up.
#include <QObject>
#include <map>
#include <memory>

class QScreen;
class QWidget;

class TScreenCovers : public QObject {
    Q_OBJECT
public:
    // Covers every monitor but the primary one, now and as monitors come and go.
    TScreenCovers();
    ~TScreenCovers() override;
    TScreenCovers(const TScreenCovers&) = delete;
    TScreenCovers& operator=(const TScreenCovers&) = delete;

    // Whether window is the window of one of the covers.
    bool Covers(const QObject* window) const;

private:
    // A cover goes from the screen at once, and is deleted once the event it may be handling
    // (the click that closes the show) is done.
    struct HideAndDeleteLater {
        void operator()(QWidget* cover) const;
    };
    using Cover = std::unique_ptr<QWidget, HideAndDeleteLater>;

    // One cover per monitor other than the primary and apart from it; none for a monitor that went.
    void Update();
    static Cover MakeCover(QScreen* screen);

    std::map<QScreen*, Cover> covers_;
};
