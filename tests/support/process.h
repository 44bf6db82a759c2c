// process.h - waiting for a program under test, for the end-to-end checks.
#pragma once

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

// Waits up to `seconds` for the child to end: its exit status, -1001 when a
// signal ended it, -1000 when it had to be killed.
inline int waitForExit(pid_t child, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        int status;
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1001;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1000;
}
