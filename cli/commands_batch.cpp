// read and write on several ports at once, and write --each.
#include "commands.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "cli/batch.h"
#include "cli/each.h"
#include "ports/port_list.h"

namespace keyloom::cli {

namespace {

// A folder that is to hold one file per port: it must not exist yet, or be an
// empty folder. Returns an empty text when it may be used, else why not.
QString OutputFolderProblem(const QString& dir) {
    // Reached only through CommandReadMany, which already refuses an empty -o, so this case is not
    // normally hit from there.
    if (dir.isEmpty())
        return QStringLiteral("-o needs a folder when several ports are read");
    const QFileInfo info(dir);
    // A folder that does not exist yet is accepted; CommandReadMany creates it with mkpath before
    // anything is read.
    if (!info.exists())
        return {};
    if (!info.isDir())
        return QStringLiteral("%1 is no folder; with several ports -o names a folder for one file "
                              "per port")
            .arg(dir);
    // Hidden and system entries count, so a folder holding only a dot file is refused; "." and
    // ".." are left out.
    if (!QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return QStringLiteral("the folder %1 holds other files; name a new or empty folder, so no "
                              "file is replaced and the port files stand apart")
            .arg(dir);
    return {};
}

// Every --port, ranges expanded; a usage error already told when there is none
// or one is wrong.
std::optional<std::vector<PortChoice>> RequiredPorts(const ParsedArgs& args, Console& console,
                                                     const QString& command, int* exitCode) {
    // Every --port given, in order; each may still be a range that ParsePorts expands.
    const QStringList texts = args.values("port");
    if (texts.isEmpty()) {
        *exitCode = UsageError(console, command, QStringLiteral("--port P is required"));
        return std::nullopt;
    }
    QString problem;
    // Turns texts such as COM5-COM12 into one PortChoice per port, or leaves a reason in problem.
    std::optional<std::vector<PortChoice>> ports = ParsePorts(texts, &problem);
    if (!ports) {
        *exitCode = UsageError(console, command, problem);
    } else if (!SettingsReadableFor(*ports, console)) {
        *exitCode = kExitDevice;
        // SettingsReadableFor has already told why; the exit status is 3, as the help gives for a
        // COM number while the settings cannot be read.
        return std::nullopt;
    }
    // After a parse problem this returns the empty optional with exitCode already set to the usage
    // code.
    return ports;
}

} // namespace

// True for two or more --port, for --each, for --json even with one port, and for one --port that
// is a range: "com5-com12" and " COM5-COM12 " match, "COM5" or "COM5-" do not. The pattern is
// compiled once, on first call.
bool WantsManyPorts(const ParsedArgs& args) {
    static const QRegularExpression range(QStringLiteral("^COM[0-9]+-COM[0-9]+$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QStringList ports = args.values("port");
    return ports.size() > 1 || args.has("each") || args.has("json") ||
           (ports.size() == 1 && range.match(ports.front().trimmed()).hasMatch());
}

int CommandReadMany(const ParsedArgs& args, Console& console) {
    const QString command = QStringLiteral("read");
    // Starts as the usage code; RequiredPorts overwrites it with 3 when the settings block a COM
    // number.
    int exitCode = kExitUsage;
    const std::optional<std::vector<PortChoice>> ports =
        RequiredPorts(args, console, command, &exitCode);
    if (!ports)
        return exitCode;
    // read takes no operand: the destination comes only from -o.
    if (!args.operands().isEmpty()) {
        return UsageError(console, command,
                          QStringLiteral("unexpected operand %1").arg(args.operands().front()));
    }
    const QString output = args.value("output");
    if (output.isEmpty()) {
        return UsageError(console, command,
                          ports->size() > 1 ? QStringLiteral("-o DIR is required")
                                            : QStringLiteral("-o FILE is required"));
    }
    // The image itself fills standard output; a summary (--json) or several
    // images would make it no image at all.
    if (output == QLatin1String("-")) {
        return UsageError(console, command,
                          ports->size() > 1
                              ? QStringLiteral("-o - writes one image to standard output; "
                                               "several ports need -o DIR")
                              : QStringLiteral("-o - writes the image itself to standard output, "
                                               "where a --json summary has no room; give -o FILE "
                                               "with --json, or leave out --json"));
    }
    // With several ports their byte logs would interleave on standard error, so --verbose is
    // refused.
    if (ports->size() > 1 && console.verbose) {
        return UsageError(console, command,
                          QStringLiteral("--verbose logs the bytes of one port; give one --port"));
    }
    if (ports->size() == 1) {
        // --json with one port: -o is the file, as without it.
        const QFileInfo info(output);
        // Checked before opening the port, so a read taking a second or more is not wasted on a
        // file that cannot be saved: "-o out/x.SPD" with out missing gives exit status 4 at once.
        if (info.isDir() || !info.absoluteDir().exists()) {
            console.error(QStringLiteral("Cannot save \"%1\": %2.")
                              .arg(output, info.isDir()
                                               ? QStringLiteral("it is a folder")
                                               : QStringLiteral("its folder does not exist")));
            return kExitFile;
        }
        // false: output names the file itself, not a folder of per-port files.
        return RunBatchRead(*ports, output, false, args.has("json"), console);
    }
    // A folder that is not empty is a usage error (2), not a file error, and nothing has been
    // opened yet.
    if (const QString problem = OutputFolderProblem(output); !problem.isEmpty())
        return UsageError(console, command, problem);
    // mkpath also succeeds when the folder already exists, the empty case allowed above.
    if (!QDir().mkpath(output)) {
        console.error(QStringLiteral("Cannot create the folder %1. Nothing was read.").arg(output));
        return kExitFile;
    }
    return RunBatchRead(*ports, output, true, args.has("json"), console);
}

// Checks run from cheapest to costliest: ports, operand, option conflicts, verify, backup, then
// the file, then the backup folder; nothing is sent before all of them pass.
int CommandWriteMany(const ParsedArgs& args, Console& console) {
    const QString command = QStringLiteral("write");
    int exitCode = kExitUsage;
    const std::optional<std::vector<PortChoice>> ports =
        RequiredPorts(args, console, command, &exitCode);
    if (!ports)
        return exitCode;
    const QStringList operands = args.operands();
    if (operands.size() != 1)
        return UsageError(console, command, QStringLiteral("write takes one FILE"));
    const bool each = args.has("each");
    if (each && args.has("json")) {
        return UsageError(
            console, command,
            QStringLiteral("--each runs until stopped and has no summary for --json"));
    }
    if ((ports->size() > 1 || each) && console.verbose) {
        return UsageError(console, command,
                          QStringLiteral("--verbose logs the bytes of one transfer; it goes with "
                                         "one --port and without --each"));
    }
    WriteJob job;
    const std::optional<bool> verify = WantsVerify(args, console);
    // WantsVerify has already told the usage error for --verify with --no-verify.
    if (!verify)
        return kExitUsage;
    job.verify = *verify;
    job.skipSame = args.has("skip-same");
    if (args.has("backup")) {
        job.backupDir = args.value("backup");
        // --backup given with an empty value, such as --backup "".
        if (job.backupDir.isEmpty())
            return UsageError(console, command, QStringLiteral("--backup needs a folder"));
    }

    // Loaded before the backup folder is made, so an unreadable FILE leaves no new folder behind.
    const std::optional<LoadedImage> loaded = LoadImage(operands.front(), console);
    if (!loaded)
        return kExitFile;
    // A file that is not exactly 512 bytes is padded with 00 or cut; the note says which, once,
    // before any port starts.
    if (loaded->source.fileBytes != qint64(kImageSize))
        console.note(QStringLiteral("Note: %1").arg(loaded->source.describe()));
    job.image = loaded->image;
    job.file = operands.front();
    // Made once for all ports before any of them opens; on failure nothing is written to any
    // panel.
    if (!job.backupDir.isEmpty() && !QDir().mkpath(job.backupDir)) {
        console.error(QStringLiteral("Cannot create the backup folder %1. Nothing was written.")
                          .arg(job.backupDir));
        return kExitFile;
    }
    // --each has no --json (refused above) and is handed over without it.
    return each ? RunEachWrite(*ports, job, console)
                : RunBatchWrite(*ports, job, args.has("json"), console);
}

} // namespace keyloom::cli
