/*
 * Keeps one status line per port and draws them to the console's error stream. Worker threads call
 * show and keep, which change state under m_mutex and mark it changed. refresh writes out whatever
 * is pending. In live mode it moves the cursor up over the previously drawn block, prints any kept
 * lines, then redraws every row. Otherwise it prints only timestamped milestone and kept lines,
 * and never redraws.
 */
#include "board.h"

#include <QTime>

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "cli/text_columns.h"

namespace keyloom::cli {

namespace {

// Moves to the start of the line and clears it.
constexpr const char* kClearLine = "\r\x1b[2K";

// The terminal's width in columns. A live line must not wrap: the redraw moves
// up one row per line.
int TerminalColumns() {
#ifndef _WIN32
    // The size is read from stderr because that is where the board draws. 80 is used when the call
    // fails, when the width is zero, and on Windows.
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}

// `text` cut to `columns` terminal columns, CJK characters counting two.
QString FitTo(const QString& text, int columns) {
    // Only text narrower than `columns` is kept whole. The loop stops before the text would reach
    // `columns - 1`, leaving room for the ellipsis; a CJK character counts two toward that limit.
    if (DisplayWidth(text) < columns)
        return text;
    QString fitted;
    for (const QChar c : text) {
        if (DisplayWidth(fitted + c) >= columns - 1)
            break;
        fitted += c;
    }
    return fitted + QChar(0x2026);
}

} // namespace

// Labels are padded to the widest label, so every state starts in the same column.
Board::Board(Console& console, const std::vector<PortChoice>& ports)
    : m_console(console), m_live(console.showsProgress()) {
    for (const PortChoice& port : ports) {
        m_labels << PortLabel(port);
        m_labelWidth = std::max(m_labelWidth, DisplayWidth(PortLabel(port)));
        m_states << QString();
    }
}

QString Board::timestamp() const {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

void Board::show(int row, const QString& shownState, bool milestone) {
    // States quote the system's messages, which quote device names.
    const QString state = Printable(shownState);
    std::lock_guard lock(m_mutex);
    // An unchanged state returns early, so it causes no redraw and no repeated milestone line.
    if (m_states[row] == state)
        return;
    m_states[row] = state;
    m_changed = true;
    // Without the live board, only milestones get a timestamped line, and quiet mode drops even
    // those.
    if (!m_live && milestone && !m_console.quiet)
        m_pending << QStringLiteral("[%1] %2: %3").arg(timestamp(), m_labels[row], state);
}

void Board::keep(int row, const QString& keptLine, int bells) {
    const QString line = Printable(keptLine);
    std::lock_guard lock(m_mutex);
    // Quiet drops kept lines entirely. Bells are counted only when stderr is a terminal.
    if (m_console.quiet)
        return;
    // Live lines carry no timestamp; lines printed without the live board do.
    m_pending << (m_live ? QStringLiteral("%1: %2").arg(m_labels[row], line)
                         : QStringLiteral("[%1] %2: %3").arg(timestamp(), m_labels[row], line));
    if (m_console.errIsTerminal)
        m_bells += bells;
    m_changed = true;
}

void Board::refresh() {
    std::lock_guard lock(m_mutex);
    if (!m_changed)
        return;
    m_changed = false;
    QTextStream& err = m_console.err;
    if (!m_live) {
        for (const QString& line : std::as_const(m_pending))
            err << line << '\n';
        for (; m_bells > 0; --m_bells)
            err << '\a';
        m_pending.clear();
        err.flush();
        return;
    }
    // Moves up by the rows drawn last time. Kept lines then overwrite the top of the old block,
    // and the rows are redrawn below them, so kept lines scroll above the board.
    if (m_drawn > 0)
        err << "\x1b[" << m_drawn << 'A';
    for (const QString& line : std::as_const(m_pending))
        err << kClearLine << line << '\n';
    m_pending.clear();
    for (; m_bells > 0; --m_bells)
        err << '\a';
    const int columns = TerminalColumns();
    for (qsizetype row = 0; row < m_states.size(); ++row)
        err << kClearLine
            << FitTo(PadToWidth(m_labels[row], m_labelWidth + 2) + m_states[row], columns) << '\n';
    // Stored for the next refresh, which moves up by exactly this many rows.
    m_drawn = int(m_states.size());
    err.flush();
}

} // namespace keyloom::cli
