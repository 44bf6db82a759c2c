// core.h - what the software GDI, the window core and the display backends
// of the non-Windows platform layer say to each other. Subsystem code never
// includes this.
#pragma once

#include "platform.h"

#include <cstddef>
#include <cstdint>

// Messages and codes that only the platform's own default handling uses.
#define WM_KEYUP 0x0101
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCOMMAND 0x0112
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONUP 0x0205
#define SC_CLOSE 0xF060
#define VK_F4 0x73
#define HTCLIENT 1
// lParam bits of a key message: the Alt key is down; the key was down
// before (an auto-repeat, or any key release).
#define KF_ALTDOWN_BIT (1u << 29)
#define KF_REPEAT_BIT (1u << 30)

// A block of 32-bit pixels 0x00RRGGBB, rows `stride` pixels apart.
struct Surface {
    uint32_t* pixels;
    int width;
    int height;
    int stride;
};

// A BMP file that LoadImageA accepted (bmp.cpp).
struct BmpSource;

// What a drawing call did to the display, for the headless trace.
enum TraceOp { kTraceBitBlt = 1, kTracePatBlt = 2, kTraceRectangle = 3, kTraceLine = 4, kTraceSetDIBits = 5 };

// ---- Software GDI (gdi.cpp) -------------------------------------------------

// Device context drawing on a window (or on the screen when window is null),
// clipped to `clip` when it is given (the update rectangle of a paint).
HDC gdiCreateDisplayDC(HWND window, const RECT* clip);
// Releases a display DC made by gdiCreateDisplayDC after presenting what it
// drew. False when dc is not such a context.
bool gdiReleaseDisplayDC(HDC dc);
// What display contexts draw on may have changed: a window was made or has
// gone, or the trace was turned on. BitBlt asks again at its next copy.
void gdiDisplayChanged();
// The pixels of a bitmap handle, or null.
Surface* gdiBitmapSurface(HBITMAP bitmap);
// The bitmap of a loaded image, which takes the source (and closes it when
// it fails: null). Its pixels are read from the file when first needed; a
// copy from it reads them straight into the destination.
HBITMAP gdiCreateBitmapFromFile(BmpSource* source);

struct GdiObjectCounts {
    int deviceContexts;
    int bitmaps;
    int brushes;
    int pens;
};
GdiObjectCounts gdiObjectCounts();
// Merges the rectangles a display DC drew, for showing them: each joins one
// of the few kept just before it while their bounding box stays within a
// factor of the pixels drawn into it; the number kept, in place.
int gdiMergeRects(RECT* rects, int count);
// That factor: 2 by default; 1 merges only what adds no pixel, a large one
// almost everything. For measurements.
void gdiSetDirtyInflation(int factor);

// ---- Bitmap files (bmp.cpp) -------------------------------------------------

// Largest side of an image that LoadImageA accepts.
constexpr int kMaxImageSide = 16384;
// Largest file LoadImageA reads: the pixels of the largest image at 32 bits
// and its headers.
constexpr size_t kMaxBmpFile = size_t(kMaxImageSide) * kMaxImageSide * 4 + 4096;

// Most pixels a run-length image may declare. Its codes can skip pixels, so
// a file of a few bytes can stand for a whole image; this bounds what such
// a file makes the loader allocate (256 MB).
constexpr uint64_t kMaxRunLengthPixels = 64000000;

// Why a BMP file is refused; kBmpOk when it decodes. Each reason is true of
// every file refused for it.
enum BmpStatus {
    kBmpOk = 0,
    kBmpTooShort,          // ends inside its headers or colour masks
    kBmpBadMagic,          // not starting with "BM"
    kBmpBadHeaderSize,     // an info header of a size no BMP variant has
    kBmpBadSize,           // width zero or negative, or height zero
    kBmpTooLarge,          // a side above kMaxImageSide
    kBmpBadBitCount,       // bits per pixel not 1, 2, 4, 8, 16, 24 or 32
    kBmpBadCompression,    // unknown compression, or one that does not fit the header or the bit count
    kBmpBadMasks,          // a colour mask not one run of bits inside the pixel, or two that overlap
    kBmpBadPalette,        // more palette entries than the bit count can index
    kBmpOffsetInHeaders,   // pixel data that starts before the headers and masks end
    kBmpOffsetPastEnd,     // pixel data that starts after the end of the file
    kBmpPaletteOverlap,    // the palette's declared entries run into the pixel data
    kBmpNoPalette,         // a palette image with no room for one entry before its pixels
    kBmpTruncated,         // the file cannot hold the pixels its header declares
    kBmpRleTooLarge,       // a run-length image above kMaxRunLengthPixels
    kBmpIndexPastPalette,  // an uncompressed pixel's index lies past the palette's end
    kBmpRleCutShort,       // run-length codes that end before their end-of-bitmap code
    kBmpOutOfMemory,       // the pixels cannot be allocated
};
const char* bmpStatusText(BmpStatus status);

struct BmpHeader {
    int width;
    int height;  // negative for top-down rows
    int bitCount;
    int compression;
    uint32_t headerSize;
    uint32_t pixelOffset;
    // Palette images: where the palette starts, its usable entries and
    // their size (3 bytes after a 12-byte header, else 4).
    uint32_t paletteOffset;
    uint32_t paletteEntries;
    uint32_t entryBytes;
    // 16- and 32-bit images: the red, green and blue masks, explicit or the
    // defaults. Alpha is never shown.
    uint32_t masks[3];
};

// How much of a file's start bmpCheckHeader reads: the largest headers,
// masks and palette fit.
constexpr size_t kBmpHeadBytes = 2048;

// Checks the headers of a BMP file of `size` bytes before anything is
// decoded; `data` holds its first kBmpHeadBytes (all of it when shorter).
BmpStatus bmpCheckHeader(const uint8_t* data, size_t size, BmpHeader* header);
// Decodes the pixels of a file whose headers bmpCheckHeader accepted into
// `pixels`, 0x00RRGGBB, top row first, rows `stride` pixels apart. What it
// wrote before a refusal is undefined.
BmpStatus bmpDecodeInto(const uint8_t* data, size_t size, const BmpHeader& header, uint32_t* pixels, int stride);
// Checks and decodes a BMP file in memory into 0x00RRGGBB pixels (new[]).
BmpStatus bmpDecode(const uint8_t* data, size_t size, uint32_t** pixels, int* width, int* height);
// The width and height of a BMP file whose headers LoadImageA would accept;
// false when it cannot be read or is no such file. Reads its headers only.
bool bmpFileSize(const char* path, int* width, int* height);

// A BMP file that LoadImageA accepted, open until its pixels are read: its
// headers checked, and every pixel of a palette image or run-length codes.
// Null when the file is refused or cannot be read.
BmpSource* bmpOpenSource(const char* path);
void bmpSourceSize(const BmpSource* source, int* width, int* height);
// Decodes the block of width x height pixels at (x, y) of the image (top
// row first), which lies inside it, into `out`, rows `stride` pixels apart.
// A file cut short since it was opened leaves the rest of the block as it
// was.
void bmpReadPixels(const BmpSource* source, int x, int y, int width, int height, uint32_t* out, int stride);
void bmpCloseSource(BmpSource* source);
// Reads a regular file whole, at most maxBytes, opened by openRegularFile
// (files.h); false for anything else.
bool readWholeFile(const char* path, size_t maxBytes, uint8_t** data, size_t* size);

// ---- Window core (window.cpp) -----------------------------------------------

// Pixels a display DC of this window (null: the screen) draws on, or null
// while there is nothing to draw on.
Surface* coreDisplaySurface(HWND window);
// Whether the handle is the live window.
bool coreIsWindow(HWND window);
// Events from the backend, turned into messages as the system would.
void corePostMessage(UINT message, WPARAM wParam, LPARAM lParam);
// A message for the thread rather than a window: it outlives the window.
void corePostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT coreSendMessage(UINT message, WPARAM wParam, LPARAM lParam);
void coreMouseInput(UINT message, int x, int y);
void coreActivate(bool active);
void coreInvalidate(const RECT* rect);
void coreCloseRequest();
// Messages being dispatched to the window procedure right now (0 in the
// message loop itself, 1 or more inside a handler).
int coreDispatchDepth();
// Closes the window and forgets every message, class and cursor state;
// for tests that start the program again in one process.
void coreReset();

// ---- Display backend (one of sdl_backend.cpp, headless_backend.cpp) ----------

// The logical screen the program is to draw on, before the display opens:
// width x height pixels (0 x 0: the display's own size), shown on the
// display scaled to fill it with its aspect ratio kept, smooth (bilinear)
// or nearest neighbour.
void backendSetLogicalScreen(int width, int height, bool nearest);
// Opens the display on first use; false when there is none.
bool backendOpen();
// Why the display could not be opened or the window not made, as one line.
const char* backendFailure();
// Closes the display at the end of the program.
void backendClose();
// The logical screen's size: what GetSystemMetrics answers.
void backendScreenSize(int* width, int* height);
bool backendCreateWindow(const char* title, int x, int y, int width, int height);
void backendDestroyWindow();
void backendShowWindow(bool maximized);
// The display (0 to the number of displays - 1) the window is on; 0
// without one.
int backendWindowDisplay();
// The window's pixels (window true) or the screen's; null when absent.
Surface* backendSurface(bool window);
// Shows the given rectangles of the window's pixels on the display.
void backendPresent(const RECT* rects, int count);
// What presenting has handed to the display so far: calls, rectangles and
// their pixels (display pixels, after scaling); for measurements.
struct PresentStats {
    int64_t presents, rects, pixels;
};
PresentStats backendPresentStats();
// How a scaled present reaches the display, for measurements: about how
// many display pixels are scaled before they are handed on as the first
// band, each band after it twice as many up to `largest` (0: all of it
// scaled first, then handed on by the display library in one call). Where
// the backend has no such choice, nothing changes.
void backendSetPresentBands(int first, int largest);
// Turns pending display events into messages (core* calls above).
void backendPollEvents();
// Nothing is queued: sleeps until the tick counter reads `until` (wrapping;
// with `forever`, never), an event may have come, or `socket` (when it is
// not -1) has input or, with `writable`, can be written, whichever is
// first. Nothing when the counter has reached `until` already.
void backendWait(bool forever, uint32_t until, int socket, bool writable);
void backendSetCursorVisible(bool visible);
uint32_t backendTicks();
// Whether drawing on the display is being traced (the headless backend's
// test controls), and the record of one drawing call.
bool backendTracing();
void backendTrace(TraceOp op, HBITMAP source, const RECT& requested, const RECT& clipped);
