/*
 * Copies an X display's root window into an RgbImage, converting pixels by the image's own channel
 * masks so that screens of different depths give comparable 8-bit values.
 */
#include "tests/support/x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

RgbImage grabScreen(const char* displayName) {
    RgbImage image;
    Display* display = XOpenDisplay(displayName);
    if (!display) return image;
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* x =
        XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    // Without an XImage the result stays empty, as when the display does not open.
    if (x) {
        image = makeImage(attributes.width, attributes.height, 0);
        for (int y = 0; y < attributes.height; ++y)
            for (int px = 0; px < attributes.width; ++px) {
                unsigned long p = XGetPixel(x, px, y);
                // Scale each channel by its mask to 8 bits.
                auto channel = [p](unsigned long mask) {
                    if (!mask) return 0u;
                    unsigned long v = p & mask;
                    // Shifts mask and value down together until the mask is the channel's maximum:
                    // with mask 0xF800 and 16 in that field, 16 * 255 / 31 gives 131.
                    while (!(mask & 1)) {
                        mask >>= 1;
                        v >>= 1;
                    }
                    return unsigned(v * 255 / mask);
                };
                image.at(px, y) = channel(x->red_mask) << 16 | channel(x->green_mask) << 8 | channel(x->blue_mask);
            }
        XDestroyImage(x);
    }
    XCloseDisplay(display);
    return image;
}
