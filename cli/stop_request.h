#pragma once

#include <atomic>

namespace keyloom::cli {

// Ctrl-C (SIGINT) and SIGTERM while panels are being served: the flag that the
// transfers look at, and which signal set it. One per process, as signals are.
class StopRequest {
public:
    // Takes SIGINT and SIGTERM from here on until the object goes, when the
    // earlier handling comes back. Clears any earlier request.
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    static const std::atomic<bool>& flag();
    static bool requested() { return flag().load(); }
    // The signal that asked (SIGINT, SIGTERM), 0 for none.
    static int signalNumber();
    // As if `signalNumber` had arrived; tests and the signal handler use it.
    static void request(int signalNumber);
};

} // namespace keyloom::cli
