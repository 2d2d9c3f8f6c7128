#pragma once

#include <QString>

#include "cli/port_session.h"
#include "cli/run_history.h"
#include "core/result.h"
#include "core/spd_image.h"
#include "link/write_job.h"

namespace keyloom::cli {

// What a write does on every port (and to every panel of --each).
struct WriteJob {
    SpdImage image{};
    QString file; // the image's file, as the messages name it
    bool verify = true;
    bool skipSame = false; // read first and write nothing when the panel holds the image
    QString backupDir;     // empty: no backup; else created already
};

// The history's line for one panel's write.
class RunHistory;
// What the history names for the job's writes: its file and image.
RecordedImage WriteRecord(const WriteJob& job);
struct PanelWrite;
void RecordWrite(RunHistory* history, const PortChoice& port, const WriteJob& job,
                 const PanelWrite& write);

// One panel's write as it came out.
struct PanelWrite {
    WriteJobResult result;
    QString backup; // the file that keeps what the panel held, when one was saved
    double seconds = 0;
};

// Claims DIR/<port>-<UTC time>[-<panel>].SPD for a backup (-2, -3, ... added
// when taken), see ReserveNewSpdFile: created empty, to be saved over or removed.
// `panel` numbers the panels of --each; 0 leaves the number out.
Result<QString> ReserveBackup(const QString& dir, const PortChoice& port, int panel);

// Runs the write job on `session`'s port: with a backup directory, the panel is
// read first and what it held saved (under a name claimed only then, when there
// is something to keep); a backup that cannot be saved writes nothing. Then the
// write, then the read-back when `job` asks for it. The one way keyloom-cli
// writes a panel: one port, several, and --each.
PanelWrite WritePanel(PortSession& session, const WriteJob& job, int panel,
                      WriteJobObserver& observer);

} // namespace keyloom::cli
