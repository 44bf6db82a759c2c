// levels.cpp - the gaze window as levels with soft edges: the weights of an
// outline's band, computed once per size, and the redraw that blends the
// levels' canvases into a buffer of the screen's size and draws from it
// exactly the pixels whose weights or side changed.
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The weights of each border's box, and the outline they were computed for:
// a slide that keeps its sizes does not compute them again.
struct WeightKey {
    WindowShape shape;
    int width, height, edge;
    EdgeProfile profile;
    bool operator==(const WeightKey&) const = default;
};

struct WeightTables {
    uint16_t weights[kMaxBorders][kMaxRows * (kMaxRows + 2 * kWeightPad)];
    WeightKey keys[kMaxBorders];
    bool valid[kMaxBorders];
};
WeightTables weightTables;

// Blended pixels are put together here, each at its screen column, on the
// row of the buffer that its line has within the rectangle being gathered,
// then drawn with SetDIBitsToDevice. A few rows: the lines just written are
// drawn while they are still in the processor's nearest cache.
constexpr int kBlendRows = 32;

struct BlendBuffer {
    uint32_t* pixels;  // kBlendRows rows of width pixels
    int width;
};
BlendBuffer blendBuffer;

// Distance in pixels from the centre of box pixel (x, y) to the outline,
// inwards. For an ellipse its first-order estimate (f / |grad f| of the
// normalised radius), exact for circles and on the axes.
double insideDistance(WindowShape shape, int width, int height, int x, int y) {
    double a = width / 2.0, b = height / 2.0;
    double px = x + 0.5 - a, py = y + 0.5 - b;
    if (shape == kShapeRectangle) return std::min(a - std::fabs(px), b - std::fabs(py));
    if (a == b) return a - std::hypot(px, py);
    double u = px / a, v = py / b;
    double g = std::sqrt(u * u + v * v);
    if (g == 0) return std::min(a, b);
    double gx = px / (a * a), gy = py / (b * b);
    return (1 - g) * g / std::sqrt(gx * gx + gy * gy);
}

// The inner image's share at t of the band's width from the outline.
double profileShare(EdgeProfile profile, double t) {
    switch (profile) {
    case kEdgeLinear: return t;
    case kEdgeGaussian: {
        // exp(-s^2 / 2) from s = 3 at the outline to 0 at the band's inner
        // side, stretched to run from 0 to 1.
        double s = 3 * (1 - t), atOutline = std::exp(-4.5);
        return (std::exp(-0.5 * s * s) - atOutline) / (1 - atOutline);
    }
    case kEdgeCosine: break;
    }
    return 0.5 - 0.5 * std::cos(std::numbers::pi * t);
}

void computeWeights(uint16_t* table, const LevelBorder& b, WindowShape shape, int edge, EdgeProfile profile) {
    std::fill(table, table + size_t(b.weightStride) * size_t(b.height), uint16_t(0));
    for (int i = 0; i < b.height; ++i) {
        uint16_t* row = table + kWeightPad + size_t(i) * size_t(b.weightStride);
        for (int x = b.outerLeft[i]; x <= b.outerRight[i]; ++x) {
            double d = insideDistance(shape, b.width, b.height, x, i);
            int w = edge == 0 || d >= edge ? kFullWeight : d <= 0 ? 0 : int(std::lround(kFullWeight * profileShare(profile, d / edge)));
            row[x] = uint16_t(std::clamp(w, 0, kFullWeight));
        }
    }
}

// The part of full weight of each row, one run: the weights between its
// first and last full one are taken as full too.
void findSolidRows(LevelBorder& b, uint16_t* weights) {
    for (int i = 0; i < b.height; ++i) {
        uint16_t* row = weights + size_t(i) * size_t(b.weightStride);
        int first = b.outerLeft[i], last = b.outerRight[i];
        while (first <= last && row[first] != kFullWeight) ++first;
        while (last >= first && row[last] != kFullWeight) --last;
        if (first > last) {
            b.solidLeft[i] = b.outerRight[i] + 1;
            b.solidRight[i] = b.outerRight[i];
            continue;
        }
        std::fill(row + first, row + last + 1, uint16_t(kFullWeight));
        b.solidLeft[i] = first;
        b.solidRight[i] = last;
    }
}

// A run of pixels on one line, inclusive; empty when left > right.
struct Span {
    int left, right;
};

bool isEmpty(const Span& s) { return s.left > s.right; }

// The spans of a border's row on line y with its box at `box`: the outline
// and its part of full weight, in screen columns.
inline void borderRow(const LevelBorder& b, const WindowRect& box, int y, Span* outer, Span* solid) {
    int i = y - box.top;
    if (i < 0 || i >= b.height) {
        *outer = *solid = {1, 0};
        return;
    }
    *outer = {box.left + b.outerLeft[i], box.left + b.outerRight[i]};
    *solid = {box.left + b.solidLeft[i], box.left + b.solidRight[i]};
}

// The pixels of line y whose weight or side for border b changes: those in
// either outline but not of full weight in both, and none when the border
// stays. At most two spans.
int changedSpans(const LevelBorder& b, int y, Span* out) {
    if (b.oldBox.left == b.newBox.left && b.oldBox.top == b.newBox.top) return 0;
    Span oldOuter, oldSolid, newOuter, newSolid;
    borderRow(b, b.oldBox, y, &oldOuter, &oldSolid);
    borderRow(b, b.newBox, y, &newOuter, &newSolid);
    if (isEmpty(oldOuter) && isEmpty(newOuter)) return 0;
    if (isEmpty(oldOuter) || isEmpty(newOuter)) {
        out[0] = isEmpty(oldOuter) ? newOuter : oldOuter;
        return 1;
    }
    if (oldOuter.right + 1 < newOuter.left || newOuter.right + 1 < oldOuter.left) {
        // Apart: neither has a pixel of the other's full weight.
        bool oldFirst = oldOuter.left < newOuter.left;
        out[0] = oldFirst ? oldOuter : newOuter;
        out[1] = oldFirst ? newOuter : oldOuter;
        return 2;
    }
    Span all = {std::min(oldOuter.left, newOuter.left), std::max(oldOuter.right, newOuter.right)};
    Span kept = {std::max(oldSolid.left, newSolid.left), std::min(oldSolid.right, newSolid.right)};
    if (isEmpty(oldSolid) || isEmpty(newSolid) || isEmpty(kept)) {
        out[0] = all;
        return 1;
    }
    int n = 0;
    if (all.left < kept.left) out[n++] = {all.left, kept.left - 1};
    if (kept.right < all.right) out[n++] = {kept.right + 1, all.right};
    return n;
}

// Sorts a few spans by their left end and joins those that overlap or
// touch, then clips them to [left, right]; how many are left.
int joinSpans(Span* spans, int count, int left, int right) {
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && spans[j].left < spans[j - 1].left; --j) std::swap(spans[j], spans[j - 1]);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        Span s = {std::max(spans[i].left, left), std::min(spans[i].right, right)};
        if (isEmpty(s)) continue;
        if (kept > 0 && s.left <= spans[kept - 1].right + 1) spans[kept - 1].right = std::max(spans[kept - 1].right, s.right);
        else spans[kept++] = s;
    }
    return kept;
}

// A canvas's pixels as the redraw reads them: row y at row0 + y * stride.
struct LevelPixels {
    const uint32_t* row0;
    std::ptrdiff_t stride;
    int width, height;
};

// Canvases are top-down DIB sections (createCanvas): GetObjectA gives a
// section's height positive either way, so a bottom-up one would be read
// upside down.
bool canvasPixels(Canvas canvas, LevelPixels* p) {
    DIBSECTION dib;
    if (!canvas || GetObjectA(canvas, sizeof dib, &dib) != int(sizeof dib)) return false;
    if (!dib.dsBm.bmBits || dib.dsBmih.biBitCount != 32 || dib.dsBmih.biCompression != BI_RGB) return false;
    *p = {(const uint32_t*)dib.dsBm.bmBits, dib.dsBm.bmWidthBytes / 4, int(dib.dsBm.bmWidth), int(dib.dsBm.bmHeight)};
    return true;
}

// What one redraw works with: every level's pixels, the area it may draw
// in (the screen, every canvas and the buffer), and the rectangles of the
// buffer waiting to be drawn.
constexpr int kMaxSpans = 2 * kMaxBorders;

struct Pass {
    const GazeWindow* g;
    LevelPixels levels[kMaxLevels];
    int right, bottom;  // drawable columns 0 .. right, lines 0 .. bottom
    HDC windowDC;
    // Spans of consecutive lines with the same columns are drawn as one
    // rectangle from firstLine to lastLine.
    Span open[kMaxSpans];
    int openCount;
    int firstLine, lastLine;
    BITMAPINFO format;
};

bool beginPass(Pass& p, const GazeWindow& g) {
    p.g = &g;
    if (!g.targetWindow || !blendBuffer.pixels) return false;
    // Drawing calls may still be queued against the canvases' pixels.
    GdiFlush();
    p.right = std::min<int>(g.screenRect.right, blendBuffer.width) - 1;
    p.bottom = int(g.screenRect.bottom) - 1;
    for (int k = 0; k < g.levelCount; ++k) {
        if (!canvasPixels(g.levelCanvas[k], &p.levels[k])) return false;
        p.right = std::min(p.right, p.levels[k].width - 1);
        p.bottom = std::min(p.bottom, p.levels[k].height - 1);
    }
    p.windowDC = nullptr;
    p.openCount = 0;
    p.format = {};
    p.format.bmiHeader.biSize = sizeof p.format.bmiHeader;
    p.format.bmiHeader.biWidth = blendBuffer.width;
    p.format.bmiHeader.biPlanes = 1;
    p.format.bmiHeader.biBitCount = 32;
    p.format.bmiHeader.biCompression = BI_RGB;
    return true;
}

void drawOpenSpans(Pass& p) {
    if (p.openCount == 0) return;
    if (!p.windowDC) p.windowDC = GetDC(p.g->targetWindow);
    int lines = p.lastLine - p.firstLine + 1;
    p.format.bmiHeader.biHeight = -lines;
    for (int k = 0; k < p.openCount; ++k) {
        const Span& s = p.open[k];
        SetDIBitsToDevice(p.windowDC, s.left, p.firstLine, DWORD(s.right - s.left + 1), DWORD(lines), s.left, 0, 0,
                          UINT(lines), blendBuffer.pixels, &p.format, DIB_RGB_COLORS);
    }
    p.openCount = 0;
}

// A line's spans join the rectangles open from the line above when they
// have the same columns and the buffer has a row left; otherwise those are
// drawn and these open. The buffer's row for the line.
uint32_t* beginLine(Pass& p, int y, const Span* spans, int count) {
    bool same = p.openCount == count && p.lastLine == y - 1 && y - p.firstLine < kBlendRows;
    for (int k = 0; same && k < count; ++k) same = spans[k].left == p.open[k].left && spans[k].right == p.open[k].right;
    if (same) {
        p.lastLine = y;
    } else {
        drawOpenSpans(p);
        std::copy(spans, spans + count, p.open);
        p.openCount = count;
        p.firstLine = p.lastLine = y;
    }
    return blendBuffer.pixels + size_t(y - p.firstLine) * size_t(blendBuffer.width);
}

// A short run copied in place costs less than a call.
inline void copyPixels(uint32_t* out, const uint32_t* in, int count) {
    if (count > 8) {
        std::memcpy(out, in, size_t(count) * 4);
        return;
    }
    for (int i = 0; i < count; ++i) out[i] = in[i];
}

// Pixels of full weight that a blend may take in rather than copy them.
constexpr int kBlendOverCopy = 16;

// Line y of one outline over the last level, as its pieces lie: the
// outside, the band, the part of full weight, the band, the outside.
struct OneBorderLine {
    const uint32_t* inner;
    const uint32_t* outer;
    const uint16_t* weights;  // at screen columns
    int ol, orr, sl, sr;      // in screen columns; no outline: ol > orr
    int padLeft, padRight;    // the columns the weights cover
};

inline OneBorderLine oneBorderLine(const Pass& p, int y) {
    const LevelBorder& b = p.g->borders[0];
    OneBorderLine r;
    r.inner = p.levels[0].row0 + y * p.levels[0].stride;
    r.outer = p.levels[1].row0 + y * p.levels[1].stride;
    int i = y - b.newBox.top;
    if (i < 0 || i >= b.height) {
        r.weights = nullptr;
        r.ol = r.sl = INT32_MAX;
        r.orr = r.sr = INT32_MIN;
        return r;
    }
    const int left = b.newBox.left;
    r.weights = b.weights + size_t(i) * size_t(b.weightStride) - left;
    r.padLeft = left - kWeightPad;
    r.padRight = left + b.width - 1 + kWeightPad;
    r.ol = left + b.outerLeft[i];
    r.orr = left + b.outerRight[i];
    r.sl = left + b.solidLeft[i];
    r.sr = left + b.solidRight[i];
    return r;
}

// Columns x0 to x1 of the line into the buffer's row.
inline void composeOneBorder(const OneBorderLine& r, uint32_t* line, int x0, int x1) {
    auto copy = [&](int from, int to, const uint32_t* source) {
        if (from <= to) copyPixels(line + from, source + from, to - from + 1);
    };
    auto blend = [&](int from, int to) {
        if (from <= to) blendPixelsApart(line + from, r.inner + from, r.outer + from, r.weights + from, to - from + 1);
    };
    if (r.ol > r.orr) {
        copy(x0, x1, r.outer);
        return;
    }
    // Outside the outline the weights are 0, on its full part 256: a blend
    // there gives the outer or the inner pixel itself, so a span within the
    // weights' columns is one blend, unless much of it is a copy.
    int copied = std::min(x1, r.sr) - std::max(x0, r.sl) + 1;
    if (x0 >= r.padLeft && x1 <= r.padRight && copied <= kBlendOverCopy) return blend(x0, x1);
    copy(x0, std::min(x1, r.ol - 1), r.outer);
    if (r.sl <= r.sr) {
        blend(std::max(x0, r.ol), std::min(x1, r.sl - 1));
        copy(std::max(x0, r.sl), std::min(x1, r.sr), r.inner);
        blend(std::max(x0, r.sr + 1), std::min(x1, r.orr));
    } else {
        blend(std::max(x0, r.ol), std::min(x1, r.orr));
    }
    copy(std::max(x0, r.orr + 1), x1, r.outer);
}

// The new pixels of line y from x0 to x1 into the buffer: each run of
// columns on which every border's part (outside, band, full) stays the
// same starts from the innermost level of full weight there (the last
// level where there is none) and blends the banded levels inside it over
// it, outermost first.
void composeSpan(const Pass& p, uint32_t* line, int y, int x0, int x1) {
    const GazeWindow& g = *p.g;
    if (g.levelCount == 2) return composeOneBorder(oneBorderLine(p, y), line, x0, x1);
    const int borders = g.levelCount - 1;
    for (int x = x0; x <= x1;) {
        int end = x1;
        int base = borders;
        unsigned banded = 0;
        const uint16_t* weights[kMaxBorders];
        for (int k = 0; k < borders; ++k) {
            const LevelBorder& b = g.borders[k];
            int i = y - b.newBox.top;
            if (i < 0 || i >= b.height) continue;
            int ol = b.newBox.left + b.outerLeft[i], orr = b.newBox.left + b.outerRight[i];
            int sl = b.newBox.left + b.solidLeft[i], sr = b.newBox.left + b.solidRight[i];
            if (x < ol) {
                end = std::min(end, ol - 1);
                continue;
            }
            if (x > orr) continue;
            if (sl <= sr && x >= sl && x <= sr) {
                end = std::min(end, sr);
                base = k;
                break;
            }
            end = std::min(end, sl <= sr && x < sl ? sl - 1 : orr);
            banded |= 1u << k;
            weights[k] = b.weights + size_t(i) * size_t(b.weightStride) + (x - b.newBox.left);
        }
        int count = end - x + 1;
        uint32_t* out = line + x;
        const uint32_t* under = p.levels[base].row0 + y * p.levels[base].stride + x;
        for (int k = base - 1; k >= 0; --k) {
            if (!(banded & (1u << k))) continue;
            blendPixels(out, p.levels[k].row0 + y * p.levels[k].stride + x, under, weights[k], count);
            under = out;
        }
        if (under != out) std::memcpy(out, under, size_t(count) * 4);
        x = end + 1;
    }
}

void endPass(Pass& p) {
    drawOpenSpans(p);
    if (p.windowDC) ReleaseDC(p.g->targetWindow, p.windowDC);
}

// The outlines' pixels on line y at their new boxes, joined, within
// columns left to right.
int outlineSpans(const GazeWindow& g, int y, int left, int right, Span* spans) {
    int count = 0;
    for (int k = 0; k + 1 < g.levelCount; ++k) {
        Span outer, solid;
        borderRow(g.borders[k], g.borders[k].newBox, y, &outer, &solid);
        if (!isEmpty(outer)) spans[count++] = outer;
    }
    return joinSpans(spans, count, left, right);
}

// The lines any border's old or new box covers, within the drawable area.
void lineRange(const GazeWindow& g, const Pass& p, bool withOld, int* first, int* last) {
    *first = INT32_MAX;
    *last = INT32_MIN;
    for (int k = 0; k + 1 < g.levelCount; ++k) {
        const LevelBorder& b = g.borders[k];
        if (b.height == 0 || b.width == 0) continue;
        *first = std::min(*first, b.newBox.top);
        *last = std::max(*last, b.newBox.bottom);
        if (withOld) {
            *first = std::min(*first, b.oldBox.top);
            *last = std::max(*last, b.oldBox.bottom);
        }
    }
    *first = std::max(*first, 0);
    *last = std::min(*last, p.bottom);
}

}  // namespace

void buildLevelBorder(int slot, WindowShape shape, int width, int height, int edge, EdgeProfile profile) {
    LevelBorder& b = gazeWindow.borders[slot];
    b.width = width;
    b.height = height;
    shapeRows(shape, width, height, b.outerLeft, b.outerRight);
    b.weightStride = width + 2 * kWeightPad;
    uint16_t* table = weightTables.weights[slot];
    uint16_t* weights = table + kWeightPad;
    b.weights = weights;
    WeightKey key = {shape, width, height, edge, profile};
    if (!weightTables.valid[slot] || !(weightTables.keys[slot] == key)) {
        computeWeights(table, b, shape, edge, profile);
        weightTables.keys[slot] = key;
        weightTables.valid[slot] = true;
    }
    findSolidRows(b, weights);
}

bool prepareBlendBuffer(int width) {
    if (width <= 0) return false;
    if (blendBuffer.pixels && blendBuffer.width == width) return true;
    releaseBlendBuffer();
    blendBuffer.pixels = new (std::nothrow) uint32_t[size_t(width) * kBlendRows];
    if (!blendBuffer.pixels) return false;
    blendBuffer.width = width;
    return true;
}

void releaseBlendBuffer() {
    delete[] blendBuffer.pixels;
    blendBuffer = BlendBuffer();
}

void drawLayersWhole() {
    const GazeWindow& g = gazeWindow;
    Pass p;
    if (!beginPass(p, g)) return;
    int first, last;
    lineRange(g, p, false, &first, &last);
    for (int y = first; y <= last; ++y) {
        Span spans[kMaxSpans];
        int count = outlineSpans(g, y, 0, p.right, spans);
        uint32_t* line = beginLine(p, y, spans, count);
        for (int k = 0; k < count; ++k) composeSpan(p, line, y, spans[k].left, spans[k].right);
    }
    endPass(p);
}

void repaintLayersWithin(Canvas around, int left, int top, int right, int bottom) {
    const GazeWindow& g = gazeWindow;
    Pass p;
    if (!beginPass(p, g)) return;
    left = std::max(left, 0);
    right = std::min(right, p.right);
    top = std::max(top, 0);
    bottom = std::min(bottom, p.bottom);
    HDC aroundDC = nullptr;
    HGDIOBJ previous = nullptr;
    // Lines of `around` from first to last, columns x0 to x1.
    auto copyAround = [&](int x0, int x1, int first, int last) {
        if (!around || x0 > x1 || first > last) return;
        if (!p.windowDC) p.windowDC = GetDC(g.targetWindow);
        if (!aroundDC) {
            aroundDC = CreateCompatibleDC(p.windowDC);
            previous = SelectObject(aroundDC, around);
        }
        BitBlt(p.windowDC, x0, first, x1 - x0 + 1, last - first + 1, aroundDC, x0, first, SRCCOPY);
    };
    // Lines that no outline reaches are copied as one block.
    int plainFrom = top;
    for (int y = top; y <= bottom; ++y) {
        Span spans[kMaxSpans];
        int count = outlineSpans(g, y, left, right, spans);
        if (count == 0) continue;
        copyAround(left, right, plainFrom, y - 1);
        plainFrom = y + 1;
        int x = left;
        for (int k = 0; k < count; ++k) {
            copyAround(x, spans[k].left - 1, y, y);
            x = spans[k].right + 1;
        }
        copyAround(x, right, y, y);
        uint32_t* line = beginLine(p, y, spans, count);
        for (int k = 0; k < count; ++k) composeSpan(p, line, y, spans[k].left, spans[k].right);
    }
    copyAround(left, right, plainFrom, bottom);
    drawOpenSpans(p);
    if (aroundDC) {
        SelectObject(aroundDC, previous);
        DeleteDC(aroundDC);
    }
    endPass(p);
}

void redrawLayers() {
    const GazeWindow& g = gazeWindow;
    // Every outline is centred on the held gaze: all move, or none does.
    if (g.newRect.left == g.oldRect.left && g.newRect.top == g.oldRect.top) return;
    Pass p;
    if (!beginPass(p, g)) return;
    int first, last;
    lineRange(g, p, true, &first, &last);
    if (g.levelCount == 2) {
        // One outline: its spans come in order and apart.
        for (int y = first; y <= last; ++y) {
            Span spans[2];
            int count = changedSpans(g.borders[0], y, spans), kept = 0;
            for (int k = 0; k < count; ++k) {
                Span s = {std::max(spans[k].left, 0), std::min(spans[k].right, p.right)};
                if (!isEmpty(s)) spans[kept++] = s;
            }
            uint32_t* line = beginLine(p, y, spans, kept);
            if (kept == 0) continue;
            OneBorderLine r = oneBorderLine(p, y);
            for (int k = 0; k < kept; ++k) composeOneBorder(r, line, spans[k].left, spans[k].right);
        }
        endPass(p);
        return;
    }
    for (int y = first; y <= last; ++y) {
        Span spans[kMaxSpans];
        int count = 0;
        for (int k = 0; k + 1 < g.levelCount; ++k) count += changedSpans(g.borders[k], y, spans + count);
        count = joinSpans(spans, count, 0, p.right);
        uint32_t* line = beginLine(p, y, spans, count);
        for (int k = 0; k < count; ++k) composeSpan(p, line, y, spans[k].left, spans[k].right);
    }
    endPass(p);
}

namespace {

// Two channels a multiply, 16 bits apart: no sum reaches the next.
inline uint32_t blendPixel(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t v = kFullWeight - w;
    uint32_t rb = (((a & 0x00FF00FF) * w + (b & 0x00FF00FF) * v + 0x00800080) >> 8) & 0x00FF00FF;
    uint32_t ga = (((a >> 8) & 0x00FF00FF) * w + ((b >> 8) & 0x00FF00FF) * v + 0x00800080) & 0xFF00FF00;
    return rb | ga;
}

#if defined(__SSE2__)
// Four pixels. Each product and their sum stay below 2^16: 255 * 256 + 128.
inline void blendFour(uint32_t* out, const uint32_t* inner, const uint32_t* outer, const uint16_t* weights) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(kFullWeight), half = _mm_set1_epi16(128);
    __m128i a = _mm_loadu_si128((const __m128i*)inner);
    __m128i b = _mm_loadu_si128((const __m128i*)outer);
    __m128i w = _mm_loadl_epi64((const __m128i*)weights);
    w = _mm_unpacklo_epi16(w, w);
    __m128i wLow = _mm_unpacklo_epi32(w, w), wHigh = _mm_unpackhi_epi32(w, w);
    __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wLow),
                                _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), _mm_sub_epi16(full, wLow)));
    __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wHigh),
                                 _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), _mm_sub_epi16(full, wHigh)));
    low = _mm_srli_epi16(_mm_add_epi16(low, half), 8);
    high = _mm_srli_epi16(_mm_add_epi16(high, half), 8);
    _mm_storeu_si128((__m128i*)out, _mm_packus_epi16(low, high));
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define MARVIDO_BLEND_AVX2 1
// Eight pixels a step, where the processor has AVX2; the unpacks work on
// each half on its own, so the weights are spread to match: pixels 0, 1,
// 4, 5 in the low words, 2, 3, 6, 7 in the high ones.
[[gnu::target("avx2"), gnu::always_inline]] inline void blendEight(uint32_t* out, const uint32_t* inner,
                                                                   const uint32_t* outer, const uint16_t* weights) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(kFullWeight),
                  half = _mm256_set1_epi16(128);
    __m256i a = _mm256_loadu_si256((const __m256i*)inner);
    __m256i b = _mm256_loadu_si256((const __m256i*)outer);
    __m128i w = _mm_loadu_si128((const __m128i*)weights);
    __m256i w2 =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi16(w, w)), _mm_unpackhi_epi16(w, w), 1);
    __m256i wLow = _mm256_unpacklo_epi32(w2, w2), wHigh = _mm256_unpackhi_epi32(w2, w2);
    __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), wLow),
                                   _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), _mm256_sub_epi16(full, wLow)));
    __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), wHigh),
                                    _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), _mm256_sub_epi16(full, wHigh)));
    low = _mm256_srli_epi16(_mm256_add_epi16(low, half), 8);
    high = _mm256_srli_epi16(_mm256_add_epi16(high, half), 8);
    _mm256_storeu_si256((__m256i*)out, _mm256_packus_epi16(low, high));
}

[[gnu::target("avx2")]] int blendEights(uint32_t* out, const uint32_t* inner, const uint32_t* outer,
                                        const uint16_t* weights, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) blendEight(out + i, inner + i, outer + i, weights + i);
    return i;
}

// At least 8 pixels, `out` apart from the inputs: the last ones as one more
// block of eight that ends with them.
[[gnu::target("avx2")]] void blendEightsApart(uint32_t* out, const uint32_t* inner, const uint32_t* outer,
                                              const uint16_t* weights, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) blendEight(out + i, inner + i, outer + i, weights + i);
    if (i < count) blendEight(out + count - 8, inner + count - 8, outer + count - 8, weights + count - 8);
}

struct CpuFeatures {
    bool avx2;
};
const CpuFeatures cpu = {__builtin_cpu_supports("avx2") != 0};
#endif

}  // namespace

void blendPixels(uint32_t* out, const uint32_t* inner, const uint32_t* outer, const uint16_t* weights, int count) {
    int i = 0;
#if defined(MARVIDO_BLEND_AVX2)
    if (cpu.avx2 && count >= 8) i = blendEights(out, inner, outer, weights, count);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) blendFour(out + i, inner + i, outer + i, weights + i);
#endif
    for (; i < count; ++i) out[i] = blendPixel(inner[i], outer[i], weights[i]);
}

void blendPixelsApart(uint32_t* out, const uint32_t* inner, const uint32_t* outer, const uint16_t* weights,
                      int count) {
#if defined(__SSE2__)
    // The last pixels as one more block that ends with them: blending a
    // pixel again from the same inputs gives the same value.
    if (count >= 4) {
        int i = 0;
#if defined(MARVIDO_BLEND_AVX2)
        if (cpu.avx2 && count >= 8) return blendEightsApart(out, inner, outer, weights, count);
#endif
        for (; i + 4 <= count; i += 4) blendFour(out + i, inner + i, outer + i, weights + i);
        if (i < count) blendFour(out + count - 4, inner + count - 4, outer + count - 4, weights + count - 4);
        return;
    }
#endif
    for (int i = 0; i < count; ++i) out[i] = blendPixel(inner[i], outer[i], weights[i]);
}
