#pragma once

#include <optional>

#include "cli/console.h"
#include "cli/port_session.h"
#include "cli/write_panel.h"
#include "core/spd_image.h"

namespace keyloom::cli {

// One port for a command on the console: the port opened, read or written
// with progress and (--verbose) the byte log, every failure told before it
// is returned.

// Opens the session's port; false after saying why.
bool OpenOnConsole(PortSession& session, Console& console);

// The panel's 512 bytes, or nothing after saying why. Fewer than 512 bytes
// is a failure.
std::optional<SpdImage> ReadOnConsole(PortSession& session, Console& console);

// Writes `job` as WritePanel does and tells how it came out; returns the exit
// status.
int WriteOnConsole(PortSession& session, const WriteJob& job, Console& console);

// The exit status after a failed transfer: 128 + the signal's number (130,
// 143, 129, 131) when a signal stopped it, else kExitDevice.
int FailureExit();

} // namespace keyloom::cli
