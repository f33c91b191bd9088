#include "platform/desktop/X11RootPixmap.h"

#include "platform/system/CloseDescriptor.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The display DISPLAY names, or nothing.
Connection Connect(int* screenNumber)
{
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return nullptr;
    Connection c(xcb_connect(name.constData(), screenNumber));  // a failed one must be freed too
    return xcb_connection_has_error(c.get()) ? nullptr : std::move(c);
}

xcb_screen_t* ScreenOf(xcb_connection_t* c, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem > 0; ++i) xcb_screen_next(&it);
    return it.rem > 0 ? it.data : nullptr;
}

// A connection to the display DISPLAY names and its screen; no screen when there is none.
struct ScreenConnection {
    Connection connection;
    const xcb_screen_t* screen = nullptr;
};

ScreenConnection ConnectToScreen()
{
    int number = 0;
    ScreenConnection on{Connect(&number)};
    if (on.connection)
        on.screen = ScreenOf(on.connection.get(), number);
    return on;
}

// Shared memory only works with a server on this machine, which a Unix socket reaches.
bool OnThisMachine(xcb_connection_t* c)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.ss_family == AF_UNIX;
}

// How the server stores the root window's pixels.
struct PixelFormat {
    uint8_t depth = 0;
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    bool lsbFirst = true;
    uint32_t red = 0, green = 0, blue = 0;

    // Pixels as an RGB32 QImage holds them on this machine: 0x00RRGGBB in 32 bits, host order.
    bool IsRgb32() const
    {
        return (depth == 24 || depth == 32) && bitsPerPixel == 32 && red == 0xFF0000 && green == 0x00FF00 &&
               blue == 0x0000FF && lsbFirst == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    }
    int BytesPerLine(int width) const
    {
        const int bits = width * bitsPerPixel;
        return (bits + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
    }
    // The server's pixel value of a colour.
    uint32_t Pixel(QRgb rgb) const;
};

// The root window's pixel format when its visual is a true colour one of 8 bits per pixel or more.
std::optional<PixelFormat> FormatOf(xcb_connection_t* c, const xcb_screen_t* screen)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    PixelFormat f;
    f.depth = screen->root_depth;
    f.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == f.depth) {
            f.bitsPerPixel = it.data->bits_per_pixel;
            f.scanlinePad = it.data->scanline_pad;
        }
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
        if (d.data->depth != f.depth)
            continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual &&
                (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR)) {
                f.red = v.data->red_mask;
                f.green = v.data->green_mask;
                f.blue = v.data->blue_mask;
            }
    }
    const bool known = f.bitsPerPixel == 8 || f.bitsPerPixel == 16 || f.bitsPerPixel == 24 || f.bitsPerPixel == 32;
    if (!known || f.scanlinePad < 8 || !f.red || !f.green || !f.blue)
        return std::nullopt;
    return f;
}

// An 8-bit channel value placed under a visual's mask.
uint32_t Channel(int value, uint32_t mask)
{
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const uint32_t max = mask >> shift;
    return ((uint32_t(value) * max + 127) / 255) << shift;
}

uint32_t PixelFormat::Pixel(QRgb rgb) const
{
    return Channel(qRed(rgb), red) | Channel(qGreen(rgb), green) | Channel(qBlue(rgb), blue);
}

// One row of an RGB32 picture in the server's pixel format.
void PackRow(const QRgb* row, int width, const PixelFormat& f, uchar* out)
{
    const int bytes = f.bitsPerPixel / 8;
    for (int x = 0; x < width; ++x, out += bytes) {
        const uint32_t v = f.Pixel(row[x]);
        for (int k = 0; k < bytes; ++k) out[k] = uchar(v >> (8 * (f.lsbFirst ? k : bytes - 1 - k)));
    }
}

// Sends a picture through the connection, to at in the pixmap, in pieces of whole rows that each
// fit one request.
void PutThroughConnection(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, const QImage& picture,
                          const QPoint& at, const PixelFormat& f)
{
    const int w = picture.width();
    const int h = picture.height();
    const bool asIs = f.IsRgb32();
    const int stride = asIs ? int(picture.bytesPerLine()) : f.BytesPerLine(w);
    constexpr size_t kRequestHeader = 24;
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4;
    const int rowsPerRequest = std::max(1, int((maxBytes - kRequestHeader) / size_t(std::max(stride, 1))));
    std::vector<uchar> packed(asIs ? 0 : size_t(stride) * size_t(std::min(rowsPerRequest, h)), 0);
    for (int y = 0; y < h; y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, h - y);
        const uchar* data = picture.constScanLine(y);
        if (!asIs) {
            for (int r = 0; r < rows; ++r)
                PackRow(reinterpret_cast<const QRgb*>(picture.constScanLine(y + r)), w, f,
                        packed.data() + size_t(r) * size_t(stride));
            data = packed.data();
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(w), uint16_t(rows), int16_t(at.x()),
                      int16_t(at.y() + y), 0, f.depth, uint32_t(size_t(stride) * size_t(rows)), data);
    }
}

// The memory file of the last picture sent, kept a few seconds for the next one that fits in
// it: its pages are there already, so a change does not fault in and clear the memory anew.
// One picture at a time uses it (see X11SetRootBackground).
struct KeptFile {
    int fd = -1;
    void* mapping = nullptr;
    size_t bytes = 0;

    // Ready for a picture of the given size: false when no memory file can be made. A new file's
    // pages are all put in at once, which costs much less than taking them one fault at a time.
    bool Ready(size_t size)
    {
        if (fd >= 0 && bytes >= size)
            return true;
        Drop();
        const int made = memfd_create("kv-desktop-picture", MFD_CLOEXEC);
        if (made < 0)
            return false;
        void* m = ftruncate(made, off_t(size)) == 0
                      ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, made, 0)
                      : MAP_FAILED;
        if (m == MAP_FAILED) {
            CloseDescriptor(made);
            return false;
        }
        fd = made;
        mapping = m;
        bytes = size;
        return true;
    }
    void Drop()
    {
        if (mapping)
            munmap(mapping, bytes);
        if (fd >= 0)
            CloseDescriptor(fd);
        fd = -1;
        mapping = nullptr;
        bytes = 0;
    }
};

KeptFile& TheKeptFile()
{
    static KeptFile file;
    return file;
}

// One background at a time: the kept memory file is drawn into again only after the server has
// copied it, which the wait for the server at the end of each background makes sure of.
std::mutex& OneBackgroundAtATime()
{
    static std::mutex mutex;
    return mutex;
}

// How long the memory file is kept after a picture: long enough for changes in quick
// succession, and a program that changes the wallpaper every few minutes does not hold the
// screen's memory in between.
constexpr int kKeepFileMs = 5000;

// Lets the kept file go when no picture has come for a while (in a program with an event loop;
// one without it ends soon anyway).
void DropKeptFileLater()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [] {
            static QPointer<QTimer> timer;  // goes with the application
            if (!timer) {
                timer = new QTimer(QCoreApplication::instance());
                timer->setSingleShot(true);
                QObject::connect(timer, &QTimer::timeout, [] {
                    const std::lock_guard<std::mutex> lock(OneBackgroundAtATime());
                    TheKeptFile().Drop();
                });
            }
            timer->start(kKeepFileMs);
        },
        Qt::QueuedConnection);
}

// What the server's MIT-SHM extension can take.
enum class SharedMemory { None, Segments, Files };

// The picture of (a part of) the screen (RGB32). When the server runs on this machine and has the
// MIT-SHM extension, the picture lies in memory shared with it and the server copies it from
// there instead of receiving it through the connection: a memory file handed over to the server
// where it can take one (its mapping faults pages in many at a time; the file is kept for
// pictures that follow within seconds), a System V segment where not. The image's pixels are
// not cleared: the caller draws every one.
class ScreenBuffer {
public:
    ScreenBuffer(xcb_connection_t* c, const QSize& size, const PixelFormat& format, SharedMemory shared)
        : c_(c), format_(format)
    {
        if (shared == SharedMemory::None || !format.IsRgb32() || !OnThisMachine(c) || !AttachShared(size, shared))
            image_ = QImage(size, QImage::Format_RGB32);
    }
    // The server lets go of the memory when it comes to the detach, after every request sent
    // before it; it has a mapping of its own, so this side's can go at once.
    ~ScreenBuffer()
    {
        if (!segment_)
            return;
        xcb_shm_detach(c_, segment_);
        image_ = QImage();
        if (!fileMapping_)
            shmdt(segmentMapping_);
    }
    ScreenBuffer(const ScreenBuffer&) = delete;
    ScreenBuffer& operator=(const ScreenBuffer&) = delete;

    QImage& Image() { return image_; }
    bool Shared() const { return segment_ != 0; }

    // Sends the image to at in the pixmap.
    void PutTo(xcb_pixmap_t pixmap, xcb_gcontext_t gc, const QPoint& at)
    {
        if (!segment_) {
            PutThroughConnection(c_, pixmap, gc, image_, at, format_);
            return;
        }
        const auto w = uint16_t(image_.width()), h = uint16_t(image_.height());
        xcb_shm_put_image(c_, pixmap, gc, w, h, 0, 0, w, h, int16_t(at.x()), int16_t(at.y()), format_.depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
    }

private:
    bool AttachShared(const QSize& size, SharedMemory shared)
    {
        bytes_ = size_t(size.width()) * 4 * size_t(size.height());
        if (!(shared == SharedMemory::Files && AttachFile()) && !AttachSegment())
            return false;
        auto* bits = static_cast<uchar*>(fileMapping_ ? fileMapping_ : segmentMapping_);
        image_ = QImage(bits, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32);
        return true;
    }

    // Sends the attach and waits for its answer: false (and the error dropped) when refused.
    bool Attached(xcb_void_cookie_t cookie)
    {
        if (Reply<xcb_generic_error_t> error{xcb_request_check(c_, cookie)})
            return false;
        return true;
    }

    bool AttachFile()
    {
        KeptFile& kept = TheKeptFile();
        if (!kept.Ready(bytes_))
            return false;
        // The connection hands the descriptor over and closes it here: it gets a copy.
        const int fd = fcntl(kept.fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const xcb_shm_seg_t segment = xcb_generate_id(c_);
        if (!Attached(xcb_shm_attach_fd_checked(c_, segment, fd, 1)))
            return false;
        segment_ = segment;
        fileMapping_ = kept.mapping;
        return true;
    }

    bool AttachSegment()
    {
        const int id = shmget(IPC_PRIVATE, bytes_, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* mapping = shmat(id, nullptr, 0);
        const xcb_shm_seg_t segment = xcb_generate_id(c_);
        const bool attached =
            mapping != reinterpret_cast<void*>(-1) && Attached(xcb_shm_attach_checked(c_, segment, uint32_t(id), 1));
        shmctl(id, IPC_RMID, nullptr);  // gone once both sides let go
        if (!attached) {
            if (mapping != reinterpret_cast<void*>(-1))
                shmdt(mapping);
            return false;
        }
        segment_ = segment;
        segmentMapping_ = mapping;
        return true;
    }

    xcb_connection_t* c_;
    PixelFormat format_;
    xcb_shm_seg_t segment_ = 0;
    size_t bytes_ = 0;
    void* fileMapping_ = nullptr;
    void* segmentMapping_ = nullptr;
    QImage image_;
};

// What of whole lies outside area (which lies within it): the bands above and below it and the
// pieces to its left and right.
std::vector<xcb_rectangle_t> Around(const QRect& whole, const QRect& area)
{
    if (area.isEmpty())
        return {{0, 0, uint16_t(whole.width()), uint16_t(whole.height())}};
    const QRect pieces[] = {
        QRect(0, 0, whole.width(), area.top()),
        QRect(0, area.bottom() + 1, whole.width(), whole.height() - area.bottom() - 1),
        QRect(0, area.top(), area.left(), area.height()),
        QRect(area.right() + 1, area.top(), whole.width() - area.right() - 1, area.height()),
    };
    std::vector<xcb_rectangle_t> around;
    for (const QRect& r : pieces)
        if (!r.isEmpty())
            around.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    return around;
}

xcb_atom_t AtomOf(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

xcb_pixmap_t PixmapOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4)
        return XCB_NONE;
    return *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
}

// Waits until the server has carried out every request sent and counts the errors it reported.
int Errors(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    int errors = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if (event->response_type == 0) {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
            qWarning("X error %d (request %d) while setting the desktop background", int(error->error_code),
                     int(error->major_code));
            ++errors;
        }
        std::free(event);
    }
    return errors + (xcb_connection_has_error(c) ? 1 : 0);
}

}  // namespace

bool X11SetRootBackground(const std::function<void(QImage& screen)>& render, PictureTransfer transfer)
{
    const QRect everything(0, 0, 0xFFFF, 0xFFFF);  // X sizes are 16 bits
    return X11SetRootBackground(RootPicture{0, everything, [&](QImage& screen, const QPoint&) { render(screen); }},
                                transfer);
}

uint32_t X11RootPicture()
{
    const ScreenConnection on = ConnectToScreen();
    xcb_connection_t* c = on.connection.get();
    const xcb_screen_t* screen = on.screen;
    if (!screen)
        return 0;
    const xcb_atom_t rootId = AtomOf(c, xcb_intern_atom(c, 1, 13, "_XROOTPMAP_ID"));
    return rootId == XCB_ATOM_NONE ? 0
                                   : PixmapOf(c, xcb_get_property(c, 0, screen->root, rootId, XCB_ATOM_PIXMAP, 0, 1));
}

bool X11SetRootBackground(const RootPicture& picture, PictureTransfer transfer)
{
    const std::lock_guard<std::mutex> lock(OneBackgroundAtATime());
    const ScreenConnection on = ConnectToScreen();
    xcb_connection_t* c = on.connection.get();
    const xcb_screen_t* screen = on.screen;
    if (!screen)
        return false;
    const std::optional<PixelFormat> format = FormatOf(c, screen);
    if (!format) {
        qWarning("The desktop background needs a true colour screen");
        return false;
    }
    const xcb_window_t root = screen->root;
    const QSize size(screen->width_in_pixels, screen->height_in_pixels);

    // Every question for the server comes first, the questions of a round together; after them
    // requests only go one way, so that the server works on the picture while this side goes on,
    // until the one wait at the end.
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    xcb_prefetch_maximum_request_length(c);
    const xcb_intern_atom_cookie_t rootIdCookie = xcb_intern_atom(c, 0, 13, "_XROOTPMAP_ID");
    const xcb_intern_atom_cookie_t esetrootIdCookie = xcb_intern_atom(c, 0, 16, "ESETROOT_PMAP_ID");
    const xcb_atom_t rootId = AtomOf(c, rootIdCookie);
    const xcb_atom_t esetrootId = AtomOf(c, esetrootIdCookie);
    if (rootId == XCB_ATOM_NONE || esetrootId == XCB_ATOM_NONE)
        return false;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    const bool askShm = transfer != PictureTransfer::Connection && shm && shm->present;
    const auto versionCookie = askShm ? xcb_shm_query_version(c) : xcb_shm_query_version_cookie_t{};
    const auto oldRootCookie = xcb_get_property(c, 0, root, rootId, XCB_ATOM_PIXMAP, 0, 1);
    const auto oldEsetrootCookie = xcb_get_property(c, 0, root, esetrootId, XCB_ATOM_PIXMAP, 0, 1);
    const xcb_pixmap_t oldRoot = PixmapOf(c, oldRootCookie);
    const xcb_pixmap_t oldEsetroot = PixmapOf(c, oldEsetrootCookie);
    SharedMemory shared = SharedMemory::None;
    if (askShm) {
        if (const Reply<xcb_shm_query_version_reply_t> version{xcb_shm_query_version_reply(c, versionCookie, nullptr)})
            shared = transfer == PictureTransfer::Best && (version->major_version > 1 || version->minor_version >= 2)
                         ? SharedMemory::Files
                         : SharedMemory::Segments;
    }

    // The memory is shared before the server has work to do, which the answer would wait for.
    const QRect whole(QPoint(0, 0), size);
    const QRect area = picture.area.intersected(whole);
    std::optional<ScreenBuffer> buffer;
    if (!area.isEmpty()) {
        DropKeptFileLater();
        buffer.emplace(c, area.size(), *format, shared);
        if (buffer->Image().isNull())
            return false;
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, format->depth, pixmap, root, uint16_t(size.width()), uint16_t(size.height()));
    const uint32_t background = format->Pixel(picture.background);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &background);
    if (area != whole) {  // the server fills while the picture is drawn here
        const std::vector<xcb_rectangle_t> around = Around(whole, area);
        xcb_poly_fill_rectangle(c, pixmap, gc, uint32_t(around.size()), around.data());
        xcb_flush(c);
    }
    if (buffer) {
        picture.render(buffer->Image(), area.topLeft());
        buffer->PutTo(pixmap, gc, area.topLeft());
        buffer.reset();
    }
    xcb_free_gc(c, gc);

    const uint32_t value = pixmap;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, rootId, XCB_ATOM_PIXMAP, 32, 1, &value);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, esetrootId, XCB_ATOM_PIXMAP, 32, 1, &value);
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &value);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    // Both names on one pixmap: it was made on a retained connection of its own, which can go.
    if (oldRoot != XCB_NONE && oldRoot == oldEsetroot && oldRoot != pixmap)
        xcb_kill_client(c, oldRoot);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    return Errors(c) == 0;
}

}  // namespace platform
