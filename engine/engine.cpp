// engine.cpp - configuration, row tables, per-frame update with dead zone and
// draw states, whole-area copies, and the incremental redraw with its strip
// coalescer and point mirror.
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>

GazeWindow gazeWindow;
EngineHooks engineHooks;

namespace {

void buildRowTables(GazeWindow& g, WindowShape shape) {
    shapeRows(shape, g.width, g.height, g.rowLeft, g.rowRight);
    for (int i = 0; i < g.height; ++i) g.rowWidth[i] = g.rowRight[i] - g.rowLeft[i] + 1;
    for (int i = g.height - 1; i >= 0; --i) {
        bool sameAsNext = i + 1 < g.height && g.rowLeft[i + 1] == g.rowLeft[i] && g.rowRight[i + 1] == g.rowRight[i];
        g.bandEnd[i] = sameAsNext ? g.bandEnd[i + 1] : i;
    }
}

GazeLevel clampedLevel(const GazeLevel& level) {
    GazeLevel l = level;
    if (l.shape != kShapeCircle && l.shape != kShapeRectangle) l.shape = kShapeEllipse;
    if (l.profile != kEdgeLinear && l.profile != kEdgeGaussian) l.profile = kEdgeCosine;
    l.width = std::clamp(l.width, 0, kMaxRows);
    l.height = l.shape == kShapeCircle ? l.width : std::clamp(l.height, 0, kMaxRows);
    l.edge = std::clamp(l.edge, 0, kMaxEdge);
    return l;
}

// Soft edges and levels beyond two need the blend; two hard-edged levels
// are the described window, drawn from its row tables.
bool needsBlending(const GazeLayout& layout) {
    return layout.levelCount > 2 || (layout.levelCount == 2 && layout.levels[0].edge > 0);
}

// Every outline's box at the held position, and the box around them all;
// then the levels drawn whole or their change.
void updateLayers(GazeWindow& g) {
    int cx = g.heldX + g.xOffset, cy = g.heldY + g.yOffset;
    WindowRect all = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int k = 0; k + 1 < g.levelCount; ++k) {
        LevelBorder& b = g.borders[k];
        b.newBox.left = cx - b.width / 2;
        b.newBox.top = cy - b.height / 2;
        b.newBox.right = b.newBox.left + b.width - 1;
        b.newBox.bottom = b.newBox.top + b.height - 1;
        all = {std::min(all.left, b.newBox.left), std::min(all.top, b.newBox.top), std::max(all.right, b.newBox.right),
               std::max(all.bottom, b.newBox.bottom)};
    }
    g.newRect = all;
    if (g.drawState == kNeedsWholeWindow) drawLayersWhole();
    else redrawLayers();
    for (int k = 0; k + 1 < g.levelCount; ++k) g.borders[k].oldBox = g.borders[k].newBox;
    g.oldRect = g.newRect;
    g.drawState = kWindowShown;
}

int followGaze(int held, int gaze, int d) {
    if (held == kNoGaze) return gaze;
    if (gaze < held - d) return gaze + d;
    if (gaze > held + d) return gaze - d;
    return held;
}

// The strip coalescer's state, copied out of the record and back: held in
// locals, the runs need not go through the record while the rows are
// scanned.
struct Coalescer {
    StripRun a, b;
    Strip* strips;
    int stripCount;
};

Coalescer loadCoalescer(GazeWindow& g) { return {g.runA, g.runB, g.strips, g.stripCount}; }

void storeCoalescer(GazeWindow& g, const Coalescer& c) {
    g.runA = c.a;
    g.runB = c.b;
    g.stripCount = c.stripCount;
}

// Closes a run as a strip, if it is open.
inline void closeRun(Coalescer& c, const StripRun& run) {
    if (run.width != 0) c.strips[c.stripCount++] = {run.x, run.firstRow, run.width, run.lastRow - run.firstRow + 1};
}

// Whether a segment lies one line below an open run, with its column and
// width: then it lengthens the run.
inline bool continues(const StripRun& run, int x, int y, int width) {
    return (run.width != 0) & (y == run.lastRow + 1) & (x == run.x) & (width == run.width);
}

constexpr int kTookA = 1;
constexpr int kTookB = 2;

// A segment joins the runs; which run took it.
inline int takeSegment(Coalescer& c, int x, int y, int width) {
    if (continues(c.a, x, y, width)) {
        c.a.lastRow = y;
        return kTookA;
    }
    if (continues(c.b, x, y, width)) {
        c.b.lastRow = y;
        return kTookB;
    }
    // Otherwise it replaces an empty run, or the one that has waited longer
    // (of two that ended on the same line, the left one).
    bool intoA =
        c.a.width == 0 || (c.b.width != 0 && int64_t(c.a.lastRow) * 1000 + c.a.x < int64_t(c.b.lastRow) * 1000 + c.b.x);
    if (intoA) {
        closeRun(c, c.a);
        c.a = {x, width, y, y};
        return kTookA;
    }
    closeRun(c, c.b);
    c.b = {x, width, y, y};
    return kTookB;
}

// The rows after the first of a band repeat its segments, and each lengthens
// the run that took it; an empty segment only moves the empty run it sits in.
inline void repeatSegment(StripRun& run, int lastRow) {
    if (run.width == 0) run.firstRow = lastRow;
    run.lastRow = lastRow;
}

// Restores from outsideCanvas the mirrors of strips `first` to `end` - 1:
// the pixels a strip newly covers mirror, through the midpoint of the two
// boxes, pixels the window leaves.
void paintMirrors(const GazeWindow& g, int first, int end) {
    const int mirrorX = g.newRect.left + g.oldRect.right;
    const int mirrorY = g.newRect.top + g.oldRect.bottom;
    const HDC windowDC = g.windowDC, outsideDC = g.outsideDC;
    for (const Strip *s = g.strips + first, *stop = g.strips + end; s != stop; ++s) {
        int mx = mirrorX - (s->x + s->width - 1);
        int my = mirrorY - (s->y + s->height - 1);
        BitBlt(windowDC, mx, my, s->width, s->height, outsideDC, mx, my, SRCCOPY);
    }
}

// The final pass: every strip copied from insideCanvas, in the order recorded.
void paintStrips(const GazeWindow& g) {
    const HDC windowDC = g.windowDC, insideDC = g.insideDC;
    for (const Strip *s = g.strips, *stop = g.strips + g.stripCount; s != stop; ++s)
        BitBlt(windowDC, s->x, s->y, s->width, s->height, insideDC, s->x, s->y, SRCCOPY);
}

// The move from oldRect to newRect as strips in the coalescer: the pixels
// of the new window that the old one did not cover, row by row.
void scanRows(const GazeWindow& g, Coalescer& c) {
    const WindowRect n = g.newRect;
    const WindowRect o = g.oldRect;
    const int height = g.height;
    // Row i of the new window lies on the line of row i + shift of the old.
    const int shift = n.top - o.top;
    // A band of rows of the same pixels whose old rows (or lack of them)
    // also stay the same gives the same segments on each of its lines: they
    // are found once, for its first row.
    for (int i = 0; i < height;) {
        int j = i + shift;
        int last = g.bandEnd[i];
        int y = n.top + i;
        int nl = n.left + g.rowLeft[i];
        int nr = n.left + g.rowRight[i];
        int took = 0;
        if (j < 0 || j >= height) {
            // No old row on these lines: while j < 0, or from here to the end.
            if (j < 0) last = std::min(last, -shift - 1);
            took = takeSegment(c, nl, y, g.rowWidth[i]);
        } else {
            last = std::min(last, g.bandEnd[j] - shift);
            int ol = o.left + g.rowLeft[j];
            int orr = o.left + g.rowRight[j];
            if (orr < nl || ol > nr) {
                took = takeSegment(c, nl, y, g.rowWidth[i]);
            } else {
                // The parts left and right of the old row.
                if (nl < ol) took = takeSegment(c, nl, y, ol - nl);
                if (nr > orr) took |= takeSegment(c, orr + 1, y, nr - orr);
            }
        }
        if (last > i) {
            if (took & kTookA) repeatSegment(c.a, n.top + last);
            if (took & kTookB) repeatSegment(c.b, n.top + last);
        }
        i = last + 1;
    }
    closeRun(c, c.a);
    closeRun(c, c.b);
}

}  // namespace

void shapeRows(WindowShape shape, int width, int height, int* left, int* right) {
    if (shape == kShapeRectangle) {
        for (int i = 0; i < height; ++i) {
            left[i] = 0;
            right[i] = width - 1;
        }
        return;
    }
    double halfW = width / 2.0, halfH = height / 2.0;
    for (int i = 0; i < height; ++i) {
        double d = std::fabs(i + 0.5 - halfH);
        double q = d / halfH;
        double l = std::sqrt(1.0 - q * q) * halfW;
        left[i] = int((halfW - l) + 0.5);
        right[i] = int((halfW + l) - 0.5);
    }
    // Point symmetry, which the redraw's mirror relies on, whatever the
    // rounding of an ellipse's chords: the lower half is the upper one
    // turned round. For circles and the boxes the described design
    // covers, the chords already are.
    for (int i = 0; i < height; ++i) {
        int upper = std::min(i, height - 1 - i);
        left[i] = left[upper];
        right[i] = width - 1 - left[upper];
    }
}

GazeLayout plainGazeLayout(int width, int height, Canvas insideCanvasA, Canvas insideCanvasB, Canvas outsideCanvasA,
                           Canvas outsideCanvasB, int deadZone) {
    GazeLayout layout = {};
    layout.levelCount = 2;
    layout.levels[0] = {insideCanvasA, insideCanvasB, kShapeEllipse, width, height, 0, kEdgeCosine};
    layout.levels[1] = {outsideCanvasA, outsideCanvasB, kShapeEllipse, 0, 0, 0, kEdgeCosine};
    layout.deadZone = deadZone;
    return layout;
}

void configureGazeWindow(int width, int height, int xOffset, int yOffset, Canvas insideCanvasA, Canvas insideCanvasB,
                         Canvas outsideCanvasA, Canvas outsideCanvasB, HWND targetWindow, RECT screenRect, int deadZone,
                         int replayMode) {
    GazeLayout layout =
        plainGazeLayout(width, height, insideCanvasA, insideCanvasB, outsideCanvasA, outsideCanvasB, deadZone);
    layout.xOffset = xOffset;
    layout.yOffset = yOffset;
    if (engineHooks.softEdge > 0 && width >= 4 * engineHooks.softEdge) layout.levels[0].edge = engineHooks.softEdge;
    configureGazeLayout(layout, targetWindow, screenRect, replayMode);
}

void configureGazeLayout(const GazeLayout& given, HWND targetWindow, RECT screenRect, int replayMode) {
    GazeWindow& g = gazeWindow;
    GazeLayout layout = given;
    layout.levelCount = std::clamp(layout.levelCount, 1, kMaxLevels);
    for (int k = 0; k < layout.levelCount; ++k) layout.levels[k] = clampedLevel(layout.levels[k]);
    const GazeLevel& first = layout.levels[0];
    const GazeLevel& last = layout.levels[layout.levelCount - 1];

    g.layered = needsBlending(layout) && prepareBlendBuffer(screenRect.right);
    if (!g.layered) releaseBlendBuffer();
    g.levelCount = layout.levelCount;
    for (int k = 0; k < kMaxLevels; ++k) {
        bool used = k < layout.levelCount;
        g.levelCanvasA[k] = used ? layout.levels[k].canvasA : nullptr;
        g.levelCanvasB[k] = used ? layout.levels[k].canvasB : nullptr;
    }
    // The described window: the first level's outline over the last level.
    bool window = layout.levelCount > 1;
    g.width = window ? first.width : 0;
    g.height = window ? first.height : 0;
    g.xOffset = layout.xOffset;
    g.yOffset = layout.yOffset;
    g.insideCanvasA = first.canvasA;
    g.insideCanvasB = first.canvasB;
    g.outsideCanvasA = last.canvasA;
    g.outsideCanvasB = last.canvasB;
    g.targetWindow = targetWindow;
    g.screenRect = screenRect;
    g.deadZone = layout.deadZone;
    g.drawState = kNeedsBackground;
    g.lastPhase = -1;
    g.heldY = g.heldX = kNoGaze;
    if (g.layered) {
        g.width = g.height = 0;
        for (int k = 0; k + 1 < layout.levelCount; ++k) {
            const GazeLevel& l = layout.levels[k];
            buildLevelBorder(k, l.shape, l.width, l.height, l.edge, l.profile);
            g.width = std::max(g.width, l.width);
            g.height = std::max(g.height, l.height);
        }
    } else {
        buildRowTables(g, first.shape);
    }
    // A scanpath slide shows its outside image at once, from the canvas the
    // last phase change chose (normally during the previous slide).
    if (replayMode == kReplayScanpath)
        blitCanvasRect(g.outsideCanvas, screenRect.left, screenRect.top, screenRect.right, screenRect.bottom);
}

Canvas lastOutsideCanvas() { return gazeWindow.outsideCanvas; }

void updateGazeWindow(int x, int y, Phase phase) {
    GazeWindow& g = gazeWindow;
    if (phase != g.lastPhase) {
        g.lastPhase = phase;
        g.drawState = kNeedsBackground;
        switch (phase) {
        case kPhaseA:
            g.insideCanvas = g.insideCanvasA;
            g.outsideCanvas = g.outsideCanvasA;
            for (int k = 0; k < kMaxLevels; ++k) g.levelCanvas[k] = g.levelCanvasA[k];
            break;
        case kPhaseB:
            g.insideCanvas = g.insideCanvasB;
            g.outsideCanvas = g.outsideCanvasB;
            for (int k = 0; k < kMaxLevels; ++k) g.levelCanvas[k] = g.levelCanvasB[k];
            break;
        case kBlankAfterA:
        case kBlankAfterB: paintWholeWindow(g.targetWindow, kWhite); break;
        }
    }
    if (phase == kBlankAfterA || phase == kBlankAfterB) return;

    x = std::clamp(x, -kGazeLimit, kGazeLimit);
    y = std::clamp(y, -kGazeLimit, kGazeLimit);
    g.heldX = followGaze(g.heldX, x, g.deadZone);
    g.heldY = followGaze(g.heldY, y, g.deadZone);

    if (g.drawState == kNeedsBackground) {
        blitCanvasRect(g.outsideCanvas, g.screenRect.left, g.screenRect.top, g.screenRect.right, g.screenRect.bottom);
        g.drawState = kNeedsWholeWindow;
    }

    if (g.layered) {
        updateLayers(g);
        return;
    }

    g.newRect.top = g.heldY + g.yOffset - g.height / 2;
    g.newRect.bottom = g.newRect.top + g.height - 1;
    g.newRect.left = g.heldX + g.xOffset - g.width / 2;
    g.newRect.right = g.newRect.left + g.width - 1;

    if (g.drawState == kNeedsWholeWindow) drawWholeWindow(g.newRect.left, g.newRect.top);
    else redrawIncrementally();

    g.oldRect = g.newRect;
    g.drawState = kWindowShown;
}

namespace {

// Copies a box (right and bottom exclusive) from the outside canvas but for
// the window's pixels: the parts above and below the window's box whole,
// and on the lines between each line's pixels left and right of the window.
void copyAroundWindow(HDC windowDC, HDC outsideDC, int left, int top, int right, int bottom) {
    const GazeWindow& g = gazeWindow;
    const WindowRect& o = g.oldRect;
    auto copy = [&](int x, int y, int width, int height) {
        if (width > 0 && height > 0) BitBlt(windowDC, x, y, width, height, outsideDC, x, y, SRCCOPY);
    };
    if (g.height == 0 || o.left >= right || o.right < left || o.top >= bottom || o.bottom < top) {
        copy(left, top, right - left, bottom - top);
        return;
    }
    copy(left, top, right - left, o.top - top);
    copy(left, o.bottom + 1, right - left, bottom - o.bottom - 1);
    for (int y = std::max(top, o.top), end = std::min(bottom, o.bottom + 1); y < end; ++y) {
        int windowLeft = o.left + g.rowLeft[y - o.top], windowRight = o.left + g.rowRight[y - o.top];
        copy(left, y, std::min(right, windowLeft) - left, 1);
        int from = std::max(left, windowRight + 1);
        copy(from, y, right - from, 1);
    }
}

}  // namespace

void repaintCanvasRects(Canvas canvas, const RECT* boxes, int count) {
    GazeWindow& g = gazeWindow;
    // Before the first update and from a phase change on (a blank phase
    // too) the next update repaints the whole screen.
    if (g.drawState != kWindowShown || !g.targetWindow || !canvas) return;
    const bool outside = canvas == g.outsideCanvas;
    bool shown = outside || canvas == g.insideCanvas;
    for (int k = 0; g.layered && k < g.levelCount; ++k) shown = shown || g.levelCanvas[k] == canvas;
    if (!shown) return;
    const WindowRect& o = g.oldRect;
    const RECT& s = g.screenRect;
    bool underWindow = false;
    HDC windowDC = nullptr, memoryDC = nullptr;
    HGDIOBJ previous = nullptr;
    for (const RECT* b = boxes; b != boxes + count; ++b) {
        int left = std::max(b->left, s.left), top = std::max(b->top, s.top);
        int right = std::min(b->right, s.right), bottom = std::min(b->bottom, s.bottom);
        if (left >= right || top >= bottom) continue;
        bool meets = o.left < right && o.right >= left && o.top < bottom && o.bottom >= top;
        if (g.layered) {
            // Any level may show the canvas: the outlines within the box
            // from the new pixels, and the outside canvas around them.
            if (meets) repaintLayersWithin(outside ? canvas : nullptr, left, top, right - 1, bottom - 1);
            else if (outside) blitCanvasRect(canvas, left, top, right - 1, bottom - 1);
            continue;
        }
        underWindow |= meets;
        if (!outside) continue;
        if (!windowDC) {
            windowDC = GetDC(g.targetWindow);
            memoryDC = CreateCompatibleDC(windowDC);
            previous = SelectObject(memoryDC, canvas);
        }
        copyAroundWindow(windowDC, memoryDC, left, top, right, bottom);
    }
    if (windowDC) {
        SelectObject(memoryDC, previous);
        DeleteDC(memoryDC);
        ReleaseDC(g.targetWindow, windowDC);
    }
    // The inside canvas: the window drawn again where it is.
    if (!outside && underWindow) drawWholeWindow(o.left, o.top);
}

// As after a configuration: the phase is taken afresh, the held position kept.
void repaintGazeWindow() { gazeWindow.lastPhase = -1; }

void resetGazeWindow() {
    releaseBlendBuffer();
    gazeWindow = GazeWindow();
}

void paintWholeWindow(HWND window, COLORREF colour) {
    if (!window) return;
    HDC windowDC = GetDC(window);
    RECT r = {};
    GetWindowRect(window, &r);
    HBRUSH brush = CreateSolidBrush(colour | kPaletteRelative);
    HGDIOBJ previous = SelectObject(windowDC, brush);
    // One pixel more each way; the window clips it.
    PatBlt(windowDC, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, PATCOPY);
    SelectObject(windowDC, previous);
    DeleteObject(brush);
    ReleaseDC(window, windowDC);
}

void blitCanvasRect(Canvas canvas, int left, int top, int right, int bottom) {
    GazeWindow& g = gazeWindow;
    if (!g.targetWindow || !canvas) return;
    HDC windowDC = GetDC(g.targetWindow);
    HDC memoryDC = CreateCompatibleDC(windowDC);
    HGDIOBJ previous = SelectObject(memoryDC, canvas);
    BitBlt(windowDC, left, top, right - left + 1, bottom - top + 1, memoryDC, left, top, SRCCOPY);
    SelectObject(memoryDC, previous);
    DeleteDC(memoryDC);
    ReleaseDC(g.targetWindow, windowDC);
}

void drawWholeWindow(int left, int top) {
    GazeWindow& g = gazeWindow;
    HDC windowDC = GetDC(g.targetWindow);
    HDC memoryDC = CreateCompatibleDC(windowDC);
    HGDIOBJ previous = SelectObject(memoryDC, g.insideCanvas);
    for (int i = 0; i < g.height; ++i)
        BitBlt(windowDC, left + g.rowLeft[i], top + i, g.rowWidth[i], 1, memoryDC, left + g.rowLeft[i], top + i,
               SRCCOPY);
    SelectObject(memoryDC, previous);
    DeleteDC(memoryDC);
    ReleaseDC(g.targetWindow, windowDC);
}

void redrawIncrementally() {
    GazeWindow& g = gazeWindow;
    g.windowDC = GetDC(g.targetWindow);
    g.insideDC = CreateCompatibleDC(g.windowDC);
    g.outsideDC = CreateCompatibleDC(g.windowDC);
    HGDIOBJ previousInside = SelectObject(g.insideDC, g.insideCanvas);
    HGDIOBJ previousOutside = SelectObject(g.outsideDC, g.outsideCanvas);

    // The scan only records strips, with no copy between its rows. The
    // copies follow in the order addSegment and emitStrip make them: each
    // strip's mirror in the order the runs closed, then the strips.
    addSegment(0, 0, kBeginStrips);
    Coalescer c = loadCoalescer(g);
    scanRows(g, c);
    storeCoalescer(g, c);
    paintMirrors(g, 0, g.stripCount);
    paintStrips(g);

    SelectObject(g.insideDC, previousInside);
    SelectObject(g.outsideDC, previousOutside);
    DeleteDC(g.insideDC);
    DeleteDC(g.outsideDC);
    ReleaseDC(g.targetWindow, g.windowDC);
    g.windowDC = g.insideDC = g.outsideDC = nullptr;
}

void addSegment(int x, int y, int width) {
    GazeWindow& g = gazeWindow;
    if (width == kBeginStrips) {
        g.runA.width = 0;
        g.runB.width = 0;
        g.stripCount = 0;
        return;
    }
    int before = g.stripCount;
    Coalescer c = loadCoalescer(g);
    if (width == kEndStrips) {
        closeRun(c, c.a);
        closeRun(c, c.b);
    } else {
        takeSegment(c, x, y, width);
    }
    storeCoalescer(g, c);
    // A run closed here has its mirror painted at once.
    paintMirrors(g, before, g.stripCount);
    if (width == kEndStrips) paintStrips(g);
}

void emitStrip(int x, int y, int width, int height) {
    GazeWindow& g = gazeWindow;
    g.strips[g.stripCount++] = {x, y, width, height};
    paintMirrors(g, g.stripCount - 1, g.stripCount);
}
