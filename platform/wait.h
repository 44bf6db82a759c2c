// wait.h - what the message loop tells the platform about its sleep. When
// PeekMessageA finds nothing to take, our platform sleeps rather than let a
// loop that polls again at once spin: until input comes, or the tick counter
// reaches the loop's next work, or a socket the loop reads has input.
//
// On Windows the loop polls as described and never sleeps: these do
// nothing there, and a pointer move waits for the next frame tick.
#pragma once

#include "platform/net.h"

#include <cstdint>

// What ends the sleep of the next PeekMessageA besides input to the window.
// Told anew before each call; a call that was told nothing sleeps until the
// tick counter moves on from the program's last reading of it.
struct LoopWake {
    bool untilInput;  // no time: only input ends the sleep
    uint32_t tick;    // else the counter reaching this reading (32-bit wrapping)
    SOCKET socket;    // its input ends the sleep too; INVALID_SOCKET for none
    bool writable;    // rather its readiness to write (a connection under way)
};

#ifdef _WIN32

inline void setLoopWake(const LoopWake&) {}
inline bool drawsInputAtOnce() { return false; }

#else

void setLoopWake(const LoopWake& wake);
// Whether the loop should draw a pointer move or a tracker's sample as soon
// as it comes, between frame ticks: the real display does; the headless one
// keeps the tick's timing unless a test asks (headless.h).
bool drawsInputAtOnce();

#endif
