#include "clock.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace keyloom {

std::int64_t SteadyClock::nowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepUs(std::int64_t us) {
    if (us <= 0)
        return;
#ifdef _WIN32
    // In a MinGW thread std::this_thread::sleep_for waits on an event, which
    // under Wine is a round trip to the wine server that a busy machine answers
    // late (seen: 130 ms for 10, enough to cut a read command's paced frame);
    // Sleep() is not. Rounded up: a pause may come out longer, never shorter.
    Sleep(static_cast<DWORD>((us + 999) / 1000));
#else
    std::this_thread::sleep_for(std::chrono::microseconds(us));
#endif
}

Clock& MachineClock() {
    static SteadyClock clock;
    return clock;
}

} // namespace keyloom
