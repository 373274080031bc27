// The X server's shared memory as the CPU path's canvas, shown without a round trip a frame.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "hosts/window_canvas.h"

namespace hosts {

namespace {

bool attachFailed = false;

int NoteAttachError(Display* /*display*/, XErrorEvent* /*error*/) {
    attachFailed = true;
    return 0;
}

// SDL's own window surface waits for the server after every present (XSync): a round trip, and the
// program sleeps until the server has copied the picture. Here the server says when it is done
// with an image (a completion event), and the wait for that comes just before the next frame is
// drawn into the same memory, when the event has long arrived: one request a frame, no waiting.
class X11Canvas : public Canvas {
  public:
    X11Canvas(SDL_Window* window, Display* display, Window xwindow, Visual* visual, int depth)
        : window_(window),
          display_(display),
          xwindow_(xwindow),
          visual_(visual),
          depth_(depth),
          completion_(XShmGetEventBase(display) + ShmCompletion),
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
        if (image_ == nullptr && !Make()) return false;
        lost = fresh_;
        fresh_ = false;
        AwaitServer();
        return true;
    }
    Uint8* Pixels() override { return reinterpret_cast<Uint8*>(image_->data); }
    int Pitch() const override { return image_->bytes_per_line; }
    int Width() const override { return image_->width; }
    int Height() const override { return image_->height; }
    const SDL_PixelFormat* Format() const override { return format_; }

    void Show(const std::vector<SDL_Rect>& rects, bool all) override {
        const auto put = [this](const SDL_Rect& r) {
            sentSerial_ = NextRequest(display_);
            XShmPutImage(display_, xwindow_, gc_, image_, r.x, r.y, r.x, r.y,
                         static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), True);
            pending_ = true;
        };
        if (all) {
            put({0, 0, image_->width, image_->height});
        } else {
            for (const SDL_Rect& rect : rects) put(rect);
        }
        XFlush(display_);
    }

    void Invalidate() override { Release(); }

    void Settle() override {
        XEvent event;
        // Xlib reads whatever has come whenever it writes, so the completion is often in its queue
        // already: it leaves without another read. Otherwise one read that does not wait.
        while (QLength(display_) > 0 && XCheckTypedEvent(display_, completion_, &event) == True) {
        }
        if (pending_ && LastKnownRequestProcessed(display_) < sentSerial_) {
            XCheckTypedEvent(display_, completion_, &event);
        }
        if (pending_ && LastKnownRequestProcessed(display_) >= sentSerial_) pending_ = false;
    }

  private:
    // The server reads the image while it carries out the last put; the image is not written
    // before the put's completion event has come. It has nearly always come by the next frame:
    // reading it costs one non-blocking read, and only otherwise is there a wait.
    void AwaitServer() {
        if (!pending_) return;
        while (LastKnownRequestProcessed(display_) < sentSerial_) {
            XEvent event;
            if (XCheckTypedEvent(display_, completion_, &event) == False) {
                XSync(display_, False);
                break;
            }
        }
        pending_ = false;
    }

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
            pending_ = false;
        }
        ReleaseImage();
    }

    SDL_Window* window_;
    Display* display_;
    Window xwindow_;
    Visual* visual_;
    int depth_;
    int completion_;
    SDL_PixelFormat* format_;
    GC gc_{};
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool attached_ = false;
    bool fresh_ = false;  // made and not drawn into yet
    bool pending_ = false;
    unsigned long sentSerial_ = 0;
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
