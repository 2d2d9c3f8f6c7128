#pragma once

#include "link/transfer.h"

namespace keyloom::cli {

// While one lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT do not end the process: they raise the
// transfer engine's stop flag, so a transfer ends at its next byte or pause,
// the port is closed properly (its exclusive mode cleared, its line settings
// restored) and the command says what was left half-done. The handlers found
// before are put back when it goes. Once raised the flag stays up, so every
// later transfer of the same run stops at once too.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // The flag the signals raise, for RunRead/RunWrite.
    static const StopFlag& stopFlag();
    // The signal that raised it (SIGINT, SIGTERM, SIGHUP, SIGQUIT), 0 while none came.
    static int signalNumber();
    // "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT".
    static const char* signalName();
};

} // namespace keyloom::cli
