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
//   dibs W H X Y XSOURCE               a DIB section written through its bits
//                                      and a DIB drawn with SetDIBitsToDevice
// OUT gets per job a line "W H" and W x H pixels 0x00RRGGBB, 4 bytes each,
// little-endian, top row first; "0 0" when the job could not be done.
#include "tests/wine/probe_calls.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void write(FILE* out, const ProbeImage& image) {
    if (image.pixels.empty()) {
        std::fprintf(out, "0 0\n");
        return;
    }
    std::fprintf(out, "%d %d\n", image.width, image.height);
    std::fwrite(image.pixels.data(), 4, image.pixels.size(), out);
}

}  // namespace

// Through GetDIBits, as 32-bit top-down pixels.
std::vector<uint32_t> readBackPixels(HBITMAP bitmap, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != height) return {};
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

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
            if (std::sscanf(line + n, "%1023s", file) == 1) write(out, probeBitmap(file));
        } else if (!std::strcmp(kind, "line") && k == 7) {
            write(out, probeLine(v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
        } else if (!std::strcmp(kind, "dibs") && k == 5) {
            write(out, probeDibs(v[0], v[1], v[2], v[3], v[4]));
        } else if (!std::strcmp(kind, "rectangles") && k >= 6) {
            write(out, probeRectangles(v[0], v[1], v + 2, k - 2));
        } else {
            std::fprintf(stderr, "gdi_probe: not a job: %s", line);
            return 2;
        }
        ++done;
    }
    std::fclose(out);
    std::printf("gdi_probe: %d jobs\n", done);
    return 0;
}
