/*
 * Gives keyloom-cli's English wording for ports and transfers: advice after a port failed to open,
 * a hint after a line failure, the words for a transfer phase, and how a write job's step maps to
 * a transfer kind and a progress prefix. Each function is a switch over an enum. Kinds with
 * nothing specific to say leave the switch and get a general sentence after it.
 */
#include "port_words.h"

#include "cli/text_columns.h"
#include "core/spd_image.h"
#include "storage/utf8.h"

namespace keyloom::cli {

QString OpenAdvice(PortOpenFailure failure) {
    switch (failure) {
    case PortOpenFailure::NoPermission:
#ifdef Q_OS_LINUX
        return QStringLiteral("Permission denied: your user may not use serial ports. Join the "
                              "dialout group (sudo adduser $USER dialout), then log out and in "
                              "again.");
#else
        return QStringLiteral("Permission denied: ask for the rights to use this device.");
#endif
    case PortOpenFailure::Busy:
        return QStringLiteral("The port is busy. Another program (a Keyloom window, a terminal "
                              "program, keyloom-cli) holds it: close that, or pick another port.");
    case PortOpenFailure::HeldByThisRun:
        return QStringLiteral("This run of keyloom-cli holds the port already: name each device "
                              "once.");
    // A missing device and no device share one piece of advice.
    case PortOpenFailure::NoSuchDevice:
    case PortOpenFailure::NoDevice:
        return QStringLiteral("No such device now: is the adapter plugged in? A COM number can be "
                              "pointed at another device in the settings file (Ports/COMn); "
                              "'keyloom-cli ports' lists the devices that exist.");
    case PortOpenFailure::NotSerialLine:
        return QStringLiteral("This device is no serial line: check the port.");
    // None and Other break out to the general advice below the switch.
    case PortOpenFailure::None:
    case PortOpenFailure::Other:
        break;
    }
    return QStringLiteral("Check the adapter and the port.");
}

QStringList OpenFailureLines(const PortChoice& port, const PortOpenError& problem) {
    // The name and arrow appear only for a COMn port, for example "COM8 -> ". A device path has
    // number 0, so its line shows just the reason.
    const QString where = port.number > 0 ? QStringLiteral("%1 -> ").arg(port.name) : QString();
    return {QStringLiteral("%1: %2%3")
                .arg(QString::fromUtf8(kPortNotOpened), where,
                     Printable(FromUtf8(problem.error.message))),
            OpenAdvice(problem.failure)};
}

QString LineHint(LineFailure failure, const PortChoice& port, int received) {
    switch (failure) {
    case LineFailure::NoAnswer:
        return QStringLiteral("No answer from the panel: check that it is powered, that the "
                              "cable is plugged in, and that it hangs on %1.")
            .arg(PortLabel(port));
    case LineFailure::ShortAnswer:
        // Received is the count of bytes the read got, and the total shown is kImageSize.
        return QStringLiteral("The panel answered, but its answer broke off after %1 of %2 "
                              "bytes: check that the plug sits firmly and that no other device "
                              "answers on this line, then read again.")
            .arg(received)
            .arg(kImageSize);
    case LineFailure::LongAnswer:
        return QStringLiteral("More came than a panel sends: check that no other device answers "
                              "on this line.");
    case LineFailure::LineBusy:
        return QStringLiteral("Something kept sending on the line: check that %1 is the panel's "
                              "port and that nothing else is connected to it.")
            .arg(PortLabel(port));
    case LineFailure::DeviceLost:
        return QStringLiteral("The device went away: check the adapter and the cable.");
    case LineFailure::NotOpen:
        return QStringLiteral("The port was not open.");
    case LineFailure::ByteNotTaken:
        return QStringLiteral("The line took no byte for half a second: check the adapter and "
                              "its driver.");
    // None, Stopped and Other get the general hint below the switch.
    case LineFailure::None:
    case LineFailure::Stopped:
    case LineFailure::Other:
        break;
    }
    return QStringLiteral("Check the cable and the panel.");
}

QString PhaseWords(TransferKind kind, TransferPhase phase) {
    // keyloom-cli's own English words: scripts and the README match on them.
    switch (phase) {
    case TransferPhase::Writing:
        return QStringLiteral("writing");
    case TransferPhase::Written:
        // Every byte went out; whether the panel took them only a read-back tells.
        return QStringLiteral("written");
    case TransferPhase::Reading:
        return QStringLiteral("reading");
    case TransferPhase::Read:
        return QStringLiteral("read complete");
    // The one phase whose words depend on the kind: "write failed" or "read failed".
    case TransferPhase::Failed:
        return kind == TransferKind::Write ? QStringLiteral("write failed")
                                           : QStringLiteral("read failed");
    }
    // Reached only for a phase value outside the cases above; it gives empty text.
    return {};
}

TransferKind StepKind(WriteStep step) {
    // Only the write step sends. The read before it and the verify are both reads.
    return step == WriteStep::Write ? TransferKind::Write : TransferKind::Read;
}

QString StepPrefix(WriteStep step, bool backup) {
    switch (step) {
    case WriteStep::ReadBefore:
        // The read before a write is "backup: " when a backup is kept, else "check: ". The write
        // itself has no prefix.
        return backup ? QStringLiteral("backup: ") : QStringLiteral("check: ");
    case WriteStep::Verify:
        return QStringLiteral("verify: ");
    case WriteStep::Write:
        break;
    }
    return {};
}

} // namespace keyloom::cli
