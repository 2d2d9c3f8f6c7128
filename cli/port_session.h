#pragma once

#include <memory>
#include <optional>

#include <QTextStream>

#include "cli/logging_line.h"
#include "link/clock.h"
#include "link/serial_line.h"
#include "link/transfer.h"
#include "ports/port_choice.h"
#include "ports/port_open.h"

namespace keyloom::cli {

// One port for the length of a command, or of one port's thread in a batch:
// the open port, a clock and the stop flag the transfers look at, and with
// --verbose the log of every byte. It says nothing itself; its callers word
// what happens.
class PortSession {
public:
    PortSession(PortChoice port, const StopFlag* stop);
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    // Opens the port; why not, when it did not open.
    std::optional<PortOpenError> open();
    // From now on every byte, purge and failure is logged on `log`, with its time.
    void logBytes(QTextStream& log);

    // The line the transfers talk on (through the byte log when there is one).
    SerialLine& line();
    // The port's clock: the machine's for a device, a stand-in's own otherwise.
    Clock& clock() { return m_line ? line().clock() : MachineClock(); }
    // Seconds on the port's clock since it opened; 0 before.
    double secondsSinceOpen() {
        return m_line ? double(clock().nowUs() - m_openedUs) / 1e6 : 0.0;
    }
    const StopFlag* stop() const { return m_stop; }
    bool stopRequested() const { return m_stop && m_stop->load(); }
    const PortChoice& port() const { return m_port; }
    // The byte log, when there is one: the transfers' phases go there too.
    LoggingLine* log() const { return m_log.get(); }

private:
    PortChoice m_port;
    const StopFlag* m_stop;
    std::unique_ptr<SerialLine> m_line;
    std::unique_ptr<LoggingLine> m_log;
    std::int64_t m_openedUs = 0;
};

} // namespace keyloom::cli
