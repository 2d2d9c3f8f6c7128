// keyloom-panel: a virtual nine-key panel on a pseudo-terminal, for trying the
// tool without the hardware and for provoking the faults a real line shows.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "sim/virtual_panel.h"

namespace {

// Printed verbatim by -h/--help. The ranges it gives (N < 512 for --short, N > 512 for --long,
// offsets 0..511) are the same bounds main passes to ParseInt, so a value outside them is a usage
// error.
constexpr const char* kHelp = R"(Usage: keyloom-panel [options]

A virtual nine-key panel. It opens a pseudo-terminal, prints the device the tool
should open (one line on standard output), and answers like a panel until it is
interrupted (Ctrl-C) or hangs up. After a write command it replies with a
handshake and stores the 32 data frames in its 512-byte memory; after a read
command it answers with that memory. It reports every frame out of order and
every pause shorter than the panel needs (500 ms between data frames, 10 ms
between read command bytes). The pseudo-terminal's line settings are left as the
tool sets them.

Options:
  --link PATH       keep a symbolic link PATH to the pseudo-terminal while
                    running (replaces a link, never another file), so a
                    settings entry Ports/COMn can name PATH in every run
  --device PATH     use this device (the panel's end of a real cable, set to
                    9600 8N1 raw) instead of a new pseudo-terminal
  --memory FILE     load the memory from FILE (.SPD: raw bytes, a shorter file
                    fills the start; a missing file starts all zero) and save it
                    there after every complete write
  --log FILE        log every received byte with its time in seconds, and what
                    the panel sends and finds wrong; "-" logs to stderr

Faults:
  --silent          never answer
  --silent-after-write
                    answer until a write is stored, then nothing (a
                    read-back gets no answer)
  --handshake N     reply N bytes to a write command (default 1)
  --delay MS        wait MS milliseconds before every reply
  --short N         answer a read with only the first N bytes (N < 512)
  --long N          answer a read with N bytes, the memory then 0xEE (N > 512)
  --garbage         answer a read with random bytes instead of the memory
  --seed N          seed for --garbage (default 1)
  --hang-up N       close the line after N received bytes
  --wrong-byte X    store the byte at offset X (0..511) inverted on every write
  --line-time       send replies at 9600-baud pace (about 1.04 ms a byte)
                    instead of all at once
  --pacing-slack MS how much shorter than asked a pause may look before it is
                    a violation (default 3); the panel stamps a byte when its
                    thread reads it, so a busy machine needs more

Panel after panel (for keyloom-cli write --each):
  --unplugged       start with no panel on the line: it hears and says nothing;
                    SIGUSR1 takes the panel off the line or puts one on; a panel
                    put on loads --memory FILE afresh, so copying another image
                    to FILE first makes it a different panel

  -h, --help        show this text

Exit status: 0 when the tool kept to the frame order and pacing, 1 when a
violation was found, 2 on a usage or start-up error.
)";

// Accepts only a whole decimal number within [min, max]. Trailing characters, an empty string, an
// overflow that strtol flags with errno, or a value out of range all return false and leave out
// untouched. For example, "12ms" stops at 'm' and fails.
bool ParseInt(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < min || value > max)
        return false;
    out = value;
    return true;
}

// Returns 2, the exit status the help text gives for usage errors, so main can return the result
// directly.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "keyloom-panel: %s\nTry 'keyloom-panel --help'.\n", problem.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    keyloom::sim::PanelOptions options;
    bool unplugged = false;
    std::string link; // --link: a symbolic link kept to the device while running
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the number only when one exists. If the parse fails, i has
        // still moved past it, but the option then falls through to the final else and main
        // returns through Usage.
        const auto value = [&](long min, long max, long& out) {
            return i + 1 < argc && ParseInt(argv[++i], min, max, out);
        };
        long n = 0;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--link" && i + 1 < argc) {
            link = argv[++i];
        } else if (arg == "--device" && i + 1 < argc) {
            options.device = argv[++i];
        } else if (arg == "--memory" && i + 1 < argc) {
            options.memoryFile = argv[++i];
        } else if (arg == "--log" && i + 1 < argc) {
            options.logFile = argv[++i];
        } else if (arg == "--silent") {
            options.silent = true;
        } else if (arg == "--silent-after-write") {
            options.silentAfterWrite = true;
        } else if (arg == "--handshake" && value(0, 100000, n)) {
            options.handshakeBytes = static_cast<int>(n);
        } else if (arg == "--delay" && value(0, 600000, n)) {
            options.replyDelayMs = static_cast<int>(n);
        } else if (arg == "--short" && value(0, 511, n)) {
            options.answerBytes = static_cast<int>(n);
        } else if (arg == "--long" && value(513, 100000, n)) {
            options.answerBytes = static_cast<int>(n);
        } else if (arg == "--garbage") {
            options.garbage = true;
        } else if (arg == "--seed" && value(0, 0x7FFFFFFF, n)) {
            options.seed = static_cast<unsigned>(n);
        } else if (arg == "--hang-up" && value(1, 0x7FFFFFFF, n)) {
            options.hangUpAfter = n;
        } else if (arg == "--wrong-byte" && value(0, 511, n)) {
            options.wrongByteAt = static_cast<int>(n);
        } else if (arg == "--line-time") {
            options.lineTime = true;
        } else if (arg == "--pacing-slack" && value(0, 400, n)) {
            // The slack is given in milliseconds but kept in microseconds, so --pacing-slack 5
            // becomes 5000.
            options.pacingSlackUs = static_cast<int>(n) * 1000;
        } else if (arg == "--unplugged") {
            unplugged = true;
        } else {
            return Usage("bad or incomplete option '" + arg + "'");
        }
    }

    // Signals are taken by sigtimedwait below, not by a handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGUSR1);
    // Threads created after this call inherit the blocked mask. The four signals therefore stay
    // pending for sigtimedwait instead of ending the process or landing on another thread.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    keyloom::sim::VirtualPanel panel(options);
    bool connected = !unplugged;
    // Set before start, so an --unplugged panel is off the line from the first byte it hears.
    panel.setConnected(connected);
    if (const auto started = panel.start(); !started) {
        std::fprintf(stderr, "keyloom-panel: %s\n", started.error().message.c_str());
        return 2;
    }
    // A fixed name for a pseudo-terminal whose number changes from run to run, so
    // a settings entry (Ports/COMn) can stay the same. Only a link is replaced.
    if (!link.empty()) {
        struct stat st {};
        // lstat examines the link itself rather than its target. A path that does not exist
        // passes, while a regular file or directory at that path stops the run with status 2.
        if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "keyloom-panel: %s exists and is no symbolic link\n",
                         link.c_str());
            return 2;
        }
        unlink(link.c_str());
        if (symlink(panel.devicePath().c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "keyloom-panel: cannot create %s: %s\n", link.c_str(),
                         std::strerror(errno));
            return 2;
        }
    }
    // Exactly one line, the link when there is one. It is flushed because stdout is block-buffered
    // when piped, and a script waiting for the path would otherwise stall.
    std::printf("%s\n", link.empty() ? panel.devicePath().c_str() : link.c_str());
    std::fflush(stdout);

    // The loop wakes at least every 200 ms to notice a hang-up even when no signal comes. On a
    // timeout or interruption, sigtimedwait returns a negative value and the loop simply waits
    // again.
    const timespec tick{0, 200'000'000};
    while (!panel.hungUp()) {
        const int signal = sigtimedwait(&signals, nullptr, &tick);
        if (signal < 0)
            continue;
        // SIGINT, SIGTERM and SIGHUP end the run. SIGUSR1 toggles the panel on or off the line and
        // keeps it going.
        if (signal != SIGUSR1)
            break;
        connected = !connected;
        // Only putting a panel on reloads memory. A missing file leaves the image all zero, and a
        // shorter file fills the start with the rest still zero because memory is
        // zero-initialised.
        if (connected && !options.memoryFile.empty()) {
            // A new panel comes with its own memory.
            keyloom::SpdImage memory{};
            if (std::FILE* in = std::fopen(options.memoryFile.c_str(), "rb")) {
                (void)!std::fread(memory.data(), 1, memory.size(), in);
                std::fclose(in);
            }
            // The memory is set before setConnected, so the panel answers its first read with the
            // newly loaded image.
            panel.setMemory(memory);
        }
        panel.setConnected(connected);
        std::fprintf(stderr, "keyloom-panel: %s\n",
                     connected ? "panel put on the line" : "panel taken off the line");
    }
    // The panel is stopped before its counts and violations are read, so the summary is final. The
    // link is removed so it does not outlive the pseudo-terminal it points to.
    panel.stop();
    if (!link.empty())
        unlink(link.c_str());

    const auto violations = panel.violations();
    std::fprintf(stderr,
                 "keyloom-panel: %d write(s) stored, %d read command(s), %zu violation(s)%s\n",
                 panel.writesStored(), panel.readCommands(), violations.size(),
                 panel.hungUp() ? ", hung up" : "");
    for (const auto& v : violations)
        std::fprintf(stderr, "  %s\n", v.c_str());
    // Status 0 or 1 depends only on recorded violations. A hang-up is reported in the summary line
    // but does not change the status.
    return violations.empty() ? 0 : 1;
}
