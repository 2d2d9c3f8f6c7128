#pragma once

#include <vector>

#include <QString>
#include <QStringList>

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

// A table: the headings, then a line per row, each column as wide as its
// widest cell and two columns apart; every line ends in a newline.
QString TableText(const QStringList& headings, const std::vector<QStringList>& rows);

// The port's label ("COM8 (/dev/ttyUSB3)"), printable.
QString PortLabel(const PortChoice& port);

} // namespace keyloom::cli
