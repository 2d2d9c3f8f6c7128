#pragma once

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "link/clock.h"
#include "link/serial_line.h"
#include "link/transfer.h"

namespace keyloom::test {

// Fake time in microseconds: sleeping moves it on, nothing else does.
class FakeClock final : public Clock {
public:
    std::int64_t nowUs() override { return m_now; }
    void sleepUs(std::int64_t us) override {
        if (us > 0)
            m_now += us;
        passed();
    }
    void advanceTo(std::int64_t us) {
        m_now = std::max(m_now, us);
        passed();
    }
    // Someone asks the transfer to stop at this time (seen once a sleep passes it).
    void stopAt(std::int64_t us, std::atomic<bool>* stop) {
        m_stopAtUs = us;
        m_stop = stop;
    }

private:
    void passed() {
        if (m_stop && m_now >= m_stopAtUs)
            m_stop->store(true);
    }

    std::int64_t m_now = 0;
    std::int64_t m_stopAtUs = 0;
    std::atomic<bool>* m_stop = nullptr;
};

struct Stamped {
    std::int64_t timeUs;
    std::uint8_t byte;
    bool operator==(const Stamped&) const = default;
};

// A scripted line on fake time. The script says which bytes arrive when, which
// write fails and when the device goes away; the fake records every byte
// written with its time. A read waits (in fake time) as a real one would: until
// n bytes are there or its time limit has passed.
class FakeLine final : public SerialLine {
public:
    explicit FakeLine(FakeClock& clock) : m_clock(clock) {}

    // `bytes` arrive from `atUs` on, one every `usPerByte`.
    void arrive(std::int64_t atUs, const std::vector<std::uint8_t>& bytes,
                std::int64_t usPerByte = 0) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            m_in.push_back({atUs + static_cast<std::int64_t>(i) * usPerByte, bytes[i]});
        std::stable_sort(m_in.begin(), m_in.end(),
                         [](const Stamped& a, const Stamped& b) { return a.timeUs < b.timeUs; });
    }
    // The write with this 0-based number fails with `error`.
    void failWrite(int index, Error error) { m_writeErrors[index] = std::move(error); }
    // From this time on every call fails as an unplugged adapter does.
    void loseAt(std::int64_t atUs) { m_lostAt = atUs; }
    // Line time of one byte, spent inside writeByte.
    void setWriteCostUs(std::int64_t us) { m_writeCostUs = us; }
    // Line time of one byte spent on the wire after writeByte has returned, as
    // on a real port with an output queue; drain() waits for it.
    void setQueuedLineTimeUs(std::int64_t us) { m_queuedLineTimeUs = us; }
    // When the last byte written has left (or leaves) for the line.
    std::int64_t wireFreeAt() const { return m_wireFreeAt; }

    Status purge() override {
        if (lost())
            return kLost;
        m_purges.push_back(m_clock.nowUs());
        while (!m_in.empty() && m_in.front().timeUs <= m_clock.nowUs()) {
            m_in.pop_front();
            ++m_discarded;
        }
        return {};
    }

    Status writeByte(std::uint8_t byte) override {
        if (lost())
            return kLost;
        const int index = m_writes++;
        if (auto it = m_writeErrors.find(index); it != m_writeErrors.end())
            return it->second;
        m_written.push_back({m_clock.nowUs(), byte});
        m_clock.sleepUs(m_writeCostUs);
        m_wireFreeAt = std::max(m_wireFreeAt, m_clock.nowUs()) + m_queuedLineTimeUs;
        return {};
    }

    Status drain() override {
        if (lost())
            return kLost;
        m_clock.advanceTo(m_wireFreeAt);
        return {};
    }

    Result<std::size_t> readFor(std::uint8_t* buf, std::size_t n, std::int64_t timeoutUs) override {
        if (lost())
            return kLost;
        const std::int64_t start = m_clock.nowUs();
        m_readStarts.push_back(start);
        std::int64_t end = start + timeoutUs;
        if (n > 0 && m_in.size() >= n)
            end = std::min(end, std::max(start, m_in[n - 1].timeUs));
        if (m_lostAt >= 0 && m_lostAt <= end)
            end = m_lostAt;
        m_clock.advanceTo(end);
        std::size_t got = 0;
        while (got < n && !m_in.empty() && m_in.front().timeUs <= end) {
            buf[got++] = m_in.front().byte;
            m_in.pop_front();
        }
        if (got == 0 && lost())
            return kLost;
        return got;
    }

    const std::vector<Stamped>& written() const { return m_written; }
    const std::vector<std::int64_t>& purges() const { return m_purges; }
    std::size_t discarded() const { return m_discarded; }
    std::size_t unread() const { return m_in.size(); }
    const std::vector<std::int64_t>& readStarts() const { return m_readStarts; }

    static inline const Error kLost{EIO, "the device is gone"};

private:
    bool lost() const { return m_lostAt >= 0 && m_clock.nowUs() >= m_lostAt; }

    FakeClock& m_clock;
    std::deque<Stamped> m_in;
    std::map<int, Error> m_writeErrors;
    std::int64_t m_lostAt = -1;
    std::int64_t m_writeCostUs = 0;
    std::int64_t m_queuedLineTimeUs = 0;
    std::int64_t m_wireFreeAt = 0;
    int m_writes = 0;
    std::vector<std::int64_t> m_readStarts;
    std::vector<Stamped> m_written;
    std::vector<std::int64_t> m_purges;
    std::size_t m_discarded = 0;
};

// Every report of a transfer, in order, as "kind:value", with its fake time.
class RecordingObserver final : public TransferObserver {
public:
    explicit RecordingObserver(Clock& clock) : m_clock(clock) {}

    void phase(TransferPhase phase) override { add("phase:" + std::string(PhaseName(phase))); }
    void handshake(int count) override { add("handshake:" + std::to_string(count)); }
    void frameSent(int frame) override { add("frame:" + std::to_string(frame)); }
    void bytesReceived(int count) override { add("received:" + std::to_string(count)); }

    static const char* PhaseName(TransferPhase phase) {
        switch (phase) {
        case TransferPhase::Writing:
            return "writing";
        case TransferPhase::Written:
            return "written";
        case TransferPhase::Reading:
            return "reading";
        case TransferPhase::Read:
            return "read";
        case TransferPhase::Failed:
            return "failed";
        }
        return "?";
    }

    std::vector<std::string> events;
    std::vector<std::int64_t> times;

    // Events of one kind ("phase", "frame", ...), values only.
    std::vector<std::string> only(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind(kind + ":", 0) == 0)
                out.push_back(e.substr(kind.size() + 1));
        return out;
    }

private:
    void add(std::string event) {
        events.push_back(std::move(event));
        times.push_back(m_clock.nowUs());
    }
    Clock& m_clock;
};

} // namespace keyloom::test
