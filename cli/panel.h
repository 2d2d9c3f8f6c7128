#pragma once

#include <memory>
#include <optional>

#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/logging_line.h"
#include "cli/port_choice.h"
#include "core/spd_image.h"
#include "link/clock.h"
#include "link/serial_port.h"
#include "link/transfer.h"

namespace keyloom::cli {

// What to check after the line failed or the panel did not answer, by the
// errno-style code of the failure; `received` bytes of a read's answer came.
QString LineHint(const Error& error, const PortChoice& port, int received = 0);

// A write that went out whole without a read-back to show the panel took it:
// never "complete", since the panel acknowledges nothing.
inline constexpr QLatin1String kWrittenNotVerified("written, not verified");
// A write whose read-back found all 512 bytes in the panel.
inline constexpr QLatin1String kWriteComplete("write complete");

// keyloom-cli's words for a phase of a transfer.
QString PhaseWords(TransferKind kind, TransferPhase phase);

// The panel on one port for the length of a command: opens the port and runs the
// transfer engine on it, with progress and (--verbose) the byte log as the console
// asks. Every failure is told on the console before it is returned.
class Panel {
public:
    Panel(PortChoice port, Console& console);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Opens the port; false after saying why.
    bool open();

    // The panel's 512 bytes, or nothing after saying why (`what` starts the
    // message, e.g. "backup"). Fewer than 512 bytes is a failure.
    std::optional<SpdImage> read(const QString& what = {});

    // Writes `image`; false after saying why.
    bool write(const SpdImage& image);

    const PortChoice& port() const { return m_port; }

    // The exit status after a failed read or write: 128 + the signal's number
    // (130, 143, 129, 131) when a signal stopped it, else kExitDevice.
    int failureExit() const;

private:
    SerialLine& line();

    PortChoice m_port;
    Console& m_console;
    SerialPort m_serial;
    SteadyClock m_clock;
    std::unique_ptr<LoggingLine> m_log;
    // Declared last: the signals stop transfers only while the port is ours.
    std::unique_ptr<InterruptGuard> m_interrupts;
};

} // namespace keyloom::cli
