/*
 * Runs a write or a read on several ports at once through ServePorts. This file supplies the
 * per-port work as a lambda, which gets a session, the board and that port's row, and returns a
 * PortReport. Once every report is collected, the details, the summary and the exit code from
 * BatchExit follow. An InterruptGuard is held across the whole run. ReadPanel does one read and
 * maps its outcome to a report in one of three ways: a device failure or stop, a file save
 * failure, or success with a fingerprint and a file path.
 */
#include "batch.h"

#include <QFile>

#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/port_report.h"
#include "cli/port_words.h"
#include "cli/run_history.h"
#include "cli/serve_ports.h"
#include "core/fingerprint.h"
#include "storage/spd_file.h"
#include "storage/utf8.h"

namespace keyloom::cli {

namespace {

// Callers treat a non-empty report.file as success, and it is set only on the last line. The
// fingerprint is computed before saving, so a save failure still carries it.
PortReport ReadPanel(PortSession& session, const QString& path, Board& board, int row) {
    PortReport report;
    report.port = session.port();
    RowProgress progress(board, row, TransferKind::Read);
    const ReadOutcome outcome = RunRead(session.line(), session.clock(), progress, session.stop());
    if (!outcome.complete) {
        const QString failed = PhaseWords(TransferKind::Read, TransferPhase::Failed);
        const QString message = FromUtf8(outcome.error.message);
        report.code = kExitDevice;
        report.result = failed;
        report.stopped = outcome.stopped;
        // A stopped read gets a short note. Otherwise the note gives the message and how far the
        // read got, as "(count of kImageSize bytes)".
        report.note = report.stopped ? QStringLiteral("read stopped")
                                     : QStringLiteral("read: %1 (%2 of %3 bytes)")
                                           .arg(message)
                                           .arg(outcome.count)
                                           .arg(kImageSize);
        report.details << QStringLiteral("read: %1: %2 (%3 of %4 bytes)")
                              .arg(failed, message)
                              .arg(outcome.count)
                              .arg(kImageSize);
        // A stop was asked for, so a line hint would mislead and is left out.
        if (!report.stopped)
            report.details << LineHint(outcome.failure, report.port, outcome.count);
        return report;
    }
    report.result = PhaseWords(TransferKind::Read, TransferPhase::Read);
    report.fingerprint = QString::fromStdString(Fingerprint(outcome.image));
    if (const Status saved = SaveSpdFile(path, outcome.image); !saved) {
        report.code = kExitFile;
        report.note = FromUtf8(saved.error().message);
        report.details << report.note;
        return report;
    }
    report.file = path;
    return report;
}

} // namespace

int RunBatchWrite(const std::vector<PortChoice>& ports, const WriteJob& job, bool json,
                  Console& console) {
    const InterruptGuard interrupts;
    const std::vector<PortReport> reports = ServePorts(
        ports, console, QStringLiteral("write"), [&](PortSession& session, Board& board, int row) {
            RowProgress progress(board, row, TransferKind::Write);
            // The progress row shows a backup step only when the job names a backup folder.
            progress.setBackupFirst(!job.backupDir.isEmpty());
            const PanelWrite write = WritePanel(session, job, 0, progress);
            // Each port is recorded in the history before its report is built. The final board
            // state is then shown as a milestone.
            RecordWrite(console.history, session.port(), job, write);
            const PortReport report = WriteReport(session.port(), job, write);
            board.show(row, FinalState(report), true);
            return report;
        },
        WriteRecord(job));
    PrintDetails(reports, console);
    PrintSummary(reports, json, true, console);
    // The text line appears only for non-JSON output. Failed is what is left over: with 8 reports,
    // 5 written and 2 skipped, it prints failed: 1. A skipped port counts only as skipped, even
    // when its code is kExitOk.
    if (job.skipSame && !json) {
        int written = 0;
        int skipped = 0;
        for (const PortReport& report : reports) {
            skipped += report.skipped ? 1 : 0;
            written += report.code == kExitOk && !report.skipped ? 1 : 0;
        }
        console.result(QStringLiteral("Panels written: %1, skipped (held the image already): %2, "
                                      "failed: %3")
                           .arg(written)
                           .arg(skipped)
                           .arg(int(reports.size()) - written - skipped));
    }
    return BatchExit(reports, console);
}

int RunBatchRead(const std::vector<PortChoice>& ports, const QString& output, bool folder,
                 bool json, Console& console) {
    const InterruptGuard interrupts;
    const std::vector<PortReport> reports = ServePorts(
        ports, console, QStringLiteral("read"), [&](PortSession& session, Board& board, int row) {
            PortReport report;
            if (folder) {
                // Claimed before the read: two ports never end up in one file.
                const Result<QString> path =
                    ReserveNewSpdFile(output, PortFileStem(session.port()));
                if (!path) {
                    report.port = session.port();
                    report.code = kExitFile;
                    report.result = QStringLiteral("not saved");
                    report.note = FromUtf8(path.error().message);
                    report.details << report.note;
                } else {
                    report = ReadPanel(session, *path, board, row);
                    // An empty file path means the read or the save failed. The reserved file is
                    // then removed, so a failed port leaves no file behind.
                    if (report.file.isEmpty())
                        QFile::remove(*path);
                }
            } else {
                report = ReadPanel(session, output, board, row);
            }
            // The seconds run from the session's opening, so they include the file reservation.
            report.seconds = session.secondsSinceOpen();
            // Stopped takes precedence over the exit code. "failed" covers both device and file
            // errors.
            if (console.history)
                console.history->record(QStringLiteral("read"), session.port(), report.file,
                                        report.fingerprint,
                                        report.stopped           ? QStringLiteral("stopped")
                                        : report.code == kExitOk ? QStringLiteral("ok")
                                                                 : QStringLiteral("failed"),
                                        report.seconds);
            board.show(row, FinalState(report), true);
            return report;
        });
    PrintDetails(reports, console);
    PrintSummary(reports, json, false, console);
    return BatchExit(reports, console);
}

} // namespace keyloom::cli
