#pragma once

#include <vector>

#include "cli/console.h"
#include "cli/write_panel.h"
#include "ports/port_choice.h"

namespace keyloom::cli {

// `write FILE --each`: every port serves its own stream of panels until a stop
// signal (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT). For each panel: wait until one answers a probe, write
// it (with backup and verify as `job` asks), tell the result with a bell, then wait until it stops
// answering, so a panel left on the line is never written twice.
int RunEachWrite(const std::vector<PortChoice>& ports, const WriteJob& job, Console& console);

} // namespace keyloom::cli
