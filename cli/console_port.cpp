/*
 * Runs one port's open, read or write on the console and reports the outcome before returning it.
 * Read and write each build a ConsoleProgress inside an inner block, so its destructor wipes the
 * progress line before any message is printed. Stale bytes are noted next, then success or
 * failure. FailureExit turns a stop by signal into 128 plus the signal number, and WriteOnConsole
 * uses it for a stopped write.
 */
#include "console_port.h"

#include "cli/console_progress.h"
#include "cli/interrupt.h"
#include "cli/port_words.h"
#include "cli/text_columns.h"
#include "cli/write_words.h"
#include "core/fingerprint.h"
#include "storage/utf8.h"

namespace keyloom::cli {

namespace {

void NoteStaleBytes(int staleBytes, Console& console) {
    if (staleBytes > 0)
        console.note(QStringLiteral("Note: %1 bytes that arrived before a command were "
                                    "discarded; they were no answer to it.")
                         .arg(staleBytes));
}

// On a terminal the progress line ends here, so a message stands on a line
// of its own.
void EndProgressLine(Console& console) {
    // Both tests must hold for an unfinished progress line to be left; otherwise no extra newline
    // is written.
    if (console.errIsTerminal && console.showsProgress())
        console.err << '\n';
}

} // namespace

int FailureExit() {
    const int signal = InterruptGuard::signalNumber();
    // Example: a stop by SIGINT (2) gives 130; with no signal recorded, the failure counts as a
    // device failure.
    return signal != 0 ? 128 + signal : kExitDevice;
}

bool OpenOnConsole(PortSession& session, Console& console) {
    // open() gives an error only on failure, so an empty optional means the port is open.
    if (const std::optional<PortOpenError> problem = session.open()) {
        for (const QString& line : OpenFailureLines(session.port(), *problem))
            console.error(line);
        return false;
    }
    // With verbose set, the session's bytes are logged to stderr and the open is noted in that
    // log.
    if (console.verbose) {
        session.logBytes(console.err);
        session.log()->note(QStringLiteral("opened %1").arg(PortLabel(session.port())));
    }
    return true;
}

std::optional<SpdImage> ReadOnConsole(PortSession& session, Console& console) {
    ReadOutcome outcome;
    {
        ConsoleProgress progress(TransferKind::Read, console, session.log());
        outcome = RunRead(session.line(), session.clock(), progress, session.stop());
    }
    // Stale bytes are noted whatever the outcome, even after a complete read.
    NoteStaleBytes(outcome.staleBytes, console);
    if (outcome.complete)
        return outcome.image;
    const QString where = PortLabel(session.port());
    // A stop by signal is reported apart from other failures, with no byte count and no line hint.
    if (outcome.stopped) {
        EndProgressLine(console);
        console.error(QStringLiteral("interrupted (%1): the read from %2 was stopped; the panel "
                                     "was not changed.")
                          .arg(QLatin1String(InterruptGuard::signalName()), where));
        return std::nullopt;
    }
    // Example: a read that broke off after 200 bytes reports "200 of 512 bytes" with the port's
    // label.
    console.error(QStringLiteral("%1: %2 (%3 of %4 bytes from %5)")
                      .arg(PhaseWords(TransferKind::Read, TransferPhase::Failed),
                           Printable(FromUtf8(outcome.error.message)))
                      .arg(outcome.count)
                      .arg(kImageSize)
                      .arg(where));
    console.error(LineHint(outcome.failure, session.port(), outcome.count));
    return std::nullopt;
}

int WriteOnConsole(PortSession& session, const WriteJob& job, Console& console) {
    PanelWrite write;
    {
        ConsoleProgress progress(TransferKind::Write, console, session.log());
        // The step prefixes depend on whether a backup directory was given.
        progress.setBackupFirst(!job.backupDir.isEmpty());
        write = WritePanel(session, job, 0, progress);
    }
    // The write goes into the history before anything is printed, whatever its outcome.
    RecordWrite(console.history, session.port(), job, write);
    NoteStaleBytes(write.result.staleBytes, console);
    // A saved backup is reported even when the write then failed.
    if (!write.backup.isEmpty())
        console.result(QStringLiteral("Backup of %1 saved in %2")
                           .arg(PortLabel(session.port()), Printable(write.backup)));
    const WriteWords words =
        WordWrite(write.result, session.port(), job.file, !job.backupDir.isEmpty(),
                  QString::fromStdString(Fingerprint(job.image)));
    for (const QString& line : words.done)
        console.result(line);
    // The differences are the finding, so they are shown even with --quiet.
    if (!words.differences.isEmpty()) {
        console.out << words.differences;
        console.out.flush();
    }
    // Only a stopped write needs the open progress line ended before the error lines.
    if (words.stopped)
        EndProgressLine(console);
    const QStringList account = words.account();
    for (qsizetype i = 0; i < account.size(); ++i) {
        // Only the first account line carries the "interrupted (signal)" prefix.
        console.error(i == 0 && words.stopped
                          ? QStringLiteral("interrupted (%1): %2")
                                .arg(QLatin1String(InterruptGuard::signalName()), account[i])
                          : account[i]);
    }
    return words.stopped ? FailureExit() : words.code;
}

} // namespace keyloom::cli
