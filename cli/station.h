#pragma once

#include "cli/port_choice.h"
#include "core/result.h"
#include "core/spd_image.h"
#include "link/clock.h"
#include "link/serial_port.h"
#include "link/transfer.h"

namespace keyloom::cli {

// One port of the workbench, served from a thread of its own: the port, a clock
// and the transfer engine, with no console. Every call blocks; all of them give
// up at the next byte or within a few milliseconds of a pause once `stop` is set.
class PortStation {
public:
    PortStation(PortChoice port, const StopFlag* stop);
    ~PortStation();
    PortStation(const PortStation&) = delete;
    PortStation& operator=(const PortStation&) = delete;

    Status open();
    WriteOutcome write(const SpdImage& image, TransferObserver& observer);
    ReadOutcome read(TransferObserver& observer);

    // Whether a panel is on the line: sends the read command (which changes
    // nothing in the panel) and waits up to kProbeAnswerUs for the first byte of
    // an answer, then lets the answer run out so the next transfer starts on a
    // quiet line. False for silence; an error when the line itself fails.
    Result<bool> probe();

    // Sleeps `us`, less when a stop is asked for.
    void pause(std::int64_t us);
    bool stopRequested() const { return m_stop && m_stop->load(); }
    const PortChoice& port() const { return m_port; }

    // A real panel starts its answer within a few milliseconds; a second is
    // far beyond that and still lets a probe run every second or so.
    static constexpr std::int64_t kProbeAnswerUs = 1'000'000;
    // An answer has run out when the line stays quiet this long; a 512-byte
    // answer at 9600 baud takes about 0.55 s, so the wait ends after it.
    static constexpr std::int64_t kProbeQuietUs = 150'000;
    static constexpr std::int64_t kProbeDrainLimitUs = 3'000'000;

private:
    PortChoice m_port;
    const StopFlag* m_stop;
    SerialPort m_serial;
    SteadyClock m_clock;
};

} // namespace keyloom::cli
