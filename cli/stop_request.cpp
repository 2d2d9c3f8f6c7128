/*
 * Turns SIGINT and SIGTERM into a process-wide stop flag. Constructing a StopRequest clears the
 * flag and the recorded signal, then installs the handler. Destroying it puts back the handlers it
 * replaced. Transfers read flag(), and signalNumber() gives the first signal that arrived, or 0.
 */
#include "stop_request.h"

#include <csignal>

namespace keyloom::cli {

namespace {

std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};
// Lock-free atomics are the only state the handler touches.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

using Handler = void (*)(int);
Handler g_oldInt = SIG_DFL;
Handler g_oldTerm = SIG_DFL;

extern "C" void OnStopSignal(int signalNumber) {
    StopRequest::request(signalNumber);
}

} // namespace

StopRequest::StopRequest() {
    g_stop = false;
    g_signal = 0;
    g_oldInt = std::signal(SIGINT, OnStopSignal);
    g_oldTerm = std::signal(SIGTERM, OnStopSignal);
}

StopRequest::~StopRequest() {
    // Where the earlier install gave SIG_ERR, the default handler is restored instead.
    std::signal(SIGINT, g_oldInt == SIG_ERR ? SIG_DFL : g_oldInt);
    std::signal(SIGTERM, g_oldTerm == SIG_ERR ? SIG_DFL : g_oldTerm);
}

const std::atomic<bool>& StopRequest::flag() {
    return g_stop;
}

int StopRequest::signalNumber() {
    return g_signal.load();
}

void StopRequest::request(int signalNumber) {
    // The first signal decides the exit status.
    int none = 0;
    // The number is set only while it is still 0, so a second signal leaves the first in place.
    g_signal.compare_exchange_strong(none, signalNumber);
    g_stop = true;
}

} // namespace keyloom::cli
