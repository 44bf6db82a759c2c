/*
 * Draws small test scenes through GDI and returns their pixels as images. Each probe opens a white
 * or black target, draws on its DC and ends in closeTarget, which gives up the DC and reads the
 * bitmap back through readBackPixels, a function each program supplies. The target holds the only
 * handles to its DC and bitmap, so a probe that has opened one must close it on every path.
 */
#include "tests/wine/probe_calls.h"

#include <cstddef>
#include <vector>

namespace {

// A screen-compatible bitmap filled with one colour, selected into a new
// memory DC.
struct Target {
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    // Put back before the DC is deleted, so that the bitmap is selected into no DC when it is read
    // and deleted.
    HGDIOBJ previous;
};

Target openTarget(int width, int height, COLORREF fill) {
    Target t;
    t.width = width;
    t.height = height;
    HDC screen = GetDC(nullptr);
    t.dc = CreateCompatibleDC(screen);
    // Made from the screen DC, since a new memory DC holds a 1x1 monochrome bitmap and a bitmap
    // compatible with it would be monochrome too.
    t.bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    t.previous = SelectObject(t.dc, t.bitmap);
    // The high byte 2 makes the COLORREF a PALETTERGB value; the low three bytes remain the
    // colour.
    HBRUSH brush = CreateSolidBrush(fill | 0x02000000);
    HGDIOBJ before = SelectObject(t.dc, brush);
    PatBlt(t.dc, 0, 0, width, height, PATCOPY);
    SelectObject(t.dc, before);
    DeleteObject(brush);
    return t;
}

// A failed read-back leaves width and height at 0 along with the empty pixels.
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
    // The sign of a bitmap's height only tells the row order, so the size is its absolute value.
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
    // A trailing group of fewer than four numbers is skipped: with count 6 only corners 0 to 3 are
    // drawn.
    for (int i = 0; i + 3 < count; i += 4) Rectangle(t.dc, corners[i], corners[i + 1], corners[i + 2], corners[i + 3]);
    SelectObject(t.dc, brush);
    SelectObject(t.dc, pen);
    return closeTarget(t);
}

ProbeImage probeDibs(int width, int height, int x, int y, int xSource) {
    // Unsigned arithmetic wraps, so the values are the same on every run; the shift by 8 leaves
    // the top byte zero, as in 0x00RRGGBB.
    auto pattern = [](int px, int py, uint32_t tag) {
        uint32_t h = uint32_t(px) * 2654435761u ^ uint32_t(py) * 40503u ^ tag * 2246822519u;
        return ((h ^ (h >> 13)) * 3266489917u) >> 8;
    };
    Target t = openTarget(width, height, 0xFFFFFF);
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width / 2;
    format.bmiHeader.biHeight = -(height / 2);
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(t.dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    DIBSECTION dib = {};
    // Created with a negative height, the section must report a positive one: for a 9 x 7 target,
    // biHeight 3 and 4 * 4 = 16 bytes per row.
    bool described = section && bits && GetObjectA(section, sizeof dib, &dib) == int(sizeof dib) &&
                     dib.dsBm.bmBits == bits && dib.dsBmih.biHeight == height / 2 &&
                     dib.dsBm.bmWidthBytes == 4 * (width / 2);
    if (described) {
        uint32_t* pixels = (uint32_t*)bits;
        for (int py = 0; py < height / 2; ++py)
            for (int px = 0; px < width / 2; ++px) pixels[py * (width / 2) + px] = pattern(px, py, 1);
        // GDI may batch its calls, so it is flushed between direct access to the bits and drawing
        // from them.
        GdiFlush();
        HDC source = CreateCompatibleDC(t.dc);
        HGDIOBJ previous = SelectObject(source, section);
        BitBlt(t.dc, 1, 1, width / 2, height / 2, source, 0, 0, SRCCOPY);
        SelectObject(source, previous);
        DeleteDC(source);
        // Rows of a wider DIB from a column inside it, as the redraw draws
        // a part of its buffer.
        const int rows = 5, dibWidth = width;
        std::vector<uint32_t> memory(std::size_t(dibWidth) * rows);
        for (int py = 0; py < rows; ++py)
            for (int px = 0; px < dibWidth; ++px) memory[std::size_t(py) * dibWidth + px] = pattern(px, py, 2);
        BITMAPINFO drawn = format;
        drawn.bmiHeader.biWidth = dibWidth;
        drawn.bmiHeader.biHeight = -rows;
        // Copies width / 3 columns starting at xSource: at width 30 that is 10 columns, inside the
        // buffer for xSource 0 to 20.
        SetDIBitsToDevice(t.dc, x, y, DWORD(width / 3), rows, xSource, 0, 0, rows, memory.data(), &drawn,
                          DIB_RGB_COLORS);
    }
    if (section) DeleteObject(section);
    ProbeImage image = closeTarget(t);
    // Checked only after closeTarget, so the target is released on failure too.
    if (!described) return {};
    return image;
}
