#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/image_compare.h"
#include "core/result.h"
#include "core/spd_image.h"
#include "link/clock.h"
#include "link/serial_line.h"
#include "link/transfer.h"

namespace keyloom {

// A write as every front end runs it: optionally read the panel first (to keep
// a backup of what it held, or to skip a panel that already holds the image),
// write the image, and optionally read it back to check. The window,
// keyloom-cli's single port, its batch and --each all run this one job and only
// word its verdict.

// The steps of a job, in the order they run.
enum class WriteStep {
    ReadBefore, // what the panel holds, before anything is written
    Write,
    Verify, // the read-back after the write
};

// How a job ended: one verdict, whoever started it.
enum class WriteVerdict {
    Verified,      // every data frame went out and the read-back equals the image
    Written,       // every data frame went out; no read-back was asked for
    AlreadyHeld,   // the panel held the image already, so nothing was written
    NotVerified,   // every data frame went out, but the read-back got no whole answer
    Mismatch,      // the read-back differs from the image
    Stopped,       // stopped before any data went out: the panel is as it was
    PartlyWritten, // stopped or failed after data began: the panel holds part of the image
    NoAnswer,      // the panel did not answer (or answered short) before any data went out
    LineBusy,      // the line did not go quiet before a command
    DeviceLost,    // the port's device went away before any data went out
    LineError,     // any other line failure before any data went out
    BackupNotKept, // the panel was read, but what it held could not be kept: nothing written
};

struct WriteJobOptions {
    bool verify = true;
    // Read the panel first and write nothing when it holds the image already.
    bool skipIfHeld = false;
    // Called with what the panel held, after the first read and before any
    // write; an error ends the job with BackupNotKept. Empty: no backup (and no
    // first read unless skipIfHeld).
    std::function<Status(const SpdImage&)> keepBackup;
};

// What a job reports while it runs: each step as it begins, then the engine's
// events of that step.
class WriteJobObserver : public TransferObserver {
public:
    virtual void step(WriteStep step) { (void)step; }
};

struct WriteJobResult {
    WriteVerdict verdict = WriteVerdict::LineError;
    WriteStep step = WriteStep::Write; // the step the job ended in
    LineFailure failure = LineFailure::None;
    Error error;                    // the failing step's reason, when one failed
    std::optional<SpdImage> before; // what the panel held, when it was read first
    int beforeCount = 0;            // bytes the read before the write got
    WriteOutcome write;             // the write step (empty when it did not run)
    std::optional<ReadOutcome> check;
    std::vector<ByteDifference> differences; // Mismatch: image (a) against the panel (b)
    int staleBytes = 0; // drained before the commands: sent before them, no answers

    bool stopped() const { return failure == LineFailure::Stopped; }
    // Whether the panel may now hold something other than before the job.
    bool panelChanged() const { return write.dataBytesSent > 0; }
};

WriteJobResult RunWriteJob(SerialLine& line, Clock& clock, const SpdImage& image,
                           const WriteJobOptions& options, WriteJobObserver& observer,
                           const StopFlag* stop = nullptr);

// The verdict of a step that failed before any data went out, by its failure.
WriteVerdict VerdictBeforeData(LineFailure failure);

// The result the history of transfers keeps for a write, the same from every
// front end: "ok" only when the panel is known to hold the image (a write
// without a read-back is "not-verified"); a partly written panel stopped on
// request is "stopped".
const char* HistoryResultOf(WriteVerdict verdict, bool stopped);

} // namespace keyloom
