#pragma once

#include <QString>

#include "cli/console.h"
#include "cli/logging_line.h"
#include "link/write_job.h"

namespace keyloom::cli {

// One port's transfer on the console: its progress on one redrawn terminal
// line, and its phases in the byte log. Nothing at all when neither is asked
// for. A write job's steps show as "backup: ..." and "verify: ...".
class ConsoleProgress final : public WriteJobObserver {
public:
    ConsoleProgress(TransferKind kind, Console& console, LoggingLine* log);
    ~ConsoleProgress() override; // the progress line goes
    ConsoleProgress(const ConsoleProgress&) = delete;
    ConsoleProgress& operator=(const ConsoleProgress&) = delete;

    // Whether the read before the write keeps a backup (else it is a check).
    void setBackupFirst(bool backup) { m_backupFirst = backup; }

    void step(WriteStep step) override;
    void phase(TransferPhase phase) override;
    void frameSent(int frame) override;
    void bytesReceived(int count) override;

private:
    void draw(int n);
    void clear();

    TransferKind m_kind;
    QString m_prefix;
    Console& m_console;
    LoggingLine* m_log;
    bool m_drawn = false;
    bool m_backupFirst = true;
};

} // namespace keyloom::cli
