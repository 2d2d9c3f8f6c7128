// The transfer engine on a scripted line and fake time: exact bytes, exact
// pauses, and what each kind of panel answer or line fault leads to.

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "link/transfer.h"
#include "tests/link/fake_line.h"
#include "tests/support/check.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

constexpr std::int64_t kMs = 1000;
constexpr std::int64_t kByteAt9600Us = 1042; // 10 bits per byte
// On a quiet line the command starts after one empty read of the settle.
constexpr std::int64_t kT0 = kSettleQuietUs;

SpdImage PatternImage() {
    SpdImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return image;
}

std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 7);
    return bytes;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The count a failed read leaves on show: the last one reported, 0 before any.
std::string LastCount(const RecordingObserver& observer) {
    const auto counts = observer.only("received");
    return counts.empty() ? std::string("0") : counts.back();
}

} // namespace

// The whole write of a known image, byte by byte and microsecond by microsecond,
// on an ideal line and on one where every byte takes its 9600-baud line time
// (the pause after a frame must then still be a whole 500 ms).
TEST_CASE(write_sends_every_byte_with_the_protocol_pauses) {
    for (const std::int64_t cost : {std::int64_t{0}, kByteAt9600Us}) {
        FakeClock clock;
        FakeLine line(clock);
        line.setWriteCostUs(cost);
        line.arrive(kT0 + 30 * kMs, {0x06});
        RecordingObserver observer(clock);
        const SpdImage image = PatternImage();

        const WriteOutcome outcome = RunWrite(line, clock, image, observer);

        const std::int64_t frameTime = 17 * cost;
        std::vector<Stamped> expected;
        for (int i = 0; i < 17; ++i)
            expected.push_back({kT0 + i * cost, static_cast<std::uint8_t>(i == 0 ? 0xFF : 0x00)});
        const std::int64_t dataStart = kT0 + frameTime + 140 * kMs; // 100 ms pause + 40 ms read
        for (int j = 0; j < 32; ++j) {
            const std::int64_t frameStart = dataStart + j * (frameTime + 500 * kMs);
            expected.push_back({frameStart, static_cast<std::uint8_t>(j)});
            for (int k = 0; k < 16; ++k)
                expected.push_back({frameStart + (k + 1) * cost, image[16 * j + k]});
        }
        CHECK(line.written() == expected);
        CHECK(line.purges() == (std::vector<std::int64_t>{0, dataStart}));
        // The settle's one empty read, then one handshake read after the pause;
        // nothing is read after it.
        CHECK(line.readStarts() == (std::vector<std::int64_t>{0, kT0 + frameTime + 100 * kMs}));

        CHECK(outcome.ok);
        CHECK_EQ(outcome.handshakeCount, 1);
        CHECK_EQ(outcome.framesSent, 32);
        std::vector<std::string> events{"phase:writing", "handshake:1"};
        for (int j = 0; j < 32; ++j)
            events.push_back("frame:" + std::to_string(j));
        events.push_back("phase:written");
        CHECK(observer.events == events);
        // The success text follows the last pause.
        CHECK_EQ(observer.times.back(), dataStart + 32 * (frameTime + 500 * kMs));
    }
}

// On a real port writeByte returns while the byte still waits in the output
// queue. The panel times its pauses from the end of a frame on the wire, so
// each pause starts once the frame has left: 100 ms before the handshake read,
// 500 ms after every data frame, never less as the panel sees it.
TEST_CASE(pauses_count_from_the_end_of_a_frame_on_the_wire) {
    FakeClock clock;
    FakeLine line(clock);
    line.setQueuedLineTimeUs(kByteAt9600Us);
    line.arrive(kT0 + 17 * kByteAt9600Us + 30 * kMs, {0x06});
    RecordingObserver observer(clock);

    const WriteOutcome outcome = RunWrite(line, clock, PatternImage(), observer);

    CHECK(outcome.ok);
    const auto& sent = line.written();
    const std::int64_t frameOnWire = 17 * kByteAt9600Us;
    // The handshake read begins 100 ms after the command left the wire.
    CHECK_EQ(line.readStarts().at(1), kT0 + frameOnWire + 100 * kMs);
    for (int j = 1; j < 32; ++j) {
        const std::int64_t previousStart = sent[std::size_t(17 * j)].timeUs;
        const std::int64_t start = sent[std::size_t(17 * (j + 1))].timeUs;
        CHECK_EQ(start - (previousStart + frameOnWire), 500 * kMs);
    }
}

// The handshake: only a reply inside the 40 ms read after the 100 ms pause
// counts; input from before the click is not a reply; at most 128 bytes are
// counted and the rest is discarded before the data frames.
TEST_CASE(write_handshake_table) {
    const struct {
        const char* name;
        std::size_t stale; // bytes waiting in the driver before the click
        std::int64_t replyAt;
        std::size_t replyLength;
        bool ok;
        int count;
        std::size_t discardedAfterHandshake;
    } table[] = {
        {"silent panel", 0, 0, 0, false, 0, 0},
        {"stale input, silent panel", 5, 0, 0, false, 0, 0},
        {"one byte", 0, 20 * kMs, 1, true, 1, 0},
        {"one byte at the end of the read", 0, 139 * kMs, 1, true, 1, 0},
        {"128 bytes", 0, 20 * kMs, 128, true, 128, 0},
        {"200 bytes", 0, 20 * kMs, 200, true, 128, 72},
        {"reply after the read", 0, 141 * kMs, 1, false, 0, 0},
    };
    for (const auto& row : table) {
        FakeClock clock;
        FakeLine line(clock);
        if (row.stale > 0)
            line.arrive(-5 * kMs, std::vector<std::uint8_t>(row.stale, 0x55));
        if (row.replyLength > 0)
            line.arrive(kT0 + row.replyAt, std::vector<std::uint8_t>(row.replyLength, 0xA5));
        RecordingObserver observer(clock);

        const WriteOutcome outcome = RunWrite(line, clock, SpdImage{}, observer);

        const auto phases = observer.only("phase");
        if (outcome.ok != row.ok || outcome.handshakeCount != row.count)
            std::fprintf(stderr, "row: %s\n", row.name);
        CHECK_EQ(outcome.ok, row.ok);
        CHECK_EQ(outcome.handshakeCount, row.count);
        if (row.ok) {
            CHECK(observer.only("handshake") ==
                  std::vector<std::string>{std::to_string(row.count)});
            CHECK_EQ(line.discarded() - row.stale, row.discardedAfterHandshake);
            CHECK_EQ(line.unread(), std::size_t{0});
            CHECK_EQ(line.written().size(), std::size_t{17 + 32 * 17});
            CHECK_EQ(phases.back(), std::string("written"));
        } else {
            // Failed at the end of the handshake read: no data frame, counts and
            // bar left alone.
            CHECK(phases == (std::vector<std::string>{"writing", "failed"}));
            CHECK(observer.only("handshake").empty());
            CHECK(observer.only("frame").empty());
            CHECK_EQ(line.written().size(), std::size_t{17});
            CHECK_EQ(outcome.framesSent, 0);
            CHECK_EQ(outcome.error.code, ETIMEDOUT);
            CHECK_EQ(clock.nowUs(), kT0 + 140 * kMs);
        }
    }
}

// A byte the line does not take, or a device that goes away, ends the write at
// once: nothing more is written, no pause is waited out, and it never ends in
// success.
TEST_CASE(write_stops_at_the_first_line_error) {
    const Error timedOut{ETIMEDOUT, "the line took no byte within 500 ms"};
    const struct {
        const char* name;
        int failingWrite;    // -1: none
        std::int64_t lostAt; // -1: never
        int code;
        std::size_t written;
        int framesSent;
        std::int64_t endsAt;
    } table[] = {
        {"device gone before the click", -1, 0, EIO, 0, 0, 0},
        {"command byte not taken", 5, -1, ETIMEDOUT, 5, 0, kT0},
        {"device gone during the handshake pause", -1, kT0 + 120 * kMs, EIO, 17, 0,
         kT0 + 120 * kMs},
        {"data frame 3, byte 8 not taken", 17 + 3 * 17 + 8, -1, ETIMEDOUT, 17 + 3 * 17 + 8, 3,
         kT0 + (140 + 3 * 500) * kMs},
        {"device gone during the pause after frame 2", -1, kT0 + 1200 * kMs, EIO, 17 + 3 * 17, 3,
         kT0 + (140 + 3 * 500) * kMs},
    };
    for (const auto& row : table) {
        FakeClock clock;
        FakeLine line(clock);
        line.arrive(kT0 + 20 * kMs, {0x06});
        if (row.failingWrite >= 0)
            line.failWrite(row.failingWrite, timedOut);
        if (row.lostAt >= 0)
            line.loseAt(row.lostAt);
        RecordingObserver observer(clock);

        const WriteOutcome outcome = RunWrite(line, clock, PatternImage(), observer);

        if (outcome.framesSent != row.framesSent || line.written().size() != row.written)
            std::fprintf(stderr, "row: %s\n", row.name);
        CHECK(!outcome.ok);
        CHECK_EQ(outcome.error.code, row.code);
        CHECK(!outcome.error.message.empty());
        CHECK_EQ(line.written().size(), row.written);
        CHECK_EQ(outcome.framesSent, row.framesSent);
        CHECK_EQ(clock.nowUs(), row.endsAt);
        CHECK_EQ(observer.only("phase").back(), std::string("failed"));
        CHECK(!Contains(observer.only("phase"), "written"));
        CHECK_EQ(observer.only("frame").size(), static_cast<std::size_t>(row.framesSent));
    }
}

// The read command goes out with 10 ms after each byte; a prompt answer is taken
// as it comes and the read ends as soon as byte 512 is in.
TEST_CASE(read_sends_a_paced_command_and_takes_a_prompt_answer) {
    FakeClock clock;
    FakeLine line(clock);
    const auto answer = Pattern(512);
    line.arrive(kT0 + 175 * kMs, answer, kByteAt9600Us);
    RecordingObserver observer(clock);

    const ReadOutcome outcome = RunRead(line, clock, observer);

    std::vector<Stamped> command;
    for (int i = 0; i < 17; ++i)
        command.push_back({kT0 + i * 10 * kMs, static_cast<std::uint8_t>(i == 0 ? 0xFE : 0x00)});
    CHECK(line.written() == command);
    CHECK(line.purges() == std::vector<std::int64_t>{0});
    CHECK_EQ(line.readStarts().at(1), kT0 + 170 * kMs); // the last byte has its pause too

    CHECK(outcome.complete);
    CHECK_EQ(outcome.count, 512);
    CHECK(std::equal(answer.begin(), answer.end(), outcome.image.begin()));
    const std::int64_t lastByte = kT0 + 175 * kMs + 511 * kByteAt9600Us;
    // Then a few quiet byte times show the answer has ended: an answer at line
    // rate is followed by the shortest quiet wait.
    CHECK(clock.nowUs() >= lastByte + kSettleQuietUs &&
          clock.nowUs() <= lastByte + kSettleQuietUs + 5 * kByteAt9600Us);
    CHECK_EQ(outcome.surplusBytes, 0);

    // The count starts at 0 once the command is out (the window's bar waits there),
    // grows as the bytes come, and ends at 512 just before the read is done. How
    // the window shows these counts is tested with the window.
    const auto counts = observer.only("received");
    CHECK_EQ(counts.front(), std::string("0"));
    CHECK_EQ(observer.times[1], kT0 + 170 * kMs); // "0" follows the command's last pause
    CHECK(counts.size() > 5);                     // reported as the bytes came, not once at the end
    for (std::size_t i = 1; i < counts.size(); ++i)
        CHECK(std::stoi(counts[i - 1]) < std::stoi(counts[i]));
    const std::vector<std::string> tail(observer.events.end() - 2, observer.events.end());
    CHECK(tail == (std::vector<std::string>{"received:512", "phase:read"}));
    CHECK_EQ(observer.only("phase").front(), std::string("reading"));
}

// How the answer arrives decides the outcome. Only 512 bytes complete a read;
// anything less fails with its count and yields no image.
TEST_CASE(read_answer_table) {
    struct Piece {
        std::int64_t at;
        std::size_t length;
    };
    const struct {
        const char* name;
        std::vector<Piece> pieces; // consecutive parts of one answer, at 9600 baud
        bool complete;
        int count;
        std::size_t leftInDriver;
        int code;               // of a failure
        std::int64_t endsAfter; // the read ends no earlier than this, and soon after it
    } table[] = {
        {"512 bytes", {{200 * kMs, 512}}, true, 512, 0, 0, 200 * kMs + 511 * kByteAt9600Us},
        // Too long to tell which 512 are the image: drained to the end, not taken.
        {"600 bytes: drained, not taken",
         {{200 * kMs, 600}},
         false,
         512,
         0,
         EPROTO,
         200 * kMs + 599 * kByteAt9600Us},
        {"answer already there during the command",
         {{30 * kMs, 512}},
         true,
         512,
         0,
         0,
         30 * kMs + 511 * kByteAt9600Us},
        {"starts 1.8 s late",
         {{1970 * kMs, 512}},
         true,
         512,
         0,
         0,
         1970 * kMs + 511 * kByteAt9600Us},
        {"paused 400 ms midway",
         {{200 * kMs, 256}, {(200 + 267 + 400) * kMs, 256}},
         true,
         512,
         0,
         0,
         (200 + 267 + 400) * kMs + 255 * kByteAt9600Us},
        {"300 bytes then silence",
         {{200 * kMs, 300}},
         false,
         300,
         0,
         ETIMEDOUT,
         200 * kMs + 299 * kByteAt9600Us + kReadQuietGapUs},
        {"paused 600 ms midway",
         {{200 * kMs, 256}, {(200 + 267 + 600) * kMs, 256}},
         false,
         256,
         256,
         ETIMEDOUT,
         200 * kMs + 255 * kByteAt9600Us + kReadQuietGapUs},
        {"silent panel", {}, false, 0, 0, ETIMEDOUT, kReadDeadlineUs},
        {"answer still coming at the deadline", {{20'300 * kMs, 512}}, false, 0, 0, ETIMEDOUT, 0},
    };
    for (const auto& row : table) {
        FakeClock clock;
        FakeLine line(clock);
        line.arrive(-1 * kMs, Pattern(40)); // stale input the purge must drop
        const auto answer = Pattern(600);
        std::size_t offset = 0;
        for (const auto& piece : row.pieces) {
            line.arrive(kT0 + piece.at,
                        std::vector<std::uint8_t>(answer.begin() + offset,
                                                  answer.begin() + offset + piece.length),
                        kByteAt9600Us);
            offset += piece.length;
        }
        RecordingObserver observer(clock);

        const ReadOutcome outcome = RunRead(line, clock, observer);

        const bool rowOk =
            outcome.complete == row.complete && (row.count == 0 || outcome.count == row.count);
        if (!rowOk)
            std::fprintf(stderr, "row: %s (count %d)\n", row.name, outcome.count);
        CHECK_EQ(outcome.complete, row.complete);
        CHECK_EQ(line.discarded(), std::size_t{40});
        if (row.complete) {
            CHECK(std::equal(outcome.image.begin(), outcome.image.end(), answer.begin()));
            CHECK_EQ(observer.events.back(), std::string("phase:read"));
            CHECK_EQ(observer.only("received").back(), std::string("512"));
        } else {
            CHECK(outcome.image == SpdImage{});
            CHECK_EQ(outcome.error.code, row.code);
            CHECK_EQ(observer.events.back(), std::string("phase:failed"));
            CHECK_EQ(LastCount(observer), std::to_string(outcome.count));
            CHECK(!Contains(observer.only("phase"), "read"));
        }
        if (row.endsAfter > 0) {
            CHECK_EQ(outcome.count, row.count);
            CHECK_EQ(line.unread(), row.leftInDriver);
            CHECK(clock.nowUs() >= kT0 + row.endsAfter);
            // The quiet gap counts from the read that brought the last byte, which
            // can end up to 40 ms after the byte: one more read of slack there.
            // After the last byte of an answer, one empty read shows it has ended.
            const std::int64_t slack = 80 * kMs;
            CHECK(clock.nowUs() <= kT0 + row.endsAfter + slack);
        } else {
            // Cut off by the deadline while still arriving.
            CHECK(outcome.count > 0 && outcome.count < 512);
            CHECK(clock.nowUs() >= kT0 + kReadDeadlineUs &&
                  clock.nowUs() <= kT0 + kReadDeadlineUs + 40 * kMs);
        }
    }
}

// A USB adapter hands bytes over in bursts, every 16 ms here. The quiet wait
// after byte 512 follows that rhythm, so the surplus of an over-long answer
// that comes a burst later is still seen, and an exact answer is still taken.
TEST_CASE(an_answer_in_bursts_is_judged_by_its_own_rhythm) {
    for (const std::size_t length : {std::size_t{512}, std::size_t{528}}) {
        FakeClock clock;
        FakeLine line(clock);
        const auto answer = Pattern(length);
        constexpr std::int64_t kBurstEveryUs = 16 * kMs;
        constexpr std::size_t kBurst = 16; // bytes per burst, as 16 ms of line time give
        for (std::size_t at = 0; at < length; at += kBurst)
            line.arrive(kT0 + 200 * kMs + std::int64_t(at / kBurst) * kBurstEveryUs,
                        std::vector<std::uint8_t>(answer.begin() + at,
                                                  answer.begin() + std::min(length, at + kBurst)));
        RecordingObserver observer(clock);

        const ReadOutcome outcome = RunRead(line, clock, observer);

        CHECK_EQ(outcome.complete, length == 512);
        CHECK_EQ(outcome.surplusBytes, int(length) - 512);
        CHECK_EQ(line.unread(), std::size_t{0});
    }
}

// A device that goes away during the read command or in the middle of the
// answer ends the read at once with the failure and the count so far.
TEST_CASE(read_stops_when_the_line_fails) {
    const struct {
        const char* name;
        int failingWrite;
        std::int64_t lostAt;
        int code;
    } table[] = {
        {"read command byte not taken", 3, -1, ETIMEDOUT},
        {"device gone during the answer", -1, kT0 + 200 * kMs + 250 * kByteAt9600Us, EIO},
    };
    for (const auto& row : table) {
        FakeClock clock;
        FakeLine line(clock);
        line.arrive(kT0 + 200 * kMs, Pattern(512), kByteAt9600Us);
        if (row.failingWrite >= 0)
            line.failWrite(row.failingWrite, Error{ETIMEDOUT, "the line took no byte"});
        if (row.lostAt >= 0)
            line.loseAt(row.lostAt);
        RecordingObserver observer(clock);

        const ReadOutcome outcome = RunRead(line, clock, observer);

        CHECK(!outcome.complete);
        CHECK_EQ(outcome.error.code, row.code);
        CHECK(outcome.image == SpdImage{});
        CHECK_EQ(observer.events.back(), std::string("phase:failed"));
        CHECK_EQ(LastCount(observer), std::to_string(outcome.count));
        if (row.lostAt >= 0) {
            CHECK(outcome.count > 200 && outcome.count <= 251);
            CHECK(clock.nowUs() <= row.lostAt + 40 * kMs);
        } else {
            CHECK_EQ(outcome.count, 0);
            CHECK_EQ(line.written().size(), std::size_t{3});
        }
    }
}

// No byte sent before a command counts as its answer. The tail of an earlier
// over-long answer (3000 bytes at 9600 baud, still arriving at the click) is
// waited out before the command goes; a panel that then stays silent gives a
// failed write or read, never the tail taken for a handshake or an image.
TEST_CASE(a_tail_still_arriving_at_the_click_is_not_an_answer) {
    const std::int64_t tailEnd = 2488 * kByteAt9600Us;
    for (const bool write : {true, false}) {
        FakeClock clock;
        FakeLine line(clock);
        line.arrive(-5 * kMs, Pattern(10));           // arrived: purged
        line.arrive(1, Pattern(2488), kByteAt9600Us); // still on its way
        RecordingObserver observer(clock);

        if (write) {
            const WriteOutcome outcome = RunWrite(line, clock, PatternImage(), observer);
            CHECK(!outcome.ok);
            CHECK_EQ(outcome.handshakeCount, 0);
            CHECK_EQ(outcome.staleBytes, 2488);
            CHECK_EQ(outcome.error.code, ETIMEDOUT);
            CHECK_EQ(line.written().size(), std::size_t{17}); // the command, no data frame
            // The command went out only once the tail had ended and the line was quiet.
            CHECK(line.written().front().timeUs >= tailEnd + kSettleQuietUs);
            CHECK(!Contains(observer.only("phase"), "written"));
        } else {
            const ReadOutcome outcome = RunRead(line, clock, observer);
            CHECK(!outcome.complete);
            CHECK_EQ(outcome.count, 0);
            CHECK_EQ(outcome.staleBytes, 2488);
            CHECK(outcome.image == SpdImage{});
            CHECK(line.written().front().timeUs >= tailEnd + kSettleQuietUs);
            CHECK(!Contains(observer.only("phase"), "read"));
        }
        CHECK_EQ(line.unread(), std::size_t{0});
    }
}

// The same tail when it comes from a read of this tool: the over-long answer is
// drained to its end by the read itself (which fails, see read_answer_table), so
// the write or read after it starts on a quiet line at once.
TEST_CASE(an_over_long_answer_is_drained_by_its_read) {
    FakeClock clock;
    FakeLine line(clock);
    line.arrive(kT0 + 200 * kMs, Pattern(3000), kByteAt9600Us);
    RecordingObserver observer(clock);

    const ReadOutcome read = RunRead(line, clock, observer);
    CHECK(!read.complete);
    CHECK_EQ(read.count, 512);
    CHECK_EQ(read.surplusBytes, 2488);
    CHECK_EQ(read.error.code, EPROTO);
    CHECK(read.image == SpdImage{});
    CHECK_EQ(line.unread(), std::size_t{0});
    const std::int64_t lastByte = kT0 + 200 * kMs + 2999 * kByteAt9600Us;
    CHECK(clock.nowUs() >= lastByte && clock.nowUs() <= lastByte + 80 * kMs);

    // A silent panel after it: the write finds no handshake.
    const WriteOutcome write = RunWrite(line, clock, PatternImage(), observer);
    CHECK(!write.ok);
    CHECK_EQ(write.staleBytes, 0);
    CHECK_EQ(write.handshakeCount, 0);
}

// A line that never goes quiet (a babbling device, the wrong port) fails the
// transfer before anything is sent.
TEST_CASE(a_line_that_never_goes_quiet_gets_no_command) {
    for (const bool write : {true, false}) {
        FakeClock clock;
        FakeLine line(clock);
        line.arrive(0, Pattern(kSettleLimitUs / kByteAt9600Us + 2000), kByteAt9600Us);
        RecordingObserver observer(clock);
        const Error error = write ? RunWrite(line, clock, PatternImage(), observer).error
                                  : RunRead(line, clock, observer).error;
        CHECK_EQ(error.code, EBUSY);
        CHECK(line.written().empty());
        CHECK(clock.nowUs() >= kSettleLimitUs && clock.nowUs() <= kSettleLimitUs + 40 * kMs);
    }
}

namespace {

// Fake time that raises the stop flag once it reaches `at`, as a stop button or
// a signal would at that moment.
class StoppingClock final : public Clock {
public:
    StoppingClock(FakeClock& inner, StopFlag& flag, std::int64_t at)
        : m_inner(inner), m_flag(flag), m_at(at) {}
    std::int64_t nowUs() override {
        const std::int64_t now = m_inner.nowUs();
        if (now >= m_at)
            m_flag = true;
        return now;
    }
    void sleepUs(std::int64_t us) override {
        m_inner.sleepUs(us);
        nowUs();
    }

private:
    FakeClock& m_inner;
    StopFlag& m_flag;
    std::int64_t m_at;
};

} // namespace

// A stop ends a transfer within 100 ms wherever it comes: in the settle, in the
// command, in a pause, in the middle of the answer or its drain. Nothing is sent
// after it, and it never ends in success or an image.
TEST_CASE(a_stop_ends_the_transfer_within_100_ms) {
    const std::int64_t writeStops[] = {kT0 / 2, kT0 + 50 * kMs, kT0 + 400 * kMs, kT0 + 3'000 * kMs,
                                       kT0 + 16'000 * kMs};
    for (const std::int64_t at : writeStops) {
        FakeClock fake;
        StopFlag stop{false};
        StoppingClock clock(fake, stop, at);
        FakeLine line(fake);
        line.setWriteCostUs(kByteAt9600Us);
        line.arrive(kT0 + 30 * kMs, {0x06});
        RecordingObserver observer(clock);

        const WriteOutcome outcome = RunWrite(line, clock, PatternImage(), observer, &stop);

        if (!outcome.stopped)
            std::fprintf(stderr, "write stopped at %lld\n", static_cast<long long>(at));
        CHECK(outcome.stopped);
        CHECK(!outcome.ok);
        CHECK_EQ(outcome.error.code, ECANCELED);
        CHECK(fake.nowUs() >= at && fake.nowUs() <= at + 100 * kMs);
        for (const Stamped& sent : line.written())
            CHECK(sent.timeUs < at);
        CHECK_EQ(observer.only("phase").back(), std::string("failed"));
    }
    const std::int64_t readStops[] = {kT0 / 2, kT0 + 55 * kMs, kT0 + 1'000 * kMs, kT0 + 700 * kMs,
                                      kT0 + 2'500 * kMs};
    for (const std::int64_t at : readStops) {
        FakeClock fake;
        StopFlag stop{false};
        StoppingClock clock(fake, stop, at);
        FakeLine line(fake);
        // 900 bytes from 0.5 s: the stop at 0.7 s falls in the answer, the one at
        // 2.5 s in the drain of its surplus.
        line.arrive(kT0 + 500 * kMs, Pattern(3000), kByteAt9600Us);
        RecordingObserver observer(clock);

        const ReadOutcome outcome = RunRead(line, clock, observer, &stop);

        if (!outcome.stopped)
            std::fprintf(stderr, "read stopped at %lld\n", static_cast<long long>(at));
        CHECK(outcome.stopped);
        CHECK(!outcome.complete);
        CHECK(outcome.image == SpdImage{});
        CHECK(fake.nowUs() >= at && fake.nowUs() <= at + 100 * kMs);
        for (const Stamped& sent : line.written())
            CHECK(sent.timeUs < at);
        CHECK_EQ(observer.only("phase").back(), std::string("failed"));
    }
    // A flag already up: nothing is sent at all.
    FakeClock fake;
    FakeLine line(fake);
    RecordingObserver observer(fake);
    StopFlag stop{true};
    CHECK(RunWrite(line, fake, PatternImage(), observer, &stop).stopped);
    CHECK(RunRead(line, fake, observer, &stop).stopped);
    CHECK(line.written().empty());
}

// A stop asked for at any point ends the transfer well within 100 ms, as a
// failure, with no byte sent after it.
TEST_CASE(a_stop_ends_either_transfer_within_100_ms) {
    const struct {
        const char* name;
        bool write;
        std::int64_t stopAt;
    } table[] = {
        {"write, handshake pause", true, kT0 + 50 * kMs},
        {"write, pause after data frame 5", true, kT0 + 3000 * kMs},
        {"read, command pacing", false, kT0 + 100 * kMs},
        {"read, waiting for the answer", false, kT0 + 1000 * kMs},
    };
    for (const auto& row : table) {
        FakeClock clock;
        FakeLine line(clock);
        if (row.write)
            line.arrive(kT0 + 30 * kMs, {0x06});
        StopFlag stop{false};
        clock.stopAt(row.stopAt, &stop);
        RecordingObserver observer(clock);

        bool stopped = false;
        int code = 0;
        if (row.write) {
            const WriteOutcome outcome = RunWrite(line, clock, PatternImage(), observer, &stop);
            stopped = outcome.stopped && !outcome.ok;
            code = outcome.error.code;
        } else {
            // No answer comes: only the stop ends the read before its deadline.
            const ReadOutcome outcome = RunRead(line, clock, observer, &stop);
            stopped = outcome.stopped && !outcome.complete;
            code = outcome.error.code;
        }
        CHECK(stopped);
        CHECK_EQ(code, ECANCELED);
        CHECK_EQ(observer.events.back(), std::string("phase:failed"));
        CHECK(clock.nowUs() - row.stopAt < 100 * kMs);
        CHECK(line.written().empty() || line.written().back().timeUs <= row.stopAt);
    }
}

int main() {
    return RunAll();
}
