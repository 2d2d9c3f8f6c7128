#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/spd_image.h"
#include "link/memory_line.h"
#include "link/serial_line.h"
#include "sim/panel_protocol.h"

namespace keyloom::sim {

// A nine-key panel on the far end of a line: it stores the image a write sends,
// answers a read with its memory, and reports every departure from the frame
// order and pacing it relies on. It runs on a thread of its own, so tests can
// use it in-process; keyloom-panel wraps it for use by hand.
//
// The line is a pseudo-terminal (or a device) on POSIX, or an in-process line
// on every platform: the tool then talks to toolLine() as to a serial port. On
// a pseudo-terminal the panel never touches the line settings: both ends share
// one termios, and changing it would hide what the tool set.
class VirtualPanel {
public:
    explicit VirtualPanel(PanelOptions options = {});
    ~VirtualPanel(); // stops
    VirtualPanel(const VirtualPanel&) = delete;
    VirtualPanel& operator=(const VirtualPanel&) = delete;

    // Opens the line, loads the memory file and starts answering.
    Status start();
    // Stops answering and closes the line. Safe to call more than once.
    void stop();

    // What the tool opens: the pseudo-terminal's slave, or the given device; on
    // an in-process line its name ("in-process line N").
    const std::string& devicePath() const;

    // The tool's end of the in-process line, once started on one; null on a
    // pseudo-terminal. It keeps the line alive: after stop() its calls fail as
    // a lost device, as a pseudo-terminal's do once the panel is gone. On
    // simulated time it brings its own clock (SerialLine::clock()).
    std::shared_ptr<SerialLine> toolLine() const;

    // Takes the panel off the line (false) or puts it back: while off it hears
    // nothing and says nothing, as a panel unplugged from the cable. Together
    // with setMemory() this swaps one panel for the next on the same line.
    void setConnected(bool connected);

    SpdImage memory() const;
    void setMemory(const SpdImage& image);
    std::vector<std::string> violations() const;
    std::vector<ReceivedByte> received() const;
    int writesStored() const; // writes whose 32 data frames all arrived
    int readCommands() const; // read commands received (answered unless silent)
    bool hungUp() const;      // the hang-up fault has closed the line
    std::size_t receivedCount() const; // received().size(), without the copy

    // On simulated time only: once the panel has heard `bytes` bytes in all,
    // the tool's write of the last of them returns only after release(), so a test can
    // act (stop, close, unplug) while a transfer stands still at a chosen byte.
    void holdAfter(std::size_t bytes);
    bool held() const; // the tool waits in a hold now
    void release();
    bool simulatedTime() const; // the panel's line runs on simulated time

    // Takes `byte` as if it arrived at `timeUs` (since start), without a line:
    // the frame parser alone, for the fuzz target. Only on a panel not started.
    void feed(std::int64_t timeUs, std::uint8_t byte);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace keyloom::sim
