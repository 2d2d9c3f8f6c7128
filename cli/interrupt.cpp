#include "interrupt.h"

#include <csignal>
#include <iterator>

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

// SIGHUP comes with a closed terminal or SSH session, SIGQUIT with Ctrl-\:
// left to their default, either would end the program in the middle of a
// transfer with the port still raw and exclusive.
constexpr int kStopSignals[] = {
    SIGINT,
    SIGTERM,
#ifndef _WIN32
    SIGHUP,
    SIGQUIT,
#endif
};
Handler g_previous[std::size(kStopSignals)] = {};

} // namespace

InterruptGuard::InterruptGuard() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        g_previous[i] = std::signal(kStopSignals[i], OnStopSignal);
}

InterruptGuard::~InterruptGuard() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        std::signal(kStopSignals[i], g_previous[i] == SIG_ERR ? SIG_DFL : g_previous[i]);
}

const StopFlag& InterruptGuard::stopFlag() {
    return g_stop;
}

int InterruptGuard::signalNumber() {
    return g_signal;
}

const char* InterruptGuard::signalName() {
    switch (g_signal) {
    case SIGTERM:
        return "SIGTERM";
#ifndef _WIN32
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
#endif
    default:
        return "SIGINT";
    }
}

} // namespace keyloom::cli
