/*
 * Shows a transfer's count on one redrawn stderr line and notes each phase in the byte log when
 * one is given. step() switches the kind and the prefix as a write job moves between its steps,
 * and phase() logs and draws 0. Drawing happens only when the console shows progress; m_drawn lets
 * the destructor clear only a line that was drawn.
 */
#include "console_progress.h"

#include "cli/port_words.h"

namespace keyloom::cli {

ConsoleProgress::ConsoleProgress(TransferKind kind, Console& console, LoggingLine* log)
    : m_kind(kind), m_console(console), m_log(log) {}

ConsoleProgress::~ConsoleProgress() {
    clear();
}

void ConsoleProgress::step(WriteStep step) {
    m_kind = StepKind(step);
    m_prefix = StepPrefix(step, m_backupFirst);
}

void ConsoleProgress::phase(TransferPhase phase) {
    if (m_log)
        m_log->note(m_prefix + PhaseWords(m_kind, phase));
    // Both counts start at 0 as their transfer begins.
    if (phase == TransferPhase::Writing || phase == TransferPhase::Reading)
        draw(0);
}

void ConsoleProgress::frameSent(int frame) {
    // Frames count from 0, so the first sent frame shows as frame 1.
    draw(frame + 1);
}

void ConsoleProgress::bytesReceived(int count) {
    // The 0 after the read command was drawn when the read began.
    if (count > 0)
        draw(count);
}

void ConsoleProgress::draw(int n) {
    if (!m_console.showsProgress())
        return;
    const QString text =
        m_kind == TransferKind::Write
            ? QStringLiteral("%1%2 frame %3 of %4")
                  .arg(m_prefix, PhaseWords(TransferKind::Write, TransferPhase::Writing))
                  .arg(n)
                  .arg(kDataFrames)
            : QStringLiteral("%1%2 bytes %3 of %4")
                  .arg(m_prefix, PhaseWords(TransferKind::Read, TransferPhase::Reading))
                  .arg(n)
                  .arg(kImageSize);
    // A carriage return and the erase-line escape put each draw over the last.
    m_console.err << "\r\x1b[2K" << text;
    m_console.err.flush();
    m_drawn = true;
}

void ConsoleProgress::clear() {
    if (!m_drawn)
        return;
    m_console.err << "\r\x1b[2K";
    m_console.err.flush();
    m_drawn = false;
}

} // namespace keyloom::cli
