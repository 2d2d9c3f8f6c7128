/*
 * Serves one port from its own thread. open(), write() and read() hand the port's SerialPort and
 * SteadyClock to the transfer engine along with the stop flag. pause() sleeps in short steps so a
 * stop cuts it short. probe() sends the read command, waits for a first answer, then drains the
 * line until it goes quiet.
 */
#include "station.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace keyloom::cli {

namespace {

Error Stopped() {
    // ECANCELED marks a stop on request, as distinct from a line failure.
    return Error{ECANCELED, "stopped on request"};
}

} // namespace

PortStation::PortStation(PortChoice port, const StopFlag* stop)
    : m_port(std::move(port)), m_stop(stop) {}

PortStation::~PortStation() = default;

Status PortStation::open() {
    return m_serial.open(m_port.device.toStdString());
}

WriteOutcome PortStation::write(const SpdImage& image, TransferObserver& observer) {
    return RunWrite(m_serial, m_clock, image, observer, m_stop);
}

ReadOutcome PortStation::read(TransferObserver& observer) {
    return RunRead(m_serial, m_clock, observer, m_stop);
}

void PortStation::pause(std::int64_t us) {
    // In steps, as the engine pauses, so a stop is seen within kStopCheckUs.
    const std::int64_t end = m_clock.nowUs() + us;
    // Each sleep is at most kStopCheckUs and never runs past end; a stop that is already set
    // returns at once.
    for (std::int64_t now = m_clock.nowUs(); now < end && !stopRequested(); now = m_clock.nowUs())
        m_clock.sleepUs(std::min(end - now, kStopCheckUs));
}

Result<bool> PortStation::probe() {
    // Purged first, so leftover bytes are not taken for an answer.
    if (auto purged = m_serial.purge(); !purged)
        return purged.error();
    for (const std::uint8_t byte : CommandFrame(kReadCommand)) {
        if (stopRequested())
            return Stopped();
        if (auto written = m_serial.writeByte(byte); !written)
            return written.error();
        // The command goes out one byte at a time, with kReadCommandPauseUs after each byte.
        m_clock.sleepUs(kReadCommandPauseUs);
    }
    std::array<std::uint8_t, kImageSize> buffer{};
    const std::int64_t asked = m_clock.nowUs();
    bool answered = false;
    while (m_clock.nowUs() - asked < kProbeAnswerUs) {
        if (stopRequested())
            return Stopped();
        const Result<std::size_t> got = m_serial.read(buffer.data(), buffer.size());
        if (!got)
            return got.error();
        if (*got > 0) {
            answered = true;
            break;
        }
    }
    // Silence gives false, not an error.
    if (!answered)
        return false;
    std::int64_t lastByteAt = m_clock.nowUs();
    const std::int64_t drainEnd = lastByteAt + kProbeDrainLimitUs;
    // Drains until kProbeQuietUs pass with no byte, but never past kProbeDrainLimitUs. Example:
    // bytes that stop 0.55 s into the answer end the loop about 0.70 s in.
    for (std::int64_t now = lastByteAt; now - lastByteAt < kProbeQuietUs && now < drainEnd;
         now = m_clock.nowUs()) {
        if (stopRequested())
            return Stopped();
        const Result<std::size_t> got = m_serial.read(buffer.data(), buffer.size());
        if (!got)
            return got.error();
        if (*got > 0)
            lastByteAt = m_clock.nowUs();
    }
    // True even when the drain reached its limit.
    return true;
}

} // namespace keyloom::cli
