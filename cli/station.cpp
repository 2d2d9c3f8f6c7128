#include "station.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace keyloom::cli {

namespace {

constexpr std::int64_t kStopCheckUs = 20'000;

Error Stopped() {
    return Error{ECANCELED, "stopped on request"};
}

} // namespace

// The engine looks at no stop flag of its own, so the line refuses every byte
// once a stop is asked for and the clock cuts its pauses short: the transfer
// then ends as a failure at its next byte.
class PortStation::StoppableLine final : public SerialLine {
public:
    StoppableLine(SerialLine& inner, const std::atomic<bool>* stop)
        : m_inner(inner), m_stop(stop) {}

    Status purge() override { return m_inner.purge(); }
    Status writeByte(std::uint8_t byte) override {
        if (stopped())
            return Stopped();
        return m_inner.writeByte(byte);
    }
    Result<std::size_t> read(std::uint8_t* buf, std::size_t n) override {
        if (stopped())
            return Stopped();
        return m_inner.read(buf, n);
    }

private:
    bool stopped() const { return m_stop && m_stop->load(); }

    SerialLine& m_inner;
    const std::atomic<bool>* m_stop;
};

class PortStation::StoppableClock final : public Clock {
public:
    StoppableClock(Clock& inner, const std::atomic<bool>* stop) : m_inner(inner), m_stop(stop) {}

    std::int64_t nowUs() override { return m_inner.nowUs(); }
    void sleepUs(std::int64_t us) override {
        const std::int64_t end = m_inner.nowUs() + us;
        for (std::int64_t now = m_inner.nowUs(); now < end; now = m_inner.nowUs()) {
            if (m_stop && m_stop->load())
                return;
            m_inner.sleepUs(std::min(end - now, kStopCheckUs));
        }
    }

private:
    Clock& m_inner;
    const std::atomic<bool>* m_stop;
};

PortStation::PortStation(PortChoice port, const std::atomic<bool>* stop)
    : m_port(std::move(port)), m_stop(stop),
      m_line(std::make_unique<StoppableLine>(m_serial, stop)),
      m_clock(std::make_unique<StoppableClock>(m_steady, stop)) {}

PortStation::~PortStation() = default;

Status PortStation::open() {
    return m_serial.open(m_port.device.toStdString());
}

WriteOutcome PortStation::write(const SpdImage& image, TransferObserver& observer) {
    return RunWrite(*m_line, *m_clock, image, observer);
}

ReadOutcome PortStation::read(TransferObserver& observer) {
    return RunRead(*m_line, *m_clock, observer);
}

void PortStation::pause(std::int64_t us) {
    m_clock->sleepUs(us);
}

Result<bool> PortStation::probe() {
    if (auto purged = m_line->purge(); !purged)
        return purged.error();
    for (const std::uint8_t byte : CommandFrame(kReadCommand)) {
        if (auto written = m_line->writeByte(byte); !written)
            return written.error();
        m_clock->sleepUs(kReadCommandPauseUs);
    }
    std::array<std::uint8_t, kImageSize> buffer{};
    const std::int64_t asked = m_clock->nowUs();
    bool answered = false;
    while (m_clock->nowUs() - asked < kProbeAnswerUs) {
        const Result<std::size_t> got = m_line->read(buffer.data(), buffer.size());
        if (!got)
            return got.error();
        if (*got > 0) {
            answered = true;
            break;
        }
    }
    if (!answered)
        return false;
    std::int64_t lastByteAt = m_clock->nowUs();
    const std::int64_t drainEnd = lastByteAt + kProbeDrainLimitUs;
    for (std::int64_t now = lastByteAt; now - lastByteAt < kProbeQuietUs && now < drainEnd;
         now = m_clock->nowUs()) {
        const Result<std::size_t> got = m_line->read(buffer.data(), buffer.size());
        if (!got)
            return got.error();
        if (*got > 0)
            lastByteAt = m_clock->nowUs();
    }
    return true;
}

} // namespace keyloom::cli
