#include "tests/wine/probe_calls.h"

namespace {

// A screen-compatible bitmap filled with one colour, selected into a new
// memory DC.
struct Target {
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
};

Target openTarget(int width, int height, COLORREF fill) {
    Target t;
    t.width = width;
    t.height = height;
    HDC screen = GetDC(nullptr);
    t.dc = CreateCompatibleDC(screen);
    t.bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    t.previous = SelectObject(t.dc, t.bitmap);
    HBRUSH brush = CreateSolidBrush(fill | 0x02000000);
    HGDIOBJ before = SelectObject(t.dc, brush);
    PatBlt(t.dc, 0, 0, width, height, PATCOPY);
    SelectObject(t.dc, before);
    DeleteObject(brush);
    return t;
}

ProbeImage closeTarget(Target& t) {
    SelectObject(t.dc, t.previous);
    DeleteDC(t.dc);
    ProbeImage image;
    image.pixels = readBackPixels(t.bitmap, t.width, t.height);
    if (!image.pixels.empty()) {
        image.width = t.width;
        image.height = t.height;
    }
    DeleteObject(t.bitmap);
    return image;
}

}  // namespace

ProbeImage probeBitmap(const char* file) {
    HBITMAP image = (HBITMAP)LoadImageA(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    BITMAP info;
    if (!image) return {};
    if (!GetObjectA(image, sizeof info, &info)) {
        DeleteObject(image);
        return {};
    }
    int width = info.bmWidth, height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    Target t = openTarget(width, height, 0xFFFFFF);
    HDC source = CreateCompatibleDC(t.dc);
    HGDIOBJ previous = SelectObject(source, image);
    BitBlt(t.dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(image);
    return closeTarget(t);
}

ProbeImage probeLine(int width, int height, int x0, int y0, int x1, int y1, int penWidth) {
    Target t = openTarget(width, height, 0xFFFFFF);
    HPEN pen = CreatePen(PS_SOLID, penWidth, 0x00FF64FF);
    HGDIOBJ previous = SelectObject(t.dc, pen);
    MoveToEx(t.dc, x0, y0, nullptr);
    LineTo(t.dc, x1, y1);
    SelectObject(t.dc, previous);
    DeleteObject(pen);
    return closeTarget(t);
}

ProbeImage probeRectangles(int width, int height, const int* corners, int count) {
    Target t = openTarget(width, height, 0x000000);
    HGDIOBJ brush = SelectObject(t.dc, GetStockObject(WHITE_BRUSH));
    HGDIOBJ pen = SelectObject(t.dc, GetStockObject(WHITE_PEN));
    for (int i = 0; i + 3 < count; i += 4) Rectangle(t.dc, corners[i], corners[i + 1], corners[i + 2], corners[i + 3]);
    SelectObject(t.dc, brush);
    SelectObject(t.dc, pen);
    return closeTarget(t);
}
