#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/spd_image.h"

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
    // With inProcess: the line runs on a simulated clock of its own instead of
    // the machine's. The tool's pauses and reads on toolLine() take no real
    // time, and the panel runs inside the tool's calls, with no thread. The
    // line hands its clock out with it, so whatever transfers on it waits on
    // that clock.
    bool simulatedTime = false;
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

// When a byte arrived, as far as the panel can know it, in microseconds since
// the panel started: after `afterUs` (the line was seen empty then) and by
// `byUs`. A panel's thread on a pseudo-terminal stamps what it reads when it
// gets to run, which on a busy machine can be long after the byte came; a gap
// between two bytes lies between the bounds these give, and the panel reports
// a fault only when the bounds prove it: a late wake-up widens the bounds, it
// never makes a pause look short. Where the line knows the arrival exactly
// (an in-process line, simulated time), both are that time.
struct Arrival {
    std::int64_t afterUs;
    std::int64_t byUs;
};

// What a nine-key panel does with the bytes it hears: the frames, the
// handshake, the answers, its memory and every departure from the frame order
// and pacing it relies on. It owns no line, thread or clock: whoever runs it
// hands it each byte with its arrival and sends the replies it queues when they
// are due. Its own checks are kept apart from the tool's definitions, so the
// panel checks the tool instead of agreeing with it.
class PanelProtocol {
public:
    explicit PanelProtocol(const PanelOptions& options);

    // A byte from the tool. `connected` false: no panel on the cable, the byte
    // falls on the floor. True when the hang-up fault is due now.
    bool hear(Arrival arrival, std::uint8_t byte, bool connected);
    // A byte straight into the frame parser, with no line (the fuzz target).
    void receive(Arrival arrival, std::uint8_t byte);
    // The tool is gone: a frame or write left unfinished is reported.
    void lineEnded(std::int64_t t);

    // A reply byte and when the panel hands it to the line.
    struct Outgoing {
        std::int64_t dueUs;
        std::uint8_t byte;
    };
    std::deque<Outgoing>& outgoing() { return m_outgoing; }

    // Where the log lines go (times in µs since start); empty: nowhere.
    std::function<void(std::int64_t, const std::string&)> log;
    // Called once a write's last block is in memory, before it is counted.
    std::function<void(const SpdImage&)> onWriteStored;

    // The length of the answers to read commands from now on (the options'
    // answerBytes at start): a panel whose answers change between reads.
    void setAnswerBytes(int bytes) { m_options.answerBytes = bytes; }

    // The queries; safe from any thread.
    SpdImage memory() const;
    void setMemory(const SpdImage& image);
    std::vector<std::string> violations() const;
    std::vector<ReceivedByte> received() const;
    std::size_t receivedCount() const;
    int writesStored() const;
    int readCommands() const;
    long receivedTotal() const { return m_receivedTotal; }

private:
    void logLine(std::int64_t t, const std::string& text);
    void violation(std::int64_t t, const std::string& text);
    void reply(std::int64_t t, const std::vector<std::uint8_t>& bytes, const char* what);
    void endWrite(std::int64_t t);
    void onFrame();
    void onDataFrame(int block, std::int64_t first);
    std::vector<std::uint8_t> answer();

    PanelOptions m_options;

    mutable std::mutex m_mutex; // guards what the queries read
    SpdImage m_memory{};
    std::vector<std::string> m_violations;
    std::vector<ReceivedByte> m_received;
    int m_writesStored = 0;
    int m_readCommands = 0;

    // Owned by whoever runs the panel.
    std::deque<Outgoing> m_outgoing;
    std::vector<std::uint8_t> m_frame;
    std::vector<Arrival> m_frameTimes;
    Arrival m_lastByte{-1, -1};
    std::int64_t m_lastHeardUs = -1000000; // any byte on the line, the panel on it or not
    bool m_wasConnected = true;
    bool m_joining = false; // just put on the line: a frame may be half through
    bool m_writing = false; // between a write command and block 31
    int m_nextBlock = 0;
    int m_blocksThisWrite = 0;
    Arrival m_lastFrameEnd{0, 0};
    std::atomic<long> m_receivedTotal{0}; // read from other threads
    std::mt19937 m_random;
};

} // namespace keyloom::sim
