// The X server's shared memory as the CPU path's canvas, shown without a round trip a frame.
#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>

#include "frontends/window/canvas.h"

namespace hosts {

namespace {

bool attachFailed = false;

int NoteAttachError(Display* /*display*/, XErrorEvent* /*error*/) {
    attachFailed = true;
    return 0;
}

// SDL's own window surface waits for the server after every present (XSync): a round trip, and the
// program sleeps until the server has copied the picture. Here nothing waits: each frame is one
// request. Drawing the next frame into the memory the server may still be copying from is safe:
// the memory only ever holds the newest picture, and every put copies what changed in its frame,
// so a server that lags a frame behind shows a few pixels a frame early, never wrong ones once it
// has caught up.
class X11Canvas : public Canvas {
  public:
    X11Canvas(SDL_Window* window, Display* display, Window xwindow, Visual* visual, int depth)
        : window_(window),
          display_(display),
          connection_(XGetXCBConnection(display)),
          xwindow_(xwindow),
          visual_(visual),
          depth_(depth),
          format_(SDL_AllocFormat(SDL_PIXELFORMAT_XRGB8888)) {
        gc_ = XCreateGC(display_, xwindow_, 0, nullptr);
    }

    ~X11Canvas() override {
        Release();
        XFreeGC(display_, gc_);
        SDL_FreeFormat(format_);
    }
    X11Canvas(const X11Canvas&) = delete;
    X11Canvas& operator=(const X11Canvas&) = delete;

    // Makes the image for the window's present size; false where the server cannot take it.
    bool Make() {
        int width = 0, height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        if (width <= 0 || height <= 0 || format_ == nullptr) return false;
        image_ =
            XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                            &shm_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image_ == nullptr) return false;
        // The pixels are written as 32-bit XRGB words in this machine's byte order.
        const bool xrgb =
            image_->bits_per_pixel == 32 && image_->red_mask == 0xFF0000 &&
            image_->green_mask == 0xFF00 && image_->blue_mask == 0xFF &&
            image_->byte_order == (SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst);
        const auto bytes = static_cast<std::size_t>(image_->bytes_per_line) * height;
        shm_.shmid = xrgb ? shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600) : -1;
        if (shm_.shmid < 0) return ReleaseImage();
        shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        // Marked for removal at once: the segment goes when both sides have let go of it, also
        // when the program ends without cleaning up.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (shm_.shmaddr == reinterpret_cast<char*>(-1)) return ReleaseImage();
        image_->data = shm_.shmaddr;
        shm_.readOnly = False;
        // A server on another machine refuses the segment with an X error, which by default would
        // end the program.
        attachFailed = false;
        XSync(display_, False);
        const auto previous = XSetErrorHandler(NoteAttachError);
        const Status attached = XShmAttach(display_, &shm_);
        XSync(display_, False);
        XSetErrorHandler(previous);
        if (attached == 0 || attachFailed) {
            shmdt(shm_.shmaddr);
            return ReleaseImage();
        }
        attached_ = true;
        fresh_ = true;
        return true;
    }

    bool Begin(bool& lost) override {
        lost = false;
        int width = 0, height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        if (image_ != nullptr && (image_->width != width || image_->height != height)) Release();
        if (image_ == nullptr && !Make()) return false;
        lost = fresh_;
        fresh_ = false;
        return true;
    }
    Uint8* Pixels() override { return reinterpret_cast<Uint8*>(image_->data); }
    int Pitch() const override { return image_->bytes_per_line; }
    int Width() const override { return image_->width; }
    int Height() const override { return image_->height; }
    const SDL_PixelFormat* Format() const override { return format_; }

    // Through XCB on Xlib's own connection: XFlush costs several times as much (it also reads
    // from the server every time). Requests Xlib still holds go out first: XCB asks it for them.
    void Show(const std::vector<SDL_Rect>& rects, bool all) override {
        const auto put = [this](const SDL_Rect& r) {
            xcb_shm_put_image(connection_, static_cast<xcb_drawable_t>(xwindow_),
                              static_cast<xcb_gcontext_t>(XGContextFromGC(gc_)),
                              static_cast<std::uint16_t>(image_->width),
                              static_cast<std::uint16_t>(image_->height),
                              static_cast<std::uint16_t>(r.x), static_cast<std::uint16_t>(r.y),
                              static_cast<std::uint16_t>(r.w), static_cast<std::uint16_t>(r.h),
                              static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                              static_cast<std::uint8_t>(depth_), XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                              static_cast<xcb_shm_seg_t>(shm_.shmseg), 0);
        };
        if (all) {
            put({0, 0, image_->width, image_->height});
        } else {
            for (const SDL_Rect& rect : rects) put(rect);
        }
        // XCB's flush reads whatever the server has sent into XCB's own queue, where neither
        // Xlib nor SDL would look for it: input waiting now is taken into Xlib's queue first,
        // where the event pump finds it.
        pollfd input{ConnectionNumber(display_), POLLIN, 0};
        if (::poll(&input, 1, 0) > 0) XEventsQueued(display_, QueuedAfterReading);
        xcb_flush(connection_);
    }

    // A new size is seen by Begin; the memory holds the picture whatever else happened.
    void Invalidate() override {}

  private:
    bool ReleaseImage() {
        if (image_ != nullptr) {
            image_->data = nullptr;  // the shared memory is not XDestroyImage's to free
            XDestroyImage(image_);
            image_ = nullptr;
        }
        return false;
    }

    void Release() {
        if (attached_) {
            XShmDetach(display_, &shm_);
            XSync(display_, False);  // the server is done with the segment before it goes
            shmdt(shm_.shmaddr);
            attached_ = false;
        }
        ReleaseImage();
    }

    SDL_Window* window_;
    Display* display_;
    xcb_connection_t* connection_;
    Window xwindow_;
    Visual* visual_;
    int depth_;
    SDL_PixelFormat* format_;
    GC gc_{};
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool attached_ = false;
    bool fresh_ = false;  // made and not drawn into yet
};

}  // namespace

std::unique_ptr<Canvas> MakeX11Canvas(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    if (XShmQueryExtension(display) == False) return nullptr;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, xwindow, &attributes) == 0) return nullptr;
    auto canvas =
        std::make_unique<X11Canvas>(window, display, xwindow, attributes.visual, attributes.depth);
    if (!canvas->Make()) return nullptr;
    return canvas;
}

}  // namespace hosts
