#pragma once

#include <vector>

#include <QString>

#include "cli/console.h"
#include "cli/write_panel.h"
#include "ports/port_choice.h"

namespace keyloom::cli {

// `write FILE --port P --port Q ...`: every port at once, a summary at the end.
int RunBatchWrite(const std::vector<PortChoice>& ports, const WriteJob& job, bool json,
                  Console& console);
// `read -o DIR --port P --port Q ...`: DIR/<port>.SPD for each port when
// `folder`, else `output` itself (one port). `output` is checked before.
int RunBatchRead(const std::vector<PortChoice>& ports, const QString& output, bool folder,
                 bool json, Console& console);

} // namespace keyloom::cli
