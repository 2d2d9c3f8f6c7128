/*
 * Turns the link layer's write-job and read outcomes into what the window shows: a status text, a
 * longer reason, a colour, and flags for a lost device and for telling the user at once.
 * ReportWriteJob maps each WriteVerdict, and ReportRead maps each LineFailure, into a
 * TransferReport through Ended, which picks the colour from the report's end. Shared helpers word
 * lost devices, busy lines and line failures the same way on both paths. TransferPhaseText gives
 * the designed status captions, and ReadProgress maps a byte count onto the progress bar's scale.
 * Nothing here keeps state.
 */
#include "transfer_words.h"

#include <QObject>
#include <QStringList>

#include "link/transfer.h"
#include "link/write_job.h"

namespace keyloom {

namespace {

// Status colours: the texts stay as designed, the colour tells them apart.
const QColor kSucceededColour(0x00, 0x80, 0x00);
// Amber marks a write that was sent but not confirmed, so it is neither the success green nor the
// failure red.
const QColor kNotVerifiedColour(0xB0, 0x60, 0x00);
const QColor kFailedColour(0xC0, 0x00, 0x00);

QString LostDeviceText() {
    return QObject::tr("The port's device went away (was the adapter unplugged?).");
}

QString LineBusyText() {
    return QObject::tr("The line did not go quiet before the command: another device may be "
                       "sending on it.");
}

// Only NotOpen and ByteNotTaken get their own wording; any other failure falls to the generic text
// with the system code, so code 5 reads "system error 5".
QString LineFailureText(LineFailure failure, const Error& error) {
    if (failure == LineFailure::NotOpen)
        return QObject::tr("The port is not open: pick a port that opens.");
    if (failure == LineFailure::ByteNotTaken)
        return QObject::tr("The line took no byte for half a second.");
    return QObject::tr("The line failed (system error %1).").arg(error.code);
}

// "10, 11, 40" for the first differing offsets.
QString FirstOffsets(const std::vector<ByteDifference>& differences) {
    // At most eight offsets are listed, in the order of `differences`: twelve differences list
    // only the first eight. The message's count gives the total.
    QStringList offsets;
    for (std::size_t i = 0; i < differences.size() && i < 8; ++i)
        offsets << QString::number(differences[i].offset);
    return offsets.join(QStringLiteral(", "));
}

TransferReport Ended(TransferReport::End end, QString status, QString reason) {
    TransferReport report;
    report.end = end;
    report.status = std::move(status);
    report.reason = std::move(reason);
    // The colour depends only on `end`: Succeeded is green, NotVerified is amber, and anything
    // else is red.
    report.colour = end == TransferReport::End::Succeeded     ? kSucceededColour
                    : end == TransferReport::End::NotVerified ? kNotVerifiedColour
                                                              : kFailedColour;
    return report;
}

// Why the read-back got no whole answer.
QString CheckFailedText(const WriteJobResult& job) {
    // The read-back may not have started; without `check` the short-answer text reports 0 bytes.
    const int count = job.check ? job.check->count : 0;
    // Failures that need read-back wording return here; the listed others break out to the shared
    // line-failure text below.
    switch (job.failure) {
    case LineFailure::Stopped:
        return QObject::tr("The check was stopped.");
    case LineFailure::DeviceLost:
        return LostDeviceText();
    case LineFailure::NoAnswer:
        return QObject::tr("The panel did not answer the read-back.");
    case LineFailure::ShortAnswer:
        return QObject::tr("The panel's answer to the read-back stopped after %1 of %2 bytes.")
            .arg(count)
            .arg(kImageSize);
    case LineFailure::LongAnswer:
        return QObject::tr("The panel's answer to the read-back ran past %1 bytes.")
            .arg(kImageSize);
    case LineFailure::LineBusy:
        return LineBusyText();
    case LineFailure::None:
    case LineFailure::NotOpen:
    case LineFailure::ByteNotTaken:
    case LineFailure::Other:
        break;
    }
    return LineFailureText(job.failure, job.error);
}

} // namespace

// `kind` matters only for Failed; the other phases already name a write or a read. The empty
// return after the switch covers a phase value outside the enum.
QString TransferPhaseText(TransferKind kind, TransferPhase phase) {
    switch (phase) {
    case TransferPhase::Writing:
        return QStringLiteral("燒錄中 ...");
    case TransferPhase::Written:
        return QStringLiteral("燒錄成功");
    case TransferPhase::Reading:
        return QStringLiteral("讀取中 ...");
    case TransferPhase::Read:
        return QStringLiteral("讀取完成");
    case TransferPhase::Failed:
        return kind == TransferKind::Write ? QStringLiteral("燒錄失敗")
                                           : QStringLiteral("讀取失敗");
    }
    return {};
}

// A count at or past kImageSize gives kProgressReadDone, and zero or less gives kProgressWaiting.
// Between those it scales linearly, so half the image gives kProgressWaiting plus half of
// (kProgressMax − kProgressWaiting). Because the division truncates, a partial read stays below
// kProgressMax.
int ReadProgress(int bytesReceived) {
    if (bytesReceived >= static_cast<int>(kImageSize))
        return kProgressReadDone;
    if (bytesReceived <= 0)
        return kProgressWaiting;
    return kProgressWaiting +
           bytesReceived * (kProgressMax - kProgressWaiting) / static_cast<int>(kImageSize);
}

// Each case sets the status, reason and colour, and sets deviceLost and tellNow only where it
// needs them. The verdict is copied in after the switch for every case.
TransferReport ReportWriteJob(const WriteJobResult& job) {
    using End = TransferReport::End;
    const QString succeeded = TransferPhaseText(TransferKind::Write, TransferPhase::Written);
    const QString failed = TransferPhaseText(TransferKind::Write, TransferPhase::Failed);
    TransferReport report;
    switch (job.verdict) {
    case WriteVerdict::Verified:
        report = Ended(End::Succeeded, succeeded,
                       QObject::tr("Read back after writing: the panel holds the image."));
        break;
    // Counted as a success although nothing confirmed it, because the settings turned the check
    // off.
    case WriteVerdict::Written:
        report = Ended(End::Succeeded, succeeded,
                       QObject::tr("All %1 data frames were sent. The check after writing is "
                                   "turned off in the settings.")
                           .arg(kDataFrames));
        break;
    case WriteVerdict::AlreadyHeld:
        // A text of its own: "燒錄成功" would say something was written.
        report = Ended(End::Succeeded, QObject::tr("Already in the panel"),
                       QObject::tr("Read before writing: the panel holds this image already, so "
                                   "nothing was written."));
        break;
    // The frames-sent sentence is joined with why the read-back failed. Only a lost device is told
    // at once; a stopped or unanswered check shows only in the status.
    case WriteVerdict::NotVerified:
        report = Ended(End::NotVerified, QObject::tr("Written, not verified"),
                       QObject::tr("All %1 data frames were sent, but whether the panel holds "
                                   "the image is not known.")
                               .arg(kDataFrames) +
                           QLatin1Char(' ') + CheckFailedText(job));
        report.deviceLost = job.failure == LineFailure::DeviceLost;
        report.tellNow = report.deviceLost;
        break;
    case WriteVerdict::Mismatch: {
        // The count feeds the %n plural form, and the first offsets fill %1.
        const int count = int(job.differences.size());
        report = Ended(End::Failed, failed,
                       QObject::tr("Read back after writing, %n byte(s) differ from the image, "
                                   "first at offset %1. Write again; if the same bytes differ, "
                                   "the panel's memory may be faulty.",
                                   nullptr, count)
                           .arg(FirstOffsets(job.differences)));
        // A mismatch is always told at once, since the panel holds something other than the image.
        report.tellNow = true;
        break;
    }
    case WriteVerdict::Stopped:
        report = Ended(End::Failed, failed, QObject::tr("Stopped before any data was sent."));
        break;
    case WriteVerdict::PartlyWritten: {
        const QString partly =
            QObject::tr("The panel is partly written (%1 of %2 data frames): write again.")
                .arg(job.write.framesSent)
                .arg(kDataFrames);
        // A stop the user asked for needs no message box: the question said it.
        const bool stopped = job.failure == LineFailure::Stopped;
        const bool lost = job.failure == LineFailure::DeviceLost;
        // The reason is chosen in this order: the user's stop, then a lost device, then the
        // generic line failure.
        const QString why = stopped ? QObject::tr("Stopped.")
                            : lost  ? LostDeviceText()
                                    : LineFailureText(job.failure, job.error);
        report = Ended(End::Failed, failed, why + QLatin1Char(' ') + partly);
        report.deviceLost = lost;
        report.tellNow = !stopped;
        break;
    }
    // The step tells the read before writing apart from an unanswered write command; nothing was
    // sent in either case.
    case WriteVerdict::NoAnswer:
        report = Ended(End::Failed, failed,
                       job.step == WriteStep::ReadBefore
                           ? QObject::tr("The panel gave no whole answer to the read before "
                                         "writing, so nothing was sent.")
                           : QObject::tr("The panel did not answer the write command, so "
                                         "nothing was sent. Check that the panel is on and the "
                                         "cable is in this port."));
        break;
    case WriteVerdict::LineBusy:
        report = Ended(End::Failed, failed,
                       LineBusyText() + QLatin1Char(' ') + QObject::tr("Nothing was sent."));
        break;
    case WriteVerdict::DeviceLost:
        report = Ended(End::Failed, failed, LostDeviceText());
        report.deviceLost = true;
        report.tellNow = true;
        break;
    case WriteVerdict::LineError:
        report = Ended(End::Failed, failed, LineFailureText(job.failure, job.error));
        break;
    case WriteVerdict::BackupNotKept:
        report = Ended(End::Failed, failed,
                       QObject::tr("What the panel held could not be kept, so nothing was "
                                   "written."));
        break;
    }
    // Kept so that callers can tell apart cases that share a status text.
    report.verdict = job.verdict;
    return report;
}

TransferReport ReportRead(const ReadOutcome& read) {
    using End = TransferReport::End;
    // A complete read succeeds whatever `failure` holds.
    if (read.complete)
        return Ended(End::Succeeded, TransferPhaseText(TransferKind::Read, TransferPhase::Read),
                     QObject::tr("All %1 bytes arrived.").arg(kImageSize));
    QString why;
    bool lost = false;
    switch (read.failure) {
    case LineFailure::Stopped:
        why = QObject::tr("Stopped.");
        break;
    case LineFailure::DeviceLost:
        lost = true;
        why = LostDeviceText();
        break;
    case LineFailure::NoAnswer:
        why = QObject::tr("The panel did not answer the read command.");
        break;
    case LineFailure::ShortAnswer:
        why = QObject::tr("The panel's answer stopped after %1 of %2 bytes.")
                  .arg(read.count)
                  .arg(kImageSize);
        break;
    case LineFailure::LongAnswer:
        why = QObject::tr("The panel's answer ran past %1 bytes: which of them are the image "
                          "cannot be told.")
                  .arg(kImageSize);
        break;
    case LineFailure::LineBusy:
        why = LineBusyText();
        break;
    case LineFailure::None:
    case LineFailure::NotOpen:
    case LineFailure::ByteNotTaken:
    case LineFailure::Other:
        why = LineFailureText(read.failure, read.error);
        break;
    }
    // Every failed read adds that the image was not changed; only a lost device is told at once.
    TransferReport report =
        Ended(End::Failed, TransferPhaseText(TransferKind::Read, TransferPhase::Failed),
              why + QLatin1Char(' ') + QObject::tr("The image was left as it was."));
    report.deviceLost = lost;
    report.tellNow = lost;
    return report;
}

} // namespace keyloom
