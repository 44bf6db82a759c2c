// win_scaled.cpp - the Windows build's side of platform/display.h: where the
// talk lies on the display, and the size of a bitmap file.
#include "platform/display.h"

DisplayPlacement displayPlacement() {
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    return {width, height, width, height, {0, 0, width, height}};
}

bool pictureFileSize(const char* path, int* width, int* height) {
    HBITMAP image = (HBITMAP)LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (!image) return false;
    BITMAP info;
    bool known = GetObjectA(image, sizeof info, &info) == int(sizeof info);
    DeleteObject(image);
    if (!known) return false;
    *width = info.bmWidth;
    *height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    return true;
}
