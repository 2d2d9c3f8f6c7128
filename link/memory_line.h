#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "link/serial_line.h"

namespace keyloom {

// One byte that came over an in-process line, with the time its stop bit ended
// (steady clock, microseconds, as SteadyClock::nowUs() counts them).
struct LineByte {
    std::int64_t timeUs;
    std::uint8_t value;
};

class MemoryLinePair;

// One end of an in-process line (MemoryLinePair). As a SerialLine it keeps the
// real port's contract and timing, so the transfer engine cannot tell it from
// a cable.
class MemoryLineEnd final : public SerialLine {
public:
    MemoryLineEnd(const MemoryLineEnd&) = delete;
    MemoryLineEnd& operator=(const MemoryLineEnd&) = delete;

    // Discards what has arrived; bytes still on the wire arrive after it.
    Status purge() override;
    // Returns once the byte is on the wire, that is once the bytes before it
    // have gone out: a UART with nothing queued ahead. A line still busy with
    // bytes queued by send() after kWriteTimeoutMs is a time-out (ETIMEDOUT).
    Status writeByte(std::uint8_t byte) override;
    // Returns when n bytes have arrived or `timeoutUs` after the call.
    Result<std::size_t> readFor(std::uint8_t* buf, std::size_t n,
                                std::int64_t timeoutUs) override;

    // For a peer that runs a loop of its own (the virtual panel):
    // Queues the bytes behind what this end is still sending and returns at once;
    // they go out at the line's pace.
    Status send(const std::uint8_t* bytes, std::size_t n);
    // Waits until a byte has arrived, untilUs (steady clock; negative: no limit)
    // has passed or the line is hung up, then takes up to n arrived bytes with
    // the times they arrived. 0 when the time ran out.
    Result<std::size_t> receive(LineByte* out, std::size_t n, std::int64_t untilUs);

    // Cuts the line, as an unplugged USB adapter or a far end that hangs up
    // does: from now on every call on either end fails as a lost device (EIO),
    // and whatever was on its way is gone. Wakes every waiting call.
    void hangUp();
    bool isHungUp() const;

private:
    friend class MemoryLinePair;
    MemoryLineEnd(MemoryLinePair& pair, int side) : m_pair(pair), m_side(side) {}

    MemoryLinePair& m_pair;
    int m_side; // 0 or 1: which of the pair's two directions this end sends on
};

// A null-modem cable in memory: what one end writes arrives at the other at
// 9600 baud 8N1, one byte every 1.0417 ms of the steady clock, in order, in
// both directions at once. Lets the virtual panel stand behind the tool on any
// platform, without a pseudo-terminal. Thread-safe: each end may be used from a
// thread of its own. The pair must outlive its ends' users.
class MemoryLinePair {
public:
    MemoryLinePair();
    MemoryLinePair(const MemoryLinePair&) = delete;
    MemoryLinePair& operator=(const MemoryLinePair&) = delete;

    MemoryLineEnd& first() { return m_first; }
    MemoryLineEnd& second() { return m_second; }

    // "in-process line N", unique within the process: what logs and tooltips show.
    const std::string& name() const { return m_name; }

    // Ten bits (start, eight data, stop) at 9600 baud.
    static constexpr std::int64_t kByteTimeNs = 1'041'667;

private:
    friend class MemoryLineEnd;
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Arrival {
        TimePoint at;
        std::uint8_t value;
    };
    // What one end sends: the bytes on their way to the other end, each with its
    // arrival time, and when the last of them has gone out.
    struct Direction {
        std::deque<Arrival> onTheWay;
        TimePoint lineFree{};
    };

    // Puts one byte on the wire of `side` from `start` on. Under m_mutex.
    void transmit(int side, TimePoint start, std::uint8_t value);
    // Waits under `lock` until `until`, a hang-up, or (Windows) a short nap;
    // `precise`: a writer's wait, which must not end late.
    void waitUntil(std::unique_lock<std::mutex>& lock, TimePoint until, bool precise);
    // Moves the bytes that have arrived at `side` by `now` into `take`. Under m_mutex.
    template <class Take>
    std::size_t takeArrived(int side, TimePoint now, std::size_t n, Take take);

    std::string m_name;
    MemoryLineEnd m_first{*this, 0};
    MemoryLineEnd m_second{*this, 1};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed; // the line hung up (Linux: see waitUntil)
    Direction m_directions[2];
    bool m_hungUp = false;
};

} // namespace keyloom
