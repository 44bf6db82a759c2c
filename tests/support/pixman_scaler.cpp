// pixman_scaler.cpp - the display point (X, Y) samples the logical point
// ((X - left) * w / W, (Y - top) * h / H), in pixman's 16.16 fixed point.
#include "tests/support/pixman_scaler.h"

#include <pixman.h>

bool pixmanSetup(PixmanScaler* p, const Scaler& layout, const Surface& logical, const Surface& display) {
    // Releases whatever the struct holds, so it must be zeroed before its first setup; later
    // setups may reuse it.
    pixmanRelease(p);
    p->source =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, logical.width, logical.height, logical.pixels, logical.stride * 4);
    p->target =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, display.width, display.height, display.pixels, display.stride * 4);
    if (!p->source || !p->target) {
        pixmanRelease(p);
        return false;
    }
    const RECT& r = layout.picture;
    // The transform runs from display to logical points. With 800 logical pixels across a
    // 1600-pixel picture whose left is 100, kx is 0.5 and the offset -50, so display x 300 samples
    // logical x 100.
    double kx = double(layout.logicalWidth) / double(r.right - r.left);
    double ky = double(layout.logicalHeight) / double(r.bottom - r.top);
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(kx);
    t.matrix[0][2] = pixman_double_to_fixed(-r.left * kx);
    t.matrix[1][1] = pixman_double_to_fixed(ky);
    t.matrix[1][2] = pixman_double_to_fixed(-r.top * ky);
    pixman_image_set_transform(p->source, &t);
    pixman_image_set_filter(p->source, layout.nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(p->source, PIXMAN_REPEAT_PAD);
    return true;
}

void pixmanRelease(PixmanScaler* p) {
    if (p->source) pixman_image_unref(p->source);
    if (p->target) pixman_image_unref(p->target);
    *p = PixmanScaler{};
}

void pixmanRender(PixmanScaler* p, const RECT& r) {
    // Source and target share the same origin because the transform starts from whole-display
    // coordinates; a part drawn alone therefore samples the same points as in a full render.
    pixman_image_composite32(PIXMAN_OP_SRC, p->source, nullptr, p->target, r.left, r.top, 0, 0, r.left, r.top,
                             r.right - r.left, r.bottom - r.top);
}
