#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "ports/port_choice.h"

namespace keyloom {

// Every --port of a command, in the order given, a range "COM5-COM12" taken as
// COM5, COM6, ... COM12. Returns nothing, with `error` set, for a bad port or
// range, and for a port named twice (also as two COM numbers that stand for the
// same device): two transfers on one line would spoil each other.
std::optional<std::vector<PortChoice>> ParsePorts(const QStringList& texts, QString* error);

} // namespace keyloom
