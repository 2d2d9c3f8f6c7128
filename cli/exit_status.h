#pragma once

#include <vector>

#include "cli/console.h"
#include "cli/port_report.h"

namespace keyloom::cli {

// The exit status of several outcomes: a device failure outranks a file error,
// which outranks a difference; success only when all succeeded.
int MostSerious(const std::vector<int>& codes);

// The exit status of a run over several ports: 128 + the signal when one
// stopped it (after saying so, and whether a panel was left half written),
// else the most serious code of any port.
int BatchExit(const std::vector<PortReport>& reports, Console& console);

} // namespace keyloom::cli
