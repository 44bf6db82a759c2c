// engine.cpp - configuration, row tables, per-frame update with dead zone and
// draw states, whole-area copies, and the incremental redraw with its strip
// coalescer and point mirror.
#include "engine/engine.h"

#include "slides/slides.h"

#include <algorithm>
#include <cmath>

GazeWindow gazeWindow;

namespace {

void buildRowTables(GazeWindow& g) {
    double halfW = g.width / 2.0, halfH = g.height / 2.0;
    for (int i = 0; i < g.height; ++i) {
        double d = std::fabs(i + 0.5 - halfH);
        double q = d / halfH;
        double l = std::sqrt(1.0 - q * q) * halfW;
        g.rowLeft[i] = int((halfW - l) + 0.5);
        g.rowRight[i] = int((halfW + l) - 0.5);
        g.rowWidth[i] = g.rowRight[i] - g.rowLeft[i] + 1;
    }
    for (int i = g.height - 1; i >= 0; --i) {
        bool sameAsNext = i + 1 < g.height && g.rowLeft[i + 1] == g.rowLeft[i] && g.rowRight[i + 1] == g.rowRight[i];
        g.bandEnd[i] = sameAsNext ? g.bandEnd[i + 1] : i;
    }
}

int followGaze(int held, int gaze, int d) {
    if (held == kNoGaze) return gaze;
    if (gaze < held - d) return gaze + d;
    if (gaze > held + d) return gaze - d;
    return held;
}

// Restores the mirror of a strip from outsideCanvas and records the strip.
inline void closeStrip(GazeWindow& g, int x, int y, int width, int height) {
    // The pixels this strip newly covers mirror, through the midpoint of the
    // two boxes, the pixels the window leaves: restore those now.
    int mx = g.newRect.left + g.oldRect.right - (x + width - 1);
    int my = g.newRect.top + g.oldRect.bottom - (y + height - 1);
    BitBlt(g.windowDC, mx, my, width, height, g.outsideDC, mx, my, SRCCOPY);
    g.strips[g.stripCount++] = {x, y, width, height};
}

// Closes a run as a strip, if it is open.
inline void closeRun(GazeWindow& g, const StripRun& run) {
    if (run.width != 0) closeStrip(g, run.x, run.firstRow, run.width, run.lastRow - run.firstRow + 1);
}

// A segment joins the runs; the run that took it.
inline StripRun* takeSegment(GazeWindow& g, int x, int y, int width) {
    StripRun& a = g.runA;
    StripRun& b = g.runB;
    // A segment one line below an open run, with its column and width,
    // lengthens the run.
    if (a.width != 0 && y == a.lastRow + 1 && x == a.x && width == a.width) {
        a.lastRow = y;
        return &a;
    }
    if (b.width != 0 && y == b.lastRow + 1 && x == b.x && width == b.width) {
        b.lastRow = y;
        return &b;
    }
    // Otherwise it replaces an empty run, or the one that has waited longer
    // (of two that ended on the same line, the left one).
    StripRun* chosen;
    if (a.width == 0) chosen = &a;
    else if (b.width == 0) chosen = &b;
    else chosen = int64_t(a.lastRow) * 1000 + a.x < int64_t(b.lastRow) * 1000 + b.x ? &a : &b;
    closeRun(g, *chosen);
    *chosen = {x, width, y, y};
    return chosen;
}

// The rows after the first of a band repeat its segments, and each lengthens
// the run that took it; an empty segment only moves the empty run it sits in.
inline void repeatSegment(StripRun* run, int lastRow) {
    if (!run) return;
    if (run->width == 0) run->firstRow = lastRow;
    run->lastRow = lastRow;
}

}  // namespace

void configureGazeWindow(int width, int height, int xOffset, int yOffset, Canvas insideCanvasA, Canvas insideCanvasB,
                         Canvas outsideCanvasA, Canvas outsideCanvasB, HWND targetWindow, RECT screenRect, int deadZone,
                         int replayMode) {
    GazeWindow& g = gazeWindow;
    g.width = std::clamp(width, 0, kMaxRows);
    g.height = std::clamp(height, 0, kMaxRows);
    g.xOffset = xOffset;
    g.yOffset = yOffset;
    g.insideCanvasA = insideCanvasA;
    g.insideCanvasB = insideCanvasB;
    g.outsideCanvasA = outsideCanvasA;
    g.outsideCanvasB = outsideCanvasB;
    g.targetWindow = targetWindow;
    g.screenRect = screenRect;
    g.deadZone = deadZone;
    g.drawState = NeedsBackground;
    g.lastPhase = -1;
    g.heldY = g.heldX = kNoGaze;
    buildRowTables(g);
    // A scanpath slide shows its outside image at once, from the canvas the
    // last phase change chose (normally during the previous slide).
    if (replayMode == kReplayScanpath)
        blitCanvasRect(g.outsideCanvas, screenRect.left, screenRect.top, screenRect.right, screenRect.bottom);
}

void updateGazeWindow(int x, int y, Phase phase) {
    GazeWindow& g = gazeWindow;
    if (phase != g.lastPhase) {
        g.lastPhase = phase;
        g.drawState = NeedsBackground;
        switch (phase) {
        case PhaseA:
            g.insideCanvas = g.insideCanvasA;
            g.outsideCanvas = g.outsideCanvasA;
            break;
        case PhaseB:
            g.insideCanvas = g.insideCanvasB;
            g.outsideCanvas = g.outsideCanvasB;
            break;
        case BlankAfterA:
        case BlankAfterB: fillWindow(kWhite); break;
        }
    }
    if (phase == BlankAfterA || phase == BlankAfterB) return;

    x = std::clamp(x, -kGazeLimit, kGazeLimit);
    y = std::clamp(y, -kGazeLimit, kGazeLimit);
    g.heldX = followGaze(g.heldX, x, g.deadZone);
    g.heldY = followGaze(g.heldY, y, g.deadZone);

    if (g.drawState == NeedsBackground) {
        blitCanvasRect(g.outsideCanvas, g.screenRect.left, g.screenRect.top, g.screenRect.right, g.screenRect.bottom);
        g.drawState = NeedsWholeWindow;
    }

    g.newRect.top = g.heldY + g.yOffset - g.height / 2;
    g.newRect.bottom = g.newRect.top + g.height - 1;
    g.newRect.left = g.heldX + g.xOffset - g.width / 2;
    g.newRect.right = g.newRect.left + g.width - 1;

    if (g.drawState == NeedsWholeWindow) drawWholeWindow(g.newRect.left, g.newRect.top);
    else redrawIncrementally();

    g.oldRect = g.newRect;
    g.drawState = WindowShown;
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

    addSegment(0, 0, kBeginStrips);
    const WindowRect n = g.newRect;
    const WindowRect o = g.oldRect;
    // Row i of the new window lies on the line of row i + shift of the old.
    const int shift = n.top - o.top;
    // A band of rows of the same pixels whose old rows (or lack of them)
    // also stay the same gives the same segments on each of its lines: they
    // are found once, for its first row.
    for (int i = 0; i < g.height;) {
        int j = i + shift;
        int last = g.bandEnd[i];
        int y = n.top + i;
        int nl = n.left + g.rowLeft[i];
        int nr = n.left + g.rowRight[i];
        StripRun* first = nullptr;
        StripRun* second = nullptr;
        if (j < 0 || j >= g.height) {
            // No old row on these lines: while j < 0, or from here to the end.
            if (j < 0) last = std::min(last, -shift - 1);
            first = takeSegment(g, nl, y, g.rowWidth[i]);
        } else {
            last = std::min(last, g.bandEnd[j] - shift);
            int ol = o.left + g.rowLeft[j];
            int orr = o.left + g.rowRight[j];
            if (orr < nl || ol > nr) {
                first = takeSegment(g, nl, y, g.rowWidth[i]);
            } else {
                // The parts left and right of the old row.
                if (nl < ol) first = takeSegment(g, nl, y, ol - nl);
                if (nr > orr) second = takeSegment(g, orr + 1, y, nr - orr);
            }
        }
        if (last > i) {
            repeatSegment(first, n.top + last);
            repeatSegment(second, n.top + last);
        }
        i = last + 1;
    }
    addSegment(0, 0, kEndStrips);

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
    if (width == kEndStrips) {
        closeRun(g, g.runA);
        closeRun(g, g.runB);
        for (int k = 0; k < g.stripCount; ++k) {
            const Strip& s = g.strips[k];
            BitBlt(g.windowDC, s.x, s.y, s.width, s.height, g.insideDC, s.x, s.y, SRCCOPY);
        }
        return;
    }
    takeSegment(g, x, y, width);
}

void emitStrip(int x, int y, int width, int height) { closeStrip(gazeWindow, x, y, width, height); }
