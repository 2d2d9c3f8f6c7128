#include "interrupt.h"

#include <csignal>

namespace keyloom::cli {

namespace {

// A signal handler can reach nothing but these: a lock-free atomic and a
// sig_atomic_t.
StopFlag g_stop{false};
volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnStopSignal(int signal) {
    g_signal = signal;
    g_stop.store(true);
}

using Handler = void (*)(int);
Handler g_previousInt = SIG_DFL;
Handler g_previousTerm = SIG_DFL;

} // namespace

InterruptGuard::InterruptGuard() {
    g_previousInt = std::signal(SIGINT, OnStopSignal);
    g_previousTerm = std::signal(SIGTERM, OnStopSignal);
}

InterruptGuard::~InterruptGuard() {
    std::signal(SIGINT, g_previousInt == SIG_ERR ? SIG_DFL : g_previousInt);
    std::signal(SIGTERM, g_previousTerm == SIG_ERR ? SIG_DFL : g_previousTerm);
}

const StopFlag& InterruptGuard::stopFlag() {
    return g_stop;
}

int InterruptGuard::signalNumber() {
    return g_signal;
}

const char* InterruptGuard::signalName() {
    return g_signal == SIGTERM ? "SIGTERM" : "SIGINT";
}

} // namespace keyloom::cli
