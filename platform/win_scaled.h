// win_scaled.h - Windows only: the talk drawn into a memory bitmap of its
// size and shown on the real window scaled to fill the display with its
// aspect ratio kept, the bars black, as the display backends of the other
// platforms show it. platform.h includes this after <windows.h>: the names
// below stand in for the system's in every file that includes platform.h,
// so that the subsystem code keeps calling GetDC, BitBlt and the rest on its
// window. While the talk's screen is the display's own size every call goes
// straight to the system.
#pragma once

// The talk's screen, set before its window is made: width x height pixels
// (0 x 0 or the display's size: the display itself, unscaled), scaled
// smoothly (StretchBlt's HALFTONE) or to the nearest pixel (COLORONCOLOR).
void scaledSetLogicalScreen(int width, int height, bool nearest);

// The system's calls as the talk's window sees them: the screen's metrics
// are the talk's screen; the first pop-up window covers the display, and
// its DC, GetDC's or BeginPaint's, draws on the talk's bitmap; what a DC
// drew reaches the window, scaled, when it is released; the pointer's
// positions in its mouse messages are the talk's pixels under it.
int WINAPI scaledGetSystemMetrics(int index);
ATOM WINAPI scaledRegisterClassA(const WNDCLASSA* windowClass);
HWND WINAPI scaledCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);
HDC WINAPI scaledGetDC(HWND window);
int WINAPI scaledReleaseDC(HWND window, HDC dc);
HDC WINAPI scaledBeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL WINAPI scaledEndPaint(HWND window, const PAINTSTRUCT* paint);

#ifndef MARVIDO_WIN_SCALED_ITSELF
#define GetSystemMetrics scaledGetSystemMetrics
#define RegisterClassA scaledRegisterClassA
#define CreateWindowExA scaledCreateWindowExA
#define GetDC scaledGetDC
#define ReleaseDC scaledReleaseDC
#define BeginPaint scaledBeginPaint
#define EndPaint scaledEndPaint
#endif
