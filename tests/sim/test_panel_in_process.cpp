// The transfer engine against the virtual panel on an in-process line, as on a
// platform without pseudo-terminals (under Wine too). The line stamps each byte
// with the time it arrived, so the panel checks the pacing with its default
// slack even on a busy machine.

#include <cerrno>
#include <cstdio>
#include <string>

#include "link/clock.h"
#include "link/transfer.h"
#include "sim/virtual_panel.h"
#include "tests/support/check.h"
#include "tests/support/pattern.h"

using namespace keyloom;
using keyloom::sim::PanelOptions;
using keyloom::sim::VirtualPanel;

namespace {

PanelOptions InProcess() {
    PanelOptions options;
    options.inProcess = true;
    return options;
}

void PrintViolations(const VirtualPanel& panel) {
    for (const auto& v : panel.violations())
        std::fprintf(stderr, "violation: %s\n", v.c_str());
}

} // namespace

TEST_CASE(write_then_read_gives_back_the_same_image) {
    VirtualPanel panel(InProcess());
    CHECK(panel.start().ok());
    const auto line = panel.toolLine();
    CHECK(line != nullptr);
    CHECK_EQ(panel.devicePath().rfind("in-process line ", 0), std::size_t{0});
    SteadyClock clock;
    TransferObserver quiet;
    const SpdImage image = test::PatternImage(3);

    const WriteOutcome written = RunWrite(*line, clock, image, quiet);
    CHECK(written.ok);
    CHECK_EQ(written.framesSent, 32);
    CHECK_EQ(panel.writesStored(), 1);
    CHECK(panel.memory() == image);

    const ReadOutcome read = RunRead(*line, clock, quiet);
    CHECK(read.complete);
    CHECK(read.image == image);

    // The command, 32 data frames and the read command, in line time: the
    // write's pauses and the read command's byte pauses as the panel needs them.
    CHECK_EQ(panel.received().size(), std::size_t{17 * 34});
    PrintViolations(panel);
    CHECK(panel.violations().empty());
}

// The faults end a transfer as they do on a pseudo-terminal: silence is a
// time-out, the panel's hang-up a lost device, an over-long answer is drained
// and not taken, a short one fails with its count, and a panel taken off the
// cable hears nothing.
TEST_CASE(transfers_against_a_faulty_panel) {
    enum Kind { Write, Read };
    const struct {
        const char* name;
        Kind kind;
        PanelOptions options;
        bool connected;
        int code;
        int count; // at most so many frames sent (write), bytes received (read)
    } table[] = {
        {"silent", Write,
         [] {
             PanelOptions o = InProcess();
             o.silent = true;
             return o;
         }(),
         true, ETIMEDOUT, 0},
        {"hang-up in data frame 1", Write,
         [] {
             PanelOptions o = InProcess();
             o.hangUpAfter = 17 + 17 + 5;
             return o;
         }(),
         true, EIO, 2},
        {"taken off the cable", Write, InProcess(), false, ETIMEDOUT, 0},
        {"600-byte answer", Read,
         [] {
             PanelOptions o = InProcess();
             o.answerBytes = 600;
             return o;
         }(),
         true, EPROTO, 512},
        {"300-byte answer", Read,
         [] {
             PanelOptions o = InProcess();
             o.answerBytes = 300;
             return o;
         }(),
         true, ETIMEDOUT, 300},
        {"hang-up during the read command", Read,
         [] {
             PanelOptions o = InProcess();
             o.hangUpAfter = 5;
             return o;
         }(),
         true, EIO, 0},
    };
    for (const auto& row : table) {
        VirtualPanel panel(row.options);
        panel.setMemory(test::PatternImage(9));
        panel.setConnected(row.connected);
        CHECK(panel.start().ok());
        SteadyClock clock;
        TransferObserver quiet;
        int code = 0, count = 0;
        if (row.kind == Write) {
            const WriteOutcome outcome =
                RunWrite(*panel.toolLine(), clock, test::PatternImage(5), quiet);
            CHECK(!outcome.ok);
            code = outcome.error.code;
            count = outcome.framesSent;
            CHECK_EQ(panel.writesStored(), 0);
        } else {
            const ReadOutcome outcome = RunRead(*panel.toolLine(), clock, quiet);
            CHECK(!outcome.complete);
            CHECK(outcome.image == SpdImage{});
            code = outcome.error.code;
            count = outcome.count;
        }
        // The panel hangs up when its thread gets to it, while the tool may
        // finish the frame under way.
        const bool countOk = row.kind == Write ? count <= row.count : count == row.count;
        if (code != row.code || !countOk)
            std::fprintf(stderr, "row: %s: code %d, count %d\n", row.name, code, count);
        CHECK_EQ(code, row.code);
        CHECK(countOk);
        CHECK_EQ(panel.hungUp(), row.code == EIO);
        if (!row.connected)
            CHECK(panel.received().empty());
    }
}

// A stopped panel is a device gone, as a closed pseudo-terminal is: the tool's
// end stays valid and says so instead of reading nothing.
TEST_CASE(a_stopped_panel_is_a_lost_device) {
    VirtualPanel panel(InProcess());
    CHECK(panel.start().ok());
    const auto line = panel.toolLine();
    panel.stop();
    std::uint8_t buf[4];
    const auto read = line->read(buf, sizeof buf);
    CHECK(!read.ok());
    CHECK(!read.ok() && read.error().code == EIO);
}

int main() {
    return keyloom::test::RunAll();
}
