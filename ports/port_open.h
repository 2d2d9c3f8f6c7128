#pragma once

#include <memory>

#include "core/result.h"
#include "link/serial_line.h"
#include "ports/port_choice.h"

namespace keyloom {

// The caption for a port that did not open, as the window's status shows it
// and keyloom-cli prints it, so the two read alike.
inline constexpr char kPortNotOpened[] = "COM Port 無法開啟";

// Why a port did not open, decided here once; the window and keyloom-cli each
// word it in their own language.
enum class PortOpenFailure {
    None,
    NoDevice,      // no device stands behind the port (no COM number chosen)
    NoSuchDevice,  // nothing answers to the device's name now: unplugged, or a wrong name
    NoPermission,  // the user may not use the device
    Busy,          // another program holds it
    HeldByThisRun, // this program has it open already (another port of the same run)
    NotSerialLine, // it opened, but it is no serial line that takes 9600 8N1
    Other,
};

// The failure an errno-style code from opening a port stands for.
PortOpenFailure ClassifyOpenFailure(int code);

// Why a port did not open: the kind, and the system's account for details.
struct PortOpenError {
    PortOpenFailure failure = PortOpenFailure::None;
    Error error;
};

// A port as opening it left it: the line to talk on, or why there is none.
struct PortOpening {
    // The open port, raw, 9600 8N1 and held exclusively; letting it go closes
    // it and puts back the line settings found at open. Empty when it did not open.
    std::unique_ptr<SerialLine> line;
    PortOpenError problem;

    explicit operator bool() const { return line != nullptr; }
};

// Opens the device `port` stands for. The one way the window and keyloom-cli
// open a port, so a line standing in for a COM number this run (PortStandIn)
// opens here like any port without either of them knowing. A device or
// stand-in this program holds already is refused before it is touched.
PortOpening OpenPort(const PortChoice& port);

} // namespace keyloom
