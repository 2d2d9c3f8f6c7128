#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "link/clock.h"
#include "link/serial_line.h"
#include "sim/panel_protocol.h"

namespace keyloom::sim {

// Time that moves when the line's user waits: a pause or a read takes no real
// time, and its length is exact. It never lags behind the real time since it
// was made, so the seconds a person (or a test) spends between two transfers
// pass on the line too, as they would on a cable; that only ever lengthens a
// pause. Starts at 0.
class SimulatedClock final : public Clock {
public:
    SimulatedClock();
    std::int64_t nowUs() override;
    void sleepUs(std::int64_t us) override;
    // Moves time on to `us`, never back.
    void advanceTo(std::int64_t us);

private:
    std::int64_t m_startUs; // the machine's clock when this one was made
    std::atomic<std::int64_t> m_aheadUs{0}; // the furthest the user has waited to
};

// The tool's end of a 9600-baud line to a panel, on simulated time: the panel's
// protocol runs inside the tool's own calls. A byte written arrives at the
// panel when its stop bit would have ended; the panel's replies come back at
// line pace from when it hands them over. The line hands out its clock, so a
// transfer on it paces by the same time the panel measures its pauses with.
// One user at a time (a transfer's thread); the panel's side (connecting,
// hanging up, holding) may be worked from another thread.
class SimulatedLine final : public SerialLine {
public:
    SimulatedLine(PanelProtocol& panel, std::string name);

    Status purge() override;
    Status writeByte(std::uint8_t byte) override;
    Status drain() override;
    Result<std::size_t> readFor(std::uint8_t* buf, std::size_t n, std::int64_t timeoutUs) override;
    Clock& clock() override { return m_clock; }

    const std::string& name() const { return m_name; }

    // Takes the panel off the line (false) or puts it back.
    void setConnected(bool connected);
    // Cuts the line: every later call fails as a lost device.
    void hangUp();
    bool isHungUp() const;

    // Once the panel has heard `bytes` bytes in all, the write of the last of
    // them returns only after release(): a test can act (stop, close) while a
    // transfer stands still at a chosen byte. 0: no hold.
    void holdAfter(std::size_t bytes);
    // The user is waiting in a hold now.
    bool held() const;
    void release();

private:
    using Lock = std::unique_lock<std::mutex>;
    // Waits while a hold is due. Under `lock`.
    void holdIfDue(Lock& lock);
    // Moves the panel's replies onto the wire towards the user. Under m_mutex.
    void takeReplies();

    PanelProtocol& m_panel;
    std::string m_name;
    SimulatedClock m_clock;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<std::int64_t, std::uint8_t>> m_toUser; // arrival time, byte
    std::int64_t m_lineFreeUs = 0;   // towards the panel: when the last byte has left
    std::int64_t m_lastArrivalUs = 0; // towards the user: the last byte's arrival
    bool m_connected = true;
    bool m_hungUp = false;
    std::size_t m_holdAfter = 0;
    bool m_holding = false;
};

} // namespace keyloom::sim
