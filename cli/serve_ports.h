#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "cli/board.h"
#include "cli/console.h"
#include "cli/port_report.h"
#include "cli/port_session.h"
#include "cli/run_history.h"
#include "link/write_job.h"

namespace keyloom::cli {

// Runs `work` for every port at once, each on a thread of its own with its
// port opened (a port that does not open is reported as such), and shows them
// on one board until all are through. Ctrl-C, SIGTERM, SIGHUP and SIGQUIT stop them all.
// A port that does not open is recorded in the history as a failed `operation`.
// `named` is what that record names: a write's file and image fingerprint, as
// a single port's write records them.
using PortWork = std::function<PortReport(PortSession& session, Board& board, int row)>;
std::vector<PortReport> ServePorts(const std::vector<PortChoice>& ports, Console& console,
                                   const QString& operation, const PortWork& work,
                                   const RecordedImage& named = {});

// A transfer's events as the words of one board row: the phase when it
// changes, then the frame or byte count. A write job's steps show as
// "backup: ..." and "verify: ...".
class RowProgress final : public WriteJobObserver {
public:
    RowProgress(Board& board, int row, TransferKind kind);
    // Whether the read before the write keeps a backup (else it is a check).
    void setBackupFirst(bool backup) { m_backupFirst = backup; }

    void step(WriteStep step) override;
    void phase(TransferPhase phase) override;
    void frameSent(int frame) override;
    void bytesReceived(int count) override;

private:
    Board& m_board;
    int m_row;
    TransferKind m_kind;
    QString m_prefix;
    bool m_backupFirst = true;
};

} // namespace keyloom::cli
