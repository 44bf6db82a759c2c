// gdi_probe.cpp - the drawing calls the presentation relies on, made through
// the platform's own GDI (under Wine, Wine's), for wine_check to compare with
// what our software GDI draws for the same calls.
//
//   gdi_probe JOBS OUT
//
// Each line of JOBS is one job:
//   bitmap FILE                        the file loaded as a slide loads an image
//                                      and copied into a screen-compatible bitmap
//   line W H X0 Y0 X1 Y1 WIDTH         a solid pen line in the scanpath's colour
//                                      across a white W x H screen-compatible bitmap
//   rectangles W H L T R B [L T R B]   Rectangle with the stock white brush and
//                                      pen on a black W x H bitmap
// OUT gets per job a line "W H" and W x H pixels 0x00RRGGBB, 4 bytes each,
// little-endian, top row first; "0 0" when the job could not be done.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

HDC screen;

// The pixels of a bitmap that is selected into no DC.
std::vector<DWORD> pixelsOf(HBITMAP bitmap, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(size_t(width) * size_t(height));
    if (GetDIBits(screen, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS) != height) return {};
    for (DWORD& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

void write(FILE* out, int width, int height, const std::vector<DWORD>& pixels) {
    if (pixels.empty()) {
        std::fprintf(out, "0 0\n");
        return;
    }
    std::fprintf(out, "%d %d\n", width, height);
    std::fwrite(pixels.data(), 4, pixels.size(), out);
}

// A screen-compatible bitmap filled with one colour, selected into a new
// memory DC.
struct Target {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
};

Target openTarget(int width, int height, COLORREF fill) {
    Target t;
    t.dc = CreateCompatibleDC(screen);
    t.bitmap = CreateCompatibleBitmap(screen, width, height);
    t.previous = SelectObject(t.dc, t.bitmap);
    HBRUSH brush = CreateSolidBrush(fill | 0x02000000);
    HGDIOBJ before = SelectObject(t.dc, brush);
    PatBlt(t.dc, 0, 0, width, height, PATCOPY);
    SelectObject(t.dc, before);
    DeleteObject(brush);
    return t;
}

std::vector<DWORD> closeTarget(Target& t, int width, int height) {
    SelectObject(t.dc, t.previous);
    DeleteDC(t.dc);
    std::vector<DWORD> pixels = pixelsOf(t.bitmap, width, height);
    DeleteObject(t.bitmap);
    return pixels;
}

void bitmapJob(const char* file, FILE* out) {
    HBITMAP image = (HBITMAP)LoadImageA(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    BITMAP info;
    if (!image || !GetObjectA(image, sizeof info, &info)) {
        if (image) DeleteObject(image);
        write(out, 0, 0, {});
        return;
    }
    int width = info.bmWidth, height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    Target t = openTarget(width, height, 0xFFFFFF);
    HDC source = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(source, image);
    BitBlt(t.dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(image);
    write(out, width, height, closeTarget(t, width, height));
}

void lineJob(int width, int height, int x0, int y0, int x1, int y1, int penWidth, FILE* out) {
    Target t = openTarget(width, height, 0xFFFFFF);
    HPEN pen = CreatePen(PS_SOLID, penWidth, 0x00FF64FF);
    HGDIOBJ previous = SelectObject(t.dc, pen);
    MoveToEx(t.dc, x0, y0, nullptr);
    LineTo(t.dc, x1, y1);
    SelectObject(t.dc, previous);
    DeleteObject(pen);
    write(out, width, height, closeTarget(t, width, height));
}

void rectanglesJob(int width, int height, const int* corners, int count, FILE* out) {
    Target t = openTarget(width, height, 0x000000);
    HGDIOBJ brush = SelectObject(t.dc, GetStockObject(WHITE_BRUSH));
    HGDIOBJ pen = SelectObject(t.dc, GetStockObject(WHITE_PEN));
    for (int i = 0; i + 3 < count; i += 4) Rectangle(t.dc, corners[i], corners[i + 1], corners[i + 2], corners[i + 3]);
    SelectObject(t.dc, brush);
    SelectObject(t.dc, pen);
    write(out, width, height, closeTarget(t, width, height));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gdi_probe JOBS OUT\n");
        return 2;
    }
    FILE* jobs = std::fopen(argv[1], "r");
    FILE* out = std::fopen(argv[2], "wb");
    if (!jobs || !out) {
        std::fprintf(stderr, "gdi_probe: cannot open %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    screen = GetDC(nullptr);
    char line[4096];
    int done = 0;
    while (std::fgets(line, sizeof line, jobs)) {
        char kind[32];
        int n = 0;
        if (std::sscanf(line, "%31s %n", kind, &n) != 1) continue;
        const char* rest = line + n;
        int v[16], used = 0, k = 0;
        while (k < 16 && std::sscanf(rest, "%d%n", &v[k], &used) == 1) {
            rest += used;
            ++k;
        }
        if (!std::strcmp(kind, "bitmap")) {
            char file[1024];
            if (std::sscanf(line + n, "%1023s", file) == 1) bitmapJob(file, out);
        } else if (!std::strcmp(kind, "line") && k == 7) {
            lineJob(v[0], v[1], v[2], v[3], v[4], v[5], v[6], out);
        } else if (!std::strcmp(kind, "rectangles") && k >= 6) {
            rectanglesJob(v[0], v[1], v + 2, k - 2, out);
        } else {
            std::fprintf(stderr, "gdi_probe: not a job: %s", line);
            return 2;
        }
        ++done;
    }
    ReleaseDC(nullptr, screen);
    std::fclose(out);
    std::printf("gdi_probe: %d jobs\n", done);
    return 0;
}
