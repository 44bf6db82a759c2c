// scaler.cpp - the logical screen scaled onto the display with pixman:
// bilinear or nearest neighbour, edges padded, one transform for the whole
// display so that any part of it can be computed on its own.
#include "scaler.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

void dropImages(Scaler* s) {
    if (s->source) pixman_image_unref(s->source);
    if (s->target) pixman_image_unref(s->target);
    s->source = s->target = nullptr;
    s->sourcePixels = s->targetPixels = nullptr;
}

// The display pixels that read logical columns (or rows) [first, end):
// bilinear filtering reads the two logical pixels around a display pixel's
// centre, nearest the one under it. One pixel more on each side covers the
// rounding of pixman's 16.16 fixed-point coordinates.
void fillReach(int* begin, int* end, int logical, int offset, int shown, bool copy, bool nearest) {
    double k = double(shown) / logical;
    for (int c = 0; c <= logical; ++c) {
        int b, e;
        if (copy) {
            b = e = offset + c;
        } else {
            double spread = nearest ? 0 : 0.5;
            b = int(std::ceil((c - spread) * k + offset - 0.5)) - 1;
            e = int(std::ceil((c + spread) * k + offset - 0.5)) + 1;
        }
        begin[c] = std::clamp(b, offset, offset + shown);
        end[c] = std::clamp(e, offset, offset + shown);
    }
}

bool bindImages(Scaler* s, const Surface& logical, const Surface& display) {
    if (s->source && s->sourcePixels == logical.pixels && s->targetPixels == display.pixels) return true;
    dropImages(s);
    s->source =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, logical.width, logical.height, logical.pixels, logical.stride * 4);
    s->target =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, display.width, display.height, display.pixels, display.stride * 4);
    if (!s->source || !s->target) {
        dropImages(s);
        return false;
    }
    // Display point (X, Y) samples logical point ((X - left) * w / W, ...).
    const RECT& p = s->picture;
    double kx = double(s->logicalWidth) / double(p.right - p.left);
    double ky = double(s->logicalHeight) / double(p.bottom - p.top);
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(kx);
    t.matrix[0][2] = pixman_double_to_fixed(-p.left * kx);
    t.matrix[1][1] = pixman_double_to_fixed(ky);
    t.matrix[1][2] = pixman_double_to_fixed(-p.top * ky);
    pixman_image_set_transform(s->source, &t);
    pixman_image_set_filter(s->source, s->nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(s->source, PIXMAN_REPEAT_PAD);
    s->sourcePixels = logical.pixels;
    s->targetPixels = display.pixels;
    return true;
}

}  // namespace

bool scalerSetup(Scaler* s, int logicalWidth, int logicalHeight, int displayWidth, int displayHeight, bool nearest) {
    scalerRelease(s);
    if (logicalWidth <= 0 || logicalHeight <= 0 || displayWidth <= 0 || displayHeight <= 0) return false;
    s->logicalWidth = logicalWidth;
    s->logicalHeight = logicalHeight;
    s->displayWidth = displayWidth;
    s->displayHeight = displayHeight;
    // The whole width or the whole height, whichever keeps the aspect ratio.
    int64_t w = logicalWidth, h = logicalHeight, dw = displayWidth, dh = displayHeight;
    int64_t shownW = dw, shownH = dh;
    if (dw * h <= dh * w) shownH = std::clamp<int64_t>((2 * h * dw + w) / (2 * w), 1, dh);
    else shownW = std::clamp<int64_t>((2 * w * dh + h) / (2 * h), 1, dw);
    int left = int((dw - shownW) / 2), top = int((dh - shownH) / 2);
    s->picture = {left, top, left + int(shownW), top + int(shownH)};
    s->copy = shownW == w && shownH == h;
    // A whole-number factor is pixel replication either way.
    bool whole = shownW % w == 0 && shownH % h == 0 && shownW / w == shownH / h;
    s->nearest = nearest || whole;
    s->columnBegin = new (std::nothrow) int[size_t(logicalWidth) + 1];
    s->columnEnd = new (std::nothrow) int[size_t(logicalWidth) + 1];
    s->rowBegin = new (std::nothrow) int[size_t(logicalHeight) + 1];
    s->rowEnd = new (std::nothrow) int[size_t(logicalHeight) + 1];
    if (!s->columnBegin || !s->columnEnd || !s->rowBegin || !s->rowEnd) {
        scalerRelease(s);
        return false;
    }
    fillReach(s->columnBegin, s->columnEnd, logicalWidth, left, int(shownW), s->copy, s->nearest);
    fillReach(s->rowBegin, s->rowEnd, logicalHeight, top, int(shownH), s->copy, s->nearest);
    return true;
}

void scalerRelease(Scaler* s) {
    dropImages(s);
    delete[] s->columnBegin;
    delete[] s->columnEnd;
    delete[] s->rowBegin;
    delete[] s->rowEnd;
    *s = Scaler{};
}

RECT scalerDisplayRect(const Scaler* s, const RECT& r) {
    if (!s->columnBegin) return {0, 0, 0, 0};
    LONG x0 = std::max<LONG>(r.left, 0), y0 = std::max<LONG>(r.top, 0);
    LONG x1 = std::min<LONG>(r.right, s->logicalWidth), y1 = std::min<LONG>(r.bottom, s->logicalHeight);
    if (x0 >= x1 || y0 >= y1) return {0, 0, 0, 0};
    return {s->columnBegin[x0], s->rowBegin[y0], s->columnEnd[x1], s->rowEnd[y1]};
}

void scalerRender(Scaler* s, const Surface& logical, const Surface& display, const RECT& area) {
    if (!s->columnBegin || logical.width != s->logicalWidth || logical.height != s->logicalHeight ||
        display.width != s->displayWidth || display.height != s->displayHeight)
        return;
    const RECT& p = s->picture;
    LONG x0 = std::max(area.left, p.left), y0 = std::max(area.top, p.top);
    LONG x1 = std::min(area.right, p.right), y1 = std::min(area.bottom, p.bottom);
    if (x0 >= x1 || y0 >= y1) return;
    if (s->copy) {
        for (LONG y = y0; y < y1; ++y)
            std::memcpy(display.pixels + size_t(y) * display.stride + x0,
                        logical.pixels + size_t(y - p.top) * logical.stride + (x0 - p.left), size_t(x1 - x0) * 4);
        return;
    }
    if (!bindImages(s, logical, display)) return;
    pixman_image_composite32(PIXMAN_OP_SRC, s->source, nullptr, s->target, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
}

void scalerFillBars(const Scaler* s, const Surface& display) {
    const RECT& p = s->picture;
    for (int y = 0; y < display.height; ++y) {
        uint32_t* row = display.pixels + size_t(y) * display.stride;
        if (y < p.top || y >= p.bottom || !s->columnBegin) {
            std::fill(row, row + display.width, 0u);
            continue;
        }
        std::fill(row, row + std::min<LONG>(p.left, display.width), 0u);
        if (p.right < display.width) std::fill(row + p.right, row + display.width, 0u);
    }
}

// The logical pixel shown at the display pixel's centre.
POINT scalerToLogical(const Scaler* s, int x, int y) {
    if (!s->columnBegin) return {x, y};
    const RECT& p = s->picture;
    auto map = [](int v, LONG offset, LONG shown, int logical) {
        int64_t twice = (2 * (int64_t(v) - offset) + 1) * logical;
        int64_t at = twice >= 0 ? twice / (2 * shown) : -1;
        return LONG(std::clamp<int64_t>(at, 0, logical - 1));
    };
    return {map(x, p.left, p.right - p.left, s->logicalWidth), map(y, p.top, p.bottom - p.top, s->logicalHeight)};
}
