#pragma once

// A virtual panel on an in-process line, put behind a COM number through the
// port place: the window and keyloom-cli open it as they would a port, on
// every platform, with no device node.

#include <memory>

#include "ports/port_stand_in.h"
#include "sim/virtual_panel.h"
#include "storage/utf8.h"

namespace keyloom::test {

inline sim::PanelOptions InProcess(sim::PanelOptions options = {}) {
    options.inProcess = true;
    return options;
}

// COM `portNumber` stands for the started in-process `panel` while the result lives.
inline std::unique_ptr<PortStandIn> PlaceBehind(int portNumber, const sim::VirtualPanel& panel) {
    return std::make_unique<PortStandIn>(portNumber, panel.toolLine(),
                                         FromUtf8(panel.devicePath()));
}

} // namespace keyloom::test
