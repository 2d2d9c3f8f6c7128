#pragma once

// A virtual panel on an in-process line, put behind a COM number through the
// port place: the window and keyloom-cli open it as they would a port, on
// every platform, with no device node.

#include <memory>

#include <QByteArray>
#include <QtGlobal>

#include "ports/port_stand_in.h"
#include "sim/virtual_panel.h"
#include "storage/utf8.h"

namespace keyloom::test {

inline sim::PanelOptions InProcess(sim::PanelOptions options = {}) {
    options.inProcess = true;
    return options;
}

// On an in-process line on simulated time: a whole write takes milliseconds,
// and the panel still checks every pause by the line's own clock.
inline sim::PanelOptions Simulated(sim::PanelOptions options = {}) {
    options.inProcess = true;
    options.simulatedTime = true;
    // The line's times are exact: a pause a microsecond short is a fault.
    options.pacingSlackUs = 0;
    return options;
}

// The line a test program's panels run on: simulated time unless
// KEYLOOM_PANEL_LINE names "pty" (a pseudo-terminal, where there are any) or
// "in-process" (an in-process line on the machine's clock). CTest runs the
// real-time forms under the label "realtime".
inline sim::PanelOptions OnThisRunsLine(sim::PanelOptions options = {}) {
    const QByteArray line = qgetenv("KEYLOOM_PANEL_LINE");
    if (line == "pty" && sim::kHasPseudoTerminals) {
        options.inProcess = false;
        return options;
    }
    if (line == "in-process" || line == "pty")
        return InProcess(options);
    return Simulated(options);
}

// Holds the transfer on `panel` once the panel has heard `more` bytes beyond
// what it has now, so a test can act (stop, close, edit) while it is surely
// under way: on simulated time the line stands still there until go(); on a
// real line nothing stands still, and reached() only waits for the bytes.
class TransferHold {
public:
    TransferHold(sim::VirtualPanel& panel, std::size_t more)
        : m_panel(panel), m_target(panel.receivedCount() + more) {
        m_panel.holdAfter(m_target);
    }
    ~TransferHold() { go(); }
    TransferHold(const TransferHold&) = delete;
    TransferHold& operator=(const TransferHold&) = delete;

    // The transfer has got there (and, on simulated time, waits).
    bool reached() const {
        return m_panel.simulatedTime() ? m_panel.held() : m_panel.receivedCount() >= m_target;
    }
    void go() { m_panel.release(); }

private:
    sim::VirtualPanel& m_panel;
    std::size_t m_target;
};

// COM `portNumber` stands for the started in-process `panel` while the result lives.
inline std::unique_ptr<PortStandIn> PlaceBehind(int portNumber, const sim::VirtualPanel& panel) {
    return std::make_unique<PortStandIn>(portNumber, panel.toolLine(),
                                         FromUtf8(panel.devicePath()));
}

} // namespace keyloom::test
