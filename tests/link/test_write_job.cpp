// The write job's one verdict for each fault at each step, on the virtual
// panel's protocol and fake time: what the window and keyloom-cli then only put into words.

#include <cerrno>
#include <string>

#include "link/write_job.h"
#include "tests/link/fake_panel.h"
#include "tests/support/check.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

// Builds a full image whose byte i is (i * 31 + seed) truncated to 8 bits, so images from seeds 1
// and 2 differ at every offset. For example, byte 0 is 1 against 2, and byte 9 is 280 mod 256 = 24
// against 25.
SpdImage Image(int seed) {
    SpdImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return image;
}

// Observer that records every step the job reports, in order, so the test can compare the last
// recorded step with the step named in the result.
class StepLog final : public WriteJobObserver {
public:
    void step(WriteStep step) override { steps.push_back(step); }
    std::vector<WriteStep> steps;
};

// None injects nothing; each other kind is set up on the fake line before the job or from the
// panel's frame hook during it.
enum class Fault { None, LoseAtFrame, StopAtFrame, CommandByteNotTaken, LoseFromStart, Babble };

} // namespace

// Each table row is one scenario: the job options, how the panel behaves, which fault strikes and
// at which frame, and the expected verdict, final step, failure class and whether panel memory
// changed.
TEST_CASE(each_fault_at_each_step_gives_one_verdict) {
    const SpdImage old = Image(1);
    const SpdImage wanted = Image(2);
    enum class Memory { Old, New, Unchanged };
    const struct {
        const char* name;
        bool backup, skip, verify;
        bool backupFails;
        bool panelHoldsImage; // the panel holds `wanted` before the job
        std::vector<int> answers;
        bool handshakes;
        int wrongByteAt;
        Fault fault;
        int faultFrame; // frames counted from the job's first
        WriteVerdict verdict;
        WriteStep step;
        LineFailure failure;
        bool panelChanged;
    } table[] = {
        {"verified",
         false,
         false,
         true,
         false,
         false,
         {},
         true,
         -1,
         Fault::None,
         0,
         WriteVerdict::Verified,
         WriteStep::Verify,
         LineFailure::None,
         true},
        {"written, no check asked",
         false,
         false,
         false,
         false,
         false,
         {},
         true,
         -1,
         Fault::None,
         0,
         WriteVerdict::Written,
         WriteStep::Write,
         LineFailure::None,
         true},
        {"already held",
         false,
         true,
         true,
         false,
         true,
         {},
         true,
         -1,
         Fault::None,
         0,
         WriteVerdict::AlreadyHeld,
         WriteStep::ReadBefore,
         LineFailure::None,
         false},
        {"held image differs: written",
         false,
         true,
         true,
         false,
         false,
         {},
         true,
         -1,
         Fault::None,
         0,
         WriteVerdict::Verified,
         WriteStep::Verify,
         LineFailure::None,
         true},
        {"backup kept, verified",
         true,
         false,
         true,
         false,
         false,
         {},
         true,
         -1,
         Fault::None,
         0,
         WriteVerdict::Verified,
         WriteStep::Verify,
         LineFailure::None,
         true},
        {"backup not kept",
         true,
         false,
         true,
         true,
         false,
         {},
         true,
         -1,
         Fault::None,
         0,
         WriteVerdict::BackupNotKept,
         WriteStep::ReadBefore,
         LineFailure::None,
         false},
        {"silent at the backup read",
         true,
         false,
         true,
         false,
         false,
         {0},
         true,
         -1,
         Fault::None,
         0,
         WriteVerdict::NoAnswer,
         WriteStep::ReadBefore,
         LineFailure::NoAnswer,
         false},
        {"short backup answer",
         true,
         false,
         true,
         false,
         false,
         {100},
         true,
         -1,
         Fault::None,
         0,
         WriteVerdict::NoAnswer,
         WriteStep::ReadBefore,
         LineFailure::ShortAnswer,
         false},
        {"babbling line",
         true,
         false,
         true,
         false,
         false,
         {},
         true,
         -1,
         Fault::Babble,
         0,
         WriteVerdict::LineBusy,
         WriteStep::ReadBefore,
         LineFailure::LineBusy,
         false},
        {"no handshake",
         false,
         false,
         true,
         false,
         false,
         {},
         false,
         -1,
         Fault::None,
         0,
         WriteVerdict::NoAnswer,
         WriteStep::Write,
         LineFailure::NoAnswer,
         false},
        {"device gone before the click",
         false,
         false,
         true,
         false,
         false,
         {},
         true,
         -1,
         Fault::LoseFromStart,
         0,
         WriteVerdict::DeviceLost,
         WriteStep::Write,
         LineFailure::DeviceLost,
         false},
        {"command byte not taken",
         false,
         false,
         true,
         false,
         false,
         {},
         true,
         -1,
         Fault::CommandByteNotTaken,
         0,
         WriteVerdict::LineError,
         WriteStep::Write,
         LineFailure::ByteNotTaken,
         false},
        {"stopped in the handshake pause",
         false,
         false,
         true,
         false,
         false,
         {},
         true,
         -1,
         Fault::StopAtFrame,
         0,
         WriteVerdict::Stopped,
         WriteStep::Write,
         LineFailure::Stopped,
         false},
        {"device gone in the handshake pause",
         false,
         false,
         true,
         false,
         false,
         {},
         true,
         -1,
         Fault::LoseAtFrame,
         0,
         WriteVerdict::DeviceLost,
         WriteStep::Write,
         LineFailure::DeviceLost,
         false},
        {"stopped after data frame 4",
         false,
         false,
         true,
         false,
         false,
         {},
         true,
         -1,
         Fault::StopAtFrame,
         5,
         WriteVerdict::PartlyWritten,
         WriteStep::Write,
         LineFailure::Stopped,
         true},
        {"unplugged after data frame 9",
         false,
         false,
         true,
         false,
         false,
         {},
         true,
         -1,
         Fault::LoseAtFrame,
         10,
         WriteVerdict::PartlyWritten,
         WriteStep::Write,
         LineFailure::DeviceLost,
         true},
        {"read-back unanswered",
         false,
         false,
         true,
         false,
         false,
         {0},
         true,
         -1,
         Fault::None,
         0,
         WriteVerdict::NotVerified,
         WriteStep::Verify,
         LineFailure::NoAnswer,
         true},
        {"read-back short",
         false,
         false,
         true,
         false,
         false,
         {300},
         true,
         -1,
         Fault::None,
         0,
         WriteVerdict::NotVerified,
         WriteStep::Verify,
         LineFailure::ShortAnswer,
         true},
        {"unplugged before the read-back",
         false,
         false,
         true,
         false,
         false,
         {},
         true,
         -1,
         Fault::LoseAtFrame,
         33,
         WriteVerdict::NotVerified,
         WriteStep::Verify,
         LineFailure::DeviceLost,
         true},
        {"a faulty memory cell",
         false,
         false,
         true,
         false,
         false,
         {},
         true,
         40,
         Fault::None,
         0,
         WriteVerdict::Mismatch,
         WriteStep::Verify,
         LineFailure::None,
         true},
    };
    // Each row gets its own clock, panel and stop flag, so no fault or memory content carries over
    // from an earlier row.
    for (const auto& row : table) {
        FakeClock clock;
        // The panel shares the row's fake clock; answers stays empty except in the silent and
        // short read rows, and wrongByteAt is -1 everywhere except the faulty-cell row.
        FakePanel panel(clock, {row.answers, row.handshakes, row.wrongByteAt});
        // Only the "already held" row starts the panel with the wanted image; there skipIfHeld
        // lets the job end at ReadBefore without writing.
        panel.setMemory(row.panelHoldsImage ? wanted : old);
        StopFlag stop{false};
        // Cutting the line at time zero means the device is gone before the first write, which the
        // table expects as DeviceLost at Write with the panel unchanged.
        if (row.fault == Fault::LoseFromStart)
            panel.line().loseAt(0);
        // The line refuses a byte write with a timeout error, which the table expects to surface
        // as ByteNotTaken at the Write step.
        if (row.fault == Fault::CommandByteNotTaken)
            panel.line().failWrite(3, Error{ETIMEDOUT, "the line took no byte within 500 ms"});
        // Queues a long run of unrequested bytes on the line from time zero; with a backup asked,
        // the job must give up as LineBusy at ReadBefore.
        if (row.fault == Fault::Babble)
            panel.line().arrive(0, std::vector<std::uint8_t>(6000, 0x55), 1042);
        // The hook fires for every frame but acts only on the row's faultFrame. Losing the device
        // cuts the line at the current fake time, and stopping raises the flag the job polls.
        panel.onFrame = [&](int frame, std::uint8_t) {
            if (frame != row.faultFrame)
                return;
            if (row.fault == Fault::LoseAtFrame)
                panel.line().loseAt(clock.nowUs());
            if (row.fault == Fault::StopAtFrame)
                stop = true;
        };
        // Options come straight from the row; keepBackup is set only for backup rows, so the other
        // rows never take a before image.
        WriteJobOptions options;
        options.verify = row.verify;
        options.skipIfHeld = row.skip;
        std::optional<SpdImage> kept;
        // On success the callback stores the before image in kept. When backupFails it returns
        // ENOSPC, and the job must end at ReadBefore as BackupNotKept.
        if (row.backup)
            options.keepBackup = [&](const SpdImage& before) -> Status {
                if (row.backupFails)
                    return Error{ENOSPC, "No space left on device"};
                kept = before;
                return {};
            };
        StepLog log;

        // The stop flag is passed by pointer so a stop raised from the frame hook mid-write is
        // seen by the running job.
        const WriteJobResult result = RunWriteJob(panel, clock, wanted, options, log, &stop);

        // The row name and numeric codes are printed only on a mismatch, so a failing CHECK below
        // can be traced to its row.
        if (result.verdict != row.verdict || result.failure != row.failure ||
            result.step != row.step)
            std::fprintf(stderr, "row: %s (verdict %d, step %d, failure %d)\n", row.name,
                         int(result.verdict), int(result.step), int(result.failure));
        CHECK(result.verdict == row.verdict);
        CHECK(result.step == row.step);
        CHECK(result.failure == row.failure);
        // Partly written and not-verified rows count as changed too: bytes reached the panel even
        // though the result is not a verified write.
        CHECK_EQ(result.panelChanged(), row.panelChanged);
        // The observer's last step must agree with the step the result reports.
        CHECK(log.steps.back() == row.step);
        // stopped() holds exactly for the rows whose failure is Stopped, at any frame.
        CHECK_EQ(result.stopped(), row.failure == LineFailure::Stopped);
        // A panel that was not changed holds what it held; a verified one the image.
        if (!row.panelChanged)
            CHECK(panel.memory() == (row.panelHoldsImage ? wanted : old));
        if (row.verdict == WriteVerdict::Verified)
            CHECK(panel.memory() == wanted);
        // The kept copy is compared only when the backup succeeded and the result carries a before
        // image.
        if (row.backup && !row.backupFails && result.before)
            CHECK(kept == old);
        // A single wrong cell at offset 40 must give exactly one difference, at that offset.
        if (row.verdict == WriteVerdict::Mismatch) {
            CHECK_EQ(result.differences.size(), std::size_t{1});
            CHECK_EQ(result.differences.front().offset, row.wrongByteAt);
        }
        // Both verdicts stop before writing, so the panel must have stored no writes at all.
        if (row.verdict == WriteVerdict::AlreadyHeld || row.verdict == WriteVerdict::BackupNotKept)
            CHECK_EQ(panel.writesStored(), 0);
    }
}

// Runs every registered TEST_CASE and returns its overall result as the exit code.
int main() {
    return RunAll();
}
