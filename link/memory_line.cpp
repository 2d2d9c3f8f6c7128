#include "memory_line.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace keyloom {

namespace {

using std::chrono::steady_clock;

constexpr std::chrono::nanoseconds kByteTime{MemoryLinePair::kByteTimeNs};

// The same words the real port uses for a hang-up.
const Error kLost{EIO, "the device is gone (hang-up or unplugged)"};

// Writers never signal (see waitUntil), so readers look again at least this often.
constexpr auto kReadPoll = std::chrono::milliseconds(5);
#ifdef _WIN32
constexpr auto kSpinSpan = std::chrono::milliseconds(3);
#endif

std::int64_t Micros(steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

steady_clock::time_point FromMicros(std::int64_t us) {
    return steady_clock::time_point(std::chrono::microseconds(us));
}

std::string NextName() {
    static std::atomic<int> count{0};
    return "in-process line " + std::to_string(++count);
}

} // namespace

MemoryLinePair::MemoryLinePair() : m_name(NextName()) {}

// A writer must not wake late for the byte after the one on the wire, or a gap
// opens in the middle of a frame, which the panel takes for a cut frame. Linux
// sleeps to the microsecond and wakes a sleeper first. On Windows a timed wait
// oversleeps by a timer tick (15.6 ms), and under Wine a condition variable's
// wait is a round trip to the wine server, which a busy machine answers late
// (seen: 130 ms for 10); Sleep() is not. So Windows sleeps in short naps and a
// writer spins through the last few milliseconds (yielding would hand the
// processor to every other thread that wants it). A nap is seen to end within
// kReadPoll, so hangUp() needs no signal there.
void MemoryLinePair::waitUntil(std::unique_lock<std::mutex>& lock, TimePoint until, bool precise) {
#ifdef _WIN32
    lock.unlock();
    auto left = until - steady_clock::now();
    if (precise && left <= kSpinSpan) {
        while (steady_clock::now() < until) {
        }
    } else {
        if (precise)
            left -= kSpinSpan;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        Sleep(static_cast<DWORD>(std::clamp<long long>(ms, 1, kReadPoll.count())));
    }
    lock.lock();
#else
    (void)precise;
    m_changed.wait_until(lock, until);
#endif
}

void MemoryLinePair::transmit(int side, TimePoint start, std::uint8_t value) {
    Direction& out = m_directions[side];
    const TimePoint arrival = std::max(start, out.lineFree) + kByteTime;
    out.onTheWay.push_back({arrival, value});
    out.lineFree = arrival;
}

template <class Take>
std::size_t MemoryLinePair::takeArrived(int side, TimePoint now, std::size_t n, Take take) {
    auto& in = m_directions[1 - side].onTheWay;
    std::size_t got = 0;
    while (got < n && !in.empty() && in.front().at <= now) {
        take(got++, in.front());
        in.pop_front();
    }
    return got;
}

Status MemoryLineEnd::purge() {
    std::lock_guard lock(m_pair.m_mutex);
    if (m_pair.m_hungUp)
        return kLost;
    (void)m_pair.takeArrived(m_side, steady_clock::now(), static_cast<std::size_t>(-1),
                             [](std::size_t, const MemoryLinePair::Arrival&) {});
    return {};
}

Status MemoryLineEnd::writeByte(std::uint8_t byte) {
    std::unique_lock lock(m_pair.m_mutex);
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    const auto& out = m_pair.m_directions[m_side];
    for (;;) {
        if (m_pair.m_hungUp)
            return kLost;
        const auto now = steady_clock::now();
        if (out.lineFree <= now) {
            m_pair.transmit(m_side, now, byte);
            return {};
        }
        if (now >= deadline)
            return Error{ETIMEDOUT,
                         "the line took no byte within " + std::to_string(kWriteTimeoutMs) + " ms"};
        m_pair.waitUntil(lock, std::min(out.lineFree, deadline), true);
    }
}

Result<std::size_t> MemoryLineEnd::readFor(std::uint8_t* buf, std::size_t n,
                                           std::int64_t timeoutUs) {
    std::unique_lock lock(m_pair.m_mutex);
    const auto deadline = steady_clock::now() + std::chrono::microseconds(timeoutUs);
    const auto& in = m_pair.m_directions[1 - m_side].onTheWay;
    std::size_t got = 0;
    for (;;) {
        if (m_pair.m_hungUp)
            return kLost;
        const auto now = steady_clock::now();
        std::uint8_t* const into = buf + got;
        got += m_pair.takeArrived(
            m_side, now, n - got,
            [into](std::size_t i, const MemoryLinePair::Arrival& a) { into[i] = a.value; });
        if (got == n || now >= deadline)
            return got;
        auto wake = std::min(deadline, now + kReadPoll);
        if (!in.empty())
            wake = std::min(wake, in.front().at);
        m_pair.waitUntil(lock, wake, false);
    }
}

Status MemoryLineEnd::send(const std::uint8_t* bytes, std::size_t n) {
    std::lock_guard lock(m_pair.m_mutex);
    if (m_pair.m_hungUp)
        return kLost;
    const auto now = steady_clock::now();
    for (std::size_t i = 0; i < n; ++i)
        m_pair.transmit(m_side, now, bytes[i]);
    return {};
}

Result<std::size_t> MemoryLineEnd::receive(LineByte* out, std::size_t n, std::int64_t untilUs) {
    std::unique_lock lock(m_pair.m_mutex);
    const auto& in = m_pair.m_directions[1 - m_side].onTheWay;
    for (;;) {
        if (m_pair.m_hungUp)
            return kLost;
        const auto now = steady_clock::now();
        const std::size_t got = m_pair.takeArrived(
            m_side, now, n, [&](std::size_t i, const MemoryLinePair::Arrival& a) {
                out[i] = {Micros(a.at), a.value};
            });
        if (got > 0 || n == 0)
            return got;
        if (untilUs >= 0 && Micros(now) >= untilUs)
            return std::size_t{0};
        auto wake = now + kReadPoll;
        if (!in.empty())
            wake = std::min(wake, in.front().at);
        if (untilUs >= 0)
            wake = std::min(wake, FromMicros(untilUs));
        m_pair.waitUntil(lock, wake, false);
    }
}

void MemoryLineEnd::hangUp() {
    std::lock_guard lock(m_pair.m_mutex);
    m_pair.m_hungUp = true;
    for (auto& direction : m_pair.m_directions)
        direction.onTheWay.clear();
    m_pair.m_changed.notify_all();
}

bool MemoryLineEnd::isHungUp() const {
    std::lock_guard lock(m_pair.m_mutex);
    return m_pair.m_hungUp;
}

} // namespace keyloom
