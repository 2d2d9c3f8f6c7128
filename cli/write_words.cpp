/*
 * Turns a WriteJobResult into WriteWords: an exit code, a one-phrase result, a note and the lines
 * to print, so every way of writing a panel reports the same text. WordWrite chooses the words by
 * verdict, with a shared failed helper for the verdicts that end before any data went out; account
 * then joins result, note and details for anything but a success, and VerdictName gives the --json
 * word. Every error message and file name passes through Printable before it is shown.
 */
#include "write_words.h"

#include "cli/image_words.h"
#include "cli/port_words.h"
#include "cli/text_columns.h"
#include "storage/utf8.h"

namespace keyloom::cli {

namespace {

// The error's message bytes are decoded as UTF-8, then their control characters are escaped so a
// device's text cannot move the cursor.
QString Message(const Error& error) {
    return Printable(FromUtf8(error.message));
}

// The read of the step the job ended in, with how much of its answer came.
int Received(const WriteJobResult& job) {
    // Only the ReadBefore and Verify steps read; any other step, or Verify without a check, counts
    // as 0 bytes received.
    if (job.step == WriteStep::ReadBefore)
        return job.beforeCount;
    return job.step == WriteStep::Verify && job.check ? job.check->count : 0;
}

const QString kNothingWritten = QStringLiteral("Nothing was written; the panel is as it was.");
const QString kNoBackupNoWrite = QStringLiteral("Without a backup nothing was written.");

} // namespace

QStringList WriteWords::account() const {
    // A success has no account: Verified, Written and AlreadyHeld leave code at kExitOk and print
    // only their done lines. Anything else opens with a line such as "verify failed: the panel
    // does not hold what was written".
    if (code == kExitOk)
        return {};
    return QStringList{result + QStringLiteral(": ") + note} + details;
}

QString VerdictName(WriteVerdict verdict) {
    switch (verdict) {
    case WriteVerdict::Verified:
        return QStringLiteral("verified");
    case WriteVerdict::Written:
        return QStringLiteral("written");
    case WriteVerdict::AlreadyHeld:
        return QStringLiteral("already-held");
    case WriteVerdict::NotVerified:
        return QStringLiteral("not-verified");
    case WriteVerdict::Mismatch:
        return QStringLiteral("mismatch");
    case WriteVerdict::Stopped:
        return QStringLiteral("stopped");
    case WriteVerdict::PartlyWritten:
        return QStringLiteral("partly-written");
    case WriteVerdict::NoAnswer:
        return QStringLiteral("no-answer");
    case WriteVerdict::LineBusy:
        return QStringLiteral("line-busy");
    case WriteVerdict::DeviceLost:
        return QStringLiteral("device-lost");
    case WriteVerdict::LineError:
        return QStringLiteral("line-error");
    case WriteVerdict::BackupNotKept:
        return QStringLiteral("backup-not-kept");
    }
    // Reached only for a value outside the listed verdicts, which gets an empty word.
    return {};
}

WriteWords WordWrite(const WriteJobResult& job, const PortChoice& port, const QString& file,
                     bool backup, const QString& fingerprint) {
    WriteWords words;
    const QString where = PortLabel(port);
    const QString shownFile = Printable(file);
    // Taken from the job itself, whatever the verdict, so a stop during the read-back is flagged
    // as well.
    words.stopped = job.stopped();
    words.partlyWritten = job.verdict == WriteVerdict::PartlyWritten;
    // With a fingerprint the success lines gain " (fingerprint <hex>)"; without one they name the
    // file alone.
    const QString held =
        fingerprint.isEmpty() ? QString() : QStringLiteral(" (fingerprint %1)").arg(fingerprint);
    // A failure before any data went out: in the read before the write, or in
    // the write's command and handshake.
    const auto failed = [&](const QString& result) {
        words.code = kExitDevice;
        words.result = result;
        // When the read before the write failed, the note says which read it was ("backup" or
        // "read before writing"), then the read phase's failed words and the message.
        if (job.step == WriteStep::ReadBefore) {
            words.note =
                QStringLiteral("%1: %2: %3")
                    .arg(backup ? QStringLiteral("backup") : QStringLiteral("read before writing"),
                         PhaseWords(TransferKind::Read, TransferPhase::Failed), Message(job.error));
        } else {
            words.note = Message(job.error);
        }
        // Closes with kNoBackupNoWrite only when the failing read was the backup's, else with the
        // line that the panel is as it was.
        words.details << LineHint(job.failure, port, Received(job))
                      << (job.step == WriteStep::ReadBefore && backup ? kNoBackupNoWrite
                                                                      : kNothingWritten);
    };

    switch (job.verdict) {
    case WriteVerdict::Verified:
        words.result = kWriteComplete;
        // Only this verdict fills verify with "match"; Written leaves it empty, since no read-back
        // ran.
        words.verify = QStringLiteral("match");
        words.done
            << QStringLiteral("%1: %2%3 written to %4").arg(kWriteComplete, shownFile, held, where)
            << QStringLiteral("Verify: %1, all 512 bytes match.")
                   .arg(PhaseWords(TransferKind::Read, TransferPhase::Read));
        break;
    case WriteVerdict::Written:
        // The panel acknowledges nothing: without the read-back it is not
        // known whether it took the image, so that is never called complete.
        words.result = kWrittenNotVerified;
        // Code stays kExitOk here: the data went out whole and only the read-back was left out.
        words.done << QStringLiteral("%1: %2%3 sent to %4; --no-verify left out the read-back")
                          .arg(kWrittenNotVerified, shownFile, held, where);
        break;
    case WriteVerdict::AlreadyHeld:
        words.result = QStringLiteral("already held, not written");
        // Names the fingerprint when the caller supplied one.
        words.note = fingerprint.isEmpty()
                         ? QStringLiteral("the panel held the image already")
                         : QStringLiteral("the panel held the image already, fingerprint %1")
                               .arg(fingerprint);
        words.done << QStringLiteral("already held: the panel on %1 holds %2%3 already; nothing "
                                     "was written")
                          .arg(where, shownFile, held);
        break;
    case WriteVerdict::NotVerified:
        // A check that was asked for and could not be made is no success.
        words.code = kExitDevice;
        words.result = kWrittenNotVerified;
        words.verify = QStringLiteral("read-back failed");
        // A stopped read-back gets no line hint; otherwise the note counts what arrived against
        // kImageSize, e.g. "(200 of 512 bytes)".
        if (words.stopped) {
            words.note = QStringLiteral("the read-back was stopped");
        } else {
            words.note = QStringLiteral("the read-back failed: %1 (%2 of %3 bytes)")
                             .arg(Message(job.error))
                             .arg(Received(job))
                             .arg(kImageSize);
            words.details << LineHint(job.failure, port, Received(job));
        }
        // Said in both cases: every data frame went out, only the check is missing.
        words.details << QStringLiteral("%1 was sent to %2, all %3 data frames, but it is not "
                                        "known what the panel holds.")
                             .arg(shownFile, where)
                             .arg(kDataFrames);
        break;
    case WriteVerdict::Mismatch: {
        const auto count = job.differences.size();
        // kExitDifferent sets a mismatch apart from device failures: the transfer ran, but the
        // bytes read back differ.
        words.code = kExitDifferent;
        words.result = QStringLiteral("verify failed");
        // One difference reads "1 byte differs"; three read "3 bytes differ".
        words.verify = count == 1 ? QStringLiteral("1 byte differs")
                                  : QStringLiteral("%1 bytes differ").arg(count);
        words.note = QStringLiteral("the panel does not hold what was written");
        // The heading carries the count and ends in a newline, so the byte table starts on its own
        // line.
        words.differences =
            QStringLiteral("Verify: %1 of 512 bytes differ between the file and the panel:\n")
                .arg(count) +
            ByteDifferenceTable(job.differences, QStringLiteral("file"), QStringLiteral("panel"));
        words.details << QStringLiteral("Write again; if the same bytes differ, the panel's "
                                        "memory may be faulty.");
        break;
    }
    case WriteVerdict::Stopped:
        words.code = kExitDevice;
        words.result = QStringLiteral("stopped, not written");
        words.note = QStringLiteral("the panel was not changed");
        // Names what was stopped, from the step the job ended in and whether a backup was asked
        // for: the backup read, the read before writing, or the write itself.
        words.details << QStringLiteral("The %1 on %2 was stopped before any data went out.")
                             .arg(job.step == WriteStep::ReadBefore && backup
                                      ? QStringLiteral("backup read")
                                  : job.step == WriteStep::ReadBefore
                                      ? QStringLiteral("read before writing")
                                      : QStringLiteral("write"),
                                  where);
        break;
    case WriteVerdict::PartlyWritten:
        words.code = kExitDevice;
        words.result = QStringLiteral("write failed, partly written");
        // A stop mid-write leaves early with no line hint, just the frames that went out, e.g.
        // "stopped after 12 of kDataFrames data frames".
        if (words.stopped) {
            words.note = QStringLiteral("stopped after %1 of %2 data frames: write it again")
                             .arg(job.write.framesSent)
                             .arg(kDataFrames);
            words.details
                << QStringLiteral("The panel on %1 may now hold a half-written image.").arg(where);
            break;
        }
        // A line failure mid-write: the error as the note, then the frames sent and a LineHint
        // without a byte count.
        words.note = Message(job.error);
        words.details << QStringLiteral("The panel had accepted the write and %1 of %2 data "
                                        "frames had gone out, so its memory may be partly new: "
                                        "write again.")
                             .arg(job.write.framesSent)
                             .arg(kDataFrames)
                      << LineHint(job.failure, port);
        break;
    case WriteVerdict::NoAnswer:
        // What came, when something did: an answer cut short or one too long.
        failed(job.failure == LineFailure::ShortAnswer  ? QStringLiteral("write failed, answer cut short")
               : job.failure == LineFailure::LongAnswer ? QStringLiteral("write failed, answer too long")
                                                        : QStringLiteral("write failed, no answer"));
        break;
    case WriteVerdict::LineBusy:
        failed(QStringLiteral("write failed, line busy"));
        break;
    case WriteVerdict::DeviceLost:
        failed(QStringLiteral("write failed, device lost"));
        break;
    case WriteVerdict::LineError:
        // A general line error takes the write phase's failed words as its result.
        failed(PhaseWords(TransferKind::Write, TransferPhase::Failed));
        break;
    case WriteVerdict::BackupNotKept:
        // kExitFile: the failure lies with saving the backup file rather than with the line, and
        // nothing was written.
        words.code = kExitFile;
        words.result = QStringLiteral("backup not saved, not written");
        words.note = Message(job.error);
        words.details << kNoBackupNoWrite;
        break;
    }
    return words;
}

} // namespace keyloom::cli
