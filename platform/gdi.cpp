// gdi.cpp - the software GDI: bitmaps of 32-bit pixels 0x00RRGGBB, device
// contexts, solid brushes and pens, block copies, fills, rectangles and lines.
// Every non-Windows backend draws through this one implementation.
#include "core.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

enum ObjectKind : uint32_t { kObjectDC = 0x6D444301, kObjectBitmap, kObjectBrush, kObjectPen };

// First member of every object, so that an HGDIOBJ can be told apart.
struct GdiHeader {
    ObjectKind kind;
    bool stock;
};

}  // namespace

struct HBITMAP__ {
    GdiHeader header;
    Surface surface;  // pixels null while they are still in the file
    HDC selectedInto;
    bool dibSection;  // made by CreateDIBSection: GetObjectA can give a DIBSECTION
    BmpSource* file;  // a loaded image's file until its pixels are read
};

struct HBRUSH__ {
    GdiHeader header;
    uint32_t pixel;
};

struct HPEN__ {
    GdiHeader header;
    int style;
    int width;
    uint32_t pixel;
};

enum DcType { kDcMemory, kDcDisplay };

// Rectangles a display context drew, shown on the display when it is
// released. Drawing only notes them; the backend merges them when it shows
// them (gdiMergeRects), where that pays. A full list is merged first.
constexpr int kMaxDirtyRects = 1024;
constexpr int kDirtyLookBack = 4;
constexpr int kDirtyInflation = 2;

struct HDC__ {
    GdiHeader header;
    DcType type;
    HWND window;     // display DCs: the window drawn on, null for the screen
    HBITMAP bitmap;  // memory DCs: the selected bitmap
    HBRUSH brush;
    HPEN pen;
    POINT position;
    bool clipped;  // display DCs of a paint: drawing stays inside `clip`
    RECT clip;
    int dirtyCount;
    RECT dirty[kMaxDirtyRects];
};

namespace {

uint32_t stockPixel = 0;
HBITMAP__ stockBitmap = {{kObjectBitmap, true}, {&stockPixel, 1, 1, 1}, nullptr, false, nullptr};
HBRUSH__ stockWhiteBrush = {{kObjectBrush, true}, 0xFFFFFF};
HPEN__ stockWhitePen = {{kObjectPen, true}, PS_SOLID, 1, 0xFFFFFF};
HPEN__ stockBlackPen = {{kObjectPen, true}, PS_SOLID, 1, 0x000000};

// The addresses of the objects handed out and not yet deleted, in an open
// hash table: every drawing call looks its handles up, so a lookup must cost
// next to nothing.
struct LiveSet {
    std::vector<const void*> slots;  // null: free; kGone: deleted
    size_t filled = 0;               // slots not free
};
const void* const kGone = &kGone;

// How many looked-up contexts toDC remembers (it compares them one by one),
// and how many deleted ones are kept for the next made.
constexpr int kKnownDCs = 4;
constexpr int kSpareDCs = 4;

struct GdiState {
    // Every object handed out and not yet deleted: what a handle is checked
    // against.
    LiveSet live;
    GdiObjectCounts counts;
    // The contexts toDC found live lately: the common drawing call skips the
    // look-up in the live set.
    HDC__* knownDCs[kKnownDCs];
    int nextKnown;
    // The redraw's pair: the last unclipped display context and memory
    // context that BitBlt copied between while nothing was traced, both
    // live, and the surfaces they draw on and from. A redraw makes hundreds
    // of copies between the same two; those need no look-up and no question
    // to the window core.
    HDC__* pairDisplay;
    HDC__* pairMemory;
    Surface* pairTo;
    const Surface* pairFrom;
    // The same for SetDIBitsToDevice: the last unclipped display context it
    // drew on while nothing was traced, and its surface.
    HDC__* dibDisplay;
    Surface* dibTo;
    // Contexts deleted and kept for the next ones made: a redraw makes and
    // deletes three, each with room for kMaxDirtyRects rectangles. So a
    // deleted context's handle comes back as another context.
    HDC__* spareDCs[kSpareDCs];
    int spareCount;
    int dirtyInflation = kDirtyInflation;
};
GdiState gdi;

size_t slotOf(const void* p, size_t mask) {
    return size_t((uint64_t(uintptr_t(p)) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

bool isLive(const void* p) {
    const std::vector<const void*>& slots = gdi.live.slots;
    if (slots.empty()) return false;
    size_t mask = slots.size() - 1;
    for (size_t i = slotOf(p, mask);; i = (i + 1) & mask) {
        if (slots[i] == p) return true;
        if (!slots[i]) return false;
    }
}

void addLive(const void* p) {
    LiveSet& set = gdi.live;
    // At most half full, tombstones included, so probes stay short.
    if (2 * (set.filled + 1) > set.slots.size()) {
        std::vector<const void*> old;
        old.swap(set.slots);
        size_t live = size_t(gdi.counts.deviceContexts + gdi.counts.bitmaps + gdi.counts.brushes + gdi.counts.pens);
        size_t size = 64;
        while (size < 4 * (live + 1)) size *= 2;
        set.slots.assign(size, nullptr);
        set.filled = 0;
        for (const void* q : old)
            if (q && q != kGone) addLive(q);
    }
    size_t mask = set.slots.size() - 1;
    size_t i = slotOf(p, mask);
    while (set.slots[i] && set.slots[i] != kGone) i = (i + 1) & mask;
    if (!set.slots[i]) ++set.filled;
    set.slots[i] = p;
}

void removeLive(const void* p) {
    std::vector<const void*>& slots = gdi.live.slots;
    if (slots.empty()) return;
    size_t mask = slots.size() - 1;
    for (size_t i = slotOf(p, mask); slots[i]; i = (i + 1) & mask)
        if (slots[i] == p) {
            slots[i] = kGone;
            return;
        }
}

bool isStock(const void* object) {
    return object == &stockBitmap || object == &stockWhiteBrush || object == &stockWhitePen || object == &stockBlackPen;
}

template <typename T>
T* lookup(const void* handle, ObjectKind kind) {
    if (!handle) return nullptr;
    if (!isStock(handle) && !isLive(handle)) return nullptr;
    T* object = (T*)handle;
    return object->header.kind == kind ? object : nullptr;
}

HDC__* toDC(HDC dc) {
    HDC__* const* known = gdi.knownDCs;
    if (dc && (dc == known[0] || dc == known[1] || dc == known[2] || dc == known[3])) return dc;
    HDC__* found = lookup<HDC__>(dc, kObjectDC);
    if (found) {
        gdi.knownDCs[gdi.nextKnown] = found;
        gdi.nextKnown = (gdi.nextKnown + 1) % kKnownDCs;
    }
    return found;
}
HBITMAP__* toBitmap(const void* b) { return lookup<HBITMAP__>(b, kObjectBitmap); }

int* counterOf(ObjectKind kind) {
    switch (kind) {
    case kObjectDC: return &gdi.counts.deviceContexts;
    case kObjectBitmap: return &gdi.counts.bitmaps;
    case kObjectBrush: return &gdi.counts.brushes;
    case kObjectPen: return &gdi.counts.pens;
    }
    return nullptr;
}

// ---- What is remembered, and when it is forgotten ----------------------------

void track(const void* object, ObjectKind kind) {
    addLive(object);
    ++*counterOf(kind);
}

// The changes that can leave a remembered handle or surface pointer wrong.
// The live set, the known contexts and the pair learn of them here and
// nowhere else:
//   object deleted   it leaves the live set, and the known contexts and the
//                    pair are forgotten, before its memory is freed or kept
//                    as a spare, so that a handle made again at its address
//                    is looked up afresh;
//   bitmap selected  into the pair's memory context: the pair's source
//                    surface is no longer what the context draws from;
//   display changed  a window made or gone, the trace turned on: the pair's
//                    display surface may be gone, and traced copies must go
//                    through the general path.
// SetDIBitsToDevice's display context is forgotten with the pair.
enum Change { kObjectDeleted, kBitmapSelected, kDisplayChanged };

void forgetPair() {
    gdi.pairDisplay = gdi.pairMemory = nullptr;
    gdi.dibDisplay = nullptr;
}

void forget(Change change, const void* object) {
    switch (change) {
    case kObjectDeleted:
        removeLive(object);
        // Emptied whole: measured faster than finding the one deleted, as a
        // redraw deletes its three contexts one after the other.
        for (HDC__*& known : gdi.knownDCs) known = nullptr;
        forgetPair();
        break;
    case kBitmapSelected:
        if (object == gdi.pairMemory) forgetPair();
        break;
    case kDisplayChanged: forgetPair(); break;
    }
}

void untrack(const void* object, ObjectKind kind) {
    forget(kObjectDeleted, object);
    --*counterOf(kind);
}

void rememberPair(HDC__* display, HDC__* memory, Surface* to, const Surface* from) {
    gdi.pairDisplay = display;
    gdi.pairMemory = memory;
    gdi.pairTo = to;
    gdi.pairFrom = from;
}

// COLORREF 0x00BBGGRR to a pixel 0x00RRGGBB. The high byte only says how a
// colour is matched to a palette (2: nearest palette entry); on a true-colour
// surface every form is its RGB.
uint32_t pixelOf(COLORREF colour) { return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF); }

// The dirty rectangles are left uninitialised: only the counted ones are read.
HDC__* newDC(DcType type, HWND window) {
    HDC__* dc = gdi.spareCount > 0 ? gdi.spareDCs[--gdi.spareCount] : new (std::nothrow) HDC__;
    if (!dc) return nullptr;
    dc->header = {kObjectDC, false};
    dc->type = type;
    dc->window = window;
    dc->bitmap = type == kDcMemory ? &stockBitmap : nullptr;
    dc->brush = &stockWhiteBrush;
    dc->pen = &stockBlackPen;
    dc->position = {0, 0};
    dc->clipped = false;
    dc->clip = {0, 0, 0, 0};
    dc->dirtyCount = 0;
    track(dc, kObjectDC);
    // Live from now on: the calls that use it next need not look it up.
    gdi.knownDCs[gdi.nextKnown] = dc;
    gdi.nextKnown = (gdi.nextKnown + 1) % kKnownDCs;
    return dc;
}

void freeDC(HDC__* dc) {
    if (dc->bitmap && dc->bitmap != &stockBitmap) dc->bitmap->selectedInto = nullptr;
    untrack(dc, kObjectDC);
    if (gdi.spareCount < kSpareDCs) gdi.spareDCs[gdi.spareCount++] = dc;
    else delete dc;
}

// A loaded image's pixels, read whole from its file when something draws on
// it or reads them other than by a copy; false when they cannot be
// allocated (the image stays as it was).
bool readFromFile(HBITMAP__* b) {
    if (!b->file) return true;
    Surface& s = b->surface;
    uint32_t* pixels = (uint32_t*)std::calloc(size_t(s.width) * size_t(s.height), 4);
    if (!pixels) return false;
    bmpReadPixels(b->file, 0, 0, s.width, s.height, pixels, s.stride);
    bmpCloseSource(b->file);
    b->file = nullptr;
    s.pixels = pixels;
    return true;
}

Surface* surfaceOf(HDC__* dc) {
    if (dc->type == kDcMemory) return readFromFile(dc->bitmap) ? &dc->bitmap->surface : nullptr;
    return coreDisplaySurface(dc->window);
}

// A half-open box [x0, x1) x [y0, y1) in 64 bits, so that no sum of
// caller-supplied coordinates can overflow.
struct Box {
    int64_t x0, y0, x1, y1;
};

Box clipTo(Box b, const Surface* s) {
    return {std::max<int64_t>(b.x0, 0), std::max<int64_t>(b.y0, 0), std::min<int64_t>(b.x1, s->width),
            std::min<int64_t>(b.y1, s->height)};
}

// Where a context may draw: its surface, and a paint's update rectangle.
Box clipToDC(Box b, const HDC__* dc, const Surface* s) {
    b = clipTo(b, s);
    if (dc->clipped) {
        b.x0 = std::max<int64_t>(b.x0, dc->clip.left);
        b.y0 = std::max<int64_t>(b.y0, dc->clip.top);
        b.x1 = std::min<int64_t>(b.x1, dc->clip.right);
        b.y1 = std::min<int64_t>(b.y1, dc->clip.bottom);
    }
    return b;
}

bool isEmpty(const Box& b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

RECT toRect(const Box& b) {
    auto c = [](int64_t v) { return (LONG)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); };
    return {c(b.x0), c(b.y0), c(b.x1), c(b.y1)};
}

int64_t areaOf(const RECT& r) { return int64_t(r.right - r.left) * (r.bottom - r.top); }

RECT unionOf(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Merges rectangles in place, in their order: each joins one of the last few
// kept when their bounding box stays within `inflation` times the pixels
// drawn into it (those of the rectangles merged, at most the box), and is
// kept on its own otherwise. The number kept.
int mergeRects(RECT* rects, int count, int64_t inflation) {
    int64_t drawn[kMaxDirtyRects];
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        const RECT r = rects[k];
        int64_t area = areaOf(r);
        bool merged = false;
        for (int i = kept - 1; i >= 0 && i >= kept - kDirtyLookBack; --i) {
            RECT u = unionOf(rects[i], r);
            int64_t pixels = drawn[i] + area, size = areaOf(u);
            if (size <= inflation * pixels) {
                rects[i] = u;
                drawn[i] = std::min(pixels, size);
                merged = true;
                break;
            }
        }
        if (merged) continue;
        rects[kept] = r;
        drawn[kept] = area;
        ++kept;
    }
    return kept;
}

// Merges a full list, more loosely each time, until at most half of it is
// left.
[[gnu::noinline]] void makeRoomForDirty(HDC__* dc) {
    for (int64_t inflation = gdi.dirtyInflation; dc->dirtyCount > kMaxDirtyRects / 2; inflation *= 2)
        dc->dirtyCount = mergeRects(dc->dirty, dc->dirtyCount, inflation);
}

// A drawn rectangle joins the list.
void addDirty(HDC__* dc, const RECT& r) {
    if (dc->dirtyCount == kMaxDirtyRects) makeRoomForDirty(dc);
    dc->dirty[dc->dirtyCount++] = r;
}

// Bookkeeping after a display DC drew into `clipped`: the rectangle is shown
// when the DC is released, and the headless trace records the call.
void noteDisplayDraw(HDC__* dc, TraceOp op, HBITMAP source, const Box& requested, const Box& clipped) {
    if (dc->type != kDcDisplay) return;
    if (backendTracing())
        backendTrace(op, source, toRect(requested), isEmpty(clipped) ? RECT{0, 0, 0, 0} : toRect(clipped));
    if (isEmpty(clipped)) return;
    // Clipped to a surface, the box fits a RECT as it is.
    addDirty(dc, {LONG(clipped.x0), LONG(clipped.y0), LONG(clipped.x1), LONG(clipped.y1)});
}

// A box clipped away on one axis may still span rows on the other, with its
// left edge past its right one; it fills nothing.
void fillBox(Surface* s, const Box& b, uint32_t pixel) {
    if (isEmpty(b)) return;
    for (int64_t y = b.y0; y < b.y1; ++y) {
        uint32_t* row = s->pixels + y * s->stride;
        std::fill(row + b.x0, row + b.x1, pixel);
    }
}

// Lines draw only inside `limit`: the surface, and a paint's update rectangle.
void plot(Surface* s, const Box& limit, int64_t x, int64_t y, uint32_t pixel) {
    if (x >= limit.x0 && y >= limit.y0 && x < limit.x1 && y < limit.y1) s->pixels[y * s->stride + x] = pixel;
}

// One-pixel pen: the Bresenham line from (x0, y0) towards (x1, y1), the end
// point itself excluded as GDI lines are.
Box thinLine(Surface* s, const Box& limit, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pixel) {
    Box touched = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
    int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
    int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    while (!(x0 == x1 && y0 == y1)) {
        plot(s, limit, x0, y0, pixel);
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    return touched;
}

// Clips the segment to a box with Liang-Barsky; false when nothing is left.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top, double right, double bottom) {
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    double p[4] = {-dx, dx, -dy, dy};
    double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    return true;
}

// The round end of a pen `width` pixels wide at (x, y): the pixels of the
// width x width box from (x - width / 2, y - width / 2) whose centres, in
// half pixels from the box's centre, lie within the square root of
// width^2 - 3 (a 4-pixel pen: the box without its corner pixels). This is
// the platform's disc for every width up to 12; beyond, it can differ from
// it by a few pixels of the rim.
void penEnd(Surface* s, const Box& limit, int64_t x, int64_t y, int width, uint32_t pixel) {
    int64_t left = x - width / 2, top = y - width / 2;
    int64_t reach = std::max<int64_t>(int64_t(width) * width - 3, 2);
    for (int64_t py = std::max(top, limit.y0); py < std::min(top + width, limit.y1); ++py) {
        int64_t dy = 2 * (py - top) + 1 - width;
        uint32_t* row = s->pixels + py * s->stride;
        for (int64_t px = std::max(left, limit.x0); px < std::min(left + width, limit.x1); ++px) {
            int64_t dx = 2 * (px - left) + 1 - width;
            if (dx * dx + dy * dy <= reach) row[px] = pixel;
        }
    }
}

// a / b rounded up, for b > 0.
int64_t ceilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// A pen wider than one pixel draws as the platform does: its round end at
// both points, and between them a parallelogram whose long sides run
// through the two points moved across the line by half the pen's width.
// Those offsets are whole pixels: the one whose x points right (or, on a
// horizontal line, down) rounded away from zero, the other to the nearest
// pixel, so the stroke is not symmetric about the line. The parallelogram
// is filled as a polygon: on row y the pixels from the left crossing up to,
// not including, the right one, an edge counting from its upper end
// included to its lower end excluded. So a horizontal stroke of a 4-pixel
// pen at height y covers rows y - 2 to y + 1, and a 45-degree one six
// pixels a row where an exact stroke would cover five or six.
Box wideLine(Surface* s, const Box& limit, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, uint32_t pixel) {
    int64_t reach = width / 2 + 2;
    Box touched = {std::min(x0, x1) - reach, std::min(y0, y1) - reach, std::max(x0, x1) + reach,
                   std::max(y0, y1) + reach};
    penEnd(s, limit, x0, y0, width, pixel);
    penEnd(s, limit, x1, y1, width, pixel);
    if (x0 == x1 && y0 == y1) return touched;
    double dx = double(x1 - x0), dy = double(y1 - y0);
    double scale = width / 2.0 / std::sqrt(dx * dx + dy * dy);
    auto offset = [](double ox, double oy, int64_t* qx, int64_t* qy) {
        if (ox > 0 || (ox == 0 && oy > 0)) {
            auto away = [](double v) { return int64_t(v >= 0 ? std::ceil(v) : -std::ceil(-v)); };
            *qx = away(ox);
            *qy = away(oy);
        } else {
            *qx = int64_t(std::floor(ox + 0.5));
            *qy = int64_t(std::floor(oy + 0.5));
        }
    };
    int64_t ax, ay, bx, by;
    offset(-dy * scale, dx * scale, &ax, &ay);
    offset(dy * scale, -dx * scale, &bx, &by);
    const int64_t vx[4] = {x0 + ax, x1 + ax, x1 + bx, x0 + bx};
    const int64_t vy[4] = {y0 + ay, y1 + ay, y1 + by, y0 + by};
    int64_t rowFirst = std::max(*std::min_element(vy, vy + 4), limit.y0);
    int64_t rowEnd = std::min(*std::max_element(vy, vy + 4), limit.y1);
    for (int64_t py = rowFirst; py < rowEnd; ++py) {
        // The parallelogram is convex: two edges cross each row it spans.
        int64_t crossing[2];
        int found = 0;
        for (int e = 0; e < 4 && found < 2; ++e) {
            int64_t ex = vx[e], ey = vy[e], fx = vx[(e + 1) % 4], fy = vy[(e + 1) % 4];
            if (ey == fy || py < std::min(ey, fy) || py >= std::max(ey, fy)) continue;
            // The first whole column at or right of the crossing.
            int64_t num = (py - ey) * (fx - ex), den = fy - ey;
            if (den < 0) {
                num = -num;
                den = -den;
            }
            crossing[found++] = ex + ceilDiv(num, den);
        }
        if (found < 2) continue;
        int64_t first = std::max(std::min(crossing[0], crossing[1]), limit.x0);
        int64_t end = std::min(std::max(crossing[0], crossing[1]), limit.x1);
        uint32_t* row = s->pixels + py * s->stride;
        for (int64_t px = first; px < end; ++px) row[px] = pixel;
    }
    return touched;
}

}  // namespace

// ---- Services for the window core and the backends --------------------------

HDC gdiCreateDisplayDC(HWND window, const RECT* clip) {
    HDC__* dc = newDC(kDcDisplay, window);
    if (dc && clip) {
        dc->clipped = true;
        dc->clip = *clip;
    }
    return dc;
}

bool gdiReleaseDisplayDC(HDC handle) {
    HDC__* dc = toDC(handle);
    if (!dc || dc->type != kDcDisplay) return false;
    if (dc->dirtyCount > 0 && coreDisplaySurface(dc->window)) backendPresent(dc->dirty, dc->dirtyCount);
    freeDC(dc);
    return true;
}

Surface* gdiBitmapSurface(HBITMAP handle) {
    HBITMAP__* b = toBitmap(handle);
    return b && readFromFile(b) ? &b->surface : nullptr;
}

HBITMAP gdiCreateBitmapFromFile(BmpSource* file) {
    HBITMAP__* b = new (std::nothrow) HBITMAP__();
    if (!b) {
        bmpCloseSource(file);
        return nullptr;
    }
    int width, height;
    bmpSourceSize(file, &width, &height);
    b->header = {kObjectBitmap, false};
    b->surface = {nullptr, width, height, width};
    b->file = file;
    track(b, kObjectBitmap);
    return b;
}

void gdiDisplayChanged() { forget(kDisplayChanged, nullptr); }

GdiObjectCounts gdiObjectCounts() { return gdi.counts; }

void gdiSetDirtyInflation(int factor) { gdi.dirtyInflation = factor > 0 ? factor : kDirtyInflation; }

int gdiMergeRects(RECT* rects, int count) {
    int kept = 0;
    // In pieces of the table's size, each merged on its own.
    for (int start = 0; start < count; start += kMaxDirtyRects) {
        int n = std::min(count - start, kMaxDirtyRects);
        int m = mergeRects(rects + start, n, gdi.dirtyInflation);
        std::memmove(rects + kept, rects + start, size_t(m) * sizeof(RECT));
        kept += m;
    }
    return kept;
}

// ---- Device contexts and objects --------------------------------------------

HDC WINAPI CreateCompatibleDC(HDC) { return newDC(kDcMemory, nullptr); }

BOOL WINAPI DeleteDC(HDC handle) {
    HDC__* dc = toDC(handle);
    if (!dc || dc->type != kDcMemory) return FALSE;
    freeDC(dc);
    return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object) {
    HDC__* dc = toDC(handle);
    if (!dc || !object || (!isStock(object) && !isLive(object))) return nullptr;
    switch (((GdiHeader*)object)->kind) {
    case kObjectBitmap: {
        // Only memory contexts hold bitmaps, and a bitmap sits in one at a time.
        HBITMAP__* b = (HBITMAP__*)object;
        if (dc->type != kDcMemory) return nullptr;
        if (b != &stockBitmap && b->selectedInto && b->selectedInto != dc) return nullptr;
        forget(kBitmapSelected, dc);
        HBITMAP__* previous = dc->bitmap;
        if (previous != &stockBitmap) previous->selectedInto = nullptr;
        if (b != &stockBitmap) b->selectedInto = dc;
        dc->bitmap = b;
        return previous;
    }
    case kObjectBrush: {
        HBRUSH previous = dc->brush;
        dc->brush = (HBRUSH)object;
        return previous;
    }
    case kObjectPen: {
        HPEN previous = dc->pen;
        dc->pen = (HPEN)object;
        return previous;
    }
    case kObjectDC: break;
    }
    return nullptr;
}

// Deleting a bitmap that is selected into a context fails, as on Windows;
// deleting a brush or pen that is selected leaves the context on the stock
// object. Stock objects are never deleted.
BOOL WINAPI DeleteObject(HGDIOBJ object) {
    if (!object) return FALSE;
    if (isStock(object)) return TRUE;
    if (!isLive(object)) return FALSE;
    switch (((GdiHeader*)object)->kind) {
    case kObjectBitmap: {
        HBITMAP__* b = (HBITMAP__*)object;
        if (b->selectedInto) return FALSE;
        untrack(b, kObjectBitmap);
        if (b->file) bmpCloseSource(b->file);
        std::free(b->surface.pixels);
        delete b;
        return TRUE;
    }
    case kObjectBrush:
    case kObjectPen:
        for (const void* p : gdi.live.slots) {
            if (!p || p == kGone || ((const GdiHeader*)p)->kind != kObjectDC) continue;
            HDC__* dc = (HDC__*)p;
            if (dc->brush == object) dc->brush = &stockWhiteBrush;
            if (dc->pen == object) dc->pen = &stockBlackPen;
        }
        if (((GdiHeader*)object)->kind == kObjectBrush) {
            untrack(object, kObjectBrush);
            delete (HBRUSH__*)object;
        } else {
            untrack(object, kObjectPen);
            delete (HPEN__*)object;
        }
        return TRUE;
    case kObjectDC: break;
    }
    return FALSE;
}

HGDIOBJ WINAPI GetStockObject(int index) {
    switch (index) {
    case WHITE_BRUSH: return &stockWhiteBrush;
    case WHITE_PEN: return &stockWhitePen;
    }
    return nullptr;
}

namespace {

// A bitmap of zero pixels, zeroed by the system as its memory is first
// touched: a canvas filled white at once is written only once.
HBITMAP__* newBitmap(int width, int height) {
    uint32_t* pixels = (uint32_t*)std::calloc(size_t(width) * size_t(height), 4);
    if (!pixels) return nullptr;
    HBITMAP__* b = new (std::nothrow) HBITMAP__();
    if (!b) {
        std::free(pixels);
        return nullptr;
    }
    b->header = {kObjectBitmap, false};
    b->surface = {pixels, width, height, width};
    track(b, kObjectBitmap);
    return b;
}

}  // namespace

// Every bitmap has the screen's format, 32 bits a pixel. Sides above the
// image limit are refused rather than allocating without bound.
HBITMAP WINAPI CreateCompatibleBitmap(HDC, int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
    return newBitmap(width, height);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
    HBRUSH__* b = new (std::nothrow) HBRUSH__{{kObjectBrush, false}, pixelOf(colour)};
    if (!b) return nullptr;
    track(b, kObjectBrush);
    return b;
}

HPEN WINAPI CreatePen(int style, int width, COLORREF colour) {
    HPEN__* p = new (std::nothrow) HPEN__{{kObjectPen, false}, style, std::max(width, 1), pixelOf(colour)};
    if (!p) return nullptr;
    track(p, kObjectPen);
    return p;
}

// A DIB section gives its DIBSECTION when there is room for it, its height
// positive as Windows gives it, top-down or not; any bitmap its BITMAP.
int WINAPI GetObjectA(HANDLE object, int size, LPVOID buffer) {
    HBITMAP__* b = toBitmap(object);
    if (!b || !buffer || size < (int)sizeof(BITMAP)) return 0;
    BITMAP* info = (BITMAP*)buffer;
    info->bmType = 0;
    info->bmWidth = b->surface.width;
    info->bmHeight = b->surface.height;
    info->bmWidthBytes = b->surface.stride * 4;
    info->bmPlanes = 1;
    info->bmBitsPixel = 32;
    info->bmBits = b->surface.pixels;
    if (!b->dibSection || size < (int)sizeof(DIBSECTION)) return (int)sizeof(BITMAP);
    DIBSECTION* dib = (DIBSECTION*)buffer;
    dib->dsBmih = {};
    dib->dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    dib->dsBmih.biWidth = b->surface.width;
    dib->dsBmih.biHeight = b->surface.height;
    dib->dsBmih.biPlanes = 1;
    dib->dsBmih.biBitCount = 32;
    dib->dsBmih.biCompression = BI_RGB;
    dib->dsBmih.biSizeImage = DWORD(b->surface.height) * DWORD(b->surface.stride) * 4;
    dib->dsBitfields[0] = dib->dsBitfields[1] = dib->dsBitfields[2] = 0;
    dib->dshSection = nullptr;
    dib->dsOffset = 0;
    return (int)sizeof(DIBSECTION);
}

// Pixels the program can reach, 0x00RRGGBB as every bitmap here holds them.
HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB)
        return nullptr;
    if (h.biWidth <= 0 || h.biWidth > kMaxImageSide || h.biHeight >= 0 || h.biHeight < -kMaxImageSide) return nullptr;
    HBITMAP__* b = newBitmap(h.biWidth, -h.biHeight);
    if (!b) return nullptr;
    b->dibSection = true;
    if (bits) *bits = b->surface.pixels;
    return b;
}

// Every call is carried out at once.
BOOL WINAPI GdiFlush(void) { return TRUE; }

// ---- Drawing -----------------------------------------------------------------

namespace {

// The widest row copied as fixed-size blocks, and as a loop of them rather
// than a call of memcpy.
constexpr int64_t kShortRow = 8;
constexpr int64_t kMediumRow = 32;

// Rows of 1 to kShortRow pixels from one surface to another, as the short
// rows of a moving window's edge are: one or two fixed-size blocks a row
// (two may overlap), which costs less than a loop or a call of memcpy.
inline void copyShortRows(uint32_t* out, int outStride, const uint32_t* in, int inStride, int64_t count, int64_t rows) {
    if (count == 1) {
        for (int64_t row = 0; row < rows; ++row, out += outStride, in += inStride) *out = *in;
    } else if (count == 2) {
        for (int64_t row = 0; row < rows; ++row, out += outStride, in += inStride) std::memcpy(out, in, 8);
    } else if (count <= 4) {
        for (int64_t row = 0; row < rows; ++row, out += outStride, in += inStride) {
            uint64_t head, tail;
            std::memcpy(&head, in, 8);
            std::memcpy(&tail, in + count - 2, 8);
            std::memcpy(out, &head, 8);
            std::memcpy(out + count - 2, &tail, 8);
        }
    } else {
        for (int64_t row = 0; row < rows; ++row, out += outStride, in += inStride) {
            uint32_t head[4], tail[4];
            std::memcpy(head, in, 16);
            std::memcpy(tail, in + count - 4, 16);
            std::memcpy(out, head, 16);
            std::memcpy(out + count - 4, tail, 16);
        }
    }
}

// A row of kShortRow + 1 to kMediumRow pixels as blocks of four, the last
// one ending with the row.
inline void copyMediumRow(uint32_t* out, const uint32_t* in, int64_t count) {
    uint32_t block[4];
    for (int64_t i = 0; i + 4 < count; i += 4) {
        std::memcpy(block, in + i, 16);
        std::memcpy(out + i, block, 16);
    }
    std::memcpy(block, in + count - 4, 16);
    std::memcpy(out + count - 4, block, 16);
}

// Rows of `count` pixels from one surface to another.
inline void copyRows(uint32_t* out, int outStride, const uint32_t* in, int inStride, int64_t count, int64_t rows) {
    if (count <= kShortRow) return copyShortRows(out, outStride, in, inStride, count, rows);
    if (count <= kMediumRow) {
        for (int64_t row = 0; row < rows; ++row, out += outStride, in += inStride) copyMediumRow(out, in, count);
        return;
    }
    for (int64_t row = 0; row < rows; ++row, out += outStride, in += inStride) std::memcpy(out, in, size_t(count) * 4);
}

// Whether a block of width x height at (x, y) lies wholly inside `to` and at
// (sourceX, sourceY) wholly inside `from`, for any values. Once no position
// is negative and neither side below 1 (a side of INT_MIN passes that test
// but not the next), no sum overflows 32 bits.
inline bool blocksInside(int x, int y, int sourceX, int sourceY, int width, int height, const Surface* to,
                         const Surface* from) {
    if ((x | y | sourceX | sourceY | int(uint32_t(width) - 1u) | int(uint32_t(height) - 1u)) < 0) return false;
    uint32_t w = uint32_t(width), h = uint32_t(height);
    return uint32_t(x) + w <= uint32_t(to->width) && uint32_t(y) + h <= uint32_t(to->height) &&
           uint32_t(sourceX) + w <= uint32_t(from->width) && uint32_t(sourceY) + h <= uint32_t(from->height);
}

// A copy from a loaded image whose pixels are still in its file: the block,
// clipped as any copy is, decoded from the file straight into the
// destination.
BOOL blitFromFile(HDC__* dest, Surface* to, int x, int y, int width, int height, HBITMAP__* image, int sourceX,
                  int sourceY) {
    Box requested = {x, y, int64_t(x) + width, int64_t(y) + height};
    Box box = {0, 0, 0, 0};
    if (to && width > 0 && height > 0) {
        int64_t dx = int64_t(sourceX) - x, dy = int64_t(sourceY) - y;
        box = clipToDC(requested, dest, to);
        Box inSource = clipTo(Box{box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy}, &image->surface);
        box = {inSource.x0 - dx, inSource.y0 - dy, inSource.x1 - dx, inSource.y1 - dy};
        if (!isEmpty(box))
            bmpReadPixels(image->file, int(inSource.x0), int(inSource.y0), int(box.x1 - box.x0), int(box.y1 - box.y0),
                          to->pixels + box.y0 * to->stride + box.x0, to->stride);
    }
    noteDisplayDraw(dest, kTraceBitBlt, image, requested, box);
    return TRUE;
}

// BitBlt with its look-ups: any pair of contexts, blocks partly outside, a
// paint's clip, a copy within one surface, the trace.
[[gnu::noinline]] BOOL blitGeneral(HDC destHandle, int x, int y, int width, int height, HDC sourceHandle, int sourceX,
                                   int sourceY, DWORD rop) {
    HDC__* dest = toDC(destHandle);
    HDC__* source = toDC(sourceHandle);
    if (!dest || !source || rop != SRCCOPY) return FALSE;
    Surface* to = surfaceOf(dest);
    if (source->type == kDcMemory && source->bitmap->file)
        return blitFromFile(dest, to, x, y, width, height, source->bitmap, sourceX, sourceY);
    Surface* from = surfaceOf(source);
    if (dest->type == kDcDisplay && !dest->clipped && source->type == kDcMemory && to && from && !backendTracing())
        rememberPair(dest, source, to, from);
    // Both blocks wholly inside, no paint's clip, nothing traced: the same
    // pixels as the clipping below, with less work.
    if (to && from && to->pixels != from->pixels && !dest->clipped &&
        blocksInside(x, y, sourceX, sourceY, width, height, to, from) && !backendTracing()) {
        copyRows(to->pixels + size_t(y) * to->stride + x, to->stride,
                 from->pixels + size_t(sourceY) * from->stride + sourceX, from->stride, width, height);
        if (dest->type == kDcDisplay) addDirty(dest, {x, y, x + width, y + height});
        return TRUE;
    }
    Box requested = {x, y, int64_t(x) + width, int64_t(y) + height};
    HBITMAP traced = source->type == kDcMemory ? source->bitmap : nullptr;
    if (!to || !from || width <= 0 || height <= 0) {
        noteDisplayDraw(dest, kTraceBitBlt, traced, requested, Box{0, 0, 0, 0});
        return TRUE;
    }
    // Clip to the destination and, moved by the same offset, to the source.
    int64_t dx = int64_t(sourceX) - x, dy = int64_t(sourceY) - y;
    Box box = clipToDC(requested, dest, to);
    Box inSource = clipTo(Box{box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy}, from);
    box = {inSource.x0 - dx, inSource.y0 - dy, inSource.x1 - dx, inSource.y1 - dy};
    if (!isEmpty(box)) {
        int64_t count = box.x1 - box.x0;
        if (to->pixels == from->pixels) {
            // Within one surface rows may overlap: copy each with memmove,
            // bottom row first when copying downwards.
            bool upward = dy < 0;
            for (int64_t i = 0; i < box.y1 - box.y0; ++i) {
                int64_t row = upward ? box.y1 - 1 - i : box.y0 + i;
                std::memmove(to->pixels + row * to->stride + box.x0,
                             from->pixels + (row + dy) * from->stride + box.x0 + dx, size_t(count) * 4);
            }
        } else {
            copyRows(to->pixels + box.y0 * to->stride + box.x0, to->stride,
                     from->pixels + (box.y0 + dy) * from->stride + box.x0 + dx, from->stride, count, box.y1 - box.y0);
        }
    }
    noteDisplayDraw(dest, kTraceBitBlt, traced, requested, box);
    return TRUE;
}

// The remembered pair's copies that BitBlt's first branch leaves: rows too
// wide for it here, and through blitGeneral blocks partly outside or a full
// list of drawn rectangles.
[[gnu::noinline]] BOOL blitPairWide(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                                    int sourceY) {
    Surface* to = gdi.pairTo;
    const Surface* from = gdi.pairFrom;
    if (dest->dirtyCount == kMaxDirtyRects || !blocksInside(x, y, sourceX, sourceY, width, height, to, from))
        return blitGeneral(dest, x, y, width, height, source, sourceX, sourceY, SRCCOPY);
    dest->dirty[dest->dirtyCount++] = {x, y, x + width, y + height};
    copyRows(to->pixels + size_t(y) * to->stride + x, to->stride,
             from->pixels + size_t(sourceY) * from->stride + sourceX, from->stride, width, height);
    return TRUE;
}

}  // namespace

// The redraw's copies take the first branch: the remembered pair, short
// rows, both blocks wholly inside, room in the list of drawn rectangles. It
// draws and notes what blitGeneral does (a window's pixels are never a
// bitmap's, so the rows cannot overlap) and calls nothing: no look-up, no
// question to the window core or the backend.
BOOL WINAPI BitBlt(HDC destHandle, int x, int y, int width, int height, HDC sourceHandle, int sourceX, int sourceY,
                   DWORD rop) {
    if (destHandle && destHandle == gdi.pairDisplay && sourceHandle == gdi.pairMemory && rop == SRCCOPY) {
        if (uint32_t(width) - 1u < uint32_t(kShortRow) && destHandle->dirtyCount < kMaxDirtyRects &&
            blocksInside(x, y, sourceX, sourceY, width, height, gdi.pairTo, gdi.pairFrom)) {
            const Surface* from = gdi.pairFrom;
            const uint32_t* in = from->pixels + size_t(sourceY) * from->stride + sourceX;
            const Surface* to = gdi.pairTo;
            uint32_t* out = to->pixels + size_t(y) * to->stride + x;
            destHandle->dirty[destHandle->dirtyCount++] = {x, y, x + width, y + height};
            copyShortRows(out, to->stride, in, from->stride, width, height);
            return TRUE;
        }
        return blitPairWide(destHandle, x, y, width, height, sourceHandle, sourceX, sourceY);
    }
    return blitGeneral(destHandle, x, y, width, height, sourceHandle, sourceX, sourceY, rop);
}

// The pixels of a DIB in the program's memory, as BitBlt copies a bitmap's:
// clipped to the context and to the DIB. Only what platform.h lists is
// taken; anything else sets no line.
namespace {

[[gnu::noinline]] int setDIBitsGeneral(HDC handle, int xDest, int yDest, DWORD width, DWORD height, int xSource,
                                       int ySource, UINT startScan, UINT lines, const void* bits,
                                       const BITMAPINFO* info, UINT usage) {
    if (!bits || !info || usage != DIB_RGB_COLORS) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight >= 0 ||
        h.biHeight < -kMaxImageSide || h.biWidth > kMaxImageSide)
        return 0;
    uint32_t rows = uint32_t(-h.biHeight);
    if (startScan != 0 || lines != rows || ySource != 0 || height != rows) return 0;
    HDC__* dc = toDC(handle);
    if (!dc) return 0;
    Box requested = {xDest, yDest, int64_t(xDest) + int64_t(std::min<DWORD>(width, INT32_MAX)), int64_t(yDest) + rows};
    Surface* to = surfaceOf(dc);
    if (dc->type == kDcDisplay && !dc->clipped && to && !backendTracing()) {
        gdi.dibDisplay = dc;
        gdi.dibTo = to;
    }
    if (!to || width == 0) {
        noteDisplayDraw(dc, kTraceSetDIBits, nullptr, requested, Box{0, 0, 0, 0});
        return int(lines);
    }
    const Surface from = {(uint32_t*)bits, int(h.biWidth), int(rows), int(h.biWidth)};
    int64_t dx = int64_t(xSource) - xDest, dy = int64_t(ySource) - yDest;
    Box box = clipToDC(requested, dc, to);
    Box inSource = clipTo(Box{box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy}, &from);
    box = {inSource.x0 - dx, inSource.y0 - dy, inSource.x1 - dx, inSource.y1 - dy};
    if (!isEmpty(box)) {
        int64_t count = box.x1 - box.x0;
        uint32_t* out = to->pixels + box.y0 * to->stride + box.x0;
        const uint32_t* in = from.pixels + (box.y0 + dy) * from.stride + box.x0 + dx;
        // The DIB may lie in the surface drawn on: then row by row as memmove
        // allows, the last row first when the rows go to higher addresses.
        const uint32_t* surfaceEnd = to->pixels + int64_t(to->height) * to->stride;
        const uint32_t* dibEnd = from.pixels + int64_t(rows) * from.stride;
        if (from.pixels < surfaceEnd && to->pixels < dibEnd) {
            bool lastFirst = out > in;
            for (int64_t i = 0; i < box.y1 - box.y0; ++i) {
                int64_t row = lastFirst ? box.y1 - box.y0 - 1 - i : i;
                std::memmove(out + row * to->stride, in + row * from.stride, size_t(count) * 4);
            }
        } else {
            copyRows(out, to->stride, in, from.stride, count, box.y1 - box.y0);
        }
    }
    noteDisplayDraw(dc, kTraceSetDIBits, nullptr, requested, box);
    return int(lines);
}

}  // namespace

// The redraw's rows take the first branch: the remembered display context,
// the DIB's rows wholly inside it and outside its pixels, room in the list
// of drawn rectangles. It draws and notes what the general path does.
int WINAPI SetDIBitsToDevice(HDC handle, int xDest, int yDest, DWORD width, DWORD height, int xSource, int ySource,
                             UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    if (handle && handle == gdi.dibDisplay && bits && info && (usage | startScan | UINT(ySource)) == 0 &&
        height == lines && handle->dirtyCount < kMaxDirtyRects) {
        const BITMAPINFOHEADER& h = info->bmiHeader;
        if (h.biPlanes == 1 && h.biBitCount == 32 && h.biCompression == BI_RGB && lines == UINT(-int64_t(h.biHeight)) &&
            lines - 1 < UINT(kMaxImageSide) && h.biWidth <= kMaxImageSide) {
            const Surface* to = gdi.dibTo;
            const Surface from = {(uint32_t*)bits, int(h.biWidth), int(lines), int(h.biWidth)};
            const uint32_t* end = from.pixels + int64_t(from.height) * from.stride;
            const uint32_t* surfaceEnd = to->pixels + int64_t(to->height) * to->stride;
            if (width <= DWORD(INT32_MAX) && blocksInside(xDest, yDest, xSource, 0, int(width), int(lines), to, &from) &&
                (end <= to->pixels || from.pixels >= surfaceEnd)) {
                uint32_t* out = to->pixels + size_t(yDest) * to->stride + xDest;
                const uint32_t* in = from.pixels + xSource;
                // One line of a moving window's band, the common call: no loop of rows.
                if (lines == 1 && width > DWORD(kShortRow) && width <= DWORD(kMediumRow)) copyMediumRow(out, in, width);
                else copyRows(out, to->stride, in, from.stride, int64_t(width), int64_t(lines));
                handle->dirty[handle->dirtyCount++] = {xDest, yDest, xDest + int(width), yDest + int(lines)};
                return int(lines);
            }
        }
    }
    return setDIBitsGeneral(handle, xDest, yDest, width, height, xSource, ySource, startScan, lines, bits, info, usage);
}

BOOL WINAPI PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop) {
    HDC__* dc = toDC(handle);
    if (!dc || rop != PATCOPY) return FALSE;
    Box requested = {std::min<int64_t>(x, int64_t(x) + width), std::min<int64_t>(y, int64_t(y) + height),
                     std::max<int64_t>(x, int64_t(x) + width), std::max<int64_t>(y, int64_t(y) + height)};
    Surface* s = surfaceOf(dc);
    Box box = s ? clipToDC(requested, dc, s) : Box{0, 0, 0, 0};
    if (!isEmpty(box)) fillBox(s, box, dc->brush->pixel);
    noteDisplayDraw(dc, kTracePatBlt, nullptr, requested, box);
    return TRUE;
}

// Fills columns left .. right - 1 and rows top .. bottom - 1 with the brush
// and draws the pen's one-pixel frame on the border of that area.
BOOL WINAPI Rectangle(HDC handle, int left, int top, int right, int bottom) {
    HDC__* dc = toDC(handle);
    if (!dc) return FALSE;
    Box area = {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    Surface* s = surfaceOf(dc);
    Box box = s ? clipToDC(area, dc, s) : Box{0, 0, 0, 0};
    if (!isEmpty(box)) {
        fillBox(s, box, dc->brush->pixel);
        if (dc->pen->style == PS_SOLID) {
            uint32_t p = dc->pen->pixel;
            fillBox(s, clipToDC(Box{area.x0, area.y0, area.x1, area.y0 + 1}, dc, s), p);
            fillBox(s, clipToDC(Box{area.x0, area.y1 - 1, area.x1, area.y1}, dc, s), p);
            fillBox(s, clipToDC(Box{area.x0, area.y0, area.x0 + 1, area.y1}, dc, s), p);
            fillBox(s, clipToDC(Box{area.x1 - 1, area.y0, area.x1, area.y1}, dc, s), p);
        }
    }
    noteDisplayDraw(dc, kTraceRectangle, nullptr, area, box);
    return TRUE;
}

BOOL WINAPI MoveToEx(HDC handle, int x, int y, LPPOINT previous) {
    HDC__* dc = toDC(handle);
    if (!dc) return FALSE;
    if (previous) *previous = dc->position;
    dc->position = {x, y};
    return TRUE;
}

BOOL WINAPI LineTo(HDC handle, int x, int y) {
    HDC__* dc = toDC(handle);
    if (!dc) return FALSE;
    POINT from = dc->position;
    dc->position = {x, y};
    Surface* s = surfaceOf(dc);
    if (!s || dc->pen->style != PS_SOLID) return TRUE;
    int64_t x0 = from.x, y0 = from.y, x1 = x, y1 = y;
    // Far outside the surface only the part near it matters: clip there, so
    // that no walk is longer than the surface and the stroke's crossings stay
    // within 64-bit products. Such a clipped line may differ from the exact
    // one by a pixel.
    constexpr int64_t kFar = int64_t(1) << 20;
    auto far = [&](int64_t v) { return v > kFar || v < -kFar; };
    if (far(x0) || far(y0) || far(x1) || far(y1)) {
        double ax = double(x0), ay = double(y0), bx = double(x1), by = double(y1);
        double m = double(dc->pen->width) + 4;
        if (!clipSegment(ax, ay, bx, by, -m, -m, s->width + m, s->height + m)) return TRUE;
        x0 = std::llround(ax);
        y0 = std::llround(ay);
        x1 = std::llround(bx);
        y1 = std::llround(by);
    }
    Box limit = clipToDC(Box{0, 0, s->width, s->height}, dc, s);
    Box touched = dc->pen->width <= 1 ? thinLine(s, limit, x0, y0, x1, y1, dc->pen->pixel)
                                      : wideLine(s, limit, x0, y0, x1, y1, dc->pen->width, dc->pen->pixel);
    noteDisplayDraw(dc, kTraceLine, nullptr, touched, clipToDC(touched, dc, s));
    return TRUE;
}
