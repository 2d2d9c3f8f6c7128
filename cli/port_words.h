#pragma once

#include <QString>
#include <QStringList>

#include "link/transfer.h"
#include "link/write_job.h"
#include "ports/port_choice.h"
#include "ports/port_open.h"

namespace keyloom::cli {

// keyloom-cli's words for ports and lines: why a port did not open, what to
// check after a line failed, and the phases of a transfer.

// What a user can do about a port that did not open.
QString OpenAdvice(PortOpenFailure failure);

// A port that did not open, in two lines: "COM Port 無法開啟: COM8 -> <why>",
// then the advice.
QStringList OpenFailureLines(const PortChoice& port, const PortOpenError& problem);

// What to check after a transfer failed on the line or the panel did not
// answer; `received` bytes of a read's answer came.
QString LineHint(LineFailure failure, const PortChoice& port, int received = 0);

// keyloom-cli's words for a phase of a transfer.
QString PhaseWords(TransferKind kind, TransferPhase phase);

// A write job's step: the transfer it runs, and the words that mark its
// progress ("backup: ", "verify: ", nothing for the write itself). The read
// before the write is a "backup" when one is kept, else a "check" of what the
// panel holds (--skip-same).
TransferKind StepKind(WriteStep step);
QString StepPrefix(WriteStep step, bool backup = true);

} // namespace keyloom::cli
