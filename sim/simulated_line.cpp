#include "simulated_line.h"

#include <algorithm>
#include <cerrno>

namespace keyloom::sim {

namespace {

constexpr std::int64_t kByteTimeUs = 1042; // 10 bits at 9600 baud

const Error kLost{EIO, "the simulated line is cut: the panel is gone"};

} // namespace

SimulatedClock::SimulatedClock() : m_startUs(MachineClock().nowUs()) {}

std::int64_t SimulatedClock::nowUs() {
    return std::max(m_aheadUs.load(), MachineClock().nowUs() - m_startUs);
}

void SimulatedClock::sleepUs(std::int64_t us) {
    if (us > 0)
        advanceTo(nowUs() + us);
}

void SimulatedClock::advanceTo(std::int64_t us) {
    std::int64_t ahead = m_aheadUs.load();
    while (ahead < us && !m_aheadUs.compare_exchange_weak(ahead, us)) {
    }
}

SimulatedLine::SimulatedLine(PanelProtocol& panel, std::string name)
    : m_panel(panel), m_name(std::move(name)) {}

void SimulatedLine::holdIfDue(Lock& lock) {
    if (m_holdAfter == 0 || std::size_t(m_panel.receivedTotal()) < m_holdAfter)
        return;
    m_holding = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_holding || m_hungUp; });
}

void SimulatedLine::takeReplies() {
    auto& outgoing = m_panel.outgoing();
    if (!m_connected) {
        outgoing.clear();
        return;
    }
    for (const PanelProtocol::Outgoing& reply : outgoing) {
        // One byte after another on the wire, as a UART sends them.
        m_lastArrivalUs = std::max(reply.dueUs, m_lastArrivalUs) + kByteTimeUs;
        m_toUser.emplace_back(m_lastArrivalUs, reply.byte);
    }
    outgoing.clear();
}

Status SimulatedLine::purge() {
    Lock lock(m_mutex);
    if (m_hungUp)
        return kLost;
    const std::int64_t now = m_clock.nowUs();
    while (!m_toUser.empty() && m_toUser.front().first <= now)
        m_toUser.pop_front();
    return {};
}

Status SimulatedLine::writeByte(std::uint8_t byte) {
    Lock lock(m_mutex);
    if (m_hungUp)
        return kLost;
    // The byte goes once the ones before it have left, as on a UART with
    // nothing queued ahead; it reaches the panel when its stop bit ends.
    m_clock.advanceTo(m_lineFreeUs);
    m_lineFreeUs = m_clock.nowUs() + kByteTimeUs;
    const bool hangUpNow = m_panel.hear({m_lineFreeUs, m_lineFreeUs}, byte, m_connected);
    takeReplies();
    if (hangUpNow) {
        m_hungUp = true;
        m_toUser.clear();
        m_changed.notify_all();
    }
    // Held with this byte out, before the user can look at a stop request.
    holdIfDue(lock);
    return {};
}

Status SimulatedLine::drain() {
    Lock lock(m_mutex);
    if (m_hungUp)
        return kLost;
    m_clock.advanceTo(m_lineFreeUs);
    return {};
}

Result<std::size_t> SimulatedLine::readFor(std::uint8_t* buf, std::size_t n,
                                           std::int64_t timeoutUs) {
    Lock lock(m_mutex);
    if (m_hungUp)
        return kLost;
    const std::int64_t start = m_clock.nowUs();
    std::int64_t end = start + std::max<std::int64_t>(0, timeoutUs);
    // Returns as soon as the n-th byte has arrived.
    if (n > 0 && m_toUser.size() >= n)
        end = std::min(end, std::max(start, m_toUser[n - 1].first));
    m_clock.advanceTo(end);
    std::size_t got = 0;
    while (got < n && !m_toUser.empty() && m_toUser.front().first <= end) {
        buf[got++] = m_toUser.front().second;
        m_toUser.pop_front();
    }
    return got;
}

void SimulatedLine::setConnected(bool connected) {
    Lock lock(m_mutex);
    m_connected = connected;
    if (!connected) {
        // What the panel was saying stops with it.
        const std::int64_t now = m_clock.nowUs();
        std::erase_if(m_toUser, [now](const auto& arrival) { return arrival.first > now; });
    }
}

void SimulatedLine::hangUp() {
    Lock lock(m_mutex);
    m_hungUp = true;
    m_toUser.clear();
    m_changed.notify_all();
}

bool SimulatedLine::isHungUp() const {
    Lock lock(m_mutex);
    return m_hungUp;
}

void SimulatedLine::holdAfter(std::size_t bytes) {
    Lock lock(m_mutex);
    m_holdAfter = bytes;
}

bool SimulatedLine::held() const {
    Lock lock(m_mutex);
    return m_holding;
}

void SimulatedLine::release() {
    Lock lock(m_mutex);
    m_holdAfter = 0;
    m_holding = false;
    m_changed.notify_all();
}

} // namespace keyloom::sim
