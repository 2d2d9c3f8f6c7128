/*
 * Holds one port for a command: the serial port, a steady clock, an optional byte log and an
 * interrupt guard. open must succeed before read or write. It opens the port, installs the
 * InterruptGuard and, with --verbose, wraps the port in a LoggingLine. read and write run RunRead
 * or RunWrite through line(), with a ConsoleObserver that lives only for the transfer. They then
 * report discarded stale bytes, a stop by signal, or a failure with a hint from LineHint.
 * failureExit turns the signal that stopped a transfer into the exit status.
 */
#include "panel.h"

#include <cerrno>

#include "link/transfer.h"
#include "storage/port_device.h"
#include "storage/utf8.h"

namespace keyloom::cli {

namespace {

// Progress on one redrawn terminal line, and the phases in the byte log.
// Nothing at all when neither is asked for.
class ConsoleObserver final : public TransferObserver {
public:
    // `log` may be null; phases are then not logged.
    ConsoleObserver(TransferKind kind, Console& console, LoggingLine* log)
        : m_kind(kind), m_console(console), m_log(log) {}
    // The destructor erases a drawn progress line. read and write scope the observer to a block,
    // so the line is gone before their messages print.
    ~ConsoleObserver() override { clear(); }

    void phase(TransferPhase phase) override {
        if (m_log)
            m_log->note(PhaseWords(m_kind, phase));
        // Both counts start at 0 as their transfer begins.
        if (phase == TransferPhase::Writing || phase == TransferPhase::Reading)
            draw(0);
    }
    // `frame` counts from 0, so the first frame sent shows as "frame 1 of" kDataFrames.
    void frameSent(int frame) override { draw(frame + 1); }
    void bytesReceived(int count) override {
        // The 0 after the read command was drawn when the read began.
        if (count > 0)
            draw(count);
    }

private:
    void draw(int n) {
        if (!m_console.showsProgress())
            return;
        const QString text = m_kind == TransferKind::Write
                                 ? QStringLiteral("%1 frame %2 of %3")
                                       .arg(PhaseWords(TransferKind::Write, TransferPhase::Writing))
                                       .arg(n)
                                       .arg(kDataFrames)
                                 : QStringLiteral("%1 bytes %2 of %3")
                                       .arg(PhaseWords(TransferKind::Read, TransferPhase::Reading))
                                       .arg(n)
                                       .arg(kImageSize);
        // A carriage return plus the ANSI erase-line sequence, so each draw replaces the previous
        // text on the same line.
        m_console.err << "\r\x1b[2K" << text;
        m_console.err.flush();
        m_drawn = true;
    }
    void clear() {
        // Nothing is written when progress was never drawn, for example when the console shows no
        // progress.
        if (!m_drawn)
            return;
        m_console.err << "\r\x1b[2K";
        m_console.err.flush();
    }

    TransferKind m_kind;
    Console& m_console;
    LoggingLine* m_log;
    bool m_drawn = false;
};

} // namespace

// The partial-answer case must be tested before the plain timeout. ETIMEDOUT with 300 bytes
// received says "broke off after 300 of 512". With 0 received, or with a full 512, it falls to the
// no-answer hint.
QString LineHint(const Error& error, const PortChoice& port, int received) {
    if (error.code == ETIMEDOUT && received > 0 && received < int(kImageSize))
        return QStringLiteral("The panel answered, but its answer broke off after %1 of %2 bytes: "
                              "check that the plug sits firmly and that no other device answers "
                              "on this line, then read again.")
            .arg(received)
            .arg(kImageSize);
    if (error.code == ETIMEDOUT)
        return QStringLiteral("No answer from the panel: check that it is powered, that the cable "
                              "is plugged in, and that it hangs on %1.")
            .arg(port.label());
    // EIO is taken as the device having disappeared.
    if (error.code == EIO)
        return QStringLiteral("The device went away: check the adapter and the cable.");
    return QStringLiteral("Check the cable and the panel.");
}

QString PhaseWords(TransferKind kind, TransferPhase phase) {
    // keyloom-cli's own English words: scripts and the README match on them.
    switch (phase) {
    case TransferPhase::Writing:
        return QStringLiteral("writing");
    case TransferPhase::Written:
        // Every byte went out; whether the panel took them only a read-back
        // tells (kWriteComplete).
        return QStringLiteral("written");
    case TransferPhase::Reading:
        return QStringLiteral("reading");
    case TransferPhase::Read:
        return QStringLiteral("read complete");
    case TransferPhase::Failed:
        return kind == TransferKind::Write ? QStringLiteral("write failed")
                                           : QStringLiteral("read failed");
    }
    // Reached only for a value outside the enumerators; it gives an empty text.
    return {};
}

Panel::Panel(PortChoice port, Console& console) : m_port(std::move(port)), m_console(console) {}

Panel::~Panel() = default;

// SIGINT (2) gives 130 and SIGTERM (15) gives 143. With no signal, the device failure code is
// returned.
int Panel::failureExit() const {
    const int signal = InterruptGuard::signalNumber();
    return signal != 0 ? 128 + signal : kExitDevice;
}

bool Panel::open() {
    const Status opened = m_serial.open(m_port.device.toStdString());
    if (!opened) {
        // The "COMn -> " prefix is added only when a COM number was chosen, so the name the user
        // typed stands before the device's error.
        const QString where =
            m_port.number > 0 ? QStringLiteral("%1 -> ").arg(m_port.name) : QString();
        m_console.error(
            QStringLiteral("COM Port 無法開啟: %1%2").arg(where, FromUtf8(opened.error().message)));
        m_console.error(PortOpenAdvice(opened.error().code));
        return false;
    }
    // Signals are caught only once the port is open. A failed open leaves their default handling
    // in place.
    m_interrupts = std::make_unique<InterruptGuard>();
    if (m_console.verbose) {
        m_log = std::make_unique<LoggingLine>(m_serial, m_clock, m_console.err);
        m_log->note(QStringLiteral("opened %1").arg(m_port.label()));
    }
    return true;
}

SerialLine& Panel::line() {
    // With --verbose every transfer goes through the logging wrapper; otherwise it goes to the
    // port directly.
    return m_log ? static_cast<SerialLine&>(*m_log) : m_serial;
}

std::optional<SpdImage> Panel::read(const QString& what) {
    ReadOutcome outcome;
    {
        ConsoleObserver observer(TransferKind::Read, m_console, m_log.get());
        outcome = RunRead(line(), m_clock, observer, &InterruptGuard::stopFlag());
    }
    // Stale bytes are noted even when the read then succeeds.
    if (outcome.staleBytes > 0)
        m_console.note(QStringLiteral("Note: %1 bytes that arrived before the read command were "
                                      "discarded; they were no answer to it.")
                           .arg(outcome.staleBytes));
    if (outcome.complete)
        return outcome.image;
    const QString prefix = what.isEmpty() ? QString() : what + QStringLiteral(": ");
    if (outcome.stopped) {
        if (m_console.errIsTerminal)
            m_console.err << '\n';
        m_console.error(
            QStringLiteral("%1interrupted (%2): the read from %3 was stopped; the "
                           "panel was not changed.")
                .arg(prefix, QLatin1String(InterruptGuard::signalName()), m_port.label()));
        return std::nullopt;
    }
    // The count of bytes received goes both into the message and to LineHint, which uses it to
    // tell a broken-off answer from no answer.
    m_console.error(QStringLiteral("%1%2: %3 (%4 of %5 bytes from %6)")
                        .arg(prefix, PhaseWords(TransferKind::Read, TransferPhase::Failed),
                             FromUtf8(outcome.error.message))
                        .arg(outcome.count)
                        .arg(kImageSize)
                        .arg(m_port.label()));
    m_console.error(LineHint(outcome.error, m_port, outcome.count));
    return std::nullopt;
}

bool Panel::write(const SpdImage& image) {
    WriteOutcome outcome;
    {
        ConsoleObserver observer(TransferKind::Write, m_console, m_log.get());
        outcome = RunWrite(line(), m_clock, image, observer, &InterruptGuard::stopFlag());
    }
    if (outcome.staleBytes > 0)
        m_console.note(QStringLiteral("Note: %1 bytes that arrived before the write command were "
                                      "discarded; they were no answer to it.")
                           .arg(outcome.staleBytes));
    if (outcome.ok)
        return true;
    if (outcome.stopped) {
        // On a terminal the progress line ends here, so the message stands on a
        // line of its own.
        if (m_console.errIsTerminal)
            m_console.err << '\n';
        m_console.error(QStringLiteral("interrupted (%1): the write to %2 was stopped after %3 of "
                                       "%4 data frames. The panel may now hold a half-written "
                                       "image: write it again.")
                            .arg(QLatin1String(InterruptGuard::signalName()), m_port.label())
                            .arg(outcome.framesSent)
                            .arg(kDataFrames));
        return false;
    }
    m_console.error(QStringLiteral("%1: %2 (%3)")
                        .arg(PhaseWords(TransferKind::Write, TransferPhase::Failed),
                             FromUtf8(outcome.error.message), m_port.label()));
    // A nonzero handshake count means the panel accepted the write command, so some data frames
    // may already be in its memory.
    if (outcome.handshakeCount > 0) {
        m_console.error(QStringLiteral("The panel had accepted the write and %1 of %2 data "
                                       "frames had gone out, so its memory may be partly new: "
                                       "write again.")
                            .arg(outcome.framesSent)
                            .arg(kDataFrames));
    }
    // No received count is passed, so a timed-out write gets the no-answer hint.
    m_console.error(LineHint(outcome.error, m_port));
    return false;
}

} // namespace keyloom::cli
