#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/spd_image.h"
#include "link/memory_line.h"

namespace keyloom::sim {

#ifdef _WIN32
inline constexpr bool kHasPseudoTerminals = false;
#else
inline constexpr bool kHasPseudoTerminals = true;
#endif

// How the virtual panel behaves. The defaults make a well-behaved panel; the
// rest are the faults a real one (or its cable) can show.
struct PanelOptions {
    // The tool reaches the panel through one end of an in-process line
    // (toolLine()) instead of a pseudo-terminal or `device`. Always so where
    // there are no pseudo-terminals (Windows).
    bool inProcess = !kHasPseudoTerminals;
    std::string device;     // empty: a new pseudo-terminal (when not inProcess)
    std::string memoryFile; // raw image loaded at start (shorter files fill the start) and
                            // saved after every complete write; empty: none
    std::string logFile;    // every received byte with its time; "-" is stderr; empty: none

    bool silent = false; // never answer
    // Answer until a write is stored, then nothing: a read-back after it gets no answer.
    bool silentAfterWrite = false;
    int handshakeBytes = 1; // reply to a write command
    int replyDelayMs = 0;   // before every reply (handshake and read answer)
    int answerBytes = 512;  // read answer length: fewer is short, more is long
    bool garbage = false;   // random bytes instead of the memory in the read answer
    unsigned seed = 1;      // for garbage
    long hangUpAfter = -1;  // close the line after this many received bytes; < 0 never
    int wrongByteAt = -1;   // store this offset inverted on every write; < 0 never
    bool lineTime = false;  // send replies at 9600-baud pace instead of all at once
    int pacingSlackUs =
        3000; // how much shorter than asked a pause may look (< 0: must look longer)
};

// One byte as the panel received it; time in microseconds since start().
struct ReceivedByte {
    std::int64_t timeUs;
    std::uint8_t value;
};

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
    // a lost device, as a pseudo-terminal's do once the panel is gone.
    std::shared_ptr<MemoryLineEnd> toolLine() const;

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

    // Takes `byte` as if it arrived at `timeUs` (since start), without a line:
    // the frame parser alone, for the fuzz target. Only on a panel not started.
    void feed(std::int64_t timeUs, std::uint8_t byte);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace keyloom::sim
