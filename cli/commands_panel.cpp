// The commands that talk to the panel: ports, read and write.
#include "commands.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#endif

#include "cli/console_port.h"
#include "cli/interrupt.h"
#include "cli/port_words.h"
#include "cli/run_history.h"
#include "cli/text_columns.h"
#include "core/fingerprint.h"
#include "link/transfer.h"
#include "ports/port_choice.h"
#include "ports/port_device.h"
#include "ports/port_names.h"
#include "storage/settings_store.h"
#include "storage/spd_file.h"
#include "storage/utf8.h"

namespace keyloom::cli {

namespace {

// --port, required and valid, or a usage error already told.
std::optional<PortChoice> RequiredPort(const ParsedArgs& args, Console& console,
                                       const QString& command, int* exitCode) {
    // Runs the panel commands. ports lists each COM number with its device, read copies one
    // panel's image to a file or to standard output, and write sends a file's image through
    // WriteOnConsole. read and write hand over to their many-port versions when WantsManyPorts
    // says so. Each single-port command validates --port through RequiredPort and
    // SettingsReadableFor, checks its file side, and only then opens a PortSession sharing
    // InterruptGuard's stop flag, creating the InterruptGuard after a successful open. Outcomes of
    // read, and a failed open in write, go to the console's history when it exists.
    if (!args.has("port")) {
        *exitCode = UsageError(console, command, QStringLiteral("--port P is required"));
        return std::nullopt;
    }
    QString problem;
    // A parse failure sets *exitCode and falls through to return the empty `port`. The settings
    // check runs only for a port that parsed.
    std::optional<PortChoice> port = ParsePort(args.value("port"), &problem);
    if (!port) {
        *exitCode = UsageError(console, command, problem);
    } else if (!SettingsReadableFor({*port}, console)) {
        *exitCode = kExitDevice;
        return std::nullopt;
    }
    return port;
}

// A file can be saved at `path` as far as can be told before a transfer: its
// folder exists and it is no folder itself. Saves that fail later still say why.
bool CanSaveAt(const QString& path, Console& console) {
    const QFileInfo info(path);
    if (const Status allowed = CheckSaveTarget(path); !allowed) {
        // The words "Nothing was read." are added because this check runs before any transfer, so
        // the user knows the panel was not touched.
        console.error(QString::fromStdString(allowed.error().message) +
                      QStringLiteral(" Nothing was read."));
        return false;
    }
    // absoluteDir resolves a relative path against the current folder. For example, out/x.spd
    // needs the folder out there to exist already; nothing here creates it.
    if (!info.absoluteDir().exists()) {
        console.error(QStringLiteral("Cannot save \"%1\": the folder %2 does not exist.")
                          .arg(path, QDir::toNativeSeparators(info.absolutePath())));
        return false;
    }
    return true;
}

} // namespace

bool SettingsReadableFor(const std::vector<PortChoice>& ports, Console& console) {
    // Only ports given by COM number (number above 0) depend on the settings. Ports named by
    // device path pass without the settings being read, and the first COM port found names the
    // message.
    const auto com = std::find_if(ports.begin(), ports.end(),
                                  [](const PortChoice& port) { return port.number > 0; });
    if (com == ports.end())
        return true;
    // An empty optional means the settings file could be read, so COM numbers map as the settings
    // say.
    const std::optional<Error> problem = SettingsStore().readProblem();
    if (!problem)
        return true;
    // The default device of a COM number may be another panel than the one
    // the settings put there: refuse rather than guess.
    console.error(QStringLiteral("%1 %2 may stand for another device there (Ports/%2), so it "
                                 "is not opened at a guess. Make the file readable, or name the "
                                 "device by its path.")
                      .arg(FromUtf8(problem->message), com->name));
    return false;
}

// Verification is on unless --no-verify is given. Giving both is a usage error reported under
// write, and the caller then returns kExitUsage.
std::optional<bool> WantsVerify(const ParsedArgs& args, Console& console) {
    if (args.has("verify") && args.has("no-verify")) {
        UsageError(console, QStringLiteral("write"),
                   QStringLiteral("--verify and --no-verify exclude each other"));
        return std::nullopt;
    }
    return !args.has("no-verify");
}

int CommandPorts(const ParsedArgs& args, Console& console) {
    if (!args.operands().isEmpty())
        return UsageError(console, QStringLiteral("ports"),
                          QStringLiteral("ports takes no operands"));
    struct Row {
        QString name, device, state;
    };
    std::vector<Row> rows;
    // Starts at 6, the length of the heading "Device", so the column is never narrower than its
    // title.
    int width = 6;
    // Every COM number from 1 to kPortCount is listed, present or not. "(settings)" marks the ones
    // whose device comes from the settings file.
    for (int n = 1; n <= kPortCount; ++n) {
        const QString device = DeviceForPort(n);
        QString state = DeviceExists(device) ? QStringLiteral("present") : QStringLiteral("absent");
        if (PortIsMapped(n))
            state += QStringLiteral("  (settings)");
        rows.push_back({QString::fromStdString(PortItemText(n)), device, state});
        width = std::max(width, DisplayWidth(device));
    }
    // Without the settings every COM number shows its default device, which
    // may not be the one the settings give it: the list is told as a guess.
    const std::optional<Error> unreadable = SettingsStore().readProblem();
    if (unreadable) {
        console.error(FromUtf8(unreadable->message) +
                      QStringLiteral(" The devices below follow the default rule; a Ports/COMn "
                                     "entry in that file may name others."));
    }
    // The Port column is padded to 7 characters and the Device column to the widest device plus 2
    // spaces.
    console.out << PadToWidth(QStringLiteral("Port"), 7)
                << PadToWidth(QStringLiteral("Device"), width + 2) << "State\n";
    for (const Row& row : rows)
        console.out << PadToWidth(row.name, 7) << PadToWidth(Printable(row.device), width + 2)
                    << row.state << '\n';
    console.out.flush();
    // The list is still printed, but unreadable settings give kExitDevice, so a script can tell
    // that the devices were guessed.
    return unreadable ? kExitDevice : kExitOk;
}

int CommandRead(const ParsedArgs& args, Console& console) {
    if (WantsManyPorts(args))
        return CommandReadMany(args, console);
    const QString command = QStringLiteral("read");
    // Every failure path of RequiredPort overwrites this with its own code.
    int exitCode = kExitUsage;
    const std::optional<PortChoice> port = RequiredPort(args, console, command, &exitCode);
    if (!port)
        return exitCode;
    const QString path = args.value("output");
    if (path.isEmpty())
        return UsageError(console, command, QStringLiteral("-o FILE is required"));
    if (!args.operands().isEmpty()) {
        return UsageError(console, command,
                          QStringLiteral("unexpected operand %1").arg(args.operands().front()));
    }
    // "-": the image goes to standard output, for a pipe; the words go to stderr.
    const bool toStdout = path == QLatin1String("-");
    // The save path is checked before the port is opened, so a bad -o costs no panel read.
    // Standard output needs no such check.
    if (!toStdout && !CanSaveAt(path, console))
        return kExitFile;

    PortSession session(*port, &InterruptGuard::stopFlag());
    // The time is taken from the session when the record is made, so it includes the read and the
    // save.
    const auto record = [&](const QString& file, const QString& fingerprint,
                            const QString& result) {
        if (console.history)
            console.history->record(QStringLiteral("read"), *port, file, fingerprint, result,
                                    session.secondsSinceOpen());
    };
    if (!OpenOnConsole(session, console)) {
        record({}, {}, QStringLiteral("failed"));
        return kExitDevice;
    }
    // Declared after the port: the signals stop transfers only while the port is ours.
    const InterruptGuard interrupts;
    const std::optional<SpdImage> image = ReadOnConsole(session, console);
    if (!image) {
        record({}, {},
               InterruptGuard::signalNumber() != 0 ? QStringLiteral("stopped")
                                                   : QStringLiteral("failed"));
        // Whichever destination was chosen, the message says it was not touched, because nothing
        // is written before a complete read.
        console.error(toStdout ? QStringLiteral("Nothing was written to standard output.")
                               : QStringLiteral("%1 was left as it was.").arg(path));
        return FailureExit();
    }
    const QString fingerprint = QString::fromStdString(Fingerprint(*image));
    if (toStdout) {
        // Flushed first, so any text already buffered for `out` reaches the device before the raw
        // bytes.
        console.out.flush();
        QIODevice* raw = console.out.device();
#ifdef _WIN32
        // Text mode would turn every 0A into 0D 0A.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        // Counts as handed over only when the device exists and takes all of the image's bytes in
        // one write. A short write is treated as a failure.
        const bool handed =
            raw != nullptr && raw->write(reinterpret_cast<const char*>(image->data()),
                                         qint64(image->size())) == qint64(image->size());
        // Handed over is not arrived: a full disk or a closed pipe shows in the flush.
        const QString problem = handed ? console.outputProblem()
                                : raw  ? raw->errorString()
                                       : QStringLiteral("there is none");
        if (!handed || !problem.isEmpty()) {
            console.error(QStringLiteral("The image could not be written to standard output: %1")
                              .arg(problem));
            // Set so that a later checkOutput does not report the same standard-output failure a
            // second time.
            console.outputProblemTold = true;
            record({}, fingerprint, QStringLiteral("failed"));
            return kExitFile;
        }
        record({}, fingerprint, QStringLiteral("ok"));
        // A note, not a result, because `out` now carries the image bytes and must not get text
        // after them. The note goes to `err`, or nowhere with --quiet.
        console.note(
            QStringLiteral("%1: 512 bytes from %2 written to standard output (fingerprint %3)")
                .arg(PhaseWords(TransferKind::Read, TransferPhase::Read), PortLabel(*port),
                     fingerprint));
        return kExitOk;
    }
    // SaveSpdFile's error is printed as it comes; the history keeps the fingerprint of the image
    // that was read but not saved.
    if (const Status saved = SaveSpdFile(path, *image); !saved) {
        record({}, fingerprint, QStringLiteral("failed"));
        console.error(QString::fromStdString(saved.error().message));
        return kExitFile;
    }
    record(path, fingerprint, QStringLiteral("ok"));
    console.result(QStringLiteral("%1: 512 bytes from %2 saved in %3 (fingerprint %4)")
                       .arg(PhaseWords(TransferKind::Read, TransferPhase::Read), PortLabel(*port),
                            path, fingerprint));
    return kExitOk;
}

int CommandWrite(const ParsedArgs& args, Console& console) {
    if (WantsManyPorts(args))
        return CommandWriteMany(args, console);
    const QString command = QStringLiteral("write");
    int exitCode = kExitUsage;
    const std::optional<PortChoice> port = RequiredPort(args, console, command, &exitCode);
    if (!port)
        return exitCode;
    const QStringList operands = args.operands();
    if (operands.size() != 1)
        return UsageError(console, command, QStringLiteral("write takes one FILE"));
    const bool backup = args.has("backup");
    // --backup is the option with its folder as value. Given without a value, it is refused just
    // below.
    const QString backupDir = args.value("backup");
    if (backup && backupDir.isEmpty())
        return UsageError(console, command, QStringLiteral("--backup needs a folder"));
    const std::optional<bool> verify = WantsVerify(args, console);
    if (!verify)
        return kExitUsage;

    const std::optional<LoadedImage> loaded = LoadImage(operands.front(), console);
    if (!loaded)
        return kExitFile;
    // An image whose file is not exactly 512 bytes is still written; only the note, with the
    // source's own description of its length, tells the user.
    if (loaded->source.fileBytes != qint64(kImageSize))
        console.note(QStringLiteral("Note: %1").arg(loaded->source.describe()));
    // The folder is made before the port is opened, so a bad backup path stops the command before
    // the panel is touched.
    if (backup && !QDir().mkpath(backupDir)) {
        console.error(QStringLiteral("Cannot create the backup folder %1. Nothing was written.")
                          .arg(backupDir));
        return kExitFile;
    }

    WriteJob job;
    job.image = loaded->image;
    job.file = operands.front();
    job.verify = *verify;
    // job carries the image, the file name, verify and skip-same, and the backup folder only when
    // --backup was given. WriteOnConsole acts on these.
    job.skipSame = args.has("skip-same");
    if (backup)
        job.backupDir = backupDir;
    PortSession session(*port, &InterruptGuard::stopFlag());
    if (!OpenOnConsole(session, console)) {
        // Recorded with 0 seconds, since the port never opened; the fingerprint still identifies
        // the image that was to be written.
        if (console.history)
            console.history->record(command, *port, job.file,
                                    QString::fromStdString(Fingerprint(job.image)),
                                    QStringLiteral("failed"), 0);
        return kExitDevice;
    }
    const InterruptGuard interrupts;
    // The exit code comes from WriteOnConsole, which does the transfer while the guard lives.
    return WriteOnConsole(session, job, console);
}

} // namespace keyloom::cli
