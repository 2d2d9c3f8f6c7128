// The virtual panel's frame parser on any bytes at any times: pairs of (gap,
// byte), the gap in steps of 8 ms so frame gaps, pauses and cut frames all occur.
#include <cstdint>

#include "sim/virtual_panel.h"

using namespace keyloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::PanelOptions options;
    options.device = "/nonexistent"; // never opened: the panel is not started
    sim::VirtualPanel panel(options);
    std::int64_t t = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        t += std::int64_t{data[i]} * 8'000;
        panel.feed(t, data[i + 1]);
    }
    (void)panel.violations();
    (void)panel.memory();
    return 0;
}
