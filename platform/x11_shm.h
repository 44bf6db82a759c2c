// x11_shm.h - the SDL backend's display picture on an X server: an image of
// the window's size in memory shared with the server. Rectangles of it are
// put on the window without waiting, so the server copies one band while
// the next is scaled, and one wait at the end lets the caller write the
// image again.
//
// Only for the SDL backend, and only where SDL runs on X11 with the MIT-SHM
// extension; elsewhere x11ShmOpen fails and SDL's window surface is used.
#pragma once

#include "core.h"

struct SDL_Window;

// An image for the window at its size now; false (and nothing held) when
// the window is not an X11 one, the server cannot share memory with us or
// its pixels are not 0x00RRGGBB in 32 bits.
bool x11ShmOpen(SDL_Window* window, int width, int height);
void x11ShmClose();
bool x11ShmIsOpen();
// The image, as a surface to draw the display in.
Surface x11ShmSurface();
// Puts a rectangle of the image on the window; the request is queued.
void x11ShmPut(const RECT& r);
// Sends what is queued; nothing waits for the server.
void x11ShmFlush();
// Waits until the server has taken everything put.
void x11ShmSync();
