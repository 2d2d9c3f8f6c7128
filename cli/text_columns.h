#pragma once

#include <QString>

namespace keyloom {
struct PortChoice;
}

namespace keyloom::cli {

// Text for a terminal: its width in columns, padding to a width, and control
// characters written out.

// Columns for mixed Latin and CJK text: CJK characters take two terminal cells.
int DisplayWidth(const QString& text);
// `text` with every control character written out ("\n", "\t", "\x1b"), so a
// name that holds one (a device path with a newline) stays on its line and
// cannot steer the terminal.
QString Printable(const QString& text);
QString PadToWidth(const QString& text, int width);

// The port's label ("COM8 (/dev/ttyUSB3)"), printable.
QString PortLabel(const PortChoice& port);

} // namespace keyloom::cli
