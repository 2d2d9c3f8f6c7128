/*
 * Runs a write to the panel as up to three steps: an optional read of what the panel holds, the
 * paced write, and an optional read-back. The read first runs when either skipIfHeld or keepBackup
 * is set, so that an identical image can be skipped or the old one handed to the backup callback.
 * The observer is told each step before it starts, and each step's outcome folds into one
 * WriteJobResult whose verdict and step say how far the job got. Stale bytes drained before every
 * command add up across all steps. HistoryResultOf turns a verdict into a short result word.
 */
#include "write_job.h"

namespace keyloom {

// Judges a failure that came before any data byte reached the panel. Short and long answers count
// as no answer; None, NotOpen, ByteNotTaken and Other all fall through to LineError.
WriteVerdict VerdictBeforeData(LineFailure failure) {
    switch (failure) {
    case LineFailure::Stopped:
        return WriteVerdict::Stopped;
    case LineFailure::NoAnswer:
    case LineFailure::ShortAnswer:
    case LineFailure::LongAnswer:
        return WriteVerdict::NoAnswer;
    case LineFailure::LineBusy:
        return WriteVerdict::LineBusy;
    case LineFailure::DeviceLost:
        return WriteVerdict::DeviceLost;
    case LineFailure::None:
    case LineFailure::NotOpen:
    case LineFailure::ByteNotTaken:
    case LineFailure::Other:
        break;
    }
    return WriteVerdict::LineError;
}

WriteJobResult RunWriteJob(SerialLine& line, Clock& clock, const SpdImage& image,
                           const WriteJobOptions& options, WriteJobObserver& observer,
                           const StopFlag* stop) {
    WriteJobResult result;
    // Records where and why the job ended and returns a copy; each caller sets the verdict first.
    const auto failed = [&](WriteStep step, LineFailure failure, Error error) {
        result.step = step;
        result.failure = failure;
        result.error = std::move(error);
        return result;
    };

    if (options.skipIfHeld || options.keepBackup) {
        observer.step(WriteStep::ReadBefore);
        const ReadOutcome before = RunRead(line, clock, observer, stop);
        result.staleBytes += before.staleBytes;
        result.beforeCount = before.count;
        if (!before.complete) {
            result.verdict = VerdictBeforeData(before.failure);
            return failed(WriteStep::ReadBefore, before.failure, before.error);
        }
        result.before = before.image;
        // Only with skipIfHeld does an equal image end the job here, and it ends before any write.
        if (options.skipIfHeld && before.image == image) {
            result.verdict = WriteVerdict::AlreadyHeld;
            result.step = WriteStep::ReadBefore;
            return result;
        }
        if (options.keepBackup) {
            // A backup that could not be kept stops the job before the write; the failure is None
            // because the line did not fail.
            if (Status kept = options.keepBackup(before.image); !kept) {
                result.verdict = WriteVerdict::BackupNotKept;
                return failed(WriteStep::ReadBefore, LineFailure::None, kept.error());
            }
        }
    }

    observer.step(WriteStep::Write);
    result.write = RunWrite(line, clock, image, observer, stop);
    result.staleBytes += result.write.staleBytes;
    if (!result.write.ok) {
        // Data frames change the panel's memory as they come; once any data byte
        // went out, what the panel holds is neither the old image nor the new.
        result.verdict = result.write.dataBytesSent > 0 ? WriteVerdict::PartlyWritten
                                                        : VerdictBeforeData(result.write.failure);
        return failed(WriteStep::Write, result.write.failure, result.write.error);
    }
    if (!options.verify) {
        result.verdict = WriteVerdict::Written;
        result.step = WriteStep::Write;
        return result;
    }

    observer.step(WriteStep::Verify);
    result.check = RunRead(line, clock, observer, stop);
    result.staleBytes += result.check->staleBytes;
    // An incomplete read-back leaves the write done but unchecked, so the verdict is NotVerified
    // rather than a write failure.
    if (!result.check->complete) {
        result.verdict = WriteVerdict::NotVerified;
        return failed(WriteStep::Verify, result.check->failure, result.check->error);
    }
    result.step = WriteStep::Verify;
    // No differences gives Verified; any difference gives Mismatch.
    result.differences = CompareImages(image, result.check->image);
    result.verdict = result.differences.empty() ? WriteVerdict::Verified : WriteVerdict::Mismatch;
    return result;
}

const char* HistoryResultOf(WriteVerdict verdict, bool stopped) {
    switch (verdict) {
    case WriteVerdict::Verified:
        return "ok";
    case WriteVerdict::AlreadyHeld:
        return "skipped";
    // Without a read-back it is not known whether the panel took the image.
    case WriteVerdict::Written:
    case WriteVerdict::NotVerified:
        return "not-verified";
    case WriteVerdict::Mismatch:
        return "mismatch";
    case WriteVerdict::Stopped:
        return "stopped";
    // A partly written panel counts as stopped only when the caller says a stop ended it;
    // otherwise it counts as failed.
    case WriteVerdict::PartlyWritten:
        return stopped ? "stopped" : "failed";
    case WriteVerdict::NoAnswer:
    case WriteVerdict::LineBusy:
    case WriteVerdict::DeviceLost:
    case WriteVerdict::LineError:
    case WriteVerdict::BackupNotKept:
        break;
    }
    return "failed";
}

} // namespace keyloom
