#pragma once

#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>

#include "cli/console.h"
#include "ports/port_choice.h"

namespace keyloom::cli {

// Where several ports at work are shown. On a terminal one line per port says
// what it does now and is redrawn in place, and lines that stay (a panel's
// result) scroll above them; elsewhere each change of phase and each lasting
// line is printed once with a timestamp. Ports tell it from their own threads;
// only the thread that calls refresh() writes to the console.
class Board {
public:
    Board(Console& console, const std::vector<PortChoice>& ports);

    // Row `row` is now doing `state`; a `milestone` is worth a line of its own
    // in a log (a phase begins or ends), a count is not.
    void show(int row, const QString& state, bool milestone);
    // A line about `row` that stays; `bells` terminal bells with it.
    void keep(int row, const QString& line, int bells = 0);

    // Draws what changed since the last call.
    void refresh();

private:
    QString timestamp() const;

    Console& m_console;
    bool m_live;
    QStringList m_labels;
    int m_labelWidth = 0;

    std::mutex m_mutex; // guards what follows
    QStringList m_states;
    QStringList m_pending; // lines to print once, before the live lines
    int m_bells = 0;
    bool m_changed = true;
    int m_drawn = 0; // live lines on the screen under the cursor
};

} // namespace keyloom::cli
