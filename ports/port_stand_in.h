#pragma once

#include <memory>

#include <QString>

#include "link/serial_line.h"

namespace keyloom {

// For this run only, COM `number` stands for `line` (an in-process line, such
// as the demo's virtual panel) instead of its device: DeviceForPort() names it,
// and OpenPort() gives it out like any port, to one user at a time. Withdrawn
// when this object goes; nothing of it reaches the settings. A later stand-in
// for the same number hides an earlier one until it goes.
class PortStandIn {
public:
    PortStandIn(int number, std::shared_ptr<SerialLine> line, QString name);
    ~PortStandIn();
    PortStandIn(const PortStandIn&) = delete;
    PortStandIn& operator=(const PortStandIn&) = delete;

    int number() const;
    const QString& name() const;

    struct Entry;

private:
    std::shared_ptr<Entry> m_entry;
};

// The name of the line standing behind COM `number` now; empty when none does.
QString StandInNameFor(int number);

// Whether `device` is the name of a line standing behind a COM number now.
bool IsStandInName(const QString& device);

// The result of claiming a stand-in by its name.
struct StandInClaim {
    bool found = false;               // a stand-in has that name
    std::unique_ptr<SerialLine> line; // empty when found but in use already
};

// Claims the stand-in named `device` for one user; letting the line go frees it.
StandInClaim ClaimStandIn(const QString& device);

} // namespace keyloom
