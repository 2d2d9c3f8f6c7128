/*
 * Runs one panel's write through RunWriteJob and turns its outcome into a history line. WritePanel
 * builds the job options, including a backup callback that reserves a file with ReserveBackup and
 * saves what the panel held there; RecordWrite then logs the outcome with the file and fingerprint
 * from WriteRecord.
 */
#include "write_panel.h"

#include <QDateTime>
#include <QFile>

#include "cli/run_history.h"
#include "core/fingerprint.h"
#include "ports/port_choice.h"
#include "storage/spd_file.h"
#include "storage/utf8.h"

namespace keyloom::cli {

Result<QString> ReserveBackup(const QString& dir, const PortChoice& port, int panel) {
    // The UTC time has second resolution, so two backups of one port within a second share a stem
    // and only ReserveNewSpdFile tells them apart.
    QString stem = PortFileStem(port) + QLatin1Char('-') +
                   QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (panel > 0)
        stem += QStringLiteral("-%1").arg(panel, 4, 10, QLatin1Char('0'));
    return ReserveNewSpdFile(dir, stem);
}

RecordedImage WriteRecord(const WriteJob& job) {
    // The fingerprint is that of the image being written, not of what the panel held.
    return {job.file, QString::fromStdString(Fingerprint(job.image))};
}

void RecordWrite(RunHistory* history, const PortChoice& port, const WriteJob& job,
                 const PanelWrite& write) {
    // Without a history nothing is recorded.
    if (!history)
        return;
    const RecordedImage named = WriteRecord(job);
    history->record(
        QStringLiteral("write"), port, named.file, named.fingerprint,
        QString::fromLatin1(HistoryResultOf(write.result.verdict, write.result.stopped())),
        write.seconds);
}

PanelWrite WritePanel(PortSession& session, const WriteJob& job, int panel,
                      WriteJobObserver& observer) {
    PanelWrite write;
    // The line's time: a stand-in's own clock counts its transfers.
    const std::int64_t startUs = session.clock().nowUs();
    WriteJobOptions options;
    options.verify = job.verify;
    options.skipIfHeld = job.skipSame;
    if (!job.backupDir.isEmpty()) {
        // Captures session, job, panel and write by reference, so it is only valid while this call
        // runs; write.backup is set only after the save succeeded.
        options.keepBackup = [&](const SpdImage& before) -> Status {
            // Claimed exclusively, so no other port or run can take the name too.
            const Result<QString> path = ReserveBackup(job.backupDir, session.port(), panel);
            if (!path)
                return path.error();
            if (Status saved = SaveSpdFile(*path, before); !saved) {
                // Removes whatever the failed save left in the reserved file, so no unusable
                // backup remains, and hands the error back to RunWriteJob.
                QFile::remove(*path);
                return saved;
            }
            write.backup = *path;
            return {};
        };
    }
    write.result =
        RunWriteJob(session.line(), session.clock(), job.image, options, observer, session.stop());
    // Microseconds on the session's clock turned into seconds, spanning everything RunWriteJob
    // did: 2,500,000 µs gives 2.5.
    write.seconds = double(session.clock().nowUs() - startUs) / 1e6;
    return write;
}

} // namespace keyloom::cli
