// keyloom-cli writing with verify to 1, 4 and 8 virtual panels at once. Prints
// for each batch the wall time divided by that of one panel (the aim: at most
// 1.05 for 8), the CPU time keyloom-cli used per panel, and the longest and
// shortest pause between data frames that any panel saw (the panel needs 500 ms
// on every line, all of them busy). Never fails on time.
//
// keyloom-cli runs as a process of its own so its CPU time is its own; the
// panels run here, each on its own thread.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/virtual_panel.h"

extern char** environ;

using namespace keyloom;

namespace {

struct Batch {
    double wallS = 0;
    double cpuS = 0; // user + system of keyloom-cli
    int exitCode = -1;
    double longestPauseMs = 0;
    double shortestPauseMs = 1e9;
    int panelsWritten = 0;
    std::size_t violations = 0;
    std::string firstViolation;
};

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

Batch RunBatch(int panels, const std::string& image) {
    std::vector<std::unique_ptr<sim::VirtualPanel>> line;
    std::vector<std::string> args{KEYLOOM_CLI, "write", image, "--verify", "--quiet"};
    for (int i = 0; i < panels; ++i) {
        line.push_back(std::make_unique<sim::VirtualPanel>());
        if (!line.back()->start().ok()) {
            std::fprintf(stderr, "bench_batch: cannot start a virtual panel\n");
            return {};
        }
        args.push_back("--port");
        args.push_back(line.back()->devicePath());
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    Batch batch;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, KEYLOOM_CLI, nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror("bench_batch: keyloom-cli");
        return {};
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    batch.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    batch.cpuS = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    batch.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    for (const auto& panel : line) {
        panel->stop();
        batch.panelsWritten += panel->writesStored();
        const std::vector<std::string> violations = panel->violations();
        batch.violations += violations.size();
        if (batch.firstViolation.empty() && !violations.empty())
            batch.firstViolation = violations.front();
        // The write is the first 33 frames the panel received; frame j (1..31)
        // starts at byte 17 * (j + 1).
        const std::vector<sim::ReceivedByte> received = panel->received();
        if (received.size() < 17 * 33)
            continue;
        for (int j = 1; j < 32; ++j) {
            const double pauseMs =
                double(received[17 * (j + 1)].timeUs - received[17 * (j + 1) - 1].timeUs) / 1000.0;
            batch.longestPauseMs = std::max(batch.longestPauseMs, pauseMs);
            batch.shortestPauseMs = std::min(batch.shortestPauseMs, pauseMs);
        }
    }
    return batch;
}

} // namespace

int main() {
    char dir[] = "/tmp/bench_batch.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string image = std::string(dir) + "/image.SPD";
    {
        std::ofstream out(image, std::ios::binary);
        for (int i = 0; i < 512; ++i)
            out.put(char((i * 37 + 11) & 0xFF));
    }

    std::printf("keyloom-cli write --verify to virtual panels at once (%s)\n", KEYLOOM_CLI);
    std::printf("%7s %9s %12s %14s %18s %18s %8s %10s %5s\n", "panels", "wall s", "wall/single",
                "CPU ms/panel", "longest pause ms", "shortest pause ms", "written", "violations",
                "exit");
    double single = 0;
    for (const int panels : {1, 4, 8}) {
        const Batch b = RunBatch(panels, image);
        if (panels == 1)
            single = b.wallS;
        std::printf("%7d %9.2f %12.4f %14.1f %18.1f %18.1f %5d/%-2d %10zu %5d\n", panels, b.wallS,
                    single > 0 ? b.wallS / single : 0.0, b.cpuS * 1000.0 / panels, b.longestPauseMs,
                    b.shortestPauseMs, b.panelsWritten, panels, b.violations, b.exitCode);
        if (!b.firstViolation.empty())
            std::printf("        first violation: %s\n", b.firstViolation.c_str());
        std::fflush(stdout);
    }
    std::remove(image.c_str());
    rmdir(dir);
    return 0;
}
