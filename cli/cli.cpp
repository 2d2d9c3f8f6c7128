/*
 * Reads the command line, picks one of nine commands from a fixed table, and runs it with a
 * console that carries the quiet, verbose and history settings. Run builds the transfer history
 * and the console, and RunCommand handles the forms that need no command (no arguments, --version,
 * help). It then finds the command by its first argument, parses the rest with that command's
 * options plus the four shared ones, sets the console flags and calls the command's function.
 * After the command returns, Run checks standard output and reports once if the history could not
 * be written. CheckArgumentBytes stands apart from Run: it works on the raw argument bytes, before
 * any decoding.
 */
#include "cli.h"

#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/run_history.h"
#include "core/spd_image.h"

namespace keyloom::cli {

namespace {

// Printed on standard error with exit status 2 when no arguments are given, and on standard output
// with status 0 for -h, --help or help without a command name; like every help it is converted
// with QString::fromUtf8 when printed.
constexpr const char* kToolHelp = R"(Usage: keyloom-cli COMMAND [options]

Configures a Keyloom nine-key panel and its .SPD files from scripts.

Commands:
  ports                       COM1..COM49, the device each stands for, whether it exists
  read --port P -o FILE       read the panel's 512 bytes into FILE ("-": stdout)
  read --port P --port Q... -o DIR
                              read several panels at once, DIR/<port>.SPD each
  write --port P FILE [--no-verify] [--backup DIR]
                              write FILE into the panel and read it back to check
  write --port P [--port Q...] FILE --each [--no-verify] [--backup DIR]
                              write panel after panel until Ctrl-C
  write --port P FILE --skip-same
                              write only a panel that does not hold FILE already
  show FILE [--json]          the image in words: keys, linked actions, baud rate, hex
  diff A B [--json]           compare two images; A and B are files or --port P
  set FILE KEY=VALUE...       change a file in place: K4=布幕上, baud=19200, byte:10=0x5A
  new FILE [KEY=VALUE...] [--force]
                              make a fresh all-00 image, with the settings given
  history [--last N] [--port P] [--json]
                              the reads, writes and comparisons made on this computer
  report FILE... -o OUT.pdf   a handover sheet: one A4 page per file, in words

P is COMn (COM1..COM49, mapped to a device as the window maps it: the Ports/COMn
entry of the settings, else the default rule; see 'keyloom-cli ports') or a
device path such as /dev/ttyUSB0 (a path, or the name of something that exists).
A text that looks like a COM port but is none ("COM 5", "COM5-", "ＣＯＭ５") is a
usage error. While the settings file cannot be read, a COM number is refused
(exit status 3): it may stand for another device there; a device path still
works. -o and --backup are given once; --port as often as needed.
Files read as images (show, diff, write, set) are files or devices; a FIFO or a
socket is refused before it could wait for a writer.
read and write take --port more than once, and ranges such as --port COM5-COM12:
every port then works at the same time, and a summary table (or --json) follows.

Options of every command:
  -q, --quiet     no progress and no success messages; errors are still told
  -v, --verbose   log every byte sent to and received from the panel, with its time
  --no-history    add no line to the history of transfers ('keyloom-cli history');
                  a history that cannot be written fails nothing: that is told
                  once at the end, also with --quiet
  -h, --help      this text; 'keyloom-cli COMMAND --help' for a command's own
  --version       the release of keyloom-cli (see CHANGELOG.md)

Exit status:
  0  success (a write: read back and found whole; with --no-verify: sent;
     with --skip-same: or the panel held FILE already)
  1  a difference was found (diff; write: the panel does not hold what was sent)
  2  usage error
  3  device or panel failure (port cannot be opened, no or short answer, lost
     line; a write whose read-back failed: written, not verified; a COM number
     while the settings file cannot be read)
  4  file error (cannot read, save or create; standard output could not be
     written: a full disk, a closed pipe; the history cannot be read; the PDF
     of report cannot be made)
  With several ports: 0 when every port succeeded, else the most serious code
  of any port, device (3) before file (4) before difference (1).
  128 + signal  stopped by a signal while a panel was being served: 129 SIGHUP
             (the terminal closed), 130 Ctrl-C, 131 SIGQUIT, 143 SIGTERM; the
             port is released and its line settings put back
)";

// Each command's help is printed on standard output with status 0 by 'COMMAND --help', 'help
// COMMAND', '-h COMMAND' or '--help COMMAND'.
constexpr const char* kPortsHelp = R"(Usage: keyloom-cli ports

Lists COM1..COM49 with the device each stands for and whether that device exists
now. A Ports/COMn entry of the settings file (marked "settings") takes the place
of the default rule, as in the window. When the settings file cannot be read
that is told, the list shows the default rule, and the exit status is 3.
)";

constexpr const char* kReadHelp = R"(Usage: keyloom-cli read --port P -o FILE
       keyloom-cli read --port P --port Q... -o DIR [--json]

Reads the panel's 512 bytes and saves them in FILE, and tells the image's
fingerprint (the CRC-32 of the 512 bytes, as 'keyloom-cli show' gives it). FILE is replaced whole or not
at all: when the panel's answer is short or missing, FILE is left as it was and
the exit status is 3. A read takes about a second; a panel that does not answer
is given up after about 21 seconds. When standard output (-o -) cannot take the
image (a full disk, a pipe closed early) the exit status is 4.

With several ports (--port more than once, or a range COM5-COM12) all of them
are read at the same time, each into DIR/<port>.SPD (DIR/COM5.SPD, ...; a device
path gives its plain name, /dev/ttyUSB0 -> ttyUSB0.SPD; any other path its
readable part and a short hash, so two ports never share a file). DIR must be
new or empty; it is created when missing. A port that fails gets no file and does not
disturb the others. On a terminal one line per port shows its progress; at the
end a table gives each port's device, result, time and fingerprint.

Options:
  --port P            COMn, a range COMa-COMb, or a device path; more than once
  -o, --output FILE   where the image goes; "-" writes the 512 bytes to standard
                      output (the words then go to standard error; not with
                      --json, whose summary would mix with the image); a folder
                      DIR with several ports
  --json              the summary as a JSON array, one object per port

Exit status with several ports: 0 when all were read and saved, else 3 when any
port failed, else 4 when any file could not be saved.
)";

// The write help is split over two source lines only because the literal starts on the line after
// the name; its text starts at "Usage:" like the others.
constexpr const char* kWriteHelp =
    R"(Usage: keyloom-cli write --port P [--port Q...] FILE [--no-verify] [--backup DIR]
                       [--skip-same] [--json] [--each]

Writes FILE into the panel, then reads the panel back and compares all 512
bytes. A write takes about 16 seconds: the panel needs half a second after each
of its 32 frames; the read-back adds about 0.7 s. The panel acknowledges
nothing, so only the read-back tells that it took the image: "write complete"
means it did. Without it (--no-verify) the result is "written, not verified".
A success names the image's fingerprint (see 'keyloom-cli show').

One port, several and --each word the same fault the same way: "write
complete"; "written, not verified" (no read-back asked for, or one that got no
whole answer: exit status 3); "verify failed" (exit status 1); "write failed,
partly written" (data went out, not all of it: write again), "write failed,
no answer", "write failed, line busy", "write failed, device lost", "write
failed"; "stopped, not written"; "backup not saved, not written" (exit status 4);
with --skip-same "already held, not written" (exit status 0).

FILE may have any length, as in the window: its bytes fill the start of an image
that is otherwise 00, so a shorter file sends 00 for the bytes it lacks, and a
longer one sends only its first 512 bytes.

Options:
  --port P       COMn or a device path
  --backup DIR   first read the panel and save what it holds as
                 DIR/<port>-<UTC time>.SPD (e.g. COM8-20240612T081500Z.SPD;
                 -2, -3, ... when that name is taken; DIR is created when
                 missing; the name is claimed once there is something to
                 keep); when that read or save fails, nothing is written.
                 With --skip-same a backup is kept only when the panel will be
                 written
  --no-verify    leave out the read-back: "written, not verified", exit status 0
  --verify       the read-back (the default; still taken): each difference is
                 listed and the exit status is 1; a read-back that fails is
                 "written, not verified" with exit status 3
  --json         the summary as a JSON array, one object per port: its result,
                 "verdict" (verified, written, already-held, not-verified,
                 mismatch, stopped, partly-written, no-answer, line-busy,
                 device-lost, line-error, backup-not-kept; missing for a port
                 that did not open), code
  --skip-same    first read the panel (about 0.7 s); when it holds exactly
                 the image, write nothing: "already held, not written" with the
                 fingerprint, exit status 0, "skipped": true in --json. Any
                 other panel is written as usual, with --verify or --no-verify
                 and --backup as asked
  --each         panel after panel, until Ctrl-C (see below)

Several ports: --port more than once, or a range (--port COM5-COM12). FILE goes
to every port at the same time, each at the panel's own pace, so eight panels
take about as long as one. A port that fails (busy, missing, silent, unplugged)
does not disturb the others. On a terminal one line per port shows its frame or
byte count, redrawn in place; otherwise each step is a line with the time. At
the end a table gives port, device, result, time, the verify outcome and the
fingerprint of the image sent, and the details of every failure; with
--skip-same a line counts the panels written, skipped and failed. Backups are
named DIR/<port>-<UTC time>.SPD.

--each serves panel after panel without the keyboard, on each port on its own:
it waits for a panel to answer (it sends the read command at most once a
second, which changes nothing in the panel), writes it and reads it back (unless
--no-verify; then it counts as done once sent), tells the
result with a terminal bell (one for done, three for failed), and waits until
that panel is taken off (its answers stop) before it starts on the next, so a
panel left on the line is never written twice. With --skip-same a panel that
holds the image already is counted as skipped and not written. With --backup each panel's
earlier contents go to DIR/<port>-<UTC time>-<n>.SPD, n counting the panels of
that port. Ctrl-C ends it: between panels at once; during a write the write
stops at the next byte, the port is released, and the panel is reported as
incomplete. Then it prints how many panels were done and how many failed (and
with --skip-same how many were skipped).

Exit status with several ports: 0 when every port succeeded, else the most
serious code of any port: 3 (device) before 4 (file) before 1 (difference).
--each ended by Ctrl-C between panels: 0 when no panel failed, else the same.
Ctrl-C, SIGTERM, SIGHUP or SIGQUIT while a panel is being served: 128 + the
signal (130, 143, 129, 131); a panel whose write was stopped must be written
again.
)";

constexpr const char* kShowHelp = R"(Usage: keyloom-cli show FILE [--json]

Shows the image in FILE in words: each key's caption and linked action, the baud
rate, then the key records and all other bytes in hex. A code that names no
entry is shown with its number and "names no action" (or "names no baud rate").
A file shorter than 512 bytes is shown as the write would send it: the missing
bytes as 00. The fingerprint names the image: the CRC-32 of its 512 bytes as
eight hex digits (zlib's, as Python's zlib.crc32 gives it); two images with
different fingerprints differ.

Options:
  --json   the same as one JSON object (fingerprint, keys, baud, otherBytes,
           image)
)";

constexpr const char* kDiffHelp = R"(Usage: keyloom-cli diff A B [--json]

Compares two images. A and B are each a FILE or --port P (the panel's memory,
read first). A FIFO or a socket is refused as a FILE (exit status 4): it would
wait for a writer. Lists the differences per key and setting in words, then per byte
offset. Files are taken as the write would send them (padded with 00 to 512).

Exit status 0 when A and B are equal, 1 when they differ. A comparison with a
panel is recorded in the history (see 'keyloom-cli history --help').

Options:
  --port P   read this operand from the panel on P
  --json     the same as one JSON object (equal, settings, blocks, bytes)
)";

// Never printed as it stands: SetHelp swaps the %ACTIONS% marker for the list of linked actions,
// and the two spaces after the marker then indent the baud line like the K1..K9 line.
constexpr const char* kSetHelp = R"(Usage: keyloom-cli set FILE KEY=VALUE...

Changes FILE in place, all assignments or none: FILE is replaced whole, and on any
error it is left as it was. Each assignment is reported as "before -> after", or
as "unchanged" when the value already was the one asked for. A file shorter than 512 bytes comes out 512 bytes
long, the missing bytes 00; a longer file is refused (its extra bytes would be lost).

Keys and values:
  K1..K9=ACTION   a key's linked action: the entry text or its code
%ACTIONS%  baud=RATE       the panel's own baud rate: 9600, 19200, 38400, 57600, 115200
                  (or the index 0..4)
  byte:N=V        any byte: N = 0..511, V = 0..255 or 0x00..0xFF

Examples:
  keyloom-cli set room12.SPD K4=布幕上 K5="Relay ON" baud=19200
  keyloom-cli set room12.SPD K4=1 byte:10=0x5A
)";

// The examples hold non-ASCII key texts, which come out right because every help goes through
// QString::fromUtf8 before it reaches the stream.
constexpr const char* kNewHelp = R"(Usage: keyloom-cli new FILE [KEY=VALUE...] [--force]

Makes FILE a fresh image: 512 bytes of 00, then the assignments, with the keys
and values of 'keyloom-cli set' (see 'keyloom-cli set --help'). All or nothing:
on any error no file is made.

An existing FILE is refused (exit status 4) and left as it was, so a kept
configuration is not lost by mistake. An empty FILE name is a usage error.

Options:
  --force   replace an existing FILE (a regular file; a link to one is followed)

Examples:
  keyloom-cli new room12.SPD
  keyloom-cli new room12.SPD K1=開機行程1 K2=關機行程1 baud=19200
)";

constexpr const char* kHistoryHelp =
    R"(Usage: keyloom-cli history [--last N] [--port P] [--json]

Shows the history of transfers, oldest first: every read, write (with its
read-back), skipped write and comparison with a panel made on this computer by
keyloom-cli or the window, one line each: the time (UTC), the program, the
operation, the port and its device, the file, the fingerprint of the image sent
or received, the result (ok, skipped, not-verified, mismatch, failed, stopped)
and the seconds it took.

The history is kept in history.jsonl, one JSON object per line, in
$XDG_DATA_HOME/Tevrano/Keyloom (~/.local/share/Tevrano/Keyloom) on Linux and
%LOCALAPPDATA%\Tevrano\Keyloom on Windows; the environment variable
KEYLOOM_HISTORY names another file. It is a record only: nothing in it is
needed to write a panel, and a history that cannot be written fails no
transfer (--no-history leaves it out).

Options:
  --last N   only the last N entries
  --port P   only the entries of port P (COMn or a device path, as given)
  --json     the entries as a JSON array

Exit status 0, 4 when the history cannot be read (a missing history is empty).
)";

constexpr const char* kReportHelp = R"(Usage: keyloom-cli report FILE... -o OUT.pdf

Makes a handover sheet: a PDF with one A4 page per FILE, each with the file's
name and fingerprint, the nine keys with caption and linked action, the
panel's baud rate, how many other bytes are not zero, and today's date. The
text is real text (it can be searched and copied). Files are read as every
command reads them: a shorter file counts as padded with 00. OUT.pdf is
replaced whole or not at all; a FIFO, socket or device is never replaced, nor
one of the FILEs. It needs no display, whatever QT_QPA_PLATFORM says.

Options:
  -o, --output OUT.pdf   the PDF to write (a file: "-" is not taken)

Exit status 0, 2 when OUT.pdf is "-" or one of the FILEs, 4 when a FILE cannot
be read or OUT.pdf cannot be written.
)";

// The set help lists the linked actions from the image's own table, wrapped as
// the rest of the help is (18 columns of indent, lines up to 78).
const char* SetHelp() {
    // Built on the first call only and kept in a function-local static, so the pointer returned
    // from c_str() stays valid for the whole program, as the command table needs.
    static const std::string help = [] {
        std::string list;
        std::string line;
        // Entries are "code=text" with the code being the position in kLinkActionTexts, the same
        // numbers that set accepts as a key's value.
        for (std::size_t i = 0; i < kLinkActionTexts.size(); ++i) {
            std::string entry = std::to_string(i) + "=" + std::string(kLinkActionTexts[i]);
            // The width is counted in QString characters, not UTF-8 bytes, so an action written in
            // CJK characters is not taken as three times as wide. A line is flushed only when it
            // already holds an entry and adding the next one would pass 60; with the 18 columns of
            // indent that keeps lines within 78. An entry longer than 60 still goes on a line of
            // its own.
            if (!line.empty() && QString::fromStdString(line + " " + entry).size() > 60) {
                list += std::string(18, ' ') + line + "\n";
                line.clear();
            }
            // The space goes only between entries, never before the first entry of a line.
            line += (line.empty() ? "" : " ") + entry;
        }
        // The loop leaves its last line unflushed, so it is added here; with an empty action table
        // this adds a line of indent alone.
        list += std::string(18, ' ') + line + "\n";
        std::string text = kSetHelp;
        // 9 is the length of "%ACTIONS%", so exactly the marker is replaced and the text around it
        // is kept.
        text.replace(text.find("%ACTIONS%"), 9, list);
        return text;
    }();
    return help.c_str();
}

// One row of the command table: the name matched against the first argument, the options that
// command alone takes, the function that runs it, and its help text.
struct Command {
    const char* name;
    // The shared options (help, quiet, verbose, no-history) are not listed here; RunCommand
    // appends them to every command's list.
    std::vector<OptionSpec> options;
    // Gets the parsed arguments after the command name and returns the process exit code.
    int (*run)(const ParsedArgs&, Console&);
    const char* help;
};

const std::vector<Command>& Commands() {
    // A function-local static, built once on first use; the 'o' in the read and report rows gives
    // the -o short form the helps name.
    static const std::vector<Command> commands{
        {"ports", {}, &CommandPorts, kPortsHelp},
        {"read",
         {{"port", 0, true, true}, {"output", 'o', true}, {"json", 0, false}},
         &CommandRead,
         kReadHelp},
        {"write",
         {{"port", 0, true, true},
          {"verify", 0, false},
          {"no-verify", 0, false},
          {"backup", 0, true},
          {"skip-same", 0, false},
          {"each", 0, false},
          {"json", 0, false}},
         &CommandWrite,
         kWriteHelp},
        {"show", {{"json", 0, false}}, &CommandShow, kShowHelp},
        {"diff", {{"port", 0, true, true}, {"json", 0, false}}, &CommandDiff, kDiffHelp},
        {"set", {}, &CommandSet, SetHelp()},
        {"new", {{"force", 0, false}}, &CommandNew, kNewHelp},
        {"history",
         {{"last", 0, true}, {"port", 0, true}, {"json", 0, false}},
         &CommandHistory,
         kHistoryHelp},
        {"report", {{"output", 'o', true}}, &CommandReport, kReportHelp},
    };
    return commands;
}

// Exact, case-sensitive comparison with each name in turn: "Read" is not "read". The pointer
// refers into the static table, so it stays valid after return; unknown names give nullptr.
const Command* FindCommand(const QString& name) {
    for (const Command& c : Commands()) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

} // namespace

// Prints the problem through console.error, then a hint pointing to 'keyloom-cli --help', or
// 'keyloom-cli COMMAND --help' when a command is named.
int UsageError(Console& console, const QString& command, const QString& problem) {
    console.error(problem);
    console.err << "Try 'keyloom-cli"
                << (command.isEmpty() ? QString() : QLatin1Char(' ') + command) << " --help'.\n";
    console.err.flush();
    return kExitUsage;
}

// Stops at the first argument that fails and reports only that one; an empty list passes.
int CheckArgumentBytes(const QByteArrayList& raw, QTextStream& err) {
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QByteArray& bytes = raw[i];
        // An argument passes when decoding it from the local 8-bit encoding and encoding it again
        // gives the same bytes back; a byte sequence that does not survive the round trip would be
        // replaced and so name a different file.
        if (QString::fromLocal8Bit(bytes).toLocal8Bit() == bytes)
            continue;
        QString shown;
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            // Printable ASCII (0x20 to 0x7E) is shown as is, every other byte as \x and two
            // lowercase hex digits, so a byte 0xE9 appears as "\xe9" and a tab as "\x09".
            shown += b >= 0x20 && b < 0x7F
                         ? QString(QLatin1Char(c))
                         : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
        }
        // The argument number counts from 1 and leaves out the program name, because raw holds
        // only the arguments.
        err << "keyloom-cli: argument " << (i + 1) << " (\"" << shown
            << "\") is not valid UTF-8. keyloom-cli takes names as UTF-8 and cannot use this "
               "one byte for byte; it would name another file. Rename the file to a UTF-8 "
               "name.\n";
        err.flush();
        return kExitUsage;
    }
    return kExitOk;
}

namespace {

// The checks run in a fixed order: no arguments, --version, the help forms, the command lookup,
// option parsing, then --help after a command. --version and help count only as the first
// argument; after a command name they are parsed as that command's options.
int RunCommand(const QStringList& args, Console& console) {
    QTextStream& out = console.out;
    QTextStream& err = console.err;
    if (args.isEmpty()) {
        err << QString::fromUtf8(kToolHelp);
        err.flush();
        return kExitUsage;
    }
    const QString& first = args.front();
    if (first == QLatin1String("--version")) {
        out << "keyloom-cli " << QLatin1String(KEYLOOM_VERSION) << '\n';
        out.flush();
        return kExitOk;
    }
    if (first == QLatin1String("-h") || first == QLatin1String("--help") ||
        first == QLatin1String("help")) {
        // "help read" shows read's help; "help bogus" is a usage error; a third argument is
        // ignored.
        const Command* about = args.size() > 1 ? FindCommand(args[1]) : nullptr;
        if (args.size() > 1 && !about)
            return UsageError(console, {}, QStringLiteral("unknown command \"%1\"").arg(args[1]));
        out << QString::fromUtf8(about ? about->help : kToolHelp);
        out.flush();
        return kExitOk;
    }
    const Command* command = FindCommand(first);
    if (!command) {
        // A first argument such as "-q" gets its own message, since the shared options are only
        // known after a command has been chosen.
        return UsageError(console, {},
                          first.startsWith(QLatin1Char('-'))
                              ? QStringLiteral("a command comes first, before %1").arg(first)
                              : QStringLiteral("unknown command \"%1\"").arg(first));
    }

    // Copied so the shared options can be appended without touching the static table; they are
    // accepted after any command.
    std::vector<OptionSpec> specs = command->options;
    specs.push_back({"help", 'h', false});
    specs.push_back({"quiet", 'q', false});
    specs.push_back({"verbose", 'v', false});
    specs.push_back({"no-history", 0, false});
    QString problem;
    // The command name itself is left out of what is parsed; a parse problem comes before --help,
    // so "read --bogus --help" is still a usage error.
    const std::optional<ParsedArgs> parsed = ParseArgs(args.mid(1), specs, &problem);
    const QString name = QLatin1String(command->name);
    if (!parsed)
        return UsageError(console, name, problem);
    // --help after a command wins over everything parsed with it: no command runs, and even
    // --quiet with --verbose is not refused.
    if (parsed->has("help")) {
        out << QString::fromUtf8(command->help);
        out.flush();
        return kExitOk;
    }
    // Set before the quiet and verbose conflict is checked; that usage error is still shown
    // because errors are told under --quiet.
    console.quiet = parsed->has("quiet");
    console.verbose = parsed->has("verbose");
    // Only disables recording; whether the history could be written is still checked in Run.
    if (console.history && parsed->has("no-history"))
        console.history->setEnabled(false);
    if (console.quiet && console.verbose)
        return UsageError(console, name,
                          QStringLiteral("--quiet and --verbose exclude each other"));
    // The command's own exit code is returned unchanged; Run passes it through
    // console.checkOutput.
    return command->run(*parsed, console);
}

} // namespace

int Run(const QStringList& args, QTextStream& out, QTextStream& err, const RunOptions& options) {
    // Lives for the whole run, so every transfer of the command records into it and its problem is
    // read only after the command has finished.
    RunHistory history;
    Console console{out, err, options.errIsTerminal};
    console.history = &history;
    // Whatever went to standard output must have arrived before the exit
    // status says so.
    const int code = console.checkOutput(RunCommand(args, console));
    // Told even with --quiet: the record the user counts on is missing. The
    // transfers themselves are not affected.
    if (const QString problem = history.problem(); !problem.isEmpty()) {
        // Printed after the exit code has been decided, so a history that could not be written
        // never changes the exit status.
        err << "keyloom-cli: note: the history of transfers could not be written: " << problem
            << ". The transfers themselves are not affected; --no-history leaves the history "
               "out.\n";
        err.flush();
    }
    return code;
}

} // namespace keyloom::cli
