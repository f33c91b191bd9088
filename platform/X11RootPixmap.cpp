#include "platform/X11RootPixmap.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstring>
#include <memory>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

int gErrorCount = 0;

int CountError(Display*, XErrorEvent* event)
{
    ++gErrorCount;
    qWarning("X error %d (request %d) while setting the desktop background", int(event->error_code),
             int(event->request_code));
    return 0;
}

// Routes X errors to a counter instead of Xlib's default handler, which ends the program.
class ErrorTrap {
public:
    ErrorTrap() : previous_(XSetErrorHandler(CountError)) { gErrorCount = 0; }
    ~ErrorTrap() { XSetErrorHandler(previous_); }
    // Errors since the trap was set, once the server has answered everything sent.
    int Errors(Display* d) const
    {
        XSync(d, False);
        return gErrorCount;
    }

private:
    XErrorHandler previous_;
};

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

DisplayHandle OpenDisplay()
{
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return nullptr;
    return DisplayHandle(XOpenDisplay(name.constData()));
}

Pixmap ReadPixmapProperty(Display* d, Window root, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap result = 0;
    if (XGetWindowProperty(d, root, property, 0, 1, False, XA_PIXMAP, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_PIXMAP && format == 32 && count == 1 && data)
        result = Pixmap(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return result;
}

int MaskShift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The usual 24-bit true colour visual, whose pixels are those of an RGB32 image.
bool IsRgb32Visual(const Visual* visual, int depth)
{
    return (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 &&
           visual->blue_mask == 0x0000FF;
}

constexpr int kHostByteOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? LSBFirst : MSBFirst;

// Copies an RGB32 picture into the pixmap: straight from its memory when the visual is the
// usual 24-bit true colour one, pixel by pixel through the visual's masks otherwise.
void PutPicture(Display* d, Pixmap pixmap, GC gc, Visual* visual, int depth, const QImage& picture)
{
    const int w = picture.width();
    const int h = picture.height();
    if (IsRgb32Visual(visual, depth)) {
        XImage image;
        std::memset(&image, 0, sizeof image);
        image.width = w;
        image.height = h;
        image.format = ZPixmap;
        image.data = const_cast<char*>(reinterpret_cast<const char*>(picture.constBits()));
        image.byte_order = kHostByteOrder;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = image.byte_order;
        image.bitmap_pad = 32;
        image.depth = depth;
        image.bytes_per_line = int(picture.bytesPerLine());
        image.bits_per_pixel = 32;
        image.red_mask = visual->red_mask;
        image.green_mask = visual->green_mask;
        image.blue_mask = visual->blue_mask;
        if (XInitImage(&image)) {
            XPutImage(d, pixmap, gc, &image, 0, 0, 0, 0, unsigned(w), unsigned(h));
            return;
        }
    }
    XImage* image = XCreateImage(d, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
    if (!image)
        return;
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(h)));
    if (!image->data) {
        XDestroyImage(image);
        return;
    }
    const int rs = MaskShift(visual->red_mask), gs = MaskShift(visual->green_mask), bs = MaskShift(visual->blue_mask);
    auto scale = [](int v, unsigned long mask, int shift) {
        const unsigned long max = mask >> shift;
        return (((unsigned long)v * max + 127) / 255) << shift;
    };
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x)
            XPutPixel(image, x, y,
                      scale(qRed(row[x]), visual->red_mask, rs) | scale(qGreen(row[x]), visual->green_mask, gs) |
                          scale(qBlue(row[x]), visual->blue_mask, bs));
    }
    XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XDestroyImage(image);  // frees the data too
}

// The picture of the whole screen. When the server runs on this machine and has the MIT-SHM
// extension, the picture lies in shared memory and the server copies it from there instead of
// receiving it through the connection.
class ScreenBuffer {
public:
    ScreenBuffer(Display* d, Visual* visual, int depth, const QSize& size, bool sharedMemory)
        : d_(d), visual_(visual), depth_(depth)
    {
        if (!sharedMemory || !AttachShared(size))
            image_ = QImage(size, QImage::Format_RGB32);
    }
    // The server lets go of the segment when it comes to the detach, after every request sent
    // before it; it has a mapping of its own, so this side's can go at once.
    ~ScreenBuffer()
    {
        if (!shared_)
            return;
        XShmDetach(d_, &segment_);
        shared_->data = nullptr;
        XDestroyImage(shared_);
        shmdt(segment_.shmaddr);
    }
    ScreenBuffer(const ScreenBuffer&) = delete;
    ScreenBuffer& operator=(const ScreenBuffer&) = delete;

    QImage& Image() { return image_; }
    bool Shared() const { return shared_ != nullptr; }

    void PutTo(Pixmap pixmap, GC gc)
    {
        if (shared_) {
            XShmPutImage(d_, pixmap, gc, shared_, 0, 0, 0, 0, unsigned(image_.width()), unsigned(image_.height()),
                         False);
        } else {
            PutPicture(d_, pixmap, gc, visual_, depth_, image_);
        }
    }

private:
    bool AttachShared(const QSize& size)
    {
        if (!IsRgb32Visual(visual_, depth_) || !XShmQueryExtension(d_))
            return false;
        XImage* image = XShmCreateImage(d_, visual_, unsigned(depth_), ZPixmap, nullptr, &segment_,
                                        unsigned(size.width()), unsigned(size.height()));
        if (!image)
            return false;
        if (image->bits_per_pixel != 32 || image->byte_order != kHostByteOrder) {
            XDestroyImage(image);
            return false;
        }
        const size_t bytes = size_t(image->bytes_per_line) * size_t(size.height());
        segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment_.shmid < 0) {
            XDestroyImage(image);
            return false;
        }
        segment_.shmaddr = image->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        segment_.readOnly = True;
        const int errorsBefore = gErrorCount;
        const bool attached = segment_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(d_, &segment_);
        XSync(d_, False);
        shmctl(segment_.shmid, IPC_RMID, nullptr);       // gone once both sides let go
        if (!attached || gErrorCount != errorsBefore) {  // a server elsewhere, or not allowed
            if (attached)
                XShmDetach(d_, &segment_);
            if (segment_.shmaddr != reinterpret_cast<char*>(-1))
                shmdt(segment_.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            gErrorCount = errorsBefore;
            return false;
        }
        shared_ = image;
        image_ = QImage(reinterpret_cast<uchar*>(segment_.shmaddr), size.width(), size.height(), image->bytes_per_line,
                        QImage::Format_RGB32);
        return true;
    }

    Display* d_;
    Visual* visual_;
    int depth_;
    XShmSegmentInfo segment_{};
    XImage* shared_ = nullptr;
    QImage image_;
};

}  // namespace

std::optional<QSize> X11RootWindowSize()
{
    // A bare XCB connection: the size is in the server's first answer, which is all it waits
    // for (Xlib's XOpenDisplay asks the server several more questions first).
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return std::nullopt;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(name.constData(), &screen);
    std::optional<QSize> size;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
        if (it.rem > 0)
            size = QSize(it.data->width_in_pixels, it.data->height_in_pixels);
    }
    xcb_disconnect(connection);  // a failed connection too
    return size;
}

bool X11SetRootBackground(const std::function<void(QImage& screen)>& render, bool sharedMemory)
{
    const ErrorTrap trap;  // outlives the connection: closing it may still report errors
    DisplayHandle display = OpenDisplay();
    if (!display)
        return false;
    Display* d = display.get();
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const int depth = DefaultDepth(d, screen);
    const QSize size(DisplayWidth(d, screen), DisplayHeight(d, screen));

    // Every question for the server comes first; after them requests only go one way, so that
    // the server works on the picture while this side goes on, until the one wait at the end.
    char* names[] = {const_cast<char*>("_XROOTPMAP_ID"), const_cast<char*>("ESETROOT_PMAP_ID")};
    Atom atoms[2] = {0, 0};
    XInternAtoms(d, names, 2, False, atoms);
    const Atom rootId = atoms[0];
    const Atom esetrootId = atoms[1];
    const Pixmap oldRoot = ReadPixmapProperty(d, root, rootId);
    const Pixmap oldEsetroot = ReadPixmapProperty(d, root, esetrootId);

    const Pixmap pixmap = XCreatePixmap(d, root, unsigned(size.width()), unsigned(size.height()), unsigned(depth));
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    {
        ScreenBuffer buffer(d, DefaultVisual(d, screen), depth, size, sharedMemory);
        if (buffer.Image().isNull())
            return false;
        if (buffer.Shared()) {
            // A first copy of the still blank buffer: the server maps the shared memory and lays
            // out the pixmap's memory while the picture is being drawn, and the real copy finds
            // both ready.
            buffer.PutTo(pixmap, gc);
            XFlush(d);
        }
        render(buffer.Image());
        buffer.PutTo(pixmap, gc);
    }
    XFreeGC(d, gc);

    const unsigned long value = pixmap;
    XChangeProperty(d, root, rootId, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    XChangeProperty(d, root, esetrootId, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value),
                    1);
    XSetWindowBackgroundPixmap(d, root, pixmap);
    XClearWindow(d, root);
    // Both names on one pixmap: it was made on a retained connection of its own, which can go.
    if (oldRoot && oldRoot == oldEsetroot && oldRoot != pixmap)
        XKillClient(d, oldRoot);
    XSetCloseDownMode(d, RetainPermanent);
    return trap.Errors(d) == 0;
}

}  // namespace platform
