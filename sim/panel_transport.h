#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"
#include "link/clock.h"
#include "link/memory_line.h"

namespace keyloom::sim {

// A byte as the panel heard it, in steady-clock microseconds: it arrived after
// `afterUs` (the line was seen empty then) and by `byUs` (it had been read).
// Where the line knows the arrival exactly, both are that time.
struct HeardByte {
    std::int64_t afterUs;
    std::int64_t byUs;
    std::uint8_t value;
};

// How the virtual panel reaches the tool. The panel's protocol (frames,
// handshake, answers, memory, violations) sees only this, so the same panel
// serves a pseudo-terminal or a device (POSIX) and an in-process line (every
// platform).
class PanelTransport {
public:
    // What listen() found.
    struct Heard {
        std::size_t count = 0; // bytes taken, each with when it arrived
        bool absent = false;   // the tool's side is not there now (a device unplugged)
        bool closed = false;   // the line is gone for good, or stop was asked
    };

    virtual ~PanelTransport() = default;

    virtual Status open() = 0;
    // What the tool opens, or the in-process line's name.
    virtual const std::string& path() const = 0;
    // Waits until the tool has sent bytes, the line can take more (when `owing`),
    // timeoutUs has passed (negative: no limit) or interrupt() is called; then
    // takes up to n bytes. Times are the steady clock's microseconds.
    virtual Heard listen(HeardByte* out, std::size_t n, std::int64_t timeoutUs, bool owing) = 0;
    // Hands bytes to the line; returns how many it took now.
    virtual std::size_t send(const std::uint8_t* bytes, std::size_t n) = 0;
    // From another thread: the listen() under way, and every later one, ends closed.
    virtual void interrupt() = 0;
    // The hang-up fault: the tool's side sees its device gone.
    virtual void hangUp() = 0;
    // Releases the line, once the panel's thread has ended.
    virtual void close() = 0;
};

#ifndef _WIN32
// A new pseudo-terminal (`device` empty) or the panel's end of a real cable.
std::unique_ptr<PanelTransport> MakePseudoTerminalTransport(const std::string& device);
#endif

// One end of an in-process line; the tool uses the pair's other end.
std::unique_ptr<PanelTransport> MakeInProcessTransport(std::shared_ptr<MemoryLinePair> pair);

} // namespace keyloom::sim
