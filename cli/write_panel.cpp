#include "write_panel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include "ports/port_choice.h"
#include "storage/spd_file.h"
#include "storage/utf8.h"

namespace keyloom::cli {

Result<QString> ReserveBackup(const QString& dir, const PortChoice& port, int panel) {
    QString stem = PortFileStem(port) + QLatin1Char('-') +
                   QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (panel > 0)
        stem += QStringLiteral("-%1").arg(panel, 4, 10, QLatin1Char('0'));
    return ReserveNewSpdFile(dir, stem);
}

PanelWrite WritePanel(PortSession& session, const WriteJob& job, int panel,
                      WriteJobObserver& observer) {
    PanelWrite write;
    QElapsedTimer timer;
    timer.start();
    WriteJobOptions options;
    options.verify = job.verify;
    if (!job.backupDir.isEmpty()) {
        options.keepBackup = [&](const SpdImage& before) -> Status {
            // Claimed exclusively, so no other port or run can take the name too.
            const Result<QString> path = ReserveBackup(job.backupDir, session.port(), panel);
            if (!path)
                return path.error();
            if (Status saved = SaveSpdFile(*path, before); !saved) {
                QFile::remove(*path);
                return saved;
            }
            write.backup = *path;
            return {};
        };
    }
    write.result =
        RunWriteJob(session.line(), session.clock(), job.image, options, observer, session.stop());
    write.seconds = double(timer.elapsed()) / 1000.0;
    return write;
}

} // namespace keyloom::cli
