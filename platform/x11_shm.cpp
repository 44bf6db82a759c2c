// x11_shm.cpp - an XShm image over the SDL window's X window, with a GC of
// its own on SDL's connection.
#include "x11_shm.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && MARVIDO_X11_SHM
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

namespace {

#if defined(SDL_VIDEO_DRIVER_X11) && MARVIDO_X11_SHM

// Keeps one shared image in a single static state that the functions below build, use and tear
// down. Opening fills the state step by step, and closing releases just what is set, so a failure
// halfway can call it too. In between, the caller draws into the surface, puts rectangles, which
// sets pending, and syncs, which clears it, before drawing over them again.
struct ShmState {
    Display* display;
    Window window;
    GC gc;
    XImage* image;
    XShmSegmentInfo segment;
    bool attached;
    bool pending;  // put without a wait since
};
ShmState shm = {};

bool attachFailed = false;

// Stands in for Xlib's default handler, which would end the program; Xlib ignores the returned
// value.
int onAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

#endif

}  // namespace

#if defined(SDL_VIDEO_DRIVER_X11) && MARVIDO_X11_SHM

bool x11ShmOpen(SDL_Window* window, int width, int height) {
    // Lets a caller open again at a new size, and leaves the state zeroed for the early returns
    // below.
    x11ShmClose();
    SDL_SysWMinfo info;
    // SDL reads this version before filling info and refuses the call without it.
    SDL_VERSION(&info.version);
    if (width <= 0 || height <= 0 || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    if (!XShmQueryExtension(display)) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return false;
    const Visual* v = attributes.visual;
    if (attributes.depth != 24 || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF)
        return false;
    shm.display = display;
    shm.window = info.info.x11.window;
    shm.image = XShmCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr, &shm.segment,
                                unsigned(width), unsigned(height));
    // Depth 24 does not settle the storage: a server may pack such pixels in 3 bytes. The stride
    // must be whole pixels because x11ShmSurface divides it by 4.
    if (!shm.image || shm.image->bits_per_pixel != 32 || shm.image->byte_order != LSBFirst ||
        shm.image->bytes_per_line % 4) {
        x11ShmClose();
        return false;
    }
    shm.segment.shmid = shmget(IPC_PRIVATE, size_t(shm.image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    if (shm.segment.shmid < 0) {
        x11ShmClose();
        return false;
    }
    void* memory = shmat(shm.segment.shmid, nullptr, 0);
    // Removed now, the segment goes when both sides have let go of it, even
    // if the program is killed.
    shmctl(shm.segment.shmid, IPC_RMID, nullptr);
    // shmat reports failure as -1, not null; shmaddr is still null here, so x11ShmClose skips
    // shmdt.
    if (memory == (void*)-1) {
        x11ShmClose();
        return false;
    }
    shm.segment.shmaddr = shm.image->data = static_cast<char*>(memory);
    shm.segment.readOnly = False;
    // A server that cannot see our memory (on another machine) refuses the
    // attachment with an error, which comes after a round trip.
    XSync(display, False);
    attachFailed = false;
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(onAttachError);
    bool attached = XShmAttach(display, &shm.segment);
    // The error arrives asynchronously, so this round trip must end before the former handler
    // returns.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!attached || attachFailed) {
        x11ShmClose();
        return false;
    }
    shm.attached = true;
    XGCValues values = {};
    values.graphics_exposures = False;
    shm.gc = XCreateGC(display, shm.window, GCGraphicsExposures, &values);
    return true;
}

void x11ShmClose() {
    if (shm.pending) x11ShmSync();
    if (shm.attached) {
        XShmDetach(shm.display, &shm.segment);
        // The server has let go of the segment before it is unmapped here.
        XSync(shm.display, False);
    }
    if (shm.gc) XFreeGC(shm.display, shm.gc);
    if (shm.segment.shmaddr) shmdt(shm.segment.shmaddr);
    if (shm.image) {
        // The pixels are the segment's, not Xlib's to free.
        shm.image->data = nullptr;
        XDestroyImage(shm.image);
    }
    shm = {};
}

bool x11ShmIsOpen() { return shm.attached; }

Surface x11ShmSurface() {
    if (!shm.attached) return {nullptr, 0, 0, 0};
    return {reinterpret_cast<uint32_t*>(shm.image->data), shm.image->width, shm.image->height,
            shm.image->bytes_per_line / 4};
}

void x11ShmPut(const RECT& r) {
    if (!shm.attached || r.left >= r.right || r.top >= r.bottom) return;
    // Right and bottom are exclusive: left 10 and right 30 put 20 columns. The last False asks for
    // no completion event, so x11ShmSync uses a round trip instead.
    XShmPutImage(shm.display, shm.window, shm.gc, shm.image, r.left, r.top, r.left, r.top, unsigned(r.right - r.left),
                 unsigned(r.bottom - r.top), False);
    shm.pending = true;
}

void x11ShmFlush() {
    // Leaves pending set, since sent does not mean copied.
    if (shm.pending) XFlush(shm.display);
}

void x11ShmSync() {
    if (!shm.display || !shm.pending) return;
    XSync(shm.display, False);
    shm.pending = false;
}

#else

bool x11ShmOpen(SDL_Window*, int, int) { return false; }
void x11ShmClose() {}
bool x11ShmIsOpen() { return false; }
Surface x11ShmSurface() { return {nullptr, 0, 0, 0}; }
void x11ShmPut(const RECT&) {}
void x11ShmFlush() {}
void x11ShmSync() {}

#endif
