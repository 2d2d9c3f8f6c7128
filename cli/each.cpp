#include "each.h"

#include <csignal>
#include <mutex>

#include "cli/board.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/port_words.h"
#include "cli/serve_ports.h"
#include "cli/write_words.h"
#include "storage/utf8.h"

namespace keyloom::cli {

namespace {

// Probes start at most this often.
constexpr std::int64_t kProbeEveryUs = 1'000'000;
// A panel counts as taken off after this many unanswered probes in a row: one
// missed answer (a loose plug being pushed home) must not let the same panel be
// written again.
constexpr int kSilentProbesForGone = 2;

constexpr int kBellsDone = 1;
constexpr int kBellsFailed = 3;

// What one port's stream of panels came to.
struct Tally {
    int done = 0;
    int skipped = 0; // held the image already: not written
    int failed = 0;
    int incomplete = 0;       // stopped in the middle of a write
    bool interrupted = false; // stopped while a panel was being served
    std::vector<int> codes;
};

// Probes once a second until the line shows `wanted` (a panel there, or gone).
// False when stopped or when the line itself failed (`lineLost` set).
bool WaitFor(bool present, PortSession& session, ProbeOutcome* lineLost) {
    int inARow = 0;
    const int needed = present ? 1 : kSilentProbesForGone;
    Clock& clock = session.clock(); // the line's: a stand-in's probes wait for nothing
    while (!session.stopRequested()) {
        const std::int64_t startUs = clock.nowUs();
        const ProbeOutcome probe = ProbeForPanel(session.line(), session.clock(), session.stop());
        if (session.stopRequested())
            return false;
        if (probe.failure != LineFailure::None) {
            *lineLost = probe;
            return false;
        }
        inARow = probe.answered == present ? inARow + 1 : 0;
        if (inARow >= needed)
            return true;
        PauseUnlessStopped(clock, kProbeEveryUs - (clock.nowUs() - startUs), session.stop());
    }
    return false;
}

} // namespace

int RunEachWrite(const std::vector<PortChoice>& ports, const WriteJob& job, Console& console) {
    const InterruptGuard interrupts;
    std::mutex mutex;
    Tally tally;
    std::vector<PortReport> failures; // told in detail at the end
    const std::vector<PortReport> ends = ServePorts(
        ports, console, QStringLiteral("write"), [&](PortSession& session, Board& board, int row) {
            PortReport end;
            end.port = session.port();
            // A probe that fails on the line ends this port's stream, unless a
            // stop was asked for.
            const auto noteLineLost = [&](const ProbeOutcome& lost) {
                if (session.stopRequested())
                    return;
                end.code = kExitDevice;
                end.result = QStringLiteral("line lost");
                end.note = FromUtf8(lost.error.message);
                end.details << LineHint(lost.failure, end.port);
            };
            for (int panel = 1;; ++panel) {
                board.show(row, QStringLiteral("waiting for a panel"), true);
                ProbeOutcome lineLost;
                if (!WaitFor(true, session, &lineLost)) {
                    noteLineLost(lineLost);
                    break;
                }
                RowProgress progress(board, row, TransferKind::Write);
                progress.setBackupFirst(!job.backupDir.isEmpty());
                const PanelWrite write = WritePanel(session, job, panel, progress);
                RecordWrite(console.history, session.port(), job, write);
                PortReport report = WriteReport(session.port(), job, write);
                const bool ok = report.code == kExitOk;
                QString line = QStringLiteral("panel %1: %2").arg(panel).arg(report.result);
                if (!report.verify.isEmpty())
                    line += QStringLiteral(", verify: ") + report.verify;
                if (!report.note.isEmpty())
                    line += QStringLiteral(": ") + report.note;
                line += QStringLiteral(" (%1 s)").arg(report.seconds, 0, 'f', 1);
                if (!report.file.isEmpty())
                    line += QStringLiteral(", backup ") + report.file;
                board.keep(row, line, ok ? kBellsDone : kBellsFailed);
                {
                    std::lock_guard lock(mutex);
                    ++(report.skipped ? tally.skipped : ok ? tally.done : tally.failed);
                    if (report.stopped && report.partlyWritten)
                        ++tally.incomplete;
                    tally.interrupted = tally.interrupted || report.stopped;
                    tally.codes.push_back(report.code);
                    if (!report.details.isEmpty()) {
                        report.details.prepend(QStringLiteral("panel %1:").arg(panel));
                        failures.push_back(report);
                    }
                }
                if (session.stopRequested())
                    break;
                board.show(row,
                           QStringLiteral("panel %1 %2; waiting for it to be taken off")
                               .arg(panel)
                               .arg(report.skipped ? QStringLiteral("skipped")
                                    : ok           ? QStringLiteral("done")
                                                   : QStringLiteral("failed")),
                           true);
                if (!WaitFor(false, session, &lineLost)) {
                    noteLineLost(lineLost);
                    break;
                }
            }
            board.show(row,
                       end.code == kExitOk ? QStringLiteral("stopped")
                                           : QStringLiteral("%1: %2").arg(end.result, end.note),
                       true);
            return end;
        },
        WriteRecord(job));

    for (const PortReport& end : ends) {
        if (!end.details.isEmpty() || end.code != kExitOk)
            failures.push_back(end);
        tally.codes.push_back(end.code);
    }
    PrintDetails(failures, console);
    // Without the read-back "done" only means sent.
    QString counts =
        QStringLiteral("Panels done: %1%2, %3failed: %4")
            .arg(tally.done)
            .arg(!job.verify && tally.done > 0
                     ? QStringLiteral(" (%1: --no-verify)").arg(kWrittenNotVerified)
                     : QString())
            .arg(job.skipSame ? QStringLiteral("skipped: %1, ").arg(tally.skipped) : QString())
            .arg(tally.failed);
    if (tally.incomplete > 0)
        counts += QStringLiteral(" (%1 stopped in the middle of the write: write it again)")
                      .arg(tally.incomplete);
    console.out << counts << '\n';
    console.out.flush();
    // Stopping is how --each ends; only a panel left half served makes it an
    // interruption.
    if (tally.interrupted) {
        const int signal = InterruptGuard::signalNumber();
        return 128 + (signal != 0 ? signal : SIGINT);
    }
    return MostSerious(tally.codes);
}

} // namespace keyloom::cli
