#pragma once

// The virtual panel as the real-time tests (the engine, the window and
// keyloom-cli against it on a pseudo-terminal) set it up.

#include "sim/virtual_panel.h"

namespace keyloom::test {

// The panel bounds every pause it measures by instants at which it saw the line
// empty, so its own late wake-ups never make a pause look short. What remains
// is the pseudo-terminal itself: it hands bytes over from a kernel worker,
// which a loaded machine can hold up for milliseconds, so one frame may become
// readable late and the pause after it look that much short. This slack covers
// that and still catches a frame sent without its pause (tens of ms instead of
// 500); exact pacing is the engine's, proven on the fake clock.
inline constexpr int kRealTimeSlackUs = 100'000;

inline sim::PanelOptions RealTimePanelOptions() {
    sim::PanelOptions options;
    options.pacingSlackUs = kRealTimeSlackUs;
    return options;
}

} // namespace keyloom::test
