// The in-process line in real time: the pace of 9600 baud, the SerialLine
// contract (40 ms reads, purge, 500 ms writes) and a hang-up. A busy machine
// makes threads late, never early, so the checks are on order, content and
// lower bounds of long spans; the arrival stamps are the line's own.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/clock.h"
#include "link/memory_line.h"
#include "tests/support/check.h"

using namespace keyloom;

namespace {

// Microseconds of one byte, rounded down: stamps are whole microseconds.
constexpr std::int64_t kByteUs = MemoryLinePair::kByteTimeNs / 1000;

std::vector<std::uint8_t> Bytes(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + seed);
    return bytes;
}

// Takes `n` bytes from `end` with their stamps, or those that came before the
// line was quiet for a second. No byte can be taken before it arrived.
std::vector<LineByte> ReceiveAll(MemoryLineEnd& end, std::size_t n) {
    SteadyClock clock;
    std::vector<LineByte> got;
    LineByte chunk[64];
    while (got.size() < n) {
        const auto r =
            end.receive(chunk, sizeof chunk / sizeof chunk[0], clock.nowUs() + 1'000'000);
        if (!r || *r == 0)
            break;
        const std::int64_t taken = clock.nowUs();
        for (std::size_t i = 0; i < *r; ++i)
            CHECK(chunk[i].timeUs <= taken);
        got.insert(got.end(), chunk, chunk + *r);
    }
    return got;
}

// Reads through the SerialLine contract until a read brings nothing.
std::vector<std::uint8_t> ReadUntilQuiet(SerialLine& line) {
    std::vector<std::uint8_t> got;
    std::uint8_t chunk[64];
    for (;;) {
        const auto r = line.read(chunk, sizeof chunk);
        if (!r || *r == 0)
            return got;
        got.insert(got.end(), chunk, chunk + *r);
    }
}

} // namespace

// Both ends write at once, byte by byte as the engine does: each side gets the
// other's bytes whole and in order, one byte time apart at least, and a writer
// is held to the line's pace (it can only run ahead by the byte on the wire).
TEST_CASE(bytes_cross_in_both_directions_at_the_line_pace) {
    MemoryLinePair pair;
    constexpr std::size_t kCount = 150;
    const std::vector<std::uint8_t> there = Bytes(kCount, 1), back = Bytes(kCount, 2);
    SteadyClock clock;
    std::int64_t writeUs[2] = {0, 0};
    std::int64_t startUs[2] = {0, 0};
    const auto writer = [&](MemoryLineEnd& end, const std::vector<std::uint8_t>& bytes, int i) {
        startUs[i] = clock.nowUs();
        for (const std::uint8_t b : bytes)
            CHECK(end.writeByte(b).ok());
        writeUs[i] = clock.nowUs() - startUs[i];
    };
    std::thread a(writer, std::ref(pair.first()), std::cref(there), 0);
    std::thread b(writer, std::ref(pair.second()), std::cref(back), 1);
    const std::vector<LineByte> atSecond = ReceiveAll(pair.second(), kCount);
    const std::vector<LineByte> atFirst = ReceiveAll(pair.first(), kCount);
    a.join();
    b.join();

    const struct {
        const char* name;
        const std::vector<LineByte>& got;
        const std::vector<std::uint8_t>& sent;
        int writer;
    } directions[] = {{"first to second", atSecond, there, 0},
                      {"second to first", atFirst, back, 1}};
    for (const auto& d : directions) {
        CHECK_EQ(d.got.size(), kCount);
        if (d.got.size() != kCount) {
            std::fprintf(stderr, "%s: %zu bytes\n", d.name, d.got.size());
            continue;
        }
        std::int64_t shortest = INT64_MAX;
        for (std::size_t i = 0; i < kCount; ++i) {
            CHECK_EQ(d.got[i].value, d.sent[i]);
            if (i > 0)
                shortest = std::min(shortest, d.got[i].timeUs - d.got[i - 1].timeUs);
        }
        CHECK(shortest >= kByteUs);
        CHECK(d.got.front().timeUs >= startUs[d.writer] + kByteUs);
        CHECK(d.got.back().timeUs - d.got.front().timeUs >= std::int64_t(kCount - 1) * kByteUs);
        // The last write returns when its byte starts, so 149 byte times at least.
        CHECK(writeUs[d.writer] >= std::int64_t(kCount - 1) * kByteUs);
    }
}

// A read returns what came within 40 ms, or n bytes as soon as they are there;
// what it does not take stays for the next one, in order.
TEST_CASE(reads_take_what_came_within_40_ms) {
    MemoryLinePair pair;
    SteadyClock clock;
    std::uint8_t buf[16] = {};

    std::int64_t start = clock.nowUs();
    auto r = pair.first().read(buf, sizeof buf);
    CHECK(r.ok() && *r == 0);
    CHECK(clock.nowUs() - start >= SerialLine::kReadTimeoutMs * 1000);

    const std::vector<std::uint8_t> sent = Bytes(8, 3);
    CHECK(pair.second().send(sent.data(), sent.size()).ok());
    start = clock.nowUs();
    r = pair.first().read(buf, sizeof buf); // 8 of 16 arrive within 9 ms, then nothing
    CHECK(r.ok() && *r == 8);
    CHECK(clock.nowUs() - start >= SerialLine::kReadTimeoutMs * 1000);
    CHECK(std::equal(sent.begin(), sent.end(), buf));

    CHECK(pair.second().send(sent.data(), sent.size()).ok());
    r = pair.first().read(buf, 3);
    CHECK(r.ok() && *r == 3);
    const std::vector<std::uint8_t> rest = ReadUntilQuiet(pair.first());
    CHECK(rest == std::vector<std::uint8_t>(sent.begin() + 3, sent.end()));
}

// Purge throws away what has arrived; what is still on the wire arrives after
// it, so the bytes read next are the tail of what was sent and came later.
TEST_CASE(purge_discards_what_arrived_and_keeps_what_is_on_the_wire) {
    MemoryLinePair pair;
    SteadyClock clock;
    const std::vector<std::uint8_t> sent = Bytes(1000, 4); // about 1.04 s on the wire
    CHECK(pair.second().send(sent.data(), sent.size()).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const std::int64_t purgedAt = clock.nowUs();
    CHECK(pair.first().purge().ok());
    const std::vector<LineByte> after = ReceiveAll(pair.first(), sent.size());

    CHECK(!after.empty());
    CHECK(after.size() < sent.size());
    const std::size_t skipped = sent.size() - after.size();
    for (std::size_t i = 0; i < after.size(); ++i) {
        CHECK_EQ(after[i].value, sent[skipped + i]);
        CHECK(after[i].timeUs >= purgedAt);
    }
}

// A write that cannot start within 500 ms (the line is still busy with bytes
// queued before it) is a time-out, and its byte never goes out.
TEST_CASE(a_write_gives_up_after_500_ms) {
    MemoryLinePair pair;
    SteadyClock clock;
    const std::vector<std::uint8_t> queued = Bytes(1000, 5);
    CHECK(pair.first().send(queued.data(), queued.size()).ok());

    const std::int64_t start = clock.nowUs();
    const Status written = pair.first().writeByte(0x55);
    CHECK(!written.ok());
    CHECK_EQ(written.error().code, ETIMEDOUT);
    CHECK(clock.nowUs() - start >= SerialLine::kWriteTimeoutMs * 1000);

    CHECK(ReceiveAll(pair.second(), queued.size() + 1).size() == queued.size());
}

// After a hang-up at either end every call at both ends is a lost device, as a
// pseudo-terminal whose other side closed or an unplugged adapter answers; a
// call waiting for bytes is woken.
TEST_CASE(a_hung_up_line_is_a_lost_device_at_both_ends) {
    using Call = std::function<int(MemoryLineEnd&)>;
    const auto code = [](const auto& result) { return result.ok() ? 0 : result.error().code; };
    const struct {
        const char* name;
        Call call;
    } calls[] = {
        {"purge", [&](MemoryLineEnd& e) { return code(e.purge()); }},
        {"writeByte", [&](MemoryLineEnd& e) { return code(e.writeByte(1)); }},
        {"read",
         [&](MemoryLineEnd& e) {
             std::uint8_t b[4];
             return code(e.read(b, 4));
         }},
        {"send",
         [&](MemoryLineEnd& e) {
             const std::uint8_t b[2] = {1, 2};
             return code(e.send(b, 2));
         }},
        {"receive",
         [&](MemoryLineEnd& e) {
             LineByte b[4];
             return code(e.receive(b, 4, -1));
         }},
    };
    for (const int cutAt : {0, 1}) {
        MemoryLinePair pair;
        MemoryLineEnd* ends[2] = {&pair.first(), &pair.second()};
        int waitingGot = 0;
        std::thread waiting([&] {
            LineByte b[4];
            waitingGot = code(ends[1 - cutAt]->receive(b, 4, -1)); // no time limit
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ends[cutAt]->hangUp();
        waiting.join();
        CHECK_EQ(waitingGot, EIO);
        for (MemoryLineEnd* end : ends) {
            CHECK(end->isHungUp());
            for (const auto& c : calls) {
                const int got = c.call(*end);
                if (got != EIO)
                    std::fprintf(stderr, "%s after a hang-up: %d\n", c.name, got);
                CHECK_EQ(got, EIO);
            }
        }
    }
}

int main() {
    return keyloom::test::RunAll();
}
