#pragma once

#include <QString>

namespace keyloom {

// The device COMn stands for: the line standing in for it this run (PortStandIn),
// else the "Ports/COMn" entry of the settings when there is
// one, else the platform's default rule (DefaultDevice). Empty outside COM1..COM49.
// The window and keyloom-cli both go through here, so a COM number means the same
// device in both.
QString DeviceForPort(int portNumber);

// Whether the device for port n comes from a "Ports/COMn" entry rather than the rule.
bool PortIsMapped(int portNumber);

// Whether a device of that name exists now (a stand-in line always does). Linux: something stands
// at the path. Windows: "\\.\COMn" is no file, so the DOS device table is asked whether COMn is
// there now.
bool DeviceExists(const QString& device);

// The adapter behind a device as Linux knows it: vendor, model and serial from
// the /dev/serial/by-id link to it, or from sysfs; empty when nothing is known.
QString DescribeAdapter(const QString& device);

} // namespace keyloom
